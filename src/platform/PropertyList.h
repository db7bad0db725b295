// XML property lists (version 1.0): an array of records written atomically and read back with
// integer, real, boolean, string, array and dictionary values kept apart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Value.h"

namespace platform {

class PropertyList {
 public:
  // The XML text of the value: the standard declaration and DOCTYPE, a <plist version="1.0">
  // root holding the value. Strings become <string>, integers <integer>, reals <real> in their
  // shortest round-trip form, booleans <true/> or <false/>. A nil value has no property-list form:
  // a nil dictionary entry or array element is left out, a nil root writes an empty array.
  static std::string serialize(const Value& root);

  // The text without the characters an XML 1.0 document cannot hold in any form: the control
  // characters other than tab, line feed and carriage return, and U+FFFE and U+FFFF. The text is
  // valid UTF-8.
  static std::string xmlText(std::string_view text);

  // Parses XML property-list text into a value of any root kind; nil when the text is not a
  // well-formed property list or not valid UTF-8. <date> and <data> elements are read as strings.
  // Character references to characters XML 1.0 forbids, which older versions wrote for control
  // characters, are read as if they were not there.
  static Value parse(std::string_view xml);

  // As parse, but a root that is not an array gives nil.
  static Value parseArray(std::string_view xml);

  // Writes the value's XML text atomically (temporary file in the same folder, then rename).
  // Answers whether the file now holds it.
  static bool writeToFile(const Value& root, const std::string& path);

  // The text and the file of an array of these elements, as for a Value holding them, written
  // from where they are instead of from a copy.
  static std::string serializeArray(const std::vector<const Value*>& elements);
  static bool writeArrayToFile(const std::vector<const Value*>& elements, const std::string& path);

  // Reads an array property list: nil for a missing or unreadable file, one that is not a property
  // list, or a root that is not an array.
  static Value readArrayFromFile(const std::string& path);

  // Starts reading the array file at `path` on a thread of its own, so that a program can read
  // its largest file while it does other start-up work; the next readArrayFromFile of that path
  // answers with what was read (waiting for it when it is not done). A writeToFile of the path
  // before then drops it. One file at a time: a second call while one is pending does nothing.
  static void prefetchArrayFile(const std::string& path);
};

}  // namespace platform
