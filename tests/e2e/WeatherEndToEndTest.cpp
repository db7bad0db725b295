// The update cycle of the real program against the real cirrodyne-server over loopback: the order
// of the requests, the update-done sound, failed and rejected answers, the device name on the
// wire and the weather kept across a restart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "Harness.h"

namespace {

using e2e::json;

// Wednesday 6 March 2013, 14:30 UTC, for the server and the driver alike.
constexpr long long Clock = 1362580200;
// The space, apostrophe, ampersand and equals sign are deliberate: each could be altered in
// transit, and an unescaped ampersand would end the parameter early.
constexpr const char* Device_Name = "Ann's phone & co = 1";

// Before any driver starts: the device service takes its name from the environment.
const bool device_name_given = [] {
  // Runs while the namespace's variables are initialised, before any fixture's SetUp; the driver
  // processes started later inherit the variable.
  setenv("CIRRODYNE_DEVICE_NAME", Device_Name, 1);
  return true;
}();

// Binary mode keeps the bytes of Settings8.tmp as they are. A file that cannot be opened gives an
// empty string, which the size check in Three_Cities turns into a failure.
std::string Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the bytes
// are written out before a driver started next reads them.
void Write_File(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One entry of the city list, with no update so far (-1) and both updates due. The values go into
// the XML unescaped, so they must not contain markup characters such as & or <.
std::string City_Plist(const char* name, const char* state, const char* country, const char* code) {
  return std::string("\t<dict>\n\t\t<key>city_name</key>\n\t\t<string>") + name +
         "</string>\n\t\t<key>state</key>\n\t\t<string>" + state +
         "</string>\n\t\t<key>country</key>\n\t\t<string>" + country +
         "</string>\n\t\t<key>code</key>\n\t\t<string>" + code +
         "</string>\n\t\t<key>last_update_current</key>\n\t\t<integer>-1</integer>\n"
         "\t\t<key>last_update_forecast</key>\n\t\t<integer>-1</integer>\n"
         "\t\t<key>need_update_current</key>\n\t\t<true/>\n"
         "\t\t<key>need_update_forecast</key>\n\t\t<true/>\n\t</dict>\n";
}

// Every request the server logged: "path city".
std::vector<std::string> Requests(e2e::Server& server) {
  // Keeps the log's order, since the tests compare the sequence as well as the number of requests.
  std::vector<std::string> out;
  std::stringstream lines(server.get("/control/log"));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    // With exceptions off, a line that is not JSON gives a discarded value, which is passed over
    // instead of ending the test.
    json entry = json::parse(line, nullptr, false);
    if (entry.is_discarded()) continue;
    std::string path = entry["path"];
    if (path.rfind("/iphone8/", 0) != 0) continue;
    std::string city;
    for (const auto& pair : entry["params"])
      if (pair[0] == "city") city = pair[1];
    // The prefix "/iphone8/" is 9 characters long, so "/iphone8/detailed.php" for city 182231
    // becomes "detailed.php 182231". A request without a city keeps the trailing space.
    out.push_back(path.substr(9) + " " + city);
  }
  return out;
}

// Takes the last non-empty line whatever its path, unlike Requests. An empty log or an unreadable
// last line gives null, which the caller must check for.
json Last_Logged_Params(e2e::Server& server) {
  std::stringstream lines(server.get("/control/log"));
  json last;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) last = json::parse(line, nullptr, false);
  return last.is_object() ? last["params"] : json();
}

// Expects the whole reply to the "events" command, not the array inside it, and counts exact
// matches of the sound's name.
int Count_Sounds(const json& events, const std::string& name) {
  int n = 0;
  for (const auto& e : events["events"])
    if (e["kind"] == "sound" && e["detail"] == name) ++n;
  return n;
}

// Each test gets its own server and a data folder already used once. Three_Cities and Script
// prepare the files and the answers, so they come before Start; the test then moves the program's
// time with "advance" and compares the server's log with the program's state.
class WeatherEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device_name_given);
    server_ = std::make_unique<e2e::Server>(std::vector<std::string>{}, Clock);
    // A first start that only writes its files, so that every test begins with a later start.
    e2e::Driver first(server_.get(), {"--clock", std::to_string(Clock), "--lang", "en"});
    // The first command also shows whether the driver runs at all; without a true "ok" the test is
    // skipped, not failed.
    json state = first.cmd("state");
    if (!state["ok"].is_boolean() || !state["ok"]) GTEST_SKIP() << "no driver: " << state.dump();
    first.cmd("terminate");
    first.quit();
    // Later starts are given this same folder, which makes them later starts and not first ones.
    data_dir_ = first.dataDir();
    e2e::declineTutorial(data_dir_);
    // Clears what the first start left in the log, so that the exact request counts in the tests
    // begin at zero.
    server_->control("/control/reset", "");
  }

  // Puts three cities in the list file and the carousel on `current`.
  void Three_Cities(int current) {
    Write_File(data_dir_ + "/Cities8.tmp",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC "
               "\"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n"
               "<array>\n" +
                   City_Plist("New York", "NY", "USA", "24384") +
                   City_Plist("Moscow", "", "Russia", "74456") +
                   City_Plist("Tokyo", "Tokyo", "Japan", "182231") + "</array>\n</plist>\n");
    // Only four bytes of the existing record change. The ninth field begins at 8 × 4 = 32 and is
    // stored low byte first, so a `current` of 2 puts 02 00 00 00 at offsets 32 to 35. The size
    // check keeps these writes inside the string.
    std::string record = Read_File(data_dir_ + "/Settings8.tmp");
    ASSERT_EQ(record.size(), 268u);
    // current_city is the record's ninth 32-bit field.
    for (int b = 0; b < 4; ++b)
      record[32 + static_cast<size_t>(b)] = static_cast<char>((current >> (8 * b)) & 0xFF);
    Write_File(data_dir_ + "/Settings8.tmp", record);
  }

  // Runs the program on the fixture's folder and server. The server is only lent to the driver, so
  // the driver must be gone before the fixture is torn down.
  std::unique_ptr<e2e::Driver> Start(long long clock = Clock) {
    return std::make_unique<e2e::Driver>(
        server_.get(), std::vector<std::string>{"--clock", std::to_string(clock), "--lang", "en"},
        data_dir_);
  }

  // Queues answers for one path, used up one per request; later requests are served normally.
  // Three drops give "path=/iphone8/detailed.php&answer=drop&answer=drop&answer=drop". Nothing is
  // escaped here, so an answer must not contain an ampersand.
  void Script(const std::string& path, const std::vector<std::string>& answers) {
    std::string body = "path=" + path;
    for (const auto& a : answers) body += "&answer=" + a;
    ASSERT_EQ(server_->control("/control/script", body), "ok\n");
  }

  std::unique_ptr<e2e::Server> server_;
  std::string data_dir_;
};

TEST_F(WeatherEndToEnd, ALaterStartUpdatesTheCityOnScreenFirstThenTheListWithOneSound) {
  // The list order is 24384, 74456, 182231, so index 2 puts Tokyo on screen. Tokyo must therefore
  // be asked for first, followed by indexes 0 and 1.
  Three_Cities(2);
  auto app = Start();
  ASSERT_TRUE(app->cmd("advance 20")["ok"]);
  EXPECT_EQ(Requests(*server_),
            (std::vector<std::string>{"detailed.php 182231", "expanded_15.php 182231",
                                      "detailed.php 24384", "expanded_15.php 24384",
                                      "detailed.php 74456", "expanded_15.php 74456"}));
  json events = app->cmd("events");
  // One sound for the whole cycle, not one for each of the three cities.
  EXPECT_EQ(Count_Sounds(events, "Update_Done.aif"), 1) << events.dump();
  json state = app->cmd("state")["state"];
  EXPECT_EQ(state["need_update_sound"], false);
  EXPECT_EQ(state["update_failed"], false);
  for (int i = 0; i < 3; ++i) {
    json city = app->cmd("city " + std::to_string(i))["city"];
    EXPECT_EQ(city["need_update_current"], false) << i;
    EXPECT_EQ(city["need_update_forecast"], false) << i;
    EXPECT_TRUE(city["current_weather"].contains("description")) << city.dump();
    EXPECT_EQ(city["forecast_48_hours"].size(), 8u);
    EXPECT_EQ(city["forecast_15_days"].size(), 15u);
  }
  EXPECT_EQ(app->cmd("city 2")["city"]["observation_city"], "Tokyo");
}

TEST_F(WeatherEndToEnd, ThreeFailedAttemptsLeaveTheConnectionBusyUntilItIsStopped) {
  // Three drops use up all the attempts for the first city: no fourth request follows, its
  // forecast is not asked for, and the second city is not reached.
  Script("/iphone8/detailed.php", {"drop", "drop", "drop"});
  auto app = Start();
  ASSERT_TRUE(app->cmd("advance 10")["ok"]);
  EXPECT_EQ(
      Requests(*server_),
      (std::vector<std::string>{"detailed.php 24384", "detailed.php 24384", "detailed.php 24384"}));
  json state = app->cmd("state")["state"];
  EXPECT_EQ(state["update_failed"], true);
  EXPECT_EQ(state["connection_update_busy"], true);
  // No answer arrived, so both of the city's updates stay due, unlike after a rejected answer,
  // which clears them.
  json city = app->cmd("city 0")["city"];
  EXPECT_EQ(city["need_update_current"], true);
  EXPECT_EQ(city["need_update_forecast"], true);

  // The background stops the connection; coming back makes every city due again.
  ASSERT_TRUE(app->cmd("background")["ok"]);
  ASSERT_TRUE(app->cmd("foreground")["ok"]);
  ASSERT_TRUE(app->cmd("advance 10")["ok"]);
  state = app->cmd("state")["state"];
  EXPECT_EQ(state["update_failed"], false);
  EXPECT_EQ(state["connection_update_busy"], false);
  // The three dropped requests, then two for each of the two cities now that the scripted answers
  // are used up.
  EXPECT_EQ(Requests(*server_).size(), 3u + 4u);
}

TEST_F(WeatherEndToEnd, EveryHalfHourInTheForegroundEveryCityIsDueAgain) {
  auto app = Start();
  ASSERT_TRUE(app->cmd("advance 20")["ok"]);
  ASSERT_EQ(Requests(*server_).size(), 4u);
  // Nothing more until the half hour since the start is over.
  ASSERT_TRUE(app->cmd("advance 1770")["ok"]);
  EXPECT_EQ(Requests(*server_).size(), 4u);
  ASSERT_TRUE(app->cmd("advance 30")["ok"]);
  EXPECT_EQ(Requests(*server_).size(), 8u);
  json city = app->cmd("city 1")["city"];
  EXPECT_EQ(city["need_update_forecast"], false);
  // The new time stamp shows that the refresh came no earlier than the half hour.
  EXPECT_GE(city["last_update_current"].get<double>(), Clock + 1800.0);
  EXPECT_EQ(Count_Sounds(app->cmd("events"), "Update_Done.aif"), 2);

  // In the background nothing is counted; the return marks every city due and starts a new
  // half hour.
  ASSERT_TRUE(app->cmd("background")["ok"]);
  ASSERT_TRUE(app->cmd("advance 3600")["ok"]);
  // Two half hours pass here, which would have added eight requests had they been counted.
  EXPECT_EQ(Requests(*server_).size(), 8u);
  ASSERT_TRUE(app->cmd("foreground")["ok"]);
  ASSERT_TRUE(app->cmd("advance 20")["ok"]);
  EXPECT_EQ(Requests(*server_).size(), 12u);
  // Counted from the return, this is again 1790 seconds and then 1820, so the count stays at 12
  // before it reaches 16.
  ASSERT_TRUE(app->cmd("advance 1770")["ok"]);
  EXPECT_EQ(Requests(*server_).size(), 12u);
  ASSERT_TRUE(app->cmd("advance 30")["ok"]);
  EXPECT_EQ(Requests(*server_).size(), 16u);
}

TEST_F(WeatherEndToEnd, TheHalfHourlyRefreshTriesAgainAfterAFailedUpdate) {
  Script("/iphone8/detailed.php", {"drop", "drop", "drop"});
  auto app = Start();
  ASSERT_TRUE(app->cmd("advance 10")["ok"]);
  ASSERT_EQ(app->cmd("state")["state"]["update_failed"], true);
  // At 10 + 1800 = 1810 seconds one half hour is over and the second is not, so exactly one
  // refresh of four requests follows the three drops. No trip to the background is needed to free
  // the busy connection.
  ASSERT_TRUE(app->cmd("advance 1800")["ok"]);
  json state = app->cmd("state")["state"];
  EXPECT_EQ(state["update_failed"], false);
  EXPECT_EQ(state["connection_update_busy"], false);
  EXPECT_EQ(Requests(*server_).size(), 3u + 4u);
  EXPECT_TRUE(app->cmd("city 0")["city"]["current_weather"].contains("description"));
}

TEST_F(WeatherEndToEnd, RejectedAnswersShowMessageSevenAndTheCycleGoesOn) {
  struct Case {
    const char* answer;
  } cases[] = {{"no_data"}, {"status:500"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Both cases share one server and one data folder, so the log must be emptied for the second
    // to see only its own requests. City 0 gets no weather in either case, so the check for its
    // absence holds in both.
    server_->control("/control/reset", "");
    Script("/iphone8/detailed.php", {c.answer});
    auto app = Start();
    ASSERT_TRUE(app->cmd("advance 10")["ok"]);
    json alert = app->cmd("alert")["alert"];
    ASSERT_TRUE(alert.is_object());
    EXPECT_EQ(alert["title"], "Can't get information.");
    EXPECT_EQ(alert["message"], "Server is temporarily unavailable. Please try again later.");
    // The rejected city is left alone: its forecast is not asked for.
    EXPECT_EQ(Requests(*server_),
              (std::vector<std::string>{"detailed.php 24384", "detailed.php 74456",
                                        "expanded_15.php 74456"}));
    json city = app->cmd("city 0")["city"];
    // The time stamp stays at -1 although the flags are cleared: the city counts as dealt with in
    // this cycle, but not as updated.
    EXPECT_EQ(city["last_update_current"], -1);
    EXPECT_EQ(city["need_update_current"], false);
    EXPECT_EQ(city["need_update_forecast"], false);
    EXPECT_FALSE(city.contains("current_weather"));
    app->cmd("terminate");
  }
}

TEST_F(WeatherEndToEnd, AnOutOfDateAnswerShowsTheNoticeAndHaltsTheCycle) {
  Script("/iphone8/detailed.php", {"out_of_date:http://127.0.0.1:9/newer.html"});
  auto app = Start();
  ASSERT_TRUE(app->cmd("advance 10")["ok"]);
  json state = app->cmd("state")["state"];
  EXPECT_EQ(state["active_form"], 14);
  EXPECT_EQ(state["update_failed"], true);
  EXPECT_EQ(state["connection_update_busy"], true);
  // A single request: unlike a dropped connection, this answer is not tried again, and the second
  // city is not asked for.
  EXPECT_EQ(Requests(*server_), std::vector<std::string>{"detailed.php 24384"});
  // The notice is a form of its own, so no alert may be open as well.
  json alert = app->cmd("alert")["alert"];
  EXPECT_TRUE(alert.is_null()) << alert.dump();
  EXPECT_FALSE(app->cmd("city 0")["city"].contains("current_weather"));
}

TEST_F(WeatherEndToEnd, TheDeviceNameReachesTheServerUnchangedAndAddsNoParameter) {
  auto app = Start();
  ASSERT_TRUE(app->cmd("advance 5")["ok"]);
  json params = Last_Logged_Params(*server_);
  ASSERT_TRUE(params.is_array());
  std::set<std::string> keys;
  std::string name;
  for (const auto& pair : params) {
    // The set's insert reports false for a key already present, so a parameter sent twice fails
    // here.
    EXPECT_TRUE(keys.insert(pair[0].get<std::string>()).second) << pair.dump();
    if (pair[0] == "device_name") name = pair[1];
  }
  EXPECT_EQ(name, Device_Name);
  // An unescaped name would be cut to "Ann's phone " and the rest would arrive as an extra
  // parameter; comparing the whole set catches that as well as a missing key.
  EXPECT_EQ(keys, (std::set<std::string>{"city", "device_name", "serial", "model", "version",
                                         "owner_id", "device_id", "lang", "app_name", "push",
                                         "home_city", "units", "debug"}));
}

TEST_F(WeatherEndToEnd, TheWeatherSurvivesTerminationAndARestart) {
  json before;
  {
    // The inner scope ends the first program before the second opens the same folder; `before` is
    // declared outside it to outlast the program.
    auto app = Start();
    ASSERT_TRUE(app->cmd("advance 10")["ok"]);
    before = app->cmd("city 1")["city"];
    ASSERT_TRUE(before.contains("current_weather"));
    app->cmd("terminate");
  }
  // The next start cannot reach the server: it shows what it stored.
  Script("/iphone8/detailed.php", {"drop", "drop", "drop"});
  // Ten minutes later on the clock, and with no "advance" before the city is read, so the values
  // compared are the stored ones.
  auto again = Start(Clock + 600);
  json after = again->cmd("city 1")["city"];
  EXPECT_EQ(after["current_weather"], before["current_weather"]);
  EXPECT_EQ(after["forecast_48_hours"], before["forecast_48_hours"]);
  EXPECT_EQ(after["forecast_15_days"], before["forecast_15_days"]);
  EXPECT_EQ(after["observation_city"], before["observation_city"]);
  // An unchanged time stamp shows that the forecast is the stored one and not a newly fetched
  // copy.
  EXPECT_EQ(after["last_update_forecast"], before["last_update_forecast"]);
}

}  // namespace
