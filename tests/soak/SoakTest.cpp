// A day of use in virtual time: 100 cities of the server's table updated from the server the
// program starts itself, the carousel turned and the globe spun every few minutes, a move to the
// background and back every hour. Neither the program nor its server leaks (LeakSanitizer in the
// sanitizer build, for both) or grows: the view tree, the open files and the alerts are what they
// were after the first hour, and the memory of both is within a margin of it.
// CIRRODYNE_SOAK_HOURS sets the virtual hours (2 by default; 24 for the full day).
#include <gtest/gtest.h>

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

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

// The program's own server, its one child.
int Server_Of(int pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  int child = -1;
  children >> child;
  return child;
}

struct Open_Files {
  int files = 0;    // everything but sockets
  int sockets = 0;  // the listening socket and the connections of the moment
};

Open_Files Open_Files_Of(int pid) {
  Open_Files open;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
       !error && it != end; it.increment(error)) {
    std::string target = std::filesystem::read_symlink(it->path(), error).string();
    ++(target.rfind("socket:", 0) == 0 ? open.sockets : open.files);
  }
  return open;
}

// What the sanitizers wrote to the files named by their log_path (one per process).
std::string Sanitizer_Reports(const std::string& dir) {
  std::string reports;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.path().filename().string().rfind("sanitizer.", 0) != 0) continue;
    std::ifstream in(entry.path());
    reports += entry.path().string() + ":\n" +
               std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return reports;
}

// The memory a process may gain after its first hour: caches fill in the first hours, and a
// program that keeps what it no longer needs grows hour after hour past any such margin. The
// sanitizer build's allocator and its records of allocation sites take more room than the
// program's own growth.
long Margin_KiB(long first_hour_kib) {
#if defined(__SANITIZE_ADDRESS__)
  return std::max(32L * 1024, first_hour_kib / 4);
#else
  return std::max(8L * 1024, first_hour_kib / 10);
#endif
}

// How many views a tree holds.
int Views(const json& tree) {
  int n = 1;
  if (tree.contains("subviews"))
    for (const json& v : tree["subviews"]) n += Views(v);
  return n;
}

// The first hundred cities of the server's table, each due at the first pass.
void Write_Cities(const std::string& dir) {
  std::ifstream table(std::string(CIRRODYNE_SOURCE_DIR) + "/tools/server/data/cities.tsv");
  ASSERT_TRUE(table) << "no city table";
  platform::Array list;
  for (std::string line; list.size() < Cities && std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    ASSERT_GE(f.size(), 6u) << line;
    platform::Value city;
    city["code"] = platform::Value(f[0]);
    city["city_name"] = platform::Value(f[1]);
    city["state"] = platform::Value(f[2]);
    city["country"] = platform::Value(f[3]);
    city["latitude"] = platform::Value(f[4]);
    city["longitude"] = platform::Value(f[5]);
    city["last_update_current"] = platform::Value::real(-1);
    city["last_update_forecast"] = platform::Value::real(-1);
    list.push_back(city);
  }
  ASSERT_EQ(list.size(), static_cast<size_t>(Cities));
  ASSERT_TRUE(platform::PropertyList::writeToFile(platform::Value(list), dir + "/Cities8.tmp"));
}

}  // namespace

TEST(Soak, ADayOfUseNeitherLeaksNorGrows) {
  // The sanitizer settings of the driver and of its server: leaks reported at their end (the
  // libraries' allocations for the life of the process set aside), every report into a file of
  // the folder below that the test reads back, and a small quarantine, so that memory stands for
  // what the program holds. The release build ignores them.
  std::string reports = e2e::makeTempDir("cirrodyne-soak-reports");
  std::string suppressions = std::string(CIRRODYNE_SOURCE_DIR) + "/fuzz/lsan.supp";
  std::string log_path = "log_path=" + reports + "/sanitizer";
  setenv("ASAN_OPTIONS",
         ("detect_leaks=1:quarantine_size_mb=16:malloc_context_size=10:" + log_path).c_str(), 1);
  setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
  setenv("UBSAN_OPTIONS", ("print_stacktrace=1:" + log_path).c_str(), 1);
  // Each of the server's threads would get a malloc arena of its own, whose fragmentation alone
  // moves its resident size by megabytes over a day; with two the size measures what it holds.
  setenv("MALLOC_ARENA_MAX", "2", 1);
  std::string dir;
  {
    // No --server: the program starts its own, as a person's does.
    e2e::Driver first(nullptr,
                      {"--clock", std::to_string(Clock), "--lang", "en", "--location", "off"});
    ASSERT_TRUE(first.cmd("press 1")["ok"]);
    ASSERT_TRUE(first.cmd("background")["ok"]);
    first.quit();
    dir = first.dataDir();
  }
  e2e::declineTutorial(dir);
  Write_Cities(dir);

  e2e::Driver app(
      nullptr, {"--clock", std::to_string(Clock + 60), "--lang", "en", "--location", "off"}, dir);
  auto ok = [&](const std::string& line) {
    json a = app.cmd(line);
    EXPECT_TRUE(a["ok"]) << line << ": " << a.dump();
    return a;
  };
  auto dismiss = [&] {
    for (int i = 0; i < 20 && !app.cmd("alert")["alert"].is_null(); ++i) app.cmd("press 0");
  };
  long first_hour_kib = 0, first_hour_server_kib = 0;
  int first_hour_views = 0;
  Open_Files first_hour_files, first_hour_server_files;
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
    // The record of outward events is read, as a driver's user does (unread, it is bounded).
    ok("events");
    int views = Views(ok("tree")["view"]);
    long kib = Resident_KiB(app.pid());
    Open_Files files = Open_Files_Of(app.pid());
    int server_pid = Server_Of(app.pid());
    ASSERT_GT(server_pid, 0) << "the program's own server is gone";
    long server_kib = Resident_KiB(server_pid);
    Open_Files server_files = Open_Files_Of(server_pid);
    std::printf(
        "hour %d: %ld KiB resident, %d files, %d sockets, %d views; server %ld KiB, %d files, %d "
        "sockets\n",
        hour + 1, kib, files.files, files.sockets, views, server_kib, server_files.files,
        server_files.sockets);
    if (hour == 0) {
      first_hour_kib = kib;
      first_hour_server_kib = server_kib;
      first_hour_views = views;
      first_hour_files = files;
      first_hour_server_files = server_files;
    } else {
      EXPECT_EQ(views, first_hour_views);
      EXPECT_LE(kib, first_hour_kib + Margin_KiB(first_hour_kib));
      EXPECT_LE(server_kib, first_hour_server_kib + Margin_KiB(first_hour_server_kib));
      EXPECT_EQ(files.files, first_hour_files.files);
      EXPECT_EQ(server_files.files, first_hour_server_files.files);
      // A kept-alive connection may be open at one sample and closed at the next.
      EXPECT_LE(files.sockets, first_hour_files.sockets + 2);
      EXPECT_LE(server_files.sockets, first_hour_server_files.sockets + 2);
    }
  }
  // Every city has the weather of the day.
  for (int i : {0, Cities / 2, Cities - 1}) {
    json city = ok("city " + std::to_string(i))["city"];
    EXPECT_TRUE(city.contains("current_weather")) << i;
    EXPECT_TRUE(city.contains("forecast_15_days")) << i;
  }
  // The sanitizer build's leak report ends the driver with a failing status; the server's is
  // read from its file, once the driver has waited for the server to end.
  EXPECT_EQ(app.quit(), 0);
  EXPECT_EQ(Sanitizer_Reports(reports), "");
  std::filesystem::remove_all(reports);
}
