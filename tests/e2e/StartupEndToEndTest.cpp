// The real program under the automation driver: the first start, its files, and a later start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Harness.h"

namespace {

using e2e::json;

// A file that can't be opened gives an empty vector, not an error, so callers check the size
// before they read fields.
std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes, lowest first: 46 01 00 00 in hex gives 326. Nothing checks the range, so at +
// 3 must lie inside the vector. The top byte is widened to unsigned before its shift, because a
// set high bit would not fit a signed int.
int32_t int32At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                              (static_cast<uint32_t>(b[at + 3]) << 24));
}

TEST(StartupEndToEnd, AFirstStartAsksAboutSoundsAndTheBackgroundWritesBothFiles) {
  e2e::Driver app(nullptr,
                  {"--clock", "1765000000", "--lang", "en", "--server", "http://127.0.0.1:9"});
  json alert = app.cmd("alert");
  ASSERT_TRUE(alert["ok"]) << alert.dump();
  EXPECT_EQ(alert["alert"]["title"], "Sounds");
  EXPECT_EQ(alert["alert"]["tag"], 100);

  json state = app.cmd("state");
  ASSERT_TRUE(state["ok"]) << state.dump();
  EXPECT_EQ(state["state"]["city_count"], 2);
  EXPECT_EQ(state["state"]["temp_format"], 1);
  json first = app.cmd("city 0");
  ASSERT_TRUE(first["ok"]) << first.dump();
  EXPECT_EQ(first["city"]["code"], "24384");
  EXPECT_FALSE(app.cmd("city 2")["ok"]);

  ASSERT_TRUE(app.cmd("background")["ok"]);
  auto record = readAll(app.dataDir() + "/Settings8.tmp");
  // An assertion that ends the test, since the reads below reach byte 259 and would run past a
  // shorter or missing record.
  ASSERT_EQ(record.size(), 268u);
  EXPECT_EQ(int32At(record, 256), 326);
  EXPECT_EQ(int32At(record, 252), 65535);
  EXPECT_TRUE(std::filesystem::exists(app.dataDir() + "/Cities8.tmp"));
  EXPECT_EQ(app.quit(), 0);

  // A later start asks nothing and resumes with the stored record.
  e2e::Driver again(nullptr, {"--clock", "1765000100", "--server", "http://127.0.0.1:9"},
                    app.dataDir());
  json later = again.cmd("alert");
  ASSERT_TRUE(later["ok"]);
  // The null test has to come first: only an alert that is an object has a title to compare.
  EXPECT_TRUE(later["alert"].is_null() || later["alert"]["title"] != "Sounds") << later.dump();
  EXPECT_EQ(again.cmd("state")["state"]["first_startup"], false);
}

TEST(StartupEndToEnd, ABadCommandLineSaysWhyAndStops) {
  e2e::Process p(e2e::binaryDir() + "/src/cirrodyne", {"--screen", "600"}, false);
  EXPECT_EQ(p.wait(10), 2);
}

}  // namespace
