// Where Xlib is told to keep the compose table: a folder the user chose wins, and the program's
// own cache folder is made only where there is none; a cache Xlib still uses is kept from
// turning a day old while no compose file changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/DesktopIntegration.h"

namespace {

namespace fs = std::filesystem;

// The variables the choice reads, put back as they were when the test ends.
class Saved_Environment {
 public:
  // The values are copied into strings because a later setenv or unsetenv may invalidate what
  // getenv returned. An unset variable is kept as nullopt, apart from one set to the empty string.
  Saved_Environment() {
    for (const char* name : kNames)
      saved_.push_back(std::getenv(name) ? std::optional<std::string>(std::getenv(name))
                                         : std::nullopt);
  }
  ~Saved_Environment() {
    // Entries are matched by index, so saved_ must hold exactly one entry per name, in the order
    // of kNames.
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i])
        setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
  }

 private:
  static constexpr const char* kNames[] = {"XCOMPOSECACHE", "HOME", "XDG_CACHE_HOME"};
  std::vector<std::optional<std::string>> saved_;
};

// The marker "(unset)" removes the variable, which lets a case tell a missing variable from one
// set to "". The test uses the same marker when it reads the variable back.
void Set(const char* name, const std::string& value) {
  if (value == "(unset)")
    unsetenv(name);
  else
    setenv(name, value.c_str(), 1);
}

}  // namespace

TEST(ComposeCache, TheUsersFolderWinsAndTheProgramsOwnIsMadeOnlyWhereThereIsNone) {
  Saved_Environment saved;
  // The process id keeps test runs going on at the same time out of each other's folders, and the
  // removal clears what an aborted run with the same id left behind.
  fs::path root = fs::temp_directory_path() / ("cirrodyne-compose-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::path home = root / "home";
  fs::path home_with_cache = root / "home-with-cache";
  fs::create_directories(home);
  // Only this home has a .compose-cache folder. The other one stays without, so that the cases
  // using it must fall through to the program's own folder.
  fs::create_directories(home_with_cache / ".compose-cache");
  std::string own_in_cache = (home / ".cache/cirrodyne/compose").string();
  std::string own_in_xdg = (root / "xdg/cirrodyne/compose").string();

  // Each case gives the three variables going in, then the returned folder and the value
  // XCOMPOSECACHE must have afterwards. With ~/.compose-cache the variable stays unset, since Xlib
  // looks in that folder by itself.
  struct Case {
    const char* what;
    std::string composecache, home, xdg_cache;
    std::string answer;    // the folder in use
    std::string variable;  // XCOMPOSECACHE afterwards
  } cases[] = {
      {"a folder named by the user", "/somewhere/else", home.string(), "(unset)", "/somewhere/else",
       "/somewhere/else"},
      {"the user's own ~/.compose-cache", "(unset)", home_with_cache.string(), "(unset)",
       (home_with_cache / ".compose-cache").string(), "(unset)"},
      {"the cache folder under the home", "(unset)", home.string(), "(unset)", own_in_cache,
       own_in_cache},
      {"the XDG cache folder", "(unset)", home.string(), (root / "xdg").string(), own_in_xdg,
       own_in_xdg},
      {"a relative XDG cache folder is not used", "(unset)", home.string(), "relative",
       own_in_cache, own_in_cache},
      {"no home and no cache folder", "(unset)", "(unset)", "(unset)", "", "(unset)"},
      {"an empty variable counts as unset", "", home.string(), "(unset)", own_in_cache,
       own_in_cache},
  };
  // The cases share one folder tree and run in order, so the folder made by the third case is
  // already there when later cases with the same answer run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set("XCOMPOSECACHE", c.composecache);
    Set("HOME", c.home);
    Set("XDG_CACHE_HOME", c.xdg_cache);
    EXPECT_EQ(platform::keepComposeTableCached(), c.answer);
    const char* now = std::getenv("XCOMPOSECACHE");
    EXPECT_EQ(now ? std::string(now) : "(unset)", c.variable);
    if (!c.answer.empty()) {
      // A folder the user named is passed on but not created, so it is excused from having to
      // exist here. The check after the loop makes sure it was not made.
      EXPECT_TRUE(fs::is_directory(c.answer) || c.answer == "/somewhere/else");
    }
  }
  // The folder the program makes is the user's alone.
  struct stat st {};
  // The permission bits are masked out of st_mode, which also holds the file type. 0700 leaves
  // group and others no access.
  ASSERT_EQ(stat(own_in_cache.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists("/somewhere/else"));
  fs::remove_all(root);
}

namespace {

// The time is set last, because writing the content would move it to the present. The mode is set
// with chmod since the one given at creation is narrowed by the umask. The ASSERT leaves only this
// helper, so the calling test goes on after a failure.
void Write_With_Time(const fs::path& path, std::time_t mtime, mode_t mode = 0600) {
  std::ofstream(path) << "x";
  chmod(path.c_str(), mode);
  const timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A missing file gives -1, which matches none of the expected times. Links are followed, so asking
// for a link gives its target's time.
std::time_t Modified(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

}  // namespace

TEST(ComposeCache, ACacheHalfADayToADayOldAndNewerThanEveryComposeFileIsRefreshed) {
  fs::path root = fs::temp_directory_path() / ("cirrodyne-compose-age-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "cache");
  // The present is a fixed number handed to the function, so ages are exact to the second and
  // don't depend on when the test runs.
  const std::time_t now = 1767500000, hour = 3600;
  const std::time_t composed = now - 30 * 24 * hour;  // the system's table, a month old
  Write_With_Time(root / "Compose", composed, 0644);
  // A cache is refreshed from 12 hours up to and including 24 hours of age, if it is strictly
  // newer than each compose file and not writable by others. The cases sit on both sides of each
  // limit: 43199 seconds is too young, 43200 and 86400 are taken, 86401 is too old.
  struct Case {
    const char* what;
    std::time_t cache_age;
    std::time_t compose_time;  // of a second compose file (the user's)
    mode_t mode;
    bool refreshed;
  } cases[] = {
      {"twenty hours old", 20 * hour, composed, 0600, true},
      {"exactly half a day", 12 * hour, composed, 0600, true},
      {"a second short of half a day", 12 * hour - 1, composed, 0600, false},
      {"exactly a day: Xlib still reads it", 24 * hour, composed, 0600, true},
      {"a second over a day: Xlib no longer reads it", 24 * hour + 1, composed, 0600, false},
      {"a compose file changed after it was made", 20 * hour, now - 19 * hour, 0600, false},
      {"a compose file of the same second", 20 * hour, now - 20 * hour, 0600, false},
      {"writable by others", 20 * hour, composed, 0666, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same cache file is written anew for each case, which undoes the time a refresh in the
    // case before gave it.
    fs::path cache = root / "cache" / "l4_030_deadbeef_00000001";
    Write_With_Time(root / "XCompose", c.compose_time, 0644);
    Write_With_Time(cache, now - c.cache_age, c.mode);
    // The third compose path does not exist. It must be passed over without keeping the others
    // from counting.
    int n =
        platform::refreshComposeCache((root / "cache").string(),
                                      {(root / "Compose").string(), (root / "XCompose").string(),
                                       (root / "missing" / "Compose").string()},
                                      now);
    EXPECT_EQ(n, c.refreshed ? 1 : 0);
    // A refresh sets the time to the `now` passed in, not to the system clock. A refused cache
    // keeps its old time to the second.
    EXPECT_EQ(Modified(cache), c.refreshed ? now : now - c.cache_age);
  }
  // Links: a compose file is read through them, and a link in the cache folder is no cache.
  fs::path cache_file = root / "cache" / "l4_030_deadbeef_00000001";
  Write_With_Time(cache_file, now - 20 * hour);
  Write_With_Time(root / "newer", now - 19 * hour, 0644);
  // The loop left a regular file of this name, which has to go before the link can be made. The
  // link's target is 19 hours old and the cache 20, so the cache is out of date.
  fs::remove(root / "XCompose");
  fs::create_symlink(root / "newer", root / "XCompose");
  EXPECT_EQ(platform::refreshComposeCache(
                (root / "cache").string(),
                {(root / "Compose").string(), (root / "XCompose").string()}, now),
            0);
  fs::remove(cache_file);
  // At 20 hours and mode 0600 this file would qualify by itself, so only being reached through a
  // link keeps it from being refreshed.
  Write_With_Time(root / "elsewhere", now - 20 * hour);
  fs::create_symlink(root / "elsewhere", cache_file);
  EXPECT_EQ(
      platform::refreshComposeCache((root / "cache").string(), {(root / "Compose").string()}, now),
      0);
  EXPECT_EQ(Modified(root / "elsewhere"), now - 20 * hour);
  // The link must go first, or the next write would pass through it into the file elsewhere.
  fs::remove(cache_file);

  // Without any compose file there is no table Xlib could have made a cache of.
  fs::path cache = root / "cache" / "l4_030_deadbeef_00000001";
  Write_With_Time(cache, now - 20 * hour);
  EXPECT_EQ(platform::refreshComposeCache((root / "cache").string(),
                                          {(root / "missing" / "Compose").string()}, now),
            0);
  // An empty folder name refreshes nothing, even with a compose file that exists.
  EXPECT_EQ(platform::refreshComposeCache("", {(root / "Compose").string()}, now), 0);
  EXPECT_EQ(Modified(cache), now - 20 * hour);
  fs::remove_all(root);
}
