// A day of use in virtual time: 100 cities updated from the bundled server, the carousel turned
// and the globe spun every few minutes, a move to the background and back every hour. The
// application neither leaks (LeakSanitizer in the sanitizer build) nor grows: its view tree and
// alerts are what they were after the first hour, and its memory is within a margin of it.
// CIRRODYNE_SOAK_HOURS sets the virtual hours (2 by default; 24 for the full day).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "e2e/Harness.h"
#include "platform/Files.h"
#include "platform/PropertyList.h"

namespace {

using e2e::json;

constexpr long long Clock = 1765000000;
constexpr int Cities = 100;

int Hours() {
  const char* h = std::getenv("CIRRODYNE_SOAK_HOURS");
  int hours = h ? std::atoi(h) : 2;
  return hours > 0 ? hours : 2;
}

// Resident memory of a process in KiB, from the kernel's account of it.
long Resident_KiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// How many views a tree holds.
int Views(const json& tree) {
  int n = 1;
  if (tree.contains("subviews"))
    for (const json& v : tree["subviews"]) n += Views(v);
  return n;
}

// A list of the server's cities, each due at the first pass.
void Write_Cities(const std::string& dir) {
  platform::Array list;
  for (int i = 0; i < Cities; ++i) {
    platform::Value city;
    city["city_name"] = platform::Value("City " + std::to_string(i));
    city["code"] = platform::Value(i % 2 ? "74456" : "24384");
    city["country"] = platform::Value(i % 3 ? "United States" : "Russia");
    city["latitude"] = platform::Value(std::to_string(-60 + i));
    city["longitude"] = platform::Value(std::to_string(-170 + 3 * i));
    city["last_update_current"] = platform::Value::real(-1);
    city["last_update_forecast"] = platform::Value::real(-1);
    list.push_back(city);
  }
  ASSERT_TRUE(platform::PropertyList::writeToFile(platform::Value(list), dir + "/Cities8.tmp"));
}

}  // namespace

TEST(Soak, ADayOfUseNeitherLeaksNorGrows) {
  // The driver's own sanitizer settings: leaks reported at its end (the libraries' allocations
  // for the life of the process set aside), and a small quarantine, so that memory stands for
  // what the program holds.
  std::string suppressions = std::string(CIRRODYNE_SOURCE_DIR) + "/fuzz/lsan.supp";
  setenv("ASAN_OPTIONS", "detect_leaks=1:quarantine_size_mb=16:malloc_context_size=10", 1);
  setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
  e2e::Server server({}, Clock);
  std::string dir;
  {
    e2e::Driver first(&server, {"--clock", std::to_string(Clock), "--lang", "en", "--location",
                                "off"});
    ASSERT_TRUE(first.cmd("press 1")["ok"]);
    ASSERT_TRUE(first.cmd("background")["ok"]);
    first.quit();
    dir = first.dataDir();
  }
  e2e::declineTutorial(dir);
  Write_Cities(dir);

  e2e::Driver app(&server, {"--clock", std::to_string(Clock + 60), "--lang", "en", "--location",
                            "off"},
                  dir);
  auto ok = [&](const std::string& line) {
    json a = app.cmd(line);
    EXPECT_TRUE(a["ok"]) << line << ": " << a.dump();
    return a;
  };
  auto dismiss = [&] {
    for (int i = 0; i < 20 && !app.cmd("alert")["alert"].is_null(); ++i) app.cmd("press 0");
  };
  long first_hour_kib = 0;
  int first_hour_views = 0;
  const int hours = Hours();
  for (int hour = 0; hour < hours; ++hour) {
    SCOPED_TRACE("hour " + std::to_string(hour));
    for (int step = 0; step < 12; ++step) {
      // Five minutes: the updates run, the carousel turns a city on, the globe spins.
      ok("advance 290");
      dismiss();
      ok("drag 220 445 150 445");
      ok("advance 5");
      ok("drag 120 260 220 250");
      ok("advance 5");
    }
    ok("background");
    ok("advance 60");
    ok("foreground");
    ok("advance 30");
    dismiss();
    json state = ok("state")["state"];
    EXPECT_EQ(state["city_count"], Cities);
    EXPECT_EQ(state["active_form"], 0);
    int views = Views(ok("tree")["view"]);
    long kib = Resident_KiB(app.pid());
    std::printf("hour %d: %ld KiB resident, %d views\n", hour + 1, kib, views);
    if (hour == 0) {
      first_hour_kib = kib;
      first_hour_views = views;
    } else {
      EXPECT_EQ(views, first_hour_views);
      // Caches fill in the first hours; a program that keeps what it no longer needs grows hour
      // after hour past any such margin.
      EXPECT_LE(kib, first_hour_kib + std::max(32L * 1024, first_hour_kib / 4));
    }
  }
  // Every city has the weather of the day.
  for (int i : {0, Cities / 2, Cities - 1}) {
    json city = ok("city " + std::to_string(i))["city"];
    EXPECT_TRUE(city.contains("current_weather")) << i;
    EXPECT_TRUE(city.contains("forecast_15_days")) << i;
  }
  // The sanitizer build's leak report ends the driver with a failing status.
  EXPECT_EQ(app.quit(), 0);
}
