// The compose table's cache in the window's own cache folder, as Xlib itself reads and writes it
// on a private X server: a start keeps a cache that is most of a day old from expiring, so the
// next start reads it ready made; one older than a day Xlib throws away and makes again. Xlib
// keeps no cache for the superuser, so a test run by root runs the window as nobody.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "e2e/Harness.h"
#include "support/Needed_Program.h"
#include "support/Private_Display.h"

namespace {

namespace fs = std::filesystem;
using e2e::waitFor;

constexpr uid_t kNobody = 65534;

// The one cache file in the folder ("" for none).
fs::path Cache_In(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file(ec)) return entry.path();
  return {};
}

struct stat Status(const fs::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) st = {};
  return st;
}

void Set_Age(const fs::path& file, std::time_t seconds) {
  std::time_t then = std::time(nullptr) - seconds;
  const timespec times[2] = {{then, 0}, {then, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

bool Recent(const fs::path& file) {
  return Status(file).st_mtime >= std::time(nullptr) - 600;
}

class ComposeCacheEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test_support::Find_Program("Xvfb").empty()) SKIP_UNLESS_IN_CI("Xvfb is not installed");
    if (test_support::Find_Program("xdotool").empty())
      SKIP_UNLESS_IN_CI("xdotool is not installed");
    ASSERT_TRUE(display_.start("800x600x24")) << "Xvfb did not start";
    old_display_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", display_.name().c_str(), 1);
    home_ = e2e::makeTempDir("cirrodyne-compose-home");
    fs::create_directories(home_ + "/data");
    if (geteuid() == 0) {
      if (test_support::Find_Program("setpriv").empty())
        SKIP_UNLESS_IN_CI("setpriv is not installed");
      for (const auto& p : {fs::path(home_), fs::path(home_ + "/data")})
        ASSERT_EQ(chown(p.c_str(), kNobody, kNobody), 0);
      // A build tree in a folder only root may enter (root's home) cannot be run as nobody.
      test_support::Child_Process help(
          test_support::Find_Program("setpriv"),
          {"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
           "--clear-groups", e2e::binaryDir() + "/src/cirrodyne", "--help"},
          test_support::Child_Process::Options{false, true, "/dev/null"});
      if (help.wait(e2e::Patience) != 0) GTEST_SKIP() << "nobody cannot run the built program";
    }
  }
  void TearDown() override {
    if (window_) stop();
    if (old_display_.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", old_display_.c_str(), 1);
    if (!home_.empty()) fs::remove_all(home_);
  }

  // The window's start as a person's: its own server, and the environment of a session.
  void start() {
    std::vector<std::string> args;
    std::string program = test_support::Find_Program("env");
    if (geteuid() == 0) {
      program = test_support::Find_Program("setpriv");
      args = {"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
              "--clear-groups", test_support::Find_Program("env")};
    }
    args.insert(
        args.end(),
        {"-i", "PATH=/usr/bin:/bin", "HOME=" + home_, "XDG_CACHE_HOME=" + home_ + "/.cache",
         "XDG_CONFIG_HOME=" + home_ + "/.config", "XDG_DATA_HOME=" + home_ + "/.local/share",
         "LANG=C.UTF-8", "DISPLAY=" + display_.name(), e2e::binaryDir() + "/src/cirrodyne",
         "--data-dir", home_ + "/data", "--source", "synthetic", "--location", "off"});
    window_ = std::make_unique<e2e::Process>(
        program, args, test_support::Child_Process::Options{false, false, home_ + "/log"});
  }
  fs::path folder() const { return fs::path(home_) / ".cache/cirrodyne/compose"; }
  // Whether the window came up on the display (its input method opened before).
  bool showing() {
    return waitFor([&] { return !e2e::xdotool({"search", "--classname", "cirrodyne"}).empty(); });
  }
  // What the window said on its standard error, for a start that did not come up.
  std::string said() const {
    std::ifstream in(home_ + "/log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Ends the window as a session would, and waits for it: a loaded machine (the sanitizers' build
  // on two processors) may take longer than the few seconds a child is given when let go.
  void stop() {
    window_->terminate();
    window_->wait(e2e::Patience);
    window_.reset();
  }

  test_support::Private_Display display_;
  std::string home_;
  std::unique_ptr<e2e::Process> window_;
  std::string old_display_;
};

TEST_F(ComposeCacheEndToEnd, AStartKeepsItsCacheFromTurningADayOldAndXlibRemakesAnOlderOne) {
  // The first start in a new home: Xlib reads the table and writes its cache as SDL's video
  // starts, before the window is made.
  start();
  ASSERT_TRUE(showing()) << "the window did not open: " << said();
  fs::path cache = Cache_In(folder());
  ASSERT_FALSE(cache.empty()) << "no cache was written";
  stop();
  // A second name for the file Xlib wrote: a cache Xlib throws away and writes again is another
  // file, which has one name.
  fs::path kept = fs::path(home_) / "kept";
  ASSERT_EQ(link(cache.c_str(), kept.c_str()), 0);

  // Twenty hours later Xlib still reads it, and the start gives it the present time.
  Set_Age(cache, 20 * 3600);
  start();
  ASSERT_TRUE(showing()) << said();
  EXPECT_TRUE(waitFor([&] { return Recent(kept); })) << "the cache was not refreshed";
  EXPECT_EQ(Status(cache).st_nlink, 2u) << "Xlib made the cache again";
  stop();

  // Beyond a day Xlib throws it away at the start and writes another.
  Set_Age(cache, 25 * 3600);
  start();
  ASSERT_TRUE(showing()) << said();
  EXPECT_EQ(Status(cache).st_nlink, 1u) << "Xlib kept a cache older than a day";
  EXPECT_TRUE(Recent(cache));
  EXPECT_FALSE(Recent(kept));
  stop();
}

}  // namespace
