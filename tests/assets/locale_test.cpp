// Checks the translation tables against the list of interface texts and their printf placeholders.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/Temp_Folder.h"

namespace {

namespace fs = std::filesystem;

// Reads the list of interface texts and the translation tables, turns both into plain strings and
// compares them. Keys come one to a line from keys.txt, while a small line-driven reader collects
// the pairs of each .po file and reports trouble through an error text. Both go through the same
// unescaping, so a key and a msgid match on their real characters. A scanner then extracts the
// printf conversions of each text, so that a translation can be held to those of its key. The
// scanner and the reader have tests of their own, since the table checks depend on them.
const fs::path Locale = fs::path(CIRRODYNE_RESOURCE_DIR) / "locale";
const char* const Languages[] = {"ru", "es", "fr", "it", "de", "pt", "pt-PT", "pl"};

// Undoes the C escapes used by keys.txt and by PO strings.
std::string unescape(const std::string& s, bool* ok = nullptr) {
  std::string out;
  if (ok) *ok = true;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape, so it is kept as it stands and reported
    // through ok.
    if (s[i] != '\\' || i + 1 == s.size()) {
      if (s[i] == '\\' && ok) *ok = false;
      out += s[i];
      continue;
    }
    char c = s[++i];
    switch (c) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        // An unknown escape loses its backslash but keeps its letter, so \q becomes q, and only ok
        // tells the caller that something was odd.
        if (ok) *ok = false;
        out += c;
    }
  }
  return out;
}

// Bad escapes are not reported here, as the test of keys.txt checks them line by line. A file that
// cannot be opened gives an empty list, which the caller has to reject.
std::vector<std::string> read_keys() {
  std::ifstream in(Locale / "keys.txt");
  std::vector<std::string> keys;
  std::string line;
  while (std::getline(in, line)) keys.push_back(unescape(line));
  return keys;
}

// The header is the msgstr of the entry whose msgid is empty. Entries keep file order and
// duplicates, so that the caller can detect a repeated msgid. An empty error means the whole file
// was read; with several bad lines the last one is reported.
struct PoFile {
  std::string header;
  std::vector<std::pair<std::string, std::string>> entries;
  std::string error;
};

// A small PO reader: msgid / msgstr pairs with continued string lines and comments.
PoFile read_po(const fs::path& path) {
  PoFile po;
  std::ifstream in(path);
  if (!in) {
    po.error = "cannot open";
    return po;
  }
  std::string line, id, str;
  // Points at the string a continuation line extends, id or str. It is null until the first
  // keyword, so a quoted line before that is an error.
  std::string* current = nullptr;
  bool have_entry = false;
  auto quoted = [&](const std::string& s, size_t from) -> std::string {
    // Takes the text between the first and the last quote, so escaped quotes inside survive until
    // unescape. For msgid "A" the quotes are at 6 and 8, and one character from position 7 is
    // taken.
    size_t a = s.find('"', from);
    size_t b = s.rfind('"');
    // The second condition catches a line with a single quote, where both searches find the same
    // position.
    if (a == std::string::npos || b <= a) {
      po.error = "bad string line: " + s;
      return "";
    }
    return unescape(s.substr(a + 1, b - a - 1));
  };
  auto flush = [&]() {
    // The first msgid of a file has no entry before it to store.
    if (!have_entry) return;
    if (id.empty())
      po.header = str;
    else
      po.entries.emplace_back(id, str);
    id.clear();
    str.clear();
    have_entry = false;
  };
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("msgid ", 0) == 0) {
      flush();
      have_entry = true;
      id = quoted(line, 5);
      current = &id;
    } else if (line.rfind("msgstr ", 0) == 0) {
      str = quoted(line, 6);
      current = &str;
    } else if (line[0] == '"' && current) {
      *current += quoted(line, 0);
    } else {
      po.error = "unexpected line: " + line;
    }
  }
  // An entry is stored when the next msgid arrives, so the last one has to be stored here.
  flush();
  return po;
}

// The printf conversions of a format, in order; "%%" counts so that a lost literal percent shows.
std::vector<std::string> placeholders(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size(); ++i) {
    // The scan follows the printf order: flags, width, precision, length, conversion. In "%.0f"
    // there are no flags or width, ".0" is the precision and "f" the conversion, so four
    // characters are stored.
    if (s[i] != '%') continue;
    size_t j = i + 1;
    while (j < s.size() && std::string("-+ 0#").find(s[j]) != std::string::npos) ++j;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    if (j < s.size() && s[j] == '.') {
      ++j;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    }
    while (j < s.size() && std::string("hlqztjL").find(s[j]) != std::string::npos) ++j;
    if (j < s.size() && std::string("%@diouxXeEfFgGcsSp").find(s[j]) != std::string::npos) {
      out.push_back(s.substr(i, j - i + 1));
      // Moves past the conversion, so the second sign of "%%" does not start another placeholder.
      i = j;
    }
  }
  return out;
}

TEST(Locale, PlaceholderScanner) {
  struct Case {
    const char* text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Next update after %@", {"%@"}},
      {"%@ %.0f.%.0f.%.0f", {"%@", "%.0f", "%.0f", "%.0f"}},
      {"%d%% %.2f %@", {"%d", "%%", "%.2f", "%@"}},
      {"%02d:%02d:%02d", {"%02d", "%02d", "%02d"}},
      {"App: %@ %0.2f\n", {"%@", "%0.2f"}},
      {"%s() returned error %i", {"%s", "%i"}},
      {"plain text, 100 percent", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(placeholders(c.text), c.expected) << c.text;
}

// Reads the file directly instead of through read_keys, because it needs the result of each
// unescape and the line number for its messages.
TEST(Locale, KeysAreUniqueAndCleanlyEscaped) {
  std::ifstream in(Locale / "keys.txt");
  ASSERT_TRUE(in) << "resources/locale/keys.txt missing";
  std::set<std::string> seen;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    bool ok = false;
    std::string key = unescape(line, &ok);
    EXPECT_TRUE(ok) << "bad escape in line " << n << ": " << line;
    EXPECT_FALSE(key.empty()) << "empty key in line " << n;
    // The unescaped text is compared, so two different spellings of the same key also count as
    // duplicates.
    EXPECT_TRUE(seen.insert(key).second) << "duplicate key: " << line;
  }
  EXPECT_GT(n, 100);
  // Texts whose exact spelling matters: spaces, line breaks and quotes are part of the key.
  for (const char* k :
       {" ml ", "Search city...\r\n", "Do you want to leave Cirrodyne application and visit ",
        "Tap the \"i\" button to open city information.\n\nNew block contains information "
        "about local time, weather station and Sunrise/Sunset time."})
    EXPECT_TRUE(seen.count(k)) << "missing key: " << k;
}

TEST(Locale, EveryTableHasEveryKeyWithItsPlaceholders) {
  std::vector<std::string> keys = read_keys();
  ASSERT_FALSE(keys.empty());
  std::set<std::string> key_set(keys.begin(), keys.end());
  for (const char* lang : Languages) {
    SCOPED_TRACE(lang);
    PoFile po = read_po(Locale / (std::string(lang) + ".po"));
    // A table that cannot be read ends the test here, and the languages after it are not checked
    // in that run.
    ASSERT_TRUE(po.error.empty()) << po.error;
    EXPECT_NE(po.header.find("charset=UTF-8"), std::string::npos);
    EXPECT_NE(po.header.find("Plural-Forms:"), std::string::npos);
    std::map<std::string, std::string> table;
    for (const auto& [id, str] : po.entries) {
      EXPECT_TRUE(table.emplace(id, str).second) << "duplicate msgid: " << id;
      // Together with the search for missing keys below, this makes the table and the list match
      // in both directions.
      EXPECT_TRUE(key_set.count(id)) << "msgid not in keys.txt: " << id;
    }
    for (const std::string& key : keys) {
      auto it = table.find(key);
      if (it == table.end()) {
        ADD_FAILURE() << "missing translation of: " << key;
        continue;
      }
      const std::string& text = it->second;
      EXPECT_FALSE(text.empty()) << "empty translation of: " << key;
      // The order counts as well as the set, because printf takes its arguments by position: "%d
      // %@" translated as "%@ %d" would read the wrong ones.
      EXPECT_EQ(placeholders(text), placeholders(key)) << key << " -> " << text;
      // Leading and trailing blanks and line breaks are layout, not wording.
      EXPECT_EQ(key.front() == ' ', text.front() == ' ') << key;
      EXPECT_EQ(key.back() == ' ', text.back() == ' ') << key;
      EXPECT_EQ(key.front() == '\n', text.front() == '\n') << key;
      EXPECT_EQ(key.back() == '\n', text.back() == '\n') << key;
    }
  }
}

TEST(Locale, ReaderNoticesBrokenTables) {
  fs::path dir = test_support::Make_Temp_Folder("cirrodyne-locale-test");
  ASSERT_FALSE(dir.empty());
  // The third line is neither a keyword nor a quoted string, which the reader must report even
  // though the pair before it is complete.
  std::ofstream(dir / "bad.po") << "msgid \"Wind\"\nmsgstr \"Vent\"\ngarbage\n";
  std::ofstream(dir / "good.po")
      << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
         "msgid \"A\"\n\"B\\n\"\nmsgstr \"C\"\n\"D\"\n";
  EXPECT_FALSE(read_po(dir / "bad.po").error.empty());
  PoFile good = read_po(dir / "good.po");
  EXPECT_TRUE(good.error.empty()) << good.error;
  // The header goes to its own field, so only the pair continued over two lines is counted.
  ASSERT_EQ(good.entries.size(), 1u);
  EXPECT_EQ(good.entries[0].first, "AB\n");
  EXPECT_EQ(good.entries[0].second, "CD");
  EXPECT_NE(good.header.find("UTF-8"), std::string::npos);
  EXPECT_FALSE(read_po(dir / "absent.po").error.empty());
  fs::remove_all(dir);
}

}  // namespace
