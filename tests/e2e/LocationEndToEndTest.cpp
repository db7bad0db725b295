// The location lookup through the desktop's location service: the driver with --location geoclue
// against a stand-in GeoClue2 service on a private bus, answering with a position, a refusal or
// nothing at all, and the fixed settings that never ask it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"
#include "support/Private_GeoClue.h"

namespace {

using e2e::json;

constexpr const char* Clock = "1765000000";
constexpr double Paris_Latitude = 48.8566;
constexpr double Paris_Longitude = 2.3522;

class LocationEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = test_support::Private_GeoClue::Missing_Tools();
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(bus_.start()) << "the private bus did not start";
  }

  std::vector<std::string> args(const std::string& location) {
    return {"--clock",    Clock,      "--lang",
            "en",         "--screen", "480",
            "--location", location,   "--location-timeout",
            "1"};
  }

  // The service's calls once it has had `last` (its answers to a stop come in their own time).
  std::vector<std::string> callsUpTo(const std::string& last) {
    std::vector<std::string> calls;
    for (int i = 0; i < 100; ++i) {
      calls = bus_.calls();
      if (std::find(calls.begin(), calls.end(), last) != calls.end()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return calls;
  }

  static std::vector<std::string> logLines(e2e::Driver& app) {
    std::vector<std::string> lines;
    json events = app.cmd("events");
    for (const json& e : events["events"])
      if (e["kind"] == "log") lines.push_back(e["detail"]);
    return lines;
  }

  static bool logged(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  test_support::Private_GeoClue bus_;
};

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// The first start's lookup and the location button ask GeoClue, at city accuracy and under the
// desktop entry's name, and end the client when the position is in.
TEST_F(LocationEndToEnd, APositionFromGeoClueLeadsToTheLocatedCitysQuestion) {
  ASSERT_TRUE(bus_.startService("fix", Paris_Latitude, Paris_Longitude));
  e2e::Server server({}, 1765000000);
  e2e::Driver app(&server, args("geoclue"));
  ASSERT_EQ(app.cmd("alert")["alert"]["tag"], 100);
  app.cmd("press 1");
  app.cmd("advance 1.5");
  json question = app.cmd("alert")["alert"];
  ASSERT_EQ(question["title"], "New city") << question.dump();
  std::string message = question["message"];
  EXPECT_EQ(message.rfind("Do you want to add city\n\"Paris, ", 0), 0u) << message;
  EXPECT_TRUE(logged(logLines(app), "GeoClue: position found"));

  std::vector<std::string> calls = callsUpTo("delete /org/freedesktop/GeoClue2/Client/1");
  EXPECT_TRUE(contains(calls, "set DesktopId org.cirrodyne.Cirrodyne"));
  EXPECT_TRUE(contains(calls, "set RequestedAccuracyLevel 4"));  // city accuracy
  auto at = [&](const std::string& s) { return std::find(calls.begin(), calls.end(), s); };
  ASSERT_NE(at("Start"), calls.end());
  EXPECT_LT(at("Start"), at("fix"));
  EXPECT_LT(at("fix"), at("Stop"));
  EXPECT_LT(at("Stop"), at("delete /org/freedesktop/GeoClue2/Client/1"));

  // "No", then the tutorial question; the location button asks again.
  app.cmd("press 0");
  ASSERT_EQ(app.cmd("alert")["alert"]["tag"], 200);
  app.cmd("press 0");
  app.cmd("advance 1");
  app.cmd("tap-view tool_bar/90");
  app.cmd("advance 1.5");
  EXPECT_EQ(app.cmd("alert")["alert"]["title"], "New city");
  EXPECT_TRUE(contains(callsUpTo("delete /org/freedesktop/GeoClue2/Client/2"),
                       "delete /org/freedesktop/GeoClue2/Client/2"));
}

// A refusal, a missing service and a service that never finds the position end the lookup with
// the disabled message, and the first start goes on to the tutorial question.
TEST_F(LocationEndToEnd, ARefusalOrNoServiceOrNoPositionShowsTheDisabledMessage) {
  struct Case {
    const char* mode;  // "" for no service on the bus
    const char* log;
    bool stopped;  // the service had started the client and is told to stop it
  } cases[] = {
      {"deny-start", "GeoClue: the request was refused", true},
      {"deny-client", "GeoClue: the request was refused", false},
      {"silent", "GeoClue: no position within 1 s", true},
      {"", "GeoClue: the location service is not available", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    if (*c.mode) {
      ASSERT_TRUE(bus_.startService(c.mode));
    } else {
      bus_.stopService();
    }
    e2e::Server server({}, 1765000000);
    e2e::Driver app(&server, args("geoclue"));
    app.cmd("press 1");
    // The search progress alert is up while the service is asked.
    app.cmd("advance 0.2");
    app.cmd("advance 1.5");
    json message = app.cmd("alert")["alert"];
    EXPECT_EQ(message["message"], "Location service is disabled.") << message.dump();
    EXPECT_EQ(message["buttons"], json::array({"Ok"}));
    std::vector<std::string> lines = logLines(app);
    EXPECT_TRUE(logged(lines, c.log)) << c.log;
    EXPECT_FALSE(logged(lines, "geo_search.php"));
    app.cmd("press 0");
    EXPECT_EQ(app.cmd("alert")["alert"]["tag"], 200);
    EXPECT_EQ(app.quit(), 0);
    if (c.stopped) {
      std::vector<std::string> calls = callsUpTo("delete /org/freedesktop/GeoClue2/Client/1");
      EXPECT_TRUE(contains(calls, "Stop"));
      EXPECT_TRUE(contains(calls, "delete /org/freedesktop/GeoClue2/Client/1"));
    }
  }
}

// Without --location geoclue the driver never asks the desktop, even with a service on the bus:
// the fixed position, disabled services and the driver's default stay as they are.
TEST_F(LocationEndToEnd, TheDriverAsksGeoClueOnlyWhenTold) {
  ASSERT_TRUE(bus_.startService("fix", Paris_Latitude, Paris_Longitude));
  e2e::Server server({}, 1765000000);
  struct Case {
    std::vector<std::string> location;
    const char* title;
    const char* message_start;
  } cases[] = {
      {{"--location", "off"}, "", "Location service is disabled."},
      {{"--location", "-33.87,151.21"}, "New city", "Do you want to add city\n\"Sydney, "},
      {{}, nullptr, nullptr},  // the driver's own position, New York, is in the list: no question
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location.empty() ? "default" : c.location[1]);
    std::vector<std::string> a = {"--clock", Clock, "--lang", "en", "--screen", "480"};
    a.insert(a.end(), c.location.begin(), c.location.end());
    e2e::Driver app(&server, a);
    app.cmd("press 1");
    app.cmd("advance 1.5");
    json alert = app.cmd("alert")["alert"];
    std::vector<std::string> lines = logLines(app);
    if (c.title) {
      ASSERT_TRUE(alert.is_object()) << alert.dump();
      EXPECT_EQ(alert["title"], c.title) << alert.dump();
      EXPECT_EQ(alert["message"].get<std::string>().rfind(c.message_start, 0), 0u) << alert.dump();
    } else {
      EXPECT_TRUE(logged(lines, "geo_search.php"));
      EXPECT_TRUE(alert.is_null() || alert["title"] != "New city") << alert.dump();
    }
    EXPECT_FALSE(logged(lines, "GeoClue"));
  }
  EXPECT_TRUE(bus_.calls().empty());
}

}  // namespace
