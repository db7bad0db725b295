// XML documents read with pugixml into trees of elements.
#include "platform/XmlDocument.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstddef>

namespace platform {

namespace {

// The line of each offset of a text, from where its line feeds are.
class Lines {
 public:
  explicit Lines(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') feeds_.push_back(i);
  }
  int of(ptrdiff_t offset) const {
    // A negative offset, which pugixml gives when it knows no position, becomes 0, which is no
    // real line.
    if (offset < 0) return 0;
    auto before = std::lower_bound(feeds_.begin(), feeds_.end(), static_cast<size_t>(offset));
    return 1 + static_cast<int>(before - feeds_.begin());
  }

 private:
  // Ascending, as the scan finds them; the binary search in `of` relies on it.
  std::vector<size_t> feeds_;
};

// Copies names and values into strings, so the result outlives the pugixml document; recurses once
// per nesting level.
XmlElement convert(const pugi::xml_node& node, const Lines& lines) {
  XmlElement element;
  element.name = node.name();
  element.line = lines.of(node.offset_debug());
  for (pugi::xml_attribute a : node.attributes())
    element.attributes.emplace_back(a.name(), a.value());
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) element.children.push_back(convert(child, lines));
  return element;
}

}  // namespace

// The first match wins, and an attribute with an empty value looks the same as a missing one.
std::string XmlElement::attribute(std::string_view key) const {
  for (const auto& [attribute_name, value] : attributes)
    if (attribute_name == key) return value;
  return {};
}

XmlDocument XmlDocument::parse(std::string_view text) {
  XmlDocument document;
  Lines lines(text);
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed) {
    document.error = parsed.description();
    document.error_line = lines.of(
        std::min(static_cast<ptrdiff_t>(text.size()), std::max<ptrdiff_t>(0, parsed.offset)));
    return document;
  }
  document.root = convert(doc.document_element(), lines);
  return document;
}

}  // namespace platform
