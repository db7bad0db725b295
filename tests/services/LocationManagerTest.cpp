// The location service: the setting picks a fixed position, disabled services or the desktop's
// GeoClue (here a stand-in on a private bus), and every answer arrives later on the run loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ServiceTestSupport.h"
#include "platform/services/GeoClueLookup.h"
#include "platform/services/LocationManager.h"
#include "support/Private_GeoClue.h"

namespace services_test {
namespace {

using platform::Location;
using platform::LocationManager;

// Collects what the delegate is told. By default it stops the manager from within the update
// callback, which the manager has to endure.
class Listener : public platform::LocationManagerDelegate {
 public:
  void locationManagerDidUpdateToLocation(LocationManager& m, const Location& l,
                                          const Location* old) override {
    positions.push_back(l);
    had_old.push_back(old != nullptr);
    if (stop_on_update) m.stopUpdatingLocation();
  }
  void locationManagerDidFailWithError(LocationManager&, const std::string& why) override {
    failures.push_back(why);
  }
  std::vector<Location> positions;
  // One entry for each position: whether an earlier position was passed along with it.
  std::vector<bool> had_old;
  std::vector<std::string> failures;
  bool stop_on_update = true;
};

class LocationManagerTest : public ServiceTest {};

TEST_F(LocationManagerTest, SettingChoosesWhatIsReported) {
  struct Case {
    const char* setting;
    bool enabled;
    std::optional<std::pair<double, double>> position;
  };
  // Only `off` disables the services. Text that is no position, or a latitude above 90 such as 95,
  // leaves them enabled and ends in a failure instead.
  const Case cases[] = {
      {"40.714,-74.006", true, std::make_pair(40.714, -74.006)},
      {"-33.87, 151.21", true, std::make_pair(-33.87, 151.21)},
      {"off", false, std::nullopt},
      {"somewhere", true, std::nullopt},
      {"95,10", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    platform::config().location = c.setting;
    EXPECT_EQ(LocationManager::locationServicesEnabled(), c.enabled);
    LocationManager manager;
    Listener listener;
    manager.setDelegate(&listener);
    manager.setDesiredAccuracy(LocationManager::AccuracyKilometer);
    EXPECT_EQ(manager.desiredAccuracy(), 1000);
    manager.startUpdatingLocation();
    // Callers must not be called back from inside startUpdatingLocation(), so nothing may have
    // arrived before the loop turns.
    EXPECT_TRUE(listener.positions.empty() && listener.failures.empty())
        << "the answer must come later on the loop";
    app().loop().runFor(2);
    if (c.position) {
      ASSERT_EQ(listener.positions.size(), 1u);
      EXPECT_DOUBLE_EQ(listener.positions[0].latitude, c.position->first);
      EXPECT_DOUBLE_EQ(listener.positions[0].longitude, c.position->second);
      EXPECT_TRUE(listener.failures.empty());
    } else {
      EXPECT_TRUE(listener.positions.empty());
      EXPECT_EQ(listener.failures.size(), 1u);
    }
  }
}

TEST_F(LocationManagerTest, StoppedOrDestroyedManagerHearsNothing) {
  platform::config().location = "48.85,2.35";
  // Outlives both managers, so a late callback would be recorded here and fail the test.
  Listener listener;
  {
    LocationManager manager;
    manager.setDelegate(&listener);
    manager.startUpdatingLocation();
    // Stopped before the loop has turned, so the answer is still pending and has to be dropped.
    // The second block does the same by destroying the manager.
    manager.stopUpdatingLocation();
    app().loop().runFor(2);
  }
  {
    LocationManager manager;
    manager.setDelegate(&listener);
    manager.startUpdatingLocation();
  }
  app().loop().runFor(2);
  EXPECT_TRUE(listener.positions.empty());
  EXPECT_TRUE(listener.failures.empty());
}

TEST_F(LocationManagerTest, EveryStartDeliversThePositionAgain) {
  platform::config().location = "48.85,2.35";
  LocationManager manager;
  Listener listener;
  manager.setDelegate(&listener);
  for (int i = 0; i < 2; ++i) {
    manager.startUpdatingLocation();
    app().loop().runFor(2);
  }
  ASSERT_EQ(listener.positions.size(), 2u);
  // The manager remembers its position across a stop: the first update has no old one, the second
  // start passes it along.
  EXPECT_EQ(listener.had_old, (std::vector<bool>{false, true}));
  EXPECT_FALSE(manager.updating());
}

TEST_F(LocationManagerTest, ParsesFixedPositions) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The limits themselves are valid, 90 and 180 with either sign, and a leading plus is too.
  // `1e400` is too large for a double, and `1 2,3` has something left over after the first number.
  const Case cases[] = {{"0,0", true},  {"90,180", true}, {"-90,-180", true}, {"+1.5,2", true},
                        {"1.5", false}, {"1,2,3", false}, {"a,b", false},     {"1e400,0", false},
                        {"", false},    {"off", false},   {"10,-181", false}, {"1 2,3", false}};
  for (const Case& c : cases) {
    double lat = 0, lon = 0;
    EXPECT_EQ(platform::parseFixedLocation(c.text, lat, lon), c.ok) << c.text;
  }
}

class GeoClueLocationTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    std::string missing = test_support::Private_GeoClue::Missing_Tools();
    // Skipping in SetUp also skips the test's body, so machines without the needed tools report a
    // skip and not a failure.
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(bus_.start()) << "the private bus did not start";
    platform::config().location = "geoclue";
    // Short enough for the silent service to time out within the 3 seconds of loop time that its
    // test allows.
    platform::config().location_timeout = 1;
  }

  // Whether the service has had `call`, given a moment: what a stop sends needs no answer, so
  // nothing waits for it to arrive.
  bool serviceHad(const std::string& call) {
    // Up to 100 looks 50 ms apart, about 5 seconds of real time, ending as soon as the call is
    // seen.
    for (int i = 0; i < 100; ++i) {
      std::vector<std::string> calls = bus_.calls();
      if (std::find(calls.begin(), calls.end(), call) != calls.end()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  test_support::Private_GeoClue bus_;
};

TEST_F(GeoClueLocationTest, TheFirstPositionArrivesOnTheLoopAndTheClientIsEnded) {
  ASSERT_TRUE(bus_.startService("fix", -33.87, 151.21));
  EXPECT_TRUE(LocationManager::locationServicesEnabled());
  LocationManager manager;
  Listener listener;
  manager.setDelegate(&listener);
  manager.startUpdatingLocation();
  EXPECT_TRUE(listener.positions.empty()) << "the answer must come later on the loop";
  app().loop().runFor(2);
  ASSERT_EQ(listener.positions.size(), 1u);
  EXPECT_DOUBLE_EQ(listener.positions[0].latitude, -33.87);
  EXPECT_DOUBLE_EQ(listener.positions[0].longitude, 151.21);
  EXPECT_DOUBLE_EQ(listener.positions[0].horizontal_accuracy, 5000);
  EXPECT_TRUE(listener.failures.empty());
  // The listener stopped the manager in its callback, so one fix is delivered and the lookup is
  // over.
  EXPECT_FALSE(manager.updating());
  // Both calls are expected: the client is stopped and then also deleted, so none is left behind
  // on the service.
  EXPECT_TRUE(serviceHad("Stop"));
  EXPECT_TRUE(serviceHad("delete /org/freedesktop/GeoClue2/Client/1"));
}

TEST_F(GeoClueLocationTest, RefusalsSilenceAndAMissingServiceAreFailures) {
  struct Case {
    const char* mode;  // "" for no service on the bus
    const char* log;
  } cases[] = {
      {"deny-client", "GeoClue: the request was refused"},
      {"deny-start", "GeoClue: the request was refused"},
      {"silent", "GeoClue: no position within 1 s"},
      {"", "GeoClue: the location service is not available"},
  };
  // All four ways to fail look alike to the delegate, one failure and no position; only the log
  // line tells them apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    if (*c.mode)
      ASSERT_TRUE(bus_.startService(c.mode));
    else
      bus_.stopService();
    // Read once before the lookup starts, apart from the lines checked after it.
    Events("log");
    LocationManager manager;
    Listener listener;
    manager.setDelegate(&listener);
    manager.startUpdatingLocation();
    app().loop().runFor(3);
    EXPECT_TRUE(listener.positions.empty());
    ASSERT_EQ(listener.failures.size(), 1u);
    std::vector<std::string> lines = Events("log");
    // Compares the beginning of each line only, so details may follow the expected text.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind(c.log, 0) == 0;
    })) << c.log;
  }
}

// A lookup that is stopped, or whose manager goes, before the position is in ends the client on
// the service at once, and the delegate hears nothing.
TEST_F(GeoClueLocationTest, StoppingBeforeThePositionEndsTheClient) {
  ASSERT_TRUE(bus_.startService("silent"));
  Listener listener;
  // The first round stops its manager and the second destroys it. The service numbers its clients
  // in order, so the round's number is also that of the client expected to be deleted.
  for (int client = 1; client <= 2; ++client) {
    SCOPED_TRACE(client);
    auto manager = std::make_unique<LocationManager>();
    manager->setDelegate(&listener);
    manager->startUpdatingLocation();
    // Until the service has started the client.
    auto starts = [&] {
      // Counts over both rounds, which is why the wait below compares with `client` and not with
      // 1.
      std::vector<std::string> calls = bus_.calls();
      return std::count(calls.begin(), calls.end(), "Start");
    };
    // The virtual clock stands still while the service is asked; the loop only delivers.
    for (int i = 0; i < 500 && starts() < client; ++i) {
      app().loop().runPending();
      // Real time for the service to answer, at most 500 rounds of 10 ms, about 5 seconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(starts(), client);
    if (client == 1)
      manager->stopUpdatingLocation();
    else
      manager.reset();
    EXPECT_TRUE(serviceHad("delete /org/freedesktop/GeoClue2/Client/" + std::to_string(client)));
    // Loop time after the end, so that an answer or timeout still pending would reach the listener
    // and be noticed.
    app().loop().runFor(2);
  }
  EXPECT_TRUE(listener.positions.empty());
  EXPECT_TRUE(listener.failures.empty());
}

// The desktop's permission prompt names the application from the desktop entry whose id the
// request carries, and shows the entry's reason.
TEST(GeoClueDesktopEntry, TheEntryHasTheIdTheRequestsCarryAndGivesAReason) {
  // Built from the id that the lookup itself uses, so changing the id without renaming the desktop
  // entry fails here.
  std::string path = std::string(CIRRODYNE_TEST_DATA) + "/../../packaging/" +
                     platform::GeoClueLookup::DesktopId + ".desktop";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::stringstream text;
  text << in.rdbuf();
  std::string entry = text.str();
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
  // The newlines on both sides demand a whole line; a key such as GenericName, which merely ends
  // in Name, would not match.
  EXPECT_NE(entry.find("\nName=Cirrodyne\n"), std::string::npos);
  EXPECT_NE(entry.find("\nX-Geoclue-Reason="), std::string::npos);
  // Each of these languages needs its own reason, because the prompt is shown in the person's
  // language.
  for (const char* lang : {"de", "es", "fr", "it", "pl", "pt", "pt_PT", "ru"})
    EXPECT_NE(entry.find(std::string("\nX-Geoclue-Reason[") + lang + "]="), std::string::npos)
        << lang;
}

}  // namespace
}  // namespace services_test
