// Without --server the program starts its own cirrodyne-server, points the application, satellite
// and radar bases at it, tells in the window's title when its weather is synthetic, and leaves no
// server behind however it ends: quit, SIGTERM or kill -9.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/Harness.h"
#include "e2e/Session_Manager_Stand_In.h"
#include "support/Needed_Program.h"
#include "support/Private_Bus.h"
#include "support/Private_Display.h"

namespace {

using e2e::json;
using e2e::waitFor;
using e2e::xdotool;

constexpr double kPatience = 60;

// /proc/PID/stat: "pid (comm) state ppid ..."; the name may hold spaces and parentheses.
bool readStat(int pid, std::string& comm, char& state, int& ppid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 4 > line.size())
    return false;
  comm = line.substr(open + 1, close - open - 1);
  state = line[close + 2];
  ppid = std::atoi(line.c_str() + close + 4);
  return true;
}

// The servers that `parent` started (the kernel cuts a process name to 15 characters).
std::vector<int> serversOf(int parent) {
  std::vector<int> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string comm;
    char state = 0;
    int ppid = 0;
    if (readStat(std::atoi(name.c_str()), comm, state, ppid) && ppid == parent &&
        comm.rfind("cirrodyne-serv", 0) == 0)
      found.push_back(std::atoi(name.c_str()));
  }
  return found;
}

// Ended: no such process, or only its zombie waiting for a parent that does not collect it.
bool ended(int pid) {
  std::string comm;
  char state = 0;
  int ppid = 0;
  if (!readStat(pid, comm, state, ppid)) return kill(pid, 0) != 0 && errno == ESRCH;
  return state == 'Z' || state == 'X';
}

std::vector<std::string> withDocuments(std::vector<std::string> args, const std::string& dir) {
  args.insert(args.end(), {"--data-dir", dir, "--lang", "en", "--tz", "UTC"});
  return args;
}

class OwnServerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The own server's live source must never reach the real upstream: every source points at
    // a loopback port where nothing listens, and its cache lives in the test's own folder.
    home_ = e2e::makeTempDir("cirrodyne-own-server");
    setenv("CIRRODYNE_UPSTREAM", "http://127.0.0.1:9", 1);
    setenv("XDG_CACHE_HOME", (home_ + "/cache").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
  std::string home_;
};

// The wheel over the flags turns to the second city: a change that only the next save keeps.
// `id` is the window's.
void turnToTheSecondCity(const std::function<json()>& state, std::string& id) {
  id = xdotool({"search", "--sync", "--classname", "cirrodyne"});
  ASSERT_FALSE(id.empty());
  xdotool({"mousemove", "--window", id, "160", "448"});
  xdotool({"click", "5"});
  ASSERT_TRUE(waitFor([&] { return state()["current_city"] == 1; })) << state().dump();
}

TEST_F(OwnServerEndToEnd, TheDriverStartsASyntheticServerByDefaultAndItsWeatherArrives) {
  e2e::Driver app(nullptr, {"--clock", "1765000000", "--lang", "en", "--location", "40.7,-74.0"});
  json state = app.cmd("state");
  ASSERT_TRUE(state["ok"]) << state.dump();
  EXPECT_EQ(state["state"]["weather_note"], "synthetic weather");
  // The first start's two questions, then the weather of the first city from the own server.
  for (const char* c : {"advance 1", "press 1", "advance 2", "press 0", "advance 8"})
    ASSERT_TRUE(app.cmd(c)["ok"]) << c;
  json city = app.cmd("city 0");
  ASSERT_TRUE(city["ok"]) << city.dump();
  EXPECT_EQ(city["city"]["city_name"], "New York");
  EXPECT_TRUE(city["city"]["current_weather"].is_object()) << city.dump();
  EXPECT_EQ(app.quit(), 0);
}

TEST_F(OwnServerEndToEnd, TheNoteFollowsTheSourceTheServerReports) {
  struct Case {
    std::vector<std::string> args;
    const char* note;
  };
  // With the upstream unreachable, auto falls back to synthetic; live stays live (and fails).
  const std::vector<Case> cases = {
      {{"--source", "synthetic"}, "synthetic weather"},
      {{"--source", "auto"}, "synthetic weather"},
      {{"--source", "live"}, ""},
      {{"--source", "live", "--lang", "ru"}, ""},
      {{"--source", "synthetic", "--lang", "ru"}, "синтетическая погода"},
  };
  for (const Case& c : cases) {
    std::string all;
    for (auto& a : c.args) all += a + " ";
    SCOPED_TRACE(all);
    std::vector<std::string> args{"--clock", "1765000000", "--location", "off"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    e2e::Driver app(nullptr, args);
    json state = app.cmd("state");
    ASSERT_TRUE(state["ok"]) << state.dump();
    EXPECT_EQ(state["state"]["weather_note"], c.note);
  }
}

TEST_F(OwnServerEndToEnd, ANamedServerIsUsedAsItIsAndNoneIsStarted) {
  e2e::Process app(e2e::binaryDir() + "/src/cirrodyne",
                   withDocuments({"--drive", "--server", "http://127.0.0.1:9"}, home_ + "/docs"),
                   true);
  app.writeLine("state");
  json state = json::parse(app.readLine(kPatience), nullptr, false);
  ASSERT_TRUE(state.is_object());
  EXPECT_EQ(state["state"]["weather_note"], "");
  EXPECT_TRUE(serversOf(app.pid()).empty());
  // --source speaks of the own server; with --server there is none.
  e2e::Process both(e2e::binaryDir() + "/src/cirrodyne",
                    {"--drive", "--server", "http://127.0.0.1:9", "--source", "live"}, false);
  EXPECT_EQ(both.wait(kPatience), 2);
}

// Live servers whose environment holds `marker` (a test's own folder), whoever their parent is.
std::vector<int> serversWith(const std::string& marker) {
  std::vector<int> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    int pid = std::atoi(name.c_str());
    std::string comm;
    char state = 0;
    int ppid = 0;
    if (!readStat(pid, comm, state, ppid) || comm.rfind("cirrodyne-serv", 0) != 0 || ended(pid))
      continue;
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (env.find(marker) != std::string::npos) found.push_back(pid);
  }
  return found;
}

TEST_F(OwnServerEndToEnd, AWindowWithoutADisplayStopsAndLeavesNoServer) {
  std::string old = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  e2e::Process app(e2e::binaryDir() + "/src/cirrodyne", withDocuments({}, home_ + "/docs"), false);
  EXPECT_EQ(app.wait(kPatience), 1);
  if (!old.empty()) setenv("DISPLAY", old.c_str(), 1);
  EXPECT_TRUE(waitFor([&] { return serversWith(home_).empty(); }, kPatience));
}

TEST_F(OwnServerEndToEnd, TheServerEndsWhenTheDriverEndsHoweverItEnds) {
  enum class End { Quit, Term, Kill };
  for (End how : {End::Quit, End::Term, End::Kill}) {
    SCOPED_TRACE(static_cast<int>(how));
    e2e::Process app(e2e::binaryDir() + "/src/cirrodyne",
                     withDocuments({"--drive", "--clock", "1765000000"}, home_ + "/docs"), true);
    app.writeLine("state");
    ASSERT_FALSE(app.readLine(kPatience).empty());
    std::vector<int> servers = serversOf(app.pid());
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(serversWith(home_), servers);
    switch (how) {
      case End::Quit:
        app.writeLine("quit");
        app.readLine(kPatience);
        EXPECT_EQ(app.wait(kPatience), 0);
        break;
      case End::Term:
        app.terminate();
        app.wait(kPatience);
        break;
      case End::Kill:
        app.kill9();
        break;
    }
    EXPECT_TRUE(waitFor([&] { return ended(servers[0]); }))
        << "server " << servers[0] << " lives on";
  }
}

// The title of the window of `app` (started with --inspect) once `done` holds, or the last one.
std::string titleWhen(e2e::Process& app, const std::function<bool(const std::string&)>& done) {
  std::string title;
  waitFor([&] {
    app.writeLine("window");
    json w = json::parse(app.readLine(kPatience), nullptr, false);
    if (!w.is_object() || !w["window"].is_object()) return false;
    title = w["window"]["title"].get<std::string>();
    return done(title);
  });
  return title;
}

class OwnServerWindow : public OwnServerEndToEnd {
 protected:
  void SetUp() override {
    OwnServerEndToEnd::SetUp();
    if (test_support::Find_Program("Xvfb").empty()) SKIP_UNLESS_IN_CI("Xvfb is not installed");
    ASSERT_TRUE(display_.start("1280x1024x24")) << "Xvfb did not start";
    old_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", display_.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
  }
  void TearDown() override {
    if (old_.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", old_.c_str(), 1);
    OwnServerEndToEnd::TearDown();
  }
  test_support::Private_Display display_;
  std::string old_;
};

TEST_F(OwnServerWindow, ANamedServerTellsTheTitleWhetherItsWeatherIsSynthetic) {
  auto contains = [](const std::string& t) { return t.find("synthetic") != std::string::npos; };
  {
    e2e::Server synthetic({}, 1765000000);
    e2e::Process app(e2e::binaryDir() + "/src/cirrodyne",
                     withDocuments({"--inspect", "--location", "off", "--scale", "1", "--server",
                                    synthetic.base()},
                                   home_ + "/docs"),
                     true);
    std::string title = titleWhen(app, contains);
    EXPECT_EQ(title, "Cirrodyne \u2014 synthetic weather");
    EXPECT_TRUE(serversOf(app.pid()).empty());
    app.terminate();
    app.wait(kPatience);
  }
  // A server with no /source answer (here: nothing listens) leaves the title alone.
  e2e::Process app(e2e::binaryDir() + "/src/cirrodyne",
                   withDocuments({"--inspect", "--location", "off", "--scale", "1", "--server",
                                  "http://127.0.0.1:9"},
                                 home_ + "/docs2"),
                   true);
  std::string title = titleWhen(app, [](const std::string& t) { return !t.empty(); });
  EXPECT_EQ(title.find("synthetic"), std::string::npos) << title;
  app.terminate();
  app.wait(kPatience);
}

TEST_F(OwnServerWindow, TheWindowsTitleSaysSyntheticAndKillingTheWindowEndsItsServer) {
  // The window's own server uses auto: the upstream does not answer here, so the weather shown
  // is synthetic and the title says so.
  e2e::Process app(
      e2e::binaryDir() + "/src/cirrodyne",
      withDocuments({"--inspect", "--location", "off", "--scale", "1"}, home_ + "/docs"), true);
  std::string title = titleWhen(
      app, [](const std::string& t) { return t.find("synthetic weather") != std::string::npos; });
  EXPECT_NE(title.find("synthetic weather"), std::string::npos) << title;
  EXPECT_EQ(title.rfind("Cirrodyne", 0), 0u) << title;
  std::vector<int> servers = serversOf(app.pid());
  ASSERT_EQ(servers.size(), 1u);
  app.kill9();
  EXPECT_TRUE(waitFor([&] { return ended(servers[0]); })) << "server " << servers[0] << " lives on";
}

}  // namespace

// However the session ends under the window (the window destroyed by another program, the
// display server gone, a hang-up, a termination, the session manager's end), what the person
// changed since the last save is written, as a close does, and the own server ends with the
// program.
TEST_F(OwnServerEndToEnd, NothingIsLostWhenTheSessionEndsUnderTheWindow) {
  if (test_support::Find_Program("Xvfb").empty()) SKIP_UNLESS_IN_CI("Xvfb is not installed");
  if (test_support::Find_Program("xdotool").empty()) SKIP_UNLESS_IN_CI("xdotool is not installed");
  enum class End { WindowClosed, DisplayGone, Hangup, Terminate, SessionManager };
  std::string old = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  int n = 0;
  const char* bus_before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string old_bus = bus_before ? bus_before : "";
  for (End how :
       {End::WindowClosed, End::DisplayGone, End::Hangup, End::Terminate, End::SessionManager}) {
    SCOPED_TRACE(static_cast<int>(how));
    // The desktop's session manager on a bus of the test's own, which ends the session when told.
    test_support::Private_Bus bus;
    std::unique_ptr<e2e::Process> manager;
    if (how == End::SessionManager) {
      ASSERT_TRUE(bus.start());
      setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
      manager = std::make_unique<e2e::Process>(
          "/usr/bin/python3",
          std::vector<std::string>{std::string(CIRRODYNE_TEST_DATA) +
                                   "/../support/session_manager_mock.py"},
          true);
      ASSERT_EQ(manager->readLine(kPatience), "ready");
    }
    // Documents after a first start, its questions answered; the first of two cities shown.
    std::string docs = home_ + "/docs" + std::to_string(++n);
    e2e::firstStartDocuments(nullptr, docs);
    test_support::Private_Display display;
    ASSERT_TRUE(display.start("1280x1024x24"));
    setenv("DISPLAY", display.name().c_str(), 1);
    e2e::Process app(e2e::binaryDir() + "/src/cirrodyne",
                     withDocuments({"--inspect", "--location", "off", "--scale", "1"}, docs), true);
    auto state = [&] { return e2e::ask(app, "state", kPatience); };
    ASSERT_TRUE(waitFor([&] { return state()["ignoring_touches"] == false; }));
    std::vector<int> servers = serversOf(app.pid());
    ASSERT_EQ(servers.size(), 1u);
    std::string id;
    turnToTheSecondCity(state, id);
    if (HasFatalFailure()) return;
    switch (how) {
      case End::WindowClosed:
        xdotool({"windowclose", id});
        break;
      case End::DisplayGone:
        display.stop();
        break;
      case End::Hangup:
        kill(app.pid(), SIGHUP);
        break;
      case End::Terminate:
        kill(app.pid(), SIGTERM);
        break;
      case End::SessionManager:
        EXPECT_EQ(manager->readLine(kPatience), "registered org.cirrodyne.Cirrodyne");
        manager->writeLine("end");
        break;
    }
    int code = app.wait(kPatience);
    EXPECT_EQ(code, how == End::DisplayGone ? 1 : 0);
    EXPECT_TRUE(waitFor([&] { return ended(servers[0]); })) << "server " << servers[0];
    std::ifstream settings(docs + "/Settings8.tmp", std::ios::binary);
    std::string record((std::istreambuf_iterator<char>(settings)),
                       std::istreambuf_iterator<char>());
    ASSERT_EQ(record.size(), 268u);
    int32_t current = 0;
    std::memcpy(&current, record.data() + 32, sizeof current);  // the current city
    EXPECT_EQ(current, 1);
    if (manager) {
      // The manager heard that the program may end, and then that it had saved and ended.
      EXPECT_EQ(manager->readLine(kPatience), "response True");
      EXPECT_EQ(manager->readLine(kPatience), "response True");
      setenv("DBUS_SESSION_BUS_ADDRESS", old_bus.c_str(), 1);
      if (old_bus.empty()) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }
  if (!old.empty()) setenv("DISPLAY", old.c_str(), 1);
}

// KDE's and Xfce's session managers speak the X session protocol instead of GNOME's D-Bus one:
// asked to save, the window writes what the person changed and says it has saved, while it goes
// on; told to die, it ends as its close button ends it, and its own server with it.
TEST_F(OwnServerEndToEnd, TheXSessionManagerHasTheWindowSaveAndThenEnd) {
  if (test_support::Find_Program("Xvfb").empty()) SKIP_UNLESS_IN_CI("Xvfb is not installed");
  if (test_support::Find_Program("xdotool").empty()) SKIP_UNLESS_IN_CI("xdotool is not installed");
  std::string old = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  const char* bus_before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string old_bus = bus_before ? bus_before : "";
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  // A bus without GNOME's session manager on it, as a KDE session has.
  test_support::Private_Bus bus;
  ASSERT_TRUE(bus.start());
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  e2e::Session_Manager_Stand_In manager;
  ASSERT_TRUE(manager.start());
  // Only local sockets: no TCP port is opened for the session.
  std::string list = manager.address() + ",";
  for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1) {
    std::string where = list.substr(at, comma - at);
    EXPECT_TRUE(where.rfind("local/", 0) == 0 || where.rfind("unix/", 0) == 0) << where;
  }
  setenv("SESSION_MANAGER", manager.address().c_str(), 1);
  std::string docs = home_ + "/docs";
  e2e::firstStartDocuments(nullptr, docs);
  test_support::Private_Display display;
  ASSERT_TRUE(display.start("1280x1024x24"));
  setenv("DISPLAY", display.name().c_str(), 1);
  e2e::Process app(e2e::binaryDir() + "/src/cirrodyne",
                   withDocuments({"--inspect", "--location", "off", "--scale", "1"}, docs), true);
  unsetenv("SESSION_MANAGER");
  auto state = [&] { return e2e::ask(app, "state", kPatience); };
  auto current_saved = [&] {
    std::ifstream settings(docs + "/Settings8.tmp", std::ios::binary);
    std::string record((std::istreambuf_iterator<char>(settings)),
                       std::istreambuf_iterator<char>());
    int32_t current = -1;
    if (record.size() == 268u) std::memcpy(&current, record.data() + 32, sizeof current);
    return current;
  };
  ASSERT_TRUE(manager.serveUntil([&] { return manager.heardThat("registered"); }, kPatience));
  ASSERT_TRUE(waitFor([&] { return state()["ignoring_touches"] == false; }));
  std::vector<int> servers = serversOf(app.pid());
  ASSERT_EQ(servers.size(), 1u);
  std::string id;
  turnToTheSecondCity(state, id);
  if (HasFatalFailure()) return;
  EXPECT_NE(current_saved(), 1);
  manager.askToSave();
  ASSERT_TRUE(manager.serveUntil([&] { return manager.heardThat("saved True"); }, kPatience));
  EXPECT_EQ(current_saved(), 1);
  // Saving is not ending: the window still answers.
  EXPECT_EQ(state()["current_city"], 1);
  manager.askToDie();
  ASSERT_TRUE(manager.serveUntil([&] { return manager.heardThat("closed"); }, kPatience));
  EXPECT_EQ(app.wait(kPatience), 0);
  EXPECT_TRUE(waitFor([&] { return ended(servers[0]); })) << "server " << servers[0];
  EXPECT_TRUE(manager.heardThat("properties Program=cirrodyne"));
  EXPECT_EQ(current_saved(), 1);
  if (old_bus.empty())
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  else
    setenv("DBUS_SESSION_BUS_ADDRESS", old_bus.c_str(), 1);
  if (!old.empty()) setenv("DISPLAY", old.c_str(), 1);
}

// A session manager that takes the connection and never answers the registration does not hold
// up the program's end.
TEST_F(OwnServerEndToEnd, ASilentXSessionManagerDoesNotHoldUpTheEnd) {
  if (test_support::Find_Program("Xvfb").empty()) SKIP_UNLESS_IN_CI("Xvfb is not installed");
  std::string old = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  const char* bus_before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string old_bus = bus_before ? bus_before : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  std::string path = home_ + "/silent-manager";
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof where.sun_path);
  std::memcpy(where.sun_path, path.c_str(), path.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  setenv("SESSION_MANAGER", ("unix/" + std::string(host) + ":" + path).c_str(), 1);
  test_support::Private_Display display;
  ASSERT_TRUE(display.start("1280x1024x24"));
  setenv("DISPLAY", display.name().c_str(), 1);
  std::string docs = home_ + "/docs";
  e2e::firstStartDocuments(nullptr, docs);
  e2e::Process app(e2e::binaryDir() + "/src/cirrodyne",
                   withDocuments({"--inspect", "--location", "off", "--scale", "1"}, docs), true);
  unsetenv("SESSION_MANAGER");
  ASSERT_TRUE(waitFor([&] {
    app.writeLine("state");
    json s = json::parse(app.readLine(kPatience), nullptr, false);
    return s.is_object() && s["state"]["ignoring_touches"] == false;
  }));
  std::vector<int> servers = serversOf(app.pid());
  ASSERT_EQ(servers.size(), 1u);
  kill(app.pid(), SIGTERM);
  EXPECT_EQ(app.wait(kPatience), 0);
  EXPECT_TRUE(waitFor([&] { return ended(servers[0]); })) << "server " << servers[0];
  close(listener);
  if (!old_bus.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", old_bus.c_str(), 1);
  if (!old.empty()) setenv("DISPLAY", old.c_str(), 1);
}
