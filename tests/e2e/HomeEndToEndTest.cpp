// The home form under the automation driver: the carousel's flick, taps and clamp, the globe's
// satellite overlay, the information box, the menu and turning the device.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Harness.h"

namespace {

using e2e::json;

// Five cities, written as the city list file of a later start.
void Write_Cities(const std::string& dir) {
  struct City {
    const char *name, *state, *country, *code, *latitude, *longitude;
  };
  const City cities[] = {{"New York", "NY", "USA", "24384", "40.72", "-74.00"},
                         {"Moscow", "", "Russia", "74456", "55.74", "37.58"},
                         {"Paris", "", "France", "254612", "48.87", "2.33"},
                         {"Tokyo", "", "Japan", "182231", "35.69", "139.75"},
                         {"Sydney", "", "Australia", "342365", "-33.92", "151.19"}};
  std::ofstream out(dir + "/Cities8.tmp", std::ios::trunc);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n";
  for (const City& c : cities) {
    out << "<dict>";
    const std::pair<const char*, const char*> keys[] = {
        {"city_name", c.name}, {"state", c.state},       {"country", c.country},
        {"code", c.code},      {"latitude", c.latitude}, {"longitude", c.longitude}};
    for (auto [key, value] : keys)
      out << "<key>" << key << "</key><string>" << value << "</string>";
    out << "<key>need_update_current</key><true/><key>need_update_forecast</key><true/></dict>\n";
  }
  out << "</array>\n</plist>\n";
}

class HomeEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // A first start writes the settings file; the second start is a later one with five cities.
    server_ = std::make_unique<e2e::Server>(std::vector<std::string>{}, 1765000000);
    e2e::Driver first(server_.get(),
                      {"--clock", "1765000000", "--lang", "en", "--location", "off"});
    ASSERT_TRUE(first.cmd("press 1")["ok"]);
    ASSERT_TRUE(first.cmd("background")["ok"]);
    first.quit();
    e2e::declineTutorial(first.dataDir());
    Write_Cities(first.dataDir());
    app_ = std::make_unique<e2e::Driver>(
        server_.get(),
        std::vector<std::string>{"--clock", "1765000100", "--lang", "en", "--location", "off"},
        first.dataDir());
    // The first pass of the update cycle brings the weather of every city.
    cmd("advance 20");
    json alert = cmd("alert");
    ASSERT_TRUE(alert["alert"].is_null()) << alert.dump();
    ASSERT_EQ(state()["city_count"], 5);
    cmd("events");
  }

  json cmd(const std::string& line) {
    json j = app_->cmd(line);
    EXPECT_TRUE(j["ok"]) << line << ": " << j.dump();
    return j;
  }
  json state() { return cmd("state")["state"]; }
  std::string text(const std::string& path) { return cmd("view " + path)["view"]["text"]; }

  int stopSounds() {
    int n = 0;
    json events = cmd("events");
    last_events_ = events.dump();
    for (const auto& e : events["events"])
      if (e["kind"] == "sound" &&
          e["detail"].get<std::string>().find("Bottom_Bar_Stop") != std::string::npos)
        ++n;
    return n;
  }

  // The last answer of "events", for the failure messages.
  std::string last_events_;
  std::unique_ptr<e2e::Server> server_;
  std::unique_ptr<e2e::Driver> app_;
};

TEST_F(HomeEndToEnd, AFlickSettlesOnTheNextCityWithOneSoundAndItsLines) {
  EXPECT_EQ(text("main_view/30"), "New York");
  // 40 points to the left in four quick moves, then the finger leaves with 10 points a step.
  cmd("drag 200 448 160 448 4");
  cmd("advance 2");
  json s = state();
  EXPECT_EQ(s["carousel_index"], 1);
  EXPECT_EQ(s["current_city"], 1);
  EXPECT_EQ(s["animation"], false);
  EXPECT_EQ(stopSounds(), 1) << last_events_;
  EXPECT_EQ(text("main_view/30"), "Moscow");
  EXPECT_EQ(text("main_view/31"), "Russia");
  // The weather lines are Moscow's too.
  EXPECT_NE(text("main_view/36"), "N/A");
  EXPECT_NE(text("main_view/36"), "");
}

TEST_F(HomeEndToEnd, ATapOnASideFlagRotatesToItAndTheFirstCityClamps) {
  cmd("tap 227 448");
  cmd("advance 2");
  EXPECT_EQ(state()["carousel_index"], 1);
  EXPECT_EQ(stopSounds(), 1) << last_events_;
  EXPECT_EQ(text("main_view/30"), "Moscow");

  // Dragged far to the right: the first city stops in the centre slot at once.
  cmd("drag 60 448 300 448 24");
  json tree = cmd("tree bottom_view")["view"];
  ASSERT_GE(tree["subviews"].size(), 2u);
  EXPECT_EQ(tree["subviews"][0]["frame"][0], 139);  // flag 0, full size at 161
  cmd("advance 2");
  EXPECT_EQ(state()["carousel_index"], 0);
  EXPECT_EQ(text("main_view/30"), "New York");
}

TEST_F(HomeEndToEnd, ATapOnTheStillGlobeOpensTheSatelliteOverlayAndTheDeviceStaysUpright) {
  cmd("tap 260 260");
  EXPECT_EQ(state()["sub_form"], 2);
  cmd("advance 0.5");
  EXPECT_EQ(cmd("view satellite_view")["view"]["hidden"], false);
  json turn = cmd("rotate landscape-left");
  EXPECT_EQ(turn["turned"], false);
  EXPECT_EQ(state()["active_form"], 0);
}

TEST_F(HomeEndToEnd, TheInfoButtonOpensTheBoxAndAnyTouchClosesIt) {
  json tap = cmd("tap-view main_view/330");
  EXPECT_EQ(tap["reached"], true);
  EXPECT_EQ(state()["sub_form"], 4);
  EXPECT_EQ(text("info_view/409"), "40.72 N");
  cmd("tap 200 150");
  EXPECT_EQ(state()["sub_form"], 0);
}

TEST_F(HomeEndToEnd, TheHomeFormTurnsToTheGraphsButTheMenuDoesNot) {
  json turn = cmd("rotate landscape-left");
  EXPECT_EQ(turn["turned"], true);
  json s = state();
  EXPECT_EQ(s["active_form"], 6);
  EXPECT_EQ(s["orientation"], 1);
  // The strip of flags works in landscape: a tap below the centre goes to the next city.
  cmd("tap 30 228");
  cmd("advance 2");
  EXPECT_EQ(state()["carousel_index"], 1);
  EXPECT_EQ(cmd("rotate portrait")["turned"], true);
  s = state();
  EXPECT_EQ(s["active_form"], 0);
  EXPECT_EQ(s["orientation"], 0);
  EXPECT_EQ(text("main_view/30"), "Moscow");

  // The menu button, then the device stays in portrait.
  cmd("tap-view tool_bar/320");
  cmd("advance 1");
  EXPECT_EQ(state()["active_form"], 1);
  EXPECT_EQ(cmd("rotate landscape-right")["turned"], false);
  EXPECT_EQ(state()["active_form"], 1);
  cmd("tap-view main_menu_view/14");
  cmd("advance 1");
  EXPECT_EQ(state()["active_form"], 0);
}

}  // namespace
