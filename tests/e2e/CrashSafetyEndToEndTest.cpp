// Killed (kill -9) at any moment while it saves, the application leaves each of its two files as
// one of its saves wrote it, never a mixture or a part, and the next start reads both. The
// program saves over and over (the format screen's temperature switch flips the record between
// two versions before each save) while the test kills it after a random delay, round after round.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/Settings.h"
#include "e2e/Harness.h"
#include "platform/Files.h"
#include "platform/PropertyList.h"

namespace {

using e2e::json;
using platform::Value;

constexpr int Rounds = 30;
// The saves one round asks for without waiting for the answers.
constexpr int Saves_Per_Round = 40;
constexpr int Cities = 100;
constexpr int Form_Format_Settings = 4;

std::string Read(const std::string& path) {
  return platform::Files::readBytes(path).value_or("<missing>");
}

// A list of cities with a full forecast each, so that a save takes a while.
Value City_List() {
  platform::Array list;
  for (int i = 0; i < Cities; ++i) {
    Value city;
    city["city_name"] = Value("City " + std::to_string(i));
    city["code"] = Value(std::to_string(10000 + i));
    city["country"] = Value("United States");
    city["latitude"] = Value("40.7");
    city["longitude"] = Value("-74.0");
    city["last_update_current"] = Value::real(1765000000);
    city["last_update_forecast"] = Value::real(1765000000);
    Value& now = city["current_weather"];
    now["temperature"] = Value::integer(40 + i % 30);
    now["description"] = Value("Partly cloudy with a chance of rain later in the day");
    for (int p = 0; p < 8; ++p) {
      Value part;
      part["temperature"] = Value::integer(30 + p);
      part["part_of_day"] = Value::integer(p % 4 + 1);
      part["date_time"] = Value::real(1765000000 + p * 21600);
      part["description"] = Value("Cloudy");
      city["forecast_48_hours"].array().push_back(part);
    }
    for (int d = 0; d < 15; ++d) {
      Value day;
      day["temp_high"] = Value::integer(50 + d);
      day["temp_low"] = Value::integer(30 + d);
      day["date_time"] = Value::real(1765000000 + d * 86400);
      day["description"] = Value("Rain and snow showers");
      city["forecast_15_days"].array().push_back(day);
    }
    list.push_back(city);
  }
  return Value(list);
}

class CrashSafetyEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = e2e::makeTempDir("cirrodyne-crash");
    ASSERT_TRUE(platform::PropertyList::writeToFile(City_List(), Path("Cities8.tmp")));
    // A later start that resumes on the format screen, the tutorial declined.
    Settings record;
    record.active_form = Form_Format_Settings;
    record.main_forecast = 1;
    record.hint_step = 7;
    record.landscape_first_form = 6;
    record.home_city = 65535;
    uint8_t bytes[Settings::Size];
    record.Copy_To_Bytes(bytes);
    ASSERT_TRUE(platform::Files::writeAtomically(
        Path("Settings8.tmp"), std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes)));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::unique_ptr<e2e::Process> Start() {
    return std::make_unique<e2e::Process>(
        e2e::binaryDir() + "/src/cirrodyne",
        std::vector<std::string>{"--drive", "--data-dir", dir_, "--server", "http://127.0.0.1:1",
                                 "--clock", "1765000100", "--lang", "en", "--location", "off"},
        true);
  }

  // One switch of the temperature unit, then a save; the next save follows a return.
  static std::string Flip_And_Save() { return "tap-view format_view/31\nbackground\nforeground\n"; }

  std::string dir_;
};

TEST_F(CrashSafetyEndToEnd, KilledWhileSavingBothFilesAreTheOldOrTheNewVersionAndLoad) {
  // The two versions of the record and the list as whole saves write them, and how long a burst
  // of saves runs on this machine (to spread the kills over it).
  std::string celsius, fahrenheit, list;
  double burst_seconds = 0;
  {
    auto app = Start();
    auto ask = [&](const std::string& line) {
      app->writeLine(line);
      return json::parse(app->readLine(120), nullptr, false);
    };
    ASSERT_EQ(ask("state")["state"]["active_form"], Form_Format_Settings);
    ASSERT_TRUE(ask("tap-view format_view/31")["ok"]);
    ASSERT_TRUE(ask("background")["ok"]);
    fahrenheit = Read(Path("Settings8.tmp"));
    list = Read(Path("Cities8.tmp"));
    ASSERT_TRUE(ask("foreground")["ok"]);
    ASSERT_TRUE(ask("tap-view format_view/31")["ok"]);
    ASSERT_TRUE(ask("background")["ok"]);
    celsius = Read(Path("Settings8.tmp"));
    EXPECT_EQ(Read(Path("Cities8.tmp")), list) << "every save writes the same list";
    ASSERT_TRUE(ask("foreground")["ok"]);
    auto begin = std::chrono::steady_clock::now();
    std::string burst;
    for (int i = 0; i < Saves_Per_Round; ++i) burst += Flip_And_Save();
    app->writeLine(burst.substr(0, burst.size() - 1));
    for (int i = 0; i < 3 * Saves_Per_Round; ++i) ASSERT_FALSE(app->readLine(120).empty());
    burst_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    app->writeLine("quit");
    EXPECT_EQ(app->wait(120), 0);
  }
  ASSERT_EQ(celsius.size(), Settings::Size);
  ASSERT_EQ(fahrenheit.size(), Settings::Size);
  ASSERT_NE(celsius, fahrenheit);
  ASSERT_GT(list.size(), 100000u);

  std::mt19937 random(14);
  int mid_save = 0;
  for (int round = 0; round < Rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto app = Start();
    // The start has read both files once the first command is answered.
    app->writeLine("state");
    json state = json::parse(app->readLine(120), nullptr, false);
    ASSERT_FALSE(state.is_discarded());
    ASSERT_EQ(state["state"]["city_count"], Cities);
    std::string burst;
    for (int i = 0; i < Saves_Per_Round; ++i) burst += Flip_And_Save();
    app->writeLine(burst.substr(0, burst.size() - 1));
    std::uniform_real_distribution<double> delay(0, burst_seconds);
    std::this_thread::sleep_for(std::chrono::duration<double>(delay(random)));
    app->kill9();
    const std::string settings = Read(Path("Settings8.tmp"));
    EXPECT_TRUE(settings == celsius || settings == fahrenheit)
        << settings.size() << " bytes, neither version";
    EXPECT_EQ(Read(Path("Cities8.tmp")), list);
    if (platform::Files::exists(Path(".Settings8.tmp.writing")) ||
        platform::Files::exists(Path(".Cities8.tmp.writing")))
      ++mid_save;
    if (HasFailure()) break;
  }
  std::printf("%d of %d kills came while a file was being written\n", mid_save, Rounds);

  // The next start reads both: every city, and no file set aside as unreadable.
  e2e::Driver again(nullptr,
                    {"--server", "http://127.0.0.1:1", "--clock", "1765000200", "--lang", "en",
                     "--location", "off"},
                    dir_);
  json state = again.cmd("state");
  ASSERT_TRUE(state["ok"]) << state.dump();
  EXPECT_EQ(state["state"]["city_count"], Cities);
  EXPECT_FALSE(platform::Files::exists(Path("Cities8.tmp.unreadable")));
  EXPECT_EQ(again.quit(), 0);
}

}  // namespace
