// The window started where no D-Bus session bus runs leaves no bus daemon behind when it ends.
// The test process takes in every process its children leave behind (a child subreaper), so a
// daemon started on the application's behalf, however it detached itself, is found afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/Harness.h"
#include "support/Private_Display.h"

namespace {

using e2e::json;

// Long enough for a loaded two-core machine running the sanitizer build.
constexpr double kPatience = 60;

// Where libdbus and GLib find the program they start a session bus with.
constexpr const char* kAutolaunch = "/usr/bin/dbus-launch";

struct Left_Behind {
  pid_t pid;
  std::string command;
};

// The processes whose parent is this test program, other than `except`: children it started and
// orphans of its children's children that came to it.
std::vector<Left_Behind> Own_Processes(pid_t except) {
  std::vector<Left_Behind> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command in parentheses may hold spaces; the fields after it do not.
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    pid_t pid = std::stoi(name);
    if (parent != getpid() || pid == except) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string command((std::istreambuf_iterator<char>(cmdline)),
                        std::istreambuf_iterator<char>());
    for (char& c : command)
      if (c == '\0') c = ' ';
    found.push_back({pid, command});
  }
  return found;
}

class SessionBusEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test_support::Find_Program("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    // Without the program there is no autolaunch to leave anything behind.
    if (access(kAutolaunch, X_OK) != 0) GTEST_SKIP() << kAutolaunch << " is not installed";
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
    ASSERT_TRUE(display_.start("1024x768x24")) << "Xvfb did not start";
    setenv("DISPLAY", display_.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    // No session bus: no address, and a runtime folder without the user's bus socket in it.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    runtime_ = e2e::makeTempDir("cirrodyne-runtime");
    chmod(runtime_.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }

  void TearDown() override {
    // Whatever the application left behind is this test's to end.
    for (const Left_Behind& p : Own_Processes(xvfb_pid_)) {
      kill(p.pid, SIGKILL);
      waitpid(p.pid, nullptr, 0);
    }
    std::error_code ec;
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ec);
  }

  test_support::Private_Display display_;
  pid_t xvfb_pid_ = -1;
  std::string runtime_;
};

TEST_F(SessionBusEndToEnd, TheWindowWithoutASessionBusLeavesNoBusDaemonBehind) {
  // Xvfb is this program's own child and stays until the end of the test.
  for (const Left_Behind& p : Own_Processes(-1))
    if (p.command.find("Xvfb") != std::string::npos) xvfb_pid_ = p.pid;
  std::string documents = e2e::makeTempDir("cirrodyne-bus");
  {
    e2e::Process app(e2e::binaryDir() + "/src/cirrodyne",
                     {"--inspect", "--data-dir", documents, "--server", "http://127.0.0.1:1",
                      "--lang", "en", "--tz", "UTC", "--location", "off", "--scale", "1"},
                     true);
    // Once the window answers, SDL's video and audio have started and looked for the bus.
    bool answered = false;
    for (int i = 0; i < 20 && !answered; ++i) {
      app.writeLine("state");
      json state = json::parse(app.readLine(kPatience), nullptr, false);
      answered = !state.is_discarded() && state.value("ok", false);
      if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_TRUE(answered) << "the window never answered";
    app.terminate();
    app.wait(kPatience);
  }
  // A daemon detaches itself in the background: the moment it is taken in may come a little
  // after the application has gone.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::vector<Left_Behind> left = Own_Processes(xvfb_pid_);
  for (const Left_Behind& p : left) ADD_FAILURE() << "left running: " << p.pid << " " << p.command;
  EXPECT_TRUE(left.empty());
  std::error_code ec;
  std::filesystem::remove_all(documents, ec);
}

}  // namespace
