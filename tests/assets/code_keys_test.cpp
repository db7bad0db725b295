// Every text the code looks up by a literal English key has an entry in every translation table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path Resources(CIRRODYNE_RESOURCE_DIR);
const char* const Languages[] = {"ru", "es", "fr", "it", "de", "pt", "pt-PT", "pl"};

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The msgids of a table, still C-escaped, joined over continued lines.
std::set<std::string> msgids(const fs::path& po) {
  std::set<std::string> ids;
  std::istringstream in(readFile(po));
  std::string line, current;
  bool in_id = false;
  auto flush = [&] {
    if (in_id && !current.empty()) ids.insert(current);
    current.clear();
    in_id = false;
  };
  while (std::getline(in, line)) {
    if (line.rfind("msgid \"", 0) == 0) {
      flush();
      in_id = true;
      current = line.substr(7, line.size() - 8);
    } else if (in_id && line.size() >= 2 && line[0] == '"') {
      current += line.substr(1, line.size() - 2);
    } else if (line.rfind("msgstr", 0) == 0) {
      flush();
    }
  }
  flush();
  return ids;
}

// Keys of the form Localized("...") in the application's sources, as written (escaped).
std::set<std::string> keysInCode() {
  std::set<std::string> keys;
  const std::regex call(R"re(Localized\("((?:[^"\\]|\\.)*)"\))re");
  for (auto& entry : fs::recursive_directory_iterator(Resources.parent_path() / "src")) {
    if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
    std::string text = readFile(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it)
      keys.insert((*it)[1].str());
  }
  return keys;
}

TEST(CodeKeys, EveryLiteralKeyOfTheCodeIsInEveryTable) {
  std::set<std::string> keys = keysInCode();
  ASSERT_FALSE(keys.empty());
  for (const char* lang : Languages) {
    std::set<std::string> ids = msgids(Resources / "locale" / (std::string(lang) + ".po"));
    for (const std::string& key : keys)
      EXPECT_TRUE(ids.count(key)) << lang << ".po lacks \"" << key << "\"";
  }
}

}  // namespace
