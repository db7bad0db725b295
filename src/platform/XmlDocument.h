// An XML document read into a tree of its elements, for the logic that builds things from the
// bundle's XML files (the interface layouts) without a parser of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct XmlElement {
  std::string name;
  // The attributes in document order.
  std::vector<std::pair<std::string, std::string>> attributes;
  // The element children in document order; text, comments and instructions are left out.
  std::vector<XmlElement> children;
  // The line the element starts on, 1 for the first.
  int line = 0;

  // The value of the attribute `key`; "" when the element has none.
  std::string attribute(std::string_view key) const;
};

struct XmlDocument {
  // The document element; nothing when the text is not well-formed, and then `error` says why
  // and `error_line` where.
  std::optional<XmlElement> root;
  std::string error;
  int error_line = 0;

  static XmlDocument parse(std::string_view text);
};

}  // namespace platform
