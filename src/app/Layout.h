// The interface layout loader: builds the view trees of the forms from the XML layout files of the
// bundle (resources/layout/*.xml; the format is described in docs/layout.md).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/View.h"

class Layout {
 public:
  using Factory = std::function<std::shared_ptr<platform::View>()>;

  // Makes `class="name"` in a layout file create its view with `factory`. A later registration
  // under the same name replaces the earlier one.
  static void registerClass(const std::string& name, Factory factory);

  // Reads <resource_dir>/layout/<file>.xml and answers its views by name: every top-level view
  // (each must have a name) and every nested view that has one. A file that cannot be read or
  // parsed answers an empty map; an unknown attribute, a malformed value or an unknown element
  // is logged and skipped, so a damaged layout never stops the application.
  static std::map<std::string, std::shared_ptr<platform::View>> load(const std::string& file);

  // The same for layout text held in memory; `source` names it in the log lines.
  static std::map<std::string, std::shared_ptr<platform::View>> loadText(const std::string& text,
                                                                         const std::string& source);
};
