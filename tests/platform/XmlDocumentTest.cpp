// The platform's XML reader: elements with their attributes in document order and the lines they
// start on; text, comments and instructions left out; where a malformed document goes wrong.
#include <gtest/gtest.h>

#include <string>

#include "platform/XmlDocument.h"

using platform::XmlDocument;
using platform::XmlElement;

namespace {

// The expected line numbers are the 1-based positions of the newlines in the text below, so adding
// or joining a line there shifts them.
TEST(XmlDocumentTest, ElementsKeepTheirAttributesInOrderAndTheirLines) {
  XmlDocument document = XmlDocument::parse(
      "<?xml version=\"1.0\"?>\n"
      "<layout>\n"
      "  <!-- a comment -->\n"
      "  <View name=\"a\" frame=\"0 0 1 1\" tag=\"3\">text<Label name=\"b\" text=\"x&amp;y\"/>\n"
      "  </View>\n"
      "  <Button name=\"c\"/>\n"
      "</layout>\n");
  ASSERT_TRUE(document.root) << document.error;
  const XmlElement& root = *document.root;
  EXPECT_EQ(root.name, "layout");
  EXPECT_EQ(root.line, 2);
  ASSERT_EQ(root.children.size(), 2u);
  const XmlElement& view = root.children[0];
  EXPECT_EQ(view.name, "View");
  EXPECT_EQ(view.line, 4);
  using Attributes = decltype(view.attributes);
  EXPECT_EQ(view.attributes, (Attributes{{"name", "a"}, {"frame", "0 0 1 1"}, {"tag", "3"}}));
  ASSERT_EQ(view.children.size(), 1u);
  EXPECT_EQ(view.children[0].attribute("text"), "x&y");
  EXPECT_EQ(view.children[0].line, 4);
  // An absent attribute reads as an empty string, so this call alone can't tell it from one that
  // is present but empty.
  EXPECT_EQ(view.attribute("missing"), "");
  EXPECT_EQ(root.children[1].name, "Button");
  EXPECT_EQ(root.children[1].line, 6);
}

TEST(XmlDocumentTest, AMalformedDocumentHasNoRootAndSaysOnWhichLine) {
  struct Case {
    const char* text;
    int line;
  };
  for (Case c : {Case{"<layout><View></layout>", 1}, Case{"<layout>\n\n<View name=\"a/>\n", 3},
                 Case{"", 1}, Case{"not xml", 1}, Case{"<a>\n</b>", 2}}) {
    XmlDocument document = XmlDocument::parse(c.text);
    EXPECT_FALSE(document.root) << c.text;
    EXPECT_FALSE(document.error.empty()) << c.text;
    EXPECT_EQ(document.error_line, c.line) << c.text;
  }
}

}  // namespace
