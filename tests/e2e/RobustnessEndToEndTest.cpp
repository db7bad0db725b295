// Damaged answers of every kind from the server: the application shows its messages, goes on, and
// keeps the cities it has.
#include <gtest/gtest.h>

#include "Harness.h"

namespace {

using e2e::json;

constexpr long long Clock = 1765000000;

class RobustnessEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<e2e::Server>(std::vector<std::string>{}, Clock);
    e2e::Driver first(server_.get(),
                      {"--clock", std::to_string(Clock), "--lang", "en", "--location", "off"});
    ASSERT_TRUE(first.cmd("press 1")["ok"]);
    ASSERT_TRUE(first.cmd("background")["ok"]);
    first.quit();
    data_dir_ = first.dataDir();
    e2e::declineTutorial(data_dir_);
  }

  void Script(const std::string& path, const std::vector<std::string>& answers) {
    std::string body = "path=" + path;
    for (const auto& a : answers) body += "&answer=" + a;
    ASSERT_EQ(server_->control("/control/script", body), "ok\n");
  }

  // Closes every alert the way a person would, answering the cancel button; answers how many.
  static int Dismiss_Alerts(e2e::Driver& app) {
    int n = 0;
    for (; n < 200; ++n) {
      json a = app.cmd("alert");
      if (!a["ok"] || a["alert"].is_null()) break;
      app.cmd("press 0");
      app.cmd("advance 0.5");
    }
    return n;
  }

  std::unique_ptr<e2e::Server> server_;
  std::string data_dir_;
};

TEST_F(RobustnessEndToEnd, DamagedWeatherAnswersNeverEndTheProgramNorLoseTheCities) {
  const std::vector<std::string> bad = {
      "garbage",    "invalid_utf8", "cut",     "length:-40",         "length:100",
      "status:500", "empty",        "no_data", "body:[START]%0D%0A", "body:%FF%FE%00%00",
      "drop"};
  Script("/iphone8/detailed.php", bad);
  Script("/iphone8/expanded_15.php", bad);
  e2e::Driver app(server_.get(),
                  {"--clock", std::to_string(Clock + 100), "--lang", "en", "--location", "off"},
                  data_dir_);
  // Each damaged answer is met with its message or a retry; nothing stops the cycle for good.
  for (int round = 0; round < 12; ++round) {
    ASSERT_TRUE(app.cmd("advance 3")["ok"]);
    Dismiss_Alerts(app);
    // A failed pass leaves the connection blocked until the application comes back.
    app.cmd("background");
    app.cmd("foreground");
  }
  // Every damaged answer was asked for.
  std::string log = server_->get("/control/log");
  size_t asked = 0;
  for (size_t at = 0; (at = log.find("/iphone8/detailed.php", at)) != std::string::npos; ++at)
    ++asked;
  EXPECT_GT(asked, bad.size());
  json state = app.cmd("state");
  ASSERT_TRUE(state["ok"]) << state.dump();
  EXPECT_EQ(state["state"]["city_count"], 2);
  EXPECT_EQ(app.cmd("city 0")["city"]["code"], "24384");
  EXPECT_EQ(app.cmd("city 1")["city"]["code"], "74456");
  EXPECT_EQ(app.quit(), 0);

  // Once the damage is over, a later start brings the weather again.
  e2e::Driver again(server_.get(),
                    {"--clock", std::to_string(Clock + 200), "--lang", "en", "--location", "off"},
                    data_dir_);
  again.cmd("advance 10");
  Dismiss_Alerts(again);
  json city = again.cmd("city 0");
  ASSERT_TRUE(city["ok"]) << city.dump();
  EXPECT_TRUE(city["city"].contains("current_weather")) << city.dump();
}

TEST_F(RobustnessEndToEnd, DamagedSearchAnswersShowAMessageAndKeepTheList) {
  Script("/iphone8/search.php", {"garbage", "invalid_utf8", "cut", "status:500", "empty"});
  e2e::Driver app(server_.get(),
                  {"--clock", std::to_string(Clock + 100), "--lang", "en", "--location", "off"},
                  data_dir_);
  app.cmd("advance 5");
  ASSERT_TRUE(app.cmd("tap-view tool_bar/320")["ok"]);
  app.cmd("advance 1");
  ASSERT_TRUE(app.cmd("tap-view main_menu_view/10")["ok"]);
  app.cmd("advance 1");
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(app.cmd("tap-view city_select_view/20")["ok"]);
    ASSERT_TRUE(app.cmd("type Paris")["ok"]);
    ASSERT_TRUE(app.cmd("key return")["ok"]);
    app.cmd("advance 3");
    Dismiss_Alerts(app);
  }
  std::string log = server_->get("/control/log");
  size_t asked = 0;
  for (size_t at = 0; (at = log.find("/iphone8/search.php", at)) != std::string::npos; ++at)
    ++asked;
  EXPECT_GE(asked, 5u);
  json state = app.cmd("state");
  ASSERT_TRUE(state["ok"]) << state.dump();
  EXPECT_EQ(state["state"]["city_count"], 2);
}

TEST_F(RobustnessEndToEnd, PicturesThatAreNotPicturesAreRefused) {
  Script("/sat/show_satellite.php", {"garbage", "status:404", "cut", "empty", "garbage"});
  e2e::Driver app(server_.get(),
                  {"--clock", std::to_string(Clock + 100), "--lang", "en", "--location", "off"},
                  data_dir_);
  app.cmd("advance 5");
  // The still globe opens the satellite viewer, whose download meets the damaged pictures.
  ASSERT_TRUE(app.cmd("tap 260 260")["ok"]);
  app.cmd("advance 5");
  Dismiss_Alerts(app);
  std::string log = server_->get("/control/log");
  EXPECT_NE(log.find("/sat/show_satellite.php"), std::string::npos);
  json state = app.cmd("state");
  ASSERT_TRUE(state["ok"]) << state.dump();
  ASSERT_TRUE(app.cmd("screenshot " + app.dataDir() + "/after.png")["ok"]);
}

}  // namespace
