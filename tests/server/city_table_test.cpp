// The city table reads its whole list only when a search, a nearest-city lookup or the list is
// first needed; a server that answers the weather of kept cities holds an index of the file and
// the cities asked for, the same cities the whole list holds.
#include <gtest/gtest.h>
#include <httplib.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Application_Server.h"
#include "City_Table.h"
#include "Pictures.h"
#include "server/Server_Process.h"
#include "support/Temp_Folder.h"

using namespace server_test;

namespace {

struct Kept {
  const char* code;
  const char* name;
} const Kept_Cities[] = {
    {"24384", "New York"}, {"74456", "Moscow"}, {"182231", "Tokyo"}, {"903976", "Zürich"}};

TEST(CityTable, ACityReadAloneIsTheCityOfTheWholeList) {
  City_Table table;
  std::string error;
  ASSERT_TRUE(table.Load(Server_Data(), error)) << error;
  EXPECT_FALSE(table.Loaded());
  EXPECT_EQ(table.Size(), 36552u);  // the start line's count comes from the index
  std::vector<City> alone;
  for (const Kept& kept : Kept_Cities) {
    const City* c = table.By_Code(kept.code);
    ASSERT_TRUE(c) << kept.code;
    EXPECT_EQ(c->name, kept.name);
    EXPECT_EQ(c, table.By_Code(kept.code)) << kept.code;  // read once, kept where it is
    alone.push_back(*c);
  }
  const City* first = table.By_Code(Kept_Cities[0].code);
  for (const char* missing : {"", "7445", "0024384", "24384x", "99999999999999999999"})
    EXPECT_FALSE(table.By_Code(missing)) << missing;
  EXPECT_FALSE(table.Loaded());

  const std::vector<City>& all = table.Cities();
  EXPECT_TRUE(table.Loaded());
  EXPECT_EQ(all.size(), table.Size());
  EXPECT_EQ(first->name, alone[0].name);  // what callers kept is still there
  for (const City& c : alone) {
    const City* listed = table.By_Code(c.code);
    ASSERT_TRUE(listed) << c.code;
    EXPECT_GE(listed, all.data());
    EXPECT_LT(listed, all.data() + all.size());
    EXPECT_EQ(listed->name, c.name);
    EXPECT_EQ(listed->region, c.region);
    EXPECT_EQ(listed->country, c.country);
    EXPECT_EQ(listed->latitude, c.latitude);
    EXPECT_EQ(listed->longitude, c.longitude);
    EXPECT_EQ(listed->population, c.population);
    EXPECT_EQ(listed->zone, c.zone);
  }
}

TEST(CityTable, SearchesFromManyThreadsAtOnceReadTheListOnce) {
  City_Table table;
  std::string error;
  ASSERT_TRUE(table.Load(Server_Data(), error)) << error;
  std::vector<std::thread> threads;
  std::vector<std::string> first(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      if (i % 2) {
        auto found = table.Search("new york", 1);
        if (!found.empty()) first[i] = found[0]->code;
      } else if (const City* c = table.By_Code("24384")) {
        first[i] = c->code;
      }
    });
  for (auto& t : threads) t.join();
  for (const std::string& code : first) EXPECT_EQ(code, "24384");
  EXPECT_TRUE(table.Loaded());
}

// A table file of the given lines, and what Load says of it.
std::string Load_Error(const std::vector<std::string>& lines) {
  std::string dir = test_support::Make_Temp_Folder("cirrodyne-city-table");
  {
    std::ofstream out(dir + "/cities.tsv");
    for (const std::string& line : lines) out << line << '\n';
  }
  City_Table table;
  std::string error;
  bool loaded = table.Load(dir, error);
  if (loaded) {
    EXPECT_EQ(table.Size(), table.Cities().size());
    EXPECT_EQ(table.Cities().back().name, "B");
  }
  std::filesystem::remove_all(dir);
  return loaded ? "" : error;
}

TEST(CityTable, AFileThatCannotServeIsRefusedAtStart) {
  const std::string a = "\tA\tR\tC\t1.5\t2.5\t10\tEurope/Paris\t";
  const std::string b = "\tB\tR\tC\t1.5\t2.5\t10\tEurope/Paris\t";
  struct Case {
    std::vector<std::string> lines;
    std::string error;
  } cases[] = {
      {{"# header", "1" + a, "2" + b}, ""},
      {{"1" + a, "2\tB\tR\tC\tnorth\t2.5\t10\tZ"}, "cities.tsv line 2 is malformed"},
      {{"1" + a, "2\tB\tR\tC\t1\t2\t10"}, "cities.tsv line 2 is malformed"},
      {{"1" + a, "x" + b}, "cities.tsv line 2 is malformed"},
      {{"# only a header"}, "cities.tsv holds no city"},
      {{"7" + a, "5" + a, "5" + b, "7" + b}, "cities.tsv holds code 5 twice"},
      {{"5" + a, "05" + b}, ""},  // leading zeros make another code
      {{"007" + a, "007" + b}, "cities.tsv holds code 007 twice"},
      // The first fault is named.
      {{"1" + a, "1" + b, "x" + b}, "cities.tsv holds code 1 twice"},
      {{"1" + a, "x" + b, "1" + b}, "cities.tsv line 2 is malformed"},
      // The longest code, one digit shorter, and one digit longer.
      {{"1" + a, std::string(19, '9') + b}, ""},
      {{"1" + a, std::string(18, '9') + b}, ""},
      {{"1" + a, std::string(20, '9') + b}, "cities.tsv line 2 is malformed"},
  };
  for (const Case& c : cases) EXPECT_EQ(Load_Error(c.lines), c.error) << c.lines.back();
}

// The check reads the file in large blocks: lines across a block's end, a line longer than a
// block, a last line without its newline and codes of every length are indexed where they are.
TEST(CityTable, EveryLineIsIndexedWhereItStandsAcrossTheReadersBlocks) {
  std::string dir = test_support::Make_Temp_Folder("cirrodyne-city-table-blocks");
  struct Line {
    std::string code, name;
  };
  // Codes of up to nineteen digits, leading zeros making others, in no order; one name longer
  // than a block; the last line without its newline.
  std::vector<Line> lines;
  std::set<std::string> seen;
  for (long long i = 0; i < 9000; ++i) {
    std::string code = std::to_string((i * 7919) % 100003);
    if (i % 3 == 0) code = "0" + code;
    if (i % 500 == 0) code = std::to_string(1234567890123456789LL - i);
    if (!seen.insert(code).second) continue;
    bool long_name = lines.size() == 4000;
    lines.push_back({code, long_name ? std::string(300 << 10, 'x') : "City " + std::to_string(i)});
  }
  {
    std::ofstream out(dir + "/cities.tsv", std::ios::binary);
    out << "# header\n";
    for (std::size_t i = 0; i < lines.size(); ++i)
      out << (i ? "\n" : "") << lines[i].code << '\t' << lines[i].name
          << "\tR\tC\t1.5\t-2.5\t10\tEurope/Paris\t";
  }
  City_Table table;
  std::string error;
  ASSERT_TRUE(table.Load(dir, error)) << error;
  EXPECT_EQ(table.Size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i % 89 && i != 3999 && i != 4000 && i != 4001 && i + 1 != lines.size()) continue;
    const City* c = table.By_Code(lines[i].code);
    ASSERT_TRUE(c) << lines[i].code;
    EXPECT_EQ(c->name, lines[i].name) << lines[i].code;
    EXPECT_EQ(c->longitude, -2.5) << lines[i].code;
    EXPECT_EQ(c->zone, "Europe/Paris") << lines[i].code;
  }
  std::filesystem::remove_all(dir);
}

// What a server that has answered requests of the window's own kind has read of its table.
TEST(CityTable, AServerAnsweringKeptCitiesReadsTheWholeListOnlyForASearch) {
  City_Table table;
  std::string error;
  ASSERT_TRUE(table.Load(Server_Data(), error)) << error;
  World_Map map;
  map.Build_Land(table);
  Server_Options options;
  options.clock = 1765000000;
  options.freeze = true;
  Application_Server server(options, table, map);
  server.Install_Routes(false);
  Http_Server& http = server.Http();
  ASSERT_TRUE(http.Listen("127.0.0.1", 0, error)) << error;
  ASSERT_TRUE(http.Start(2, 1, error)) << error;
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  std::thread serving([&] { http.Run({stop[0]}); });
  httplib::Client client("127.0.0.1", http.Port());
  const char* form = "application/x-www-form-urlencoded";
  for (const Kept& kept : Kept_Cities)
    for (const char* path : {"/iphone8/detailed.php", "/iphone8/expanded_15.php"}) {
      auto r = client.Post(path, std::string("city=") + kept.code + "&lang=en", form);
      ASSERT_TRUE(r) << path;
      EXPECT_EQ(r->body.rfind(std::string("[START]\r\n") + kept.name + "\r\n", 0), 0u)
          << path << " " << kept.code;
    }
  EXPECT_FALSE(table.Loaded());
  auto found = client.Post("/iphone8/search.php", "city=Z%C3%BCrich", form);
  ASSERT_TRUE(found);
  EXPECT_NE(found->body.find("Zurich"), std::string::npos) << found->body;
  EXPECT_TRUE(table.Loaded());
  close(stop[1]);
  serving.join();
  http.Close();
  close(stop[0]);
}

}  // namespace
