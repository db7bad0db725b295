// The location button in the real window on a private X server: without --location the window
// asks GeoClue (here the stand-in on a private bus), and a click on the button leads to the
// located city's question; a click on Cancel while GeoClue is silent ends the client at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/Harness.h"
#include "platform/window/Letterbox.h"
#include "support/Private_Display.h"
#include "support/Private_GeoClue.h"

namespace {

using e2e::json;
using e2e::waitFor;

// Long enough for a loaded two-core machine running the sanitizer build.
constexpr double kPatience = 60;

void xdotool(const std::vector<std::string>& args, std::string* first = nullptr) {
  e2e::Process p(test_support::Find_Program("xdotool"), args, true);
  std::string line = p.readLine(kPatience);
  if (first) *first = line;
  while (!p.readLine(kPatience).empty()) {
  }
  p.wait(kPatience);
}

class LocationWindowEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool"})
      if (test_support::Find_Program(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    std::string missing = test_support::Private_GeoClue::Missing_Tools();
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(display_.start("1024x768x24")) << "Xvfb did not start";
    const char* old = std::getenv("DISPLAY");
    old_display_ = old ? old : "";
    setenv("DISPLAY", display_.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_TRUE(bus_.start()) << "the private bus did not start";
  }
  void TearDown() override {
    if (old_display_.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", old_display_.c_str(), 1);
  }

  // Documents past the first start (sounds off, no tutorial), made by the driver, which asks no
  // location service.
  std::string preparedDocuments(const e2e::Server& server) {
    std::string dir = e2e::makeTempDir("cirrodyne-location-window");
    e2e::Driver app(&server, {"--clock", "1765000000", "--lang", "en", "--location", "off"}, dir);
    app.cmd("press 0");
    app.cmd("advance 1");
    app.cmd("press 0");  // "Location service is disabled."
    app.cmd("press 0");  // no tutorial
    app.quit();
    return dir;
  }

  json ask(e2e::Process& window, const std::string& question) {
    window.writeLine(question);
    json answer = json::parse(window.readLine(kPatience), nullptr, false);
    return answer.is_discarded() ? json() : answer;
  }

  // A click on the middle of the view at `path` through the window's letterbox.
  void clickView(e2e::Process& window, const std::string& id, const std::string& path) {
    json v = ask(window, "view " + path)["view"];
    ASSERT_TRUE(v.is_object()) << path;
    json facts = ask(window, "window")["window"];
    platform::Letterbox box = platform::Letterbox::fit(
        facts["size"][0].get<int>(), facts["size"][1].get<int>(), platform::Size{320, 480});
    int px = 0, py = 0;
    box.windowPixel({v["screen_origin"][0].get<double>() + v["frame"][2].get<double>() / 2,
                     v["screen_origin"][1].get<double>() + v["frame"][3].get<double>() / 2},
                    px, py);
    xdotool({"mousemove", "--window", id, std::to_string(px), std::to_string(py)});
    xdotool({"click", "1"});
  }

  // Whether the service has had `call` `times` times (its log is kept across its restarts).
  bool serviceHad(const std::string& call, long times = 1) {
    return waitFor([&] {
      std::vector<std::string> calls = bus_.calls();
      return std::count(calls.begin(), calls.end(), call) >= times;
    });
  }

  test_support::Private_Display display_;
  test_support::Private_GeoClue bus_;
  std::string old_display_;
};

TEST_F(LocationWindowEndToEnd, TheLocationButtonAsksGeoClueUnlessToldOtherwise) {
  e2e::Server server({}, 1765000000);
  std::string documents = preparedDocuments(server);
  ASSERT_TRUE(bus_.startService("silent"));
  e2e::Process window(e2e::binaryDir() + "/src/cirrodyne",
                      {"--inspect", "--data-dir", documents, "--server", server.base(), "--lang",
                       "en", "--tz", "UTC", "--scale", "1"},
                      true);
  ASSERT_TRUE(waitFor([&] { return ask(window, "state")["ok"] == true; }));
  std::string id;
  xdotool({"search", "--sync", "--classname", "cirrodyne"}, &id);
  ASSERT_FALSE(id.empty());
  auto alert = [&] { return ask(window, "alert")["alert"]; };

  // GeoClue says nothing: the search alert stays up, and its Cancel ends the client there.
  clickView(window, id, "tool_bar/90");
  ASSERT_TRUE(serviceHad("Start"));
  ASSERT_EQ(alert()["message"], "Search city...\r\n") << alert().dump();
  xdotool({"key", "--window", id, "Escape"});
  EXPECT_TRUE(serviceHad("delete /org/freedesktop/GeoClue2/Client/1"));
  EXPECT_TRUE(waitFor([&] { return alert().is_null(); })) << alert().dump();

  // GeoClue finds Sydney: the question names it.
  ASSERT_TRUE(bus_.startService("fix", -33.87, 151.21));
  clickView(window, id, "tool_bar/90");
  ASSERT_TRUE(waitFor([&] {
    json a = alert();
    return a.is_object() && a["title"] == "New city";
  })) << alert().dump();
  EXPECT_EQ(alert()["message"].get<std::string>().rfind("Do you want to add city\n\"Sydney, ", 0),
            0u);
  EXPECT_TRUE(serviceHad("delete /org/freedesktop/GeoClue2/Client/1", 2));
  window.terminate();
  window.wait(kPatience);
}

}  // namespace
