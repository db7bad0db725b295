// The gateway end to end: the real program under the driver, against cirrodyne-server with live
// weather from the fake upstream on loopback. The home form, the 48 hours, the 15 days and the
// satellite viewer show the recorded New York and Moscow answers in the person's units; every
// fault of the upstream leaves the application working with its own message or the last good
// answer; a second client costs the upstream nothing.
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Harness.h"
#include "support/Fake_Upstream.h"
#include "support/Temp_Folder.h"

namespace {

using e2e::json;
using fake_upstream::Fake_Upstream;

// 2024-03-05 14:00 UTC: 09:00 in New York, 17:00 in Moscow, the hours of the recorded answers.
constexpr long long Clock = 1709647200;

class GatewayEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { Start_Server(); }
  void TearDown() override {
    server_.reset();
    std::error_code ec;
    for (auto& dir : folders_) std::filesystem::remove_all(dir, ec);
  }

  // A server with a cache of its own, its clock standing at Clock.
  void Start_Server() {
    server_.reset();
    folders_.push_back(test_support::Make_Temp_Folder("cirrodyne-gateway"));
    server_ = std::make_unique<e2e::Server>(
        std::vector<std::string>{"--source", "live", "--upstream", upstream_.Base(), "--imagery",
                                 upstream_.Base(), "--cache-dir", folders_.back(), "--freeze",
                                 "--upstream-timeout", "1"},
        Clock);
  }

  // A first start in `lang` with New York and Moscow, through the two questions, until the
  // update cycle has brought both cities.
  std::unique_ptr<e2e::Driver> First_Start(const std::string& lang) {
    auto app = std::make_unique<e2e::Driver>(
        server_.get(),
        std::vector<std::string>{"--clock", std::to_string(Clock), "--lang", lang, "--tz", "UTC"});
    for (const char* c : {"advance 1", "press 1", "advance 2", "press 0", "advance 20"}) {
      json answer = app->cmd(c);
      EXPECT_TRUE(answer["ok"]) << c << ": " << answer.dump();
    }
    folders_.push_back(app->dataDir());
    return app;
  }

  Fake_Upstream upstream_;
  std::vector<std::string> folders_;
  std::unique_ptr<e2e::Server> server_;
};

std::string Text(e2e::Driver& app, const std::string& path) {
  json v = app.cmd("view " + path)["view"];
  return v.is_object() && v.contains("text") ? v["text"].get<std::string>() : "<no text>";
}

std::string Picture(e2e::Driver& app, const std::string& path) {
  json v = app.cmd("view " + path)["view"];
  return v.is_object() && v.contains("picture") ? v["picture"].get<std::string>() : "<none>";
}

// Shows the city at carousel slot `index` on the home form.
void Show_City(e2e::Driver& app, int index) {
  if (app.cmd("state")["state"]["carousel_index"] == index) return;
  app.cmd(index == 1 ? "drag 200 448 160 448 4" : "drag 160 448 200 448 4");
  app.cmd("advance 2");
  ASSERT_EQ(app.cmd("state")["state"]["carousel_index"], index);
}

// The share of magenta pixels (the fake satellite source's marker) inside the view at `path`.
double Magenta_Share(e2e::Driver& app, const std::string& path, const std::string& png) {
  json v = app.cmd("view " + path)["view"];
  EXPECT_TRUE(app.cmd("screenshot " + png)["ok"]);
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || !v.is_object()) {
    cairo_surface_destroy(s);
    return -1;
  }
  int x0 = static_cast<int>(v["screen_origin"][0].get<double>());
  int y0 = static_cast<int>(v["screen_origin"][1].get<double>());
  int w = static_cast<int>(v["frame"][2].get<double>());
  int h = static_cast<int>(v["frame"][3].get<double>());
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
  long magenta = 0, all = 0;
  for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) {
      const unsigned char* p = data + y * stride + x * 4;  // B, G, R, A
      ++all;
      if (p[2] > 200 && p[1] < 60 && p[0] > 200) ++magenta;
    }
  cairo_surface_destroy(s);
  return all ? static_cast<double>(magenta) / all : -1;
}

TEST_F(GatewayEndToEnd, NewYorkAndMoscowShowTheirRecordedWeatherInThePersonsUnits) {
  // What the screens show of the recorded answers: the protocol's °F, mph, inches and miles in
  // English, and converted in Russian (whose first start sets °C, km/h, mb and km), with the
  // server's texts in Russian. Moscow's recorded visibility is null and its wind 0: N/A and a
  // calm wind.
  struct Shown {
    const char* lang;
    int city;
    const char* name;
    const char* description;
    const char* tens;  // the big temperature's digit pictures
    const char* ones;
    const char* unit;
    const char* wind;
    const char* pressure;
    const char* dew_point;
    const char* visibility;
    const char* morning;   // the first day part of the 48 hours
    const char* day_high;  // the city's today in the 15 days
    const char* day_low;
    const char* day_precip;
  };
  const std::vector<Shown> cases = {
      {"en", 0, "New York", "Light Rain", "Digit_3.png", "Digit_9.png", "Digit_F.png",
       "WSW  11 mph", "29.81in", "30°F", "10.0 ml", "41°F", "48°F", "36°F", "0%"},
      {"en", 1, "Moscow", "Snow", "Digit_2.png", "Digit_6.png", "Digit_F.png", "CALM  0 mph",
       "30.17in", "24°F", "N/A", "36°F", "30°F", "18°F", "0%"},
      {"ru", 0, "New York", "Небольшой дождь", "", "Digit_4.png", "Digit_C.png", "ЗЮЗ  17 км/ч",
       "1009 мб", "-1°C", "16.0 км", "5°C", "9°C", "2°C", "0%"},
      {"ru", 1, "Moscow", "Снег", "", "Digit_3.png", "Digit_C.png", "ШТИЛЬ  0 км/ч", "1022 мб",
       "-4°C", "н/д", "2°C", "-1°C", "-8°C", "0%"},
  };
  std::unique_ptr<e2e::Driver> app;
  std::string lang;
  for (const Shown& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + c.name);
    if (lang != c.lang) {
      app = First_Start(c.lang);
      lang = c.lang;
      ASSERT_TRUE(app->cmd("alert")["alert"].is_null()) << app->cmd("alert").dump();
    }
    Show_City(*app, c.city);
    EXPECT_EQ(Text(*app, "main_view/30"), c.name);
    EXPECT_EQ(Text(*app, "main_view/32"), c.description);
    EXPECT_EQ(Picture(*app, "main_view/63"), c.tens);
    EXPECT_EQ(Picture(*app, "main_view/64"), c.ones);
    EXPECT_EQ(Picture(*app, "main_view/66"), c.unit);
    EXPECT_EQ(Text(*app, "main_view/36"), c.wind);
    EXPECT_EQ(Text(*app, "main_view/39"), c.pressure);
    EXPECT_EQ(Text(*app, "main_view/38"), c.dew_point);
    EXPECT_EQ(Text(*app, "main_view/41"), c.visibility);
    EXPECT_EQ(Text(*app, "detailed_box/10/1150"), c.morning);
    EXPECT_EQ(Text(*app, "detailed_box/20/1150"), c.day_high);
    EXPECT_EQ(Text(*app, "detailed_box/20/1160"), c.day_low);
    EXPECT_EQ(Text(*app, "detailed_box/20/1170"), c.day_precip);
  }
  // Two clients asked for the same two cities: the upstream was asked once per city and kind.
  EXPECT_EQ(upstream_.Calls("forecast"), 4);
}

TEST_F(GatewayEndToEnd, TheSatelliteViewerShowsTheSourcesPictureOverTheMap) {
  auto app = First_Start("en");
  int before = upstream_.Calls("wms");
  ASSERT_TRUE(app->cmd("tap 260 260")["ok"]);
  ASSERT_TRUE(app->cmd("advance 10")["ok"]);
  ASSERT_EQ(app->cmd("state")["state"]["sub_form"], 2);
  EXPECT_GT(upstream_.Calls("wms"), before);
  std::string png = app->dataDir() + "/satellite.png";
  double share = Magenta_Share(*app, "satellite_view/899", png);
  // The fake source's picture is a magenta square over the middle ninth of each frame.
  EXPECT_GT(share, 0.04) << png;
  EXPECT_LT(share, 0.5) << png;
  EXPECT_EQ(Text(*app, "satellite_view/951"), "New York");
}

// Berlin, found in the city table and added as a person adds it, lies in Deutscher Wetterdienst's
// radar composite: the viewer offers radar, its frames come from DWD's WMS (the fake) through the
// server, and the picture carries DWD's credit.
TEST_F(GatewayEndToEnd, BerlinsRadarViewerShowsDeutscherWetterdienstsFrames) {
  auto app = First_Start("en");
  auto ok = [&](const std::string& c) {
    json a = app->cmd(c);
    ASSERT_TRUE(a["ok"].get<bool>()) << c << ": " << a.dump();
  };
  for (const char* c :
       {"tap-view tool_bar/320", "advance 1", "tap-view main_menu_view/10", "advance 1",
        "tap-view city_select_view/20", "type Berlin", "key return", "advance 2"})
    ok(c);
  ASSERT_EQ(app->cmd("state")["state"]["active_form"], 3);
  for (const char* c : {"tap-view search_city_view/32", "advance 1", "tap-view city_select_view/24",
                        "advance 1", "tap-view main_menu_view/14", "advance 5"})
    ok(c);
  ASSERT_EQ(app->cmd("state")["state"]["city_count"], 3);
  for (int i = 0; i < 3 && app->cmd("state")["state"]["carousel_index"] != 2; ++i) {
    ok("drag 200 448 160 448 4");
    ok("advance 2");
  }
  ASSERT_EQ(app->cmd("state")["state"]["carousel_index"], 2);
  ok("tap 260 260");
  ok("advance 10");
  ASSERT_EQ(app->cmd("state")["state"]["sub_form"], 2);
  EXPECT_EQ(Text(*app, "satellite_view/951"), "Berlin");
  auto title = [&](const std::string& path) {
    json v = app->cmd("view " + path)["view"];
    return v.is_object() && v.contains("title") ? v["title"].get<std::string>() : "<no title>";
  };
  EXPECT_EQ(title("satellite_view/900"), "-8 hours");
  ok("tap-view satellite_view/914");
  ok("advance 10");
  EXPECT_EQ(app->cmd("state")["state"]["satellite_mode"], 1);
  EXPECT_EQ(upstream_.Last_Query().rfind("/geoserver/dwd/wms?", 0), 0u) << upstream_.Last_Query();
  EXPECT_EQ(title("satellite_view/900"), "-120 min");
  EXPECT_EQ(title("satellite_view/904"), "Current");
  EXPECT_EQ(Text(*app, "satellite_view/975"), "Radar: Quelle: Deutscher Wetterdienst");
  std::string png = app->dataDir() + "/radar.png";
  double share = Magenta_Share(*app, "satellite_view/899", png);
  EXPECT_GT(share, 0.04) << png;
  EXPECT_LT(share, 0.5) << png;
}

TEST_F(GatewayEndToEnd, EveryFaultOfTheUpstreamLeavesTheApplicationWorking) {
  // The faults hit New York's current conditions, the first weather request of a first start.
  // A server that gets no usable answer after its retries gives the protocol's failure, and the
  // application shows its own message and goes on with Moscow; answers with holes show N/A.
  struct Case {
    std::vector<std::string> faults;
    bool message;             // "Can't get information."
    const char* description;  // New York's, when it has one
    const char* wind;
  };
  const std::vector<Case> cases = {
      {{"429", "429", "429"}, true, nullptr, nullptr},
      {{"500", "500", "500"}, true, nullptr, nullptr},
      {{"hang", "hang", "hang"}, true, nullptr, nullptr},
      {{"cut", "cut", "cut"}, true, nullptr, nullptr},
      // A 200 that is no forecast, and Open-Meteo's refusal, are not asked again.
      {{"garbage"}, true, nullptr, nullptr},
      {{"error"}, true, nullptr, nullptr},
      // A passing fault is retried by the server and the person never sees it.
      {{"500", "cut"}, false, "Light Rain", "WSW  11 mph"},
      {{"sparse"}, false, "N/A", "N/A"},
      {{"nulls"}, false, "N/A", "N/A"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (auto& f : c.faults) name += f + " ";
    SCOPED_TRACE(name);
    Start_Server();
    for (auto& f : c.faults) upstream_.Queue(f);
    auto app = First_Start("en");
    json alert = app->cmd("alert")["alert"];
    if (c.message) {
      ASSERT_TRUE(alert.is_object());
      EXPECT_EQ(alert["title"], "Can't get information.");
      EXPECT_EQ(alert["message"], "Server is temporarily unavailable. Please try again later.");
      EXPECT_FALSE(app->cmd("city 0")["city"].contains("current_weather"));
      ASSERT_TRUE(app->cmd("press 0")["ok"]);
    } else {
      EXPECT_TRUE(alert.is_null()) << alert.dump();
      EXPECT_EQ(Text(*app, "main_view/32"), c.description);
      EXPECT_EQ(Text(*app, "main_view/36"), c.wind);
    }
    // The application goes on: Moscow arrives, and the cycle is not stuck.
    json moscow = app->cmd("city 1")["city"];
    EXPECT_TRUE(moscow["current_weather"].contains("description")) << moscow.dump();
    EXPECT_EQ(moscow["forecast_15_days"].size(), 15u);
    EXPECT_EQ(app->cmd("state")["state"]["update_failed"], false);
    app.reset();
  }
}

TEST_F(GatewayEndToEnd, WhenTheUpstreamFailsTheLastGoodAnswerIsShown) {
  auto app = First_Start("en");
  ASSERT_EQ(Text(*app, "main_view/32"), "Light Rain");
  int calls = upstream_.Calls("forecast");
  // Eleven minutes later the current conditions are due at the server, and the upstream fails
  // every attempt; the half-hourly refresh of the window asks again.
  ASSERT_EQ(
      server_->control("/control/clock", "epoch=" + std::to_string(Clock + 11 * 60) + "&freeze=1"),
      "ok\n");
  for (int i = 0; i < 3; ++i) upstream_.Queue("500");
  ASSERT_TRUE(app->cmd("advance 1800")["ok"]);
  ASSERT_TRUE(app->cmd("advance 20")["ok"]);
  EXPECT_GT(upstream_.Calls("forecast"), calls);
  EXPECT_TRUE(app->cmd("alert")["alert"].is_null()) << app->cmd("alert").dump();
  json city = app->cmd("city 0")["city"];
  EXPECT_GE(city["last_update_current"].get<double>(), Clock + 1800.0);
  EXPECT_EQ(Text(*app, "main_view/32"), "Light Rain");
  EXPECT_EQ(Text(*app, "main_view/36"), "WSW  11 mph");
}

}  // namespace
