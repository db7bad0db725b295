// Property-list writing and reading: value types, text escapes and the files a reader must refuse.
#include "platform/PropertyList.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Startup_Fixture.h"

using platform::Array;
using platform::Dict;
using platform::PropertyList;
using platform::Value;

namespace {

// Wraps a body in the XML declaration and a plist element, with no DOCTYPE, so a case states just
// the part it is about. The text before the body is 60 bytes long: 38 for the declaration, one
// line feed and 21 for the opening tag. A case that cuts the result by length depends on that.
std::string Plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

}  // namespace

class PropertyListTest : public Startup_Fixture {};

// Writes one list holding a value of each kind and compares what is read back with the original as
// a whole, so a lost key, a changed type or an altered character in any record fails the same
// check. The file's text is printed on a mismatch.
TEST_F(PropertyListTest, EveryValueTypeSurvivesAWriteAndARead) {
  Dict inner{{"i", Value::integer(-7)}, {"r", Value::real(2.5)}};
  // Several entries fail on a careless writer or reader. An XML parser turns a raw carriage return
  // into a line feed, so "line ends" survives only if the return goes out as a character
  // reference. "spaces" survives only if string text is not trimmed. 5e-324 and
  // 1.7976931348623157e308 are the smallest positive and the largest finite double.
  Dict record{
      {"string", Value("New York")},
      {"empty", Value("")},
      {"spaces", Value("  two  ")},
      {"marks", Value("a & b < c > d \"e\" 'f'")},
      {"line ends", Value("one\r\ntwo\nthree\rfour\tfive")},
      {"tab", Value("x\ty")},
      {"unicode", Value("Москва, São Paulo, 東京")},
      {"integer", Value::integer(-1)},
      {"big integer", Value::integer(std::numeric_limits<int64_t>::max())},
      {"small integer", Value::integer(std::numeric_limits<int64_t>::min())},
      {"whole real", Value::real(3.0)},
      {"negative whole real", Value::real(-1.0)},
      {"real", Value::real(0.1)},
      {"tiny real", Value::real(5e-324)},
      {"huge real", Value::real(1.7976931348623157e308)},
      {"true", Value(true)},
      {"false", Value(false)},
      {"array", Value(Array{Value::integer(1), Value::real(1.0), Value("1"), Value(true)})},
      {"empty array", Value(Array{})},
      {"dict", Value(inner)},
      {"empty dict", Value(Dict{})},
      {"nested", Value(Array{Value(Array{Value(inner)})})},
  };
  Value root(Array{Value(record), Value(Dict{{"k", Value("second")}})});
  ASSERT_TRUE(PropertyList::writeToFile(root, Path("list.plist")));
  Value back = PropertyList::readArrayFromFile(Path("list.plist"));
  ASSERT_TRUE(back.isArray());
  EXPECT_EQ(back, root) << Read_Text("list.plist");
  // A whole real such as 3.0 is written with the digits of an integer, so the element's name is
  // what carries its type. These two checks pin the types directly, without leaning on how ==
  // compares a real with an integer.
  EXPECT_TRUE(back.asArray()[0]["whole real"].isReal());
  EXPECT_TRUE(back.asArray()[0]["integer"].isInteger());
}

TEST_F(PropertyListTest, CharactersXmlCannotHoldAreLeftOutAndOldFilesStillRead) {
  // The stored strings with control characters pass their length, because a NUL would otherwise
  // end them early. Literals are split where the next character would join the escape: "\0"
  // followed by "34" in one literal would be the single octal escape \034, and "\xBE" followed by
  // "b" would be one longer hex escape.
  const struct {
    const char* name;
    std::string stored;
    std::string read_back;
  } cases[] = {
      {"control characters", std::string("x\x01y\x07z\x1f", 6), "xyz"},
      {"a NUL inside a code",
       std::string("12\0"
                   "34",
                   5),
       "1234"},
      {"U+FFFE and U+FFFF",
       "a\xEF\xBF\xBE"
       "b\xEF\xBF\xBF"
       "c",
       "abc"},
      {"what XML allows", "tab\tline\nreturn\r\xEF\xBF\xBD\xC2\x85",
       "tab\tline\nreturn\r\xEF\xBF\xBD\xC2\x85"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Value root(Array{Value(Dict{{"code", Value(c.stored)}})});
    std::string text = PropertyList::serialize(root);
    // Only the carriage return goes out as a reference; no character below U+0020 other than tab
    // and line feed is written raw.
    std::string rest = text;
    // Takes out each carriage return reference, five characters long, until none is left. Any "&#"
    // still in the copy is then a reference to some other character, which the check below
    // refuses.
    for (size_t at; (at = rest.find("&#xd;")) != std::string::npos;) rest.erase(at, 5);
    EXPECT_EQ(rest.find("&#"), std::string::npos) << text;
    for (char ch : text) {
      // Plain char may be signed, in which case the bytes of a multi-byte UTF-8 character are
      // negative and would fail the comparison with 0x20. The cast compares them as 0x80 and
      // above.
      auto u = static_cast<unsigned char>(ch);
      EXPECT_TRUE(u >= 0x20 || u == '\t' || u == '\n') << static_cast<int>(u);
    }
    EXPECT_EQ(text.find("\xEF\xBF\xBE"), std::string::npos);
    EXPECT_EQ(text.find("\xEF\xBF\xBF"), std::string::npos);
    Value back = PropertyList::parseArray(text);
    ASSERT_TRUE(back.isArray());
    EXPECT_EQ(back.asArray()[0]["code"].asString(), c.read_back);
  }

  // A file of an older version, which wrote control characters as references: it is read, and
  // the NUL no longer ends the code early.
  std::string old_file = PropertyList::serialize(Value(Array{Value(Dict{{"k", Value("v")}})}));
  // 18 is the length of "<string>v</string>". The replacement closes the first value and adds a
  // second key, so one record covers both a NUL in the middle of a code and other control
  // characters, given in hex and in decimal. The reference to the carriage return is legal XML and
  // has to survive while the others are dropped.
  old_file.replace(old_file.find("<string>v</string>"), 18,
                   "<string>12&#x0;34</string><key>n</key><string>a&#x1;b&#1;c&#xd;</string>");
  Write_File("old.plist", old_file);
  Value old = PropertyList::readArrayFromFile(Path("old.plist"));
  ASSERT_TRUE(old.isArray());
  EXPECT_EQ(old.asArray()[0]["k"].asString(), "1234");
  EXPECT_EQ(old.asArray()[0]["n"].asString(), "abc\r");
}

// Compares the whole text, not a value read back, so a change in the header, the indentation or
// the line ends shows here even when the file would still read the same. Nesting adds one tab per
// level, starting from none at the root array.
TEST_F(PropertyListTest, WritesTheStandardForm) {
  std::string text = PropertyList::serialize(Value(
      Array{Value(Dict{{"a", Value::real(3.0)}, {"b", Value(true)}, {"c", Value::integer(-1)}})}));
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "<array>\n"
            "\t<dict>\n"
            "\t\t<key>a</key>\n"
            "\t\t<real>3</real>\n"
            "\t\t<key>b</key>\n"
            "\t\t<true/>\n"
            "\t\t<key>c</key>\n"
            "\t\t<integer>-1</integer>\n"
            "\t</dict>\n"
            "</array>\n"
            "</plist>\n");
}

TEST_F(PropertyListTest, RealsAreWrittenInShortestRoundTripForm) {
  // The comparison is exact, with no tolerance: each number has to come back as the same double.
  // The search for "<real>0.1</real>" below adds that no surplus digits are written, since a
  // longer form such as 0.10000000000000001 would also read back as the same value.
  for (double d : {0.1, 40.72, -74.0, 1e21, 1.0 / 3.0, 123456789.125, 1e-7}) {
    Value back = PropertyList::parseArray(PropertyList::serialize(Value(Array{Value::real(d)})));
    ASSERT_TRUE(back.isArray());
    EXPECT_TRUE(back.asArray()[0].isReal());
    EXPECT_EQ(back.asArray()[0].asDouble(), d);
  }
  EXPECT_NE(PropertyList::serialize(Value(Array{Value::real(0.1)})).find("<real>0.1</real>"),
            std::string::npos);
  // Infinities and NaN have no decimal digits, so they need words of their own in the file. NaN is
  // unequal to itself, which is why the elements are checked one by one with isnan for the last,
  // instead of comparing the two lists.
  Value odd(Array{Value::real(INFINITY), Value::real(-INFINITY), Value::real(std::nan(""))});
  Value back = PropertyList::parseArray(PropertyList::serialize(odd));
  ASSERT_TRUE(back.isArray());
  EXPECT_EQ(back.asArray()[0].asDouble(), INFINITY);
  EXPECT_EQ(back.asArray()[1].asDouble(), -INFINITY);
  EXPECT_TRUE(std::isnan(back.asArray()[2].asDouble()));
}

TEST_F(PropertyListTest, FilesThatAreNotAnArrayOfRecordsReadAsNil) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The cut at 70 leaves ten bytes of the body, "<array><di", so the text stops inside a tag. The
  // last four cases are well-formed markup with bad bytes: a lone 0xE9, 0xFF which UTF-8 never
  // uses, a two-byte spelling of "/", and U+D800. One such string or key makes the whole file nil;
  // the rest of the list is not returned without it.
  const Case cases[] = {
      {"empty file", ""},
      {"garbage", "\x89PNG\r\n\x1a\n this is not xml at all"},
      {"cut off", Plist("<array><dict><key>a</key><string>b</string>").substr(0, 70)},
      {"root dict", Plist("<dict><key>a</key><string>b</string></dict>")},
      {"root string", Plist("<string>x</string>")},
      {"no plist element", "<?xml version=\"1.0\"?><array><string>x</string></array>"},
      {"empty plist", Plist("")},
      {"invalid UTF-8 in a string", Plist("<array><string>caf\xe9</string></array>")},
      {"invalid UTF-8 in a key", Plist("<array><dict><key>\xff</key><true/></dict></array>")},
      {"overlong UTF-8", Plist("<array><string>\xc0\xaf</string></array>")},
      {"UTF-16 surrogate as UTF-8", Plist("<array><string>\xed\xa0\x80</string></array>")},
  };
  for (const Case& c : cases) {
    Write_File("case.plist", c.bytes);
    EXPECT_TRUE(PropertyList::readArrayFromFile(Path("case.plist")).isNil()) << c.name;
  }
  EXPECT_TRUE(PropertyList::readArrayFromFile(Path("missing.plist")).isNil());
  EXPECT_TRUE(PropertyList::readArrayFromFile(dir_).isNil()) << "a folder is not a file";
  // A dictionary root is still a property list, only not an array.
  EXPECT_TRUE(PropertyList::parse(Plist("<dict><key>a</key><integer>1</integer></dict>")).isDict());
}

TEST_F(PropertyListTest, ReadsWhatOtherWritersProduce) {
  // The array holds twelve elements and eleven are expected, because the unknown one yields no
  // value and leaves no gap: the final true moves up to index 10. Dates and data have no type of
  // their own here and are read as strings.
  Value v = PropertyList::parseArray(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\"><!-- a comment -->\n<array>\n"
      "  <date>2013-03-05T14:30:00Z</date>\n"
      "  <data>\n  AAEC\n  Aw==\n  </data>\n"
      "  <integer> 42 </integer>\n"
      "  <integer>0x1F</integer>\n"
      "  <integer>18446744073709551615</integer>\n"
      "  <real>+1.5E3</real>\n"
      "  <real>-infinity</real>\n"
      "  <string><![CDATA[<raw> & text]]></string>\n"
      "  <string>&#233;&#x41;&amp;&quot;</string>\n"
      "  <dict><key>dup</key><integer>1</integer><key>dup</key><integer>2</integer>"
      "<key>lonely</key></dict>\n"
      "  <unknown>dropped</unknown>\n"
      "  <true/>\n"
      "</array></plist>");
  ASSERT_TRUE(v.isArray());
  const Array& a = v.asArray();
  ASSERT_EQ(a.size(), 11u);
  EXPECT_EQ(a[0], Value("2013-03-05T14:30:00Z"));
  // The base64 text is kept encoded, with the line breaks and indentation inside the element
  // removed.
  EXPECT_EQ(a[1], Value("AAECAw=="));
  EXPECT_EQ(a[2], Value::integer(42));
  EXPECT_EQ(a[3], Value::integer(31));
  // 18446744073709551615 is 2^64 - 1, beyond the largest int64_t, so it is read as a real and does
  // not wrap to -1.
  EXPECT_TRUE(a[4].isReal());
  EXPECT_EQ(a[5], Value::real(1500.0));
  EXPECT_EQ(a[6], Value::real(-INFINITY));
  EXPECT_EQ(a[7], Value("<raw> & text"));
  // &#233; is U+00E9, which is C3 A9 in UTF-8. The literal is split because the "A" after it is a
  // hex digit and would be taken into the \xa9 escape.
  EXPECT_EQ(a[8], Value("\xc3\xa9"
                        "A&\""));
  // The later of two equal keys wins, and a key with no value after it is dropped without spoiling
  // the record.
  EXPECT_EQ(a[9], Value(Dict{{"dup", Value::integer(2)}}));
  EXPECT_EQ(a[10], Value(true));
}

// An element's text is read whole whichever pieces it comes in: the reader keeps a leading piece
// in the element itself and the later ones beside it, and joins them in the file's order.
TEST_F(PropertyListTest, TextInPiecesReadsWholeAndInOrder) {
  struct Case {
    const char* element;
    const char* expected;
  };
  // A comment or a child element adds nothing to the text, but what stands on either side of it is
  // kept: "left " and " right" join with two spaces between them. Text of white space alone is
  // still a value and must not be taken for layout.
  const Case cases[] = {
      {"<string>  </string>", "  "},
      {"<string>\n\t</string>", "\n\t"},
      {"<string>a<![CDATA[<b>]]>c</string>", "a<b>c"},
      {"<string><![CDATA[x]]> y </string>", "x y "},
      {"<string> <![CDATA[]]> </string>", "  "},
      {"<string>one<!-- said -->two</string>", "onetwo"},
      {"<string>left <b>inner</b> right</string>", "left  right"},
      {"<string> <b/> </string>", "  "},
      {"<string>a &amp; b</string>", "a & b"},
  };
  for (const Case& c : cases) {
    Value v =
        PropertyList::parseArray(Plist(std::string("<array>\n  ") + c.element + "\n</array>"));
    ASSERT_TRUE(v.isArray()) << c.element;
    // The line breaks and indentation around the element are white space too, yet between elements
    // they must add no values, so the array holds exactly one.
    ASSERT_EQ(v.asArray().size(), 1u) << c.element;
    EXPECT_EQ(v.asArray()[0], Value(c.expected)) << c.element;
  }
  // Keys and numbers are read the same way.
  Value d = PropertyList::parseArray(
      Plist("<array><dict>\n<key>a<![CDATA[b]]></key><integer> 4<![CDATA[2]]></integer>"
            "<key> </key><real><![CDATA[1]]>.5</real></dict></array>"));
  ASSERT_TRUE(d.isArray());
  // " 4" and "2" are joined before the number is parsed, giving 42 with the leading space skipped;
  // "1" and ".5" give 1.5. A key made of one space is a key like any other.
  EXPECT_EQ(d.asArray()[0], Value(Dict{{"ab", Value::integer(42)}, {" ", Value::real(1.5)}}));
}

// The declared encoding decides how bytes are read. Here 0xE3 is a valid Latin-1 letter and
// becomes C3 A3, whereas a lone high byte in a document declared as UTF-8 makes the file
// unreadable.
TEST_F(PropertyListTest, ALatin1DocumentIsConvertedToUtf8) {
  Value v = PropertyList::parseArray(
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<plist version=\"1.0\"><array><string>S\xe3o Paulo</string></array></plist>");
  ASSERT_TRUE(v.isArray());
  EXPECT_EQ(v.asArray()[0], Value("S\xc3\xa3o Paulo"));
}

TEST_F(PropertyListTest, AFailedWriteLeavesTheOldFile) {
  ASSERT_TRUE(PropertyList::writeToFile(Value(Array{Value("old")}), Path("list.plist")));
  // A folder where the temporary file should go makes the write fail before the rename.
  std::filesystem::create_directory(platform::Files::temporaryPathFor(Path("list.plist")));
  EXPECT_FALSE(PropertyList::writeToFile(Value(Array{Value("new")}), Path("list.plist")));
  EXPECT_EQ(PropertyList::readArrayFromFile(Path("list.plist")), Value(Array{Value("old")}));
  // A write does not create missing parent folders; it reports failure.
  EXPECT_FALSE(PropertyList::writeToFile(Value(Array{}), Folder() + "/no/such/folder/list.plist"));
}

TEST_F(PropertyListTest, AFileReadAheadIsWhatTheNextReadOfItGives) {
  const Value first(Array{Value(Dict{{"city_name", Value("Tokyo")}})});
  const Value second(Array{Value("second")});
  ASSERT_TRUE(PropertyList::writeToFile(first, Path("list.plist")));
  ASSERT_TRUE(PropertyList::writeToFile(second, Path("other.plist")));

  PropertyList::prefetchArrayFile(Path("list.plist"));
  // Reading a different file in between must neither return what was read ahead nor use it up.
  EXPECT_EQ(PropertyList::readArrayFromFile(Path("other.plist")), second) << "another file";
  EXPECT_EQ(PropertyList::readArrayFromFile(Path("list.plist")), first);
  // Taken once: the next read is of the file as it is then.
  Write_File("list.plist", Plist("<array><string>by hand</string></array>"));
  EXPECT_EQ(PropertyList::readArrayFromFile(Path("list.plist")), Value(Array{Value("by hand")}));

  // A write of the file drops what was read ahead of it.
  PropertyList::prefetchArrayFile(Path("list.plist"));
  // The file holds "by hand" when it is read ahead. If the write left that copy in place, the read
  // below would return the old text instead of the list just written.
  ASSERT_TRUE(PropertyList::writeToFile(second, Path("list.plist")));
  EXPECT_EQ(PropertyList::readArrayFromFile(Path("list.plist")), second);

  // A missing or broken file reads ahead as nil, as it reads.
  PropertyList::prefetchArrayFile(Path("missing.plist"));
  EXPECT_TRUE(PropertyList::readArrayFromFile(Path("missing.plist")).isNil());
  Write_File("broken.plist", std::string("<plist><array><string>"));
  PropertyList::prefetchArrayFile(Path("broken.plist"));
  EXPECT_TRUE(PropertyList::readArrayFromFile(Path("broken.plist")).isNil());
}

// A long list is converted on several threads: it reads as the same list in the same order, and
// one bad record anywhere in it still makes the whole file unreadable, as in a short one.
TEST_F(PropertyListTest, ALongListReadsAsTheSameListWhicheverPartHoldsWhat) {
  // 31, 32 and 33 step across a multiple of 32, and 257 is prime, so it cannot be shared out
  // equally among several threads. Sizes like these show a record lost or doubled where two parts
  // meet.
  for (size_t count : {31u, 32u, 33u, 100u, 257u}) {
    SCOPED_TRACE(count);
    Array cities;
    // Each record carries its index in its name, its order and its days, so records swapped or
    // joined in the wrong order make the lists unequal.
    for (size_t i = 0; i < count; ++i)
      cities.push_back(Value(Dict{{"city_name", Value("City " + std::to_string(i))},
                                  {"order", Value::integer(static_cast<int64_t>(i))},
                                  {"days", Value(Array{Value(1.5 * i), Value(i % 2 == 0)})}}));
    const Value list(std::move(cities));
    ASSERT_TRUE(PropertyList::writeToFile(list, Path("long.plist")));
    EXPECT_EQ(PropertyList::readArrayFromFile(Path("long.plist")), list);
    PropertyList::prefetchArrayFile(Path("long.plist"));
    EXPECT_EQ(PropertyList::readArrayFromFile(Path("long.plist")), list);

    // A record in the last part whose text is not UTF-8.
    std::string text = PropertyList::serialize(list);
    // Finds the name in the last record, for example "City 32" when count is 33.
    size_t at = text.rfind("City " + std::to_string(count - 1));
    ASSERT_NE(at, std::string::npos);
    // Four bytes replace the four of "City", leaving the markup intact. 0xC3 starts a two-byte
    // character, but 0x28 is not a continuation byte, so the encoding is the one thing wrong with
    // the file.
    text.replace(at, 4, "\xC3\x28it");
    Write_File("long.plist", text);
    EXPECT_TRUE(PropertyList::readArrayFromFile(Path("long.plist")).isNil());
    EXPECT_TRUE(PropertyList::parse(text).isNil());
  }
}

// A nil element disappears and the ones after it move up. In a dictionary the key goes together
// with its nil value, as a key written alone would have nothing to pair with. A nil root still
// gives a readable document, that of an empty array.
TEST_F(PropertyListTest, NilValuesHaveNoFormAndAreLeftOut) {
  Value root(Array{Value(), Value(Dict{{"gone", Value()}, {"kept", Value::integer(1)}})});
  EXPECT_EQ(PropertyList::parseArray(PropertyList::serialize(root)),
            Value(Array{Value(Dict{{"kept", Value::integer(1)}})}));
  EXPECT_EQ(PropertyList::parseArray(PropertyList::serialize(Value())), Value(Array{}));
}

// An array written from its elements where they are is the text of the same array as a value.
TEST_F(PropertyListTest, AnArrayWrittenFromItsElementsIsTheTextOfTheArray) {
  const Value city(Dict{{"city_name", Value("Zürich <&>")},
                        {"latitude", Value::real(47.37)},
                        {"code", Value::integer(12)},
                        {"forecast_15_days", Value(Array{Value(Dict{{"t", Value(true)}})})},
                        {"empty", Value(Dict{})}});
  const Value nil;
  // The lists hold pointers to the values above, so one value may appear twice in a list. The nil
  // cases check that an element is left out in the same way by both writers, including when it is
  // the only one and the array ends up empty.
  const std::vector<std::vector<const Value*>> cases = {{}, {&city}, {&city, &nil, &city}, {&nil}};
  for (const auto& elements : cases) {
    Array copies;
    for (const Value* e : elements) copies.push_back(*e);
    EXPECT_EQ(PropertyList::serializeArray(elements), PropertyList::serialize(Value(copies)))
        << elements.size();
  }
  ASSERT_TRUE(PropertyList::writeArrayToFile({&city, &city}, Path("two.plist")));
  EXPECT_EQ(PropertyList::readArrayFromFile(Path("two.plist")), Value(Array{city, city}));
}

// The 5000 arrays are properly closed, so depth is the only ground for refusing them. A reader
// that called itself once per level with no limit could run out of stack on such a file.
TEST_F(PropertyListTest, DeepNestingIsRefusedNotFollowed) {
  std::string body;
  for (int i = 0; i < 5000; ++i) body += "<array>";
  for (int i = 0; i < 5000; ++i) body += "</array>";
  EXPECT_TRUE(PropertyList::parseArray(Plist(body)).isNil());
}

TEST_F(PropertyListTest, DocumentsFolderIsMadeWhenMissing) {
  // Neither "deeper" nor "docs" exists yet, so more than one level has to be created. The trailing
  // slash is dropped from the result, which lets callers append "/name" to it.
  platform::config().data_dir = Folder() + "/deeper/docs/";
  std::optional<std::string> folder = platform::Files::documentsFolder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, Folder() + "/deeper/docs");
  EXPECT_TRUE(std::filesystem::is_directory(*folder));
  // A path through a plain file cannot become a folder.
  Write_File("plain", "x");
  platform::config().data_dir = Folder() + "/plain/docs";
  EXPECT_FALSE(platform::Files::documentsFolder());
  platform::config().data_dir = dir_;
  EXPECT_TRUE(platform::Files::remove(Path("plain")));
  EXPECT_TRUE(platform::Files::remove(Path("plain"))) << "a missing file counts as removed";
  EXPECT_FALSE(platform::Files::exists(Path("plain")));
}

TEST_F(PropertyListTest, DocumentsFolderFollowsTheEnvironmentWhenNotSet) {
  // Copies the value into a string, since the pointer from getenv may stop being valid once setenv
  // changes the variable. An unset variable is kept apart from an empty one.
  auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  std::optional<std::string> xdg = saved("XDG_DATA_HOME"), home = saved("HOME");
  // A configured folder takes precedence over the environment, so it has to be empty for the
  // variables to be consulted.
  platform::config().data_dir.clear();

  setenv("XDG_DATA_HOME", (Folder() + "/xdg").c_str(), 1);
  EXPECT_EQ(platform::Files::documentsFolder(), Folder() + "/xdg/cirrodyne");
  // A relative XDG_DATA_HOME is passed over, and the path falls back to .local/share under HOME.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  setenv("HOME", (Folder() + "/home").c_str(), 1);
  EXPECT_EQ(platform::Files::documentsFolder(), Folder() + "/home/.local/share/cirrodyne");
  // Removes the test's own value first, so that a variable which was unset before the test is
  // unset again after it; the restore below acts only on one that had a value.
  unsetenv("XDG_DATA_HOME");
  EXPECT_TRUE(std::filesystem::is_directory(Folder() + "/home/.local/share/cirrodyne"));

  if (xdg) setenv("XDG_DATA_HOME", xdg->c_str(), 1);
  if (home) setenv("HOME", home->c_str(), 1);
  platform::config().data_dir = dir_;
}
