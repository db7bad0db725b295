// The location service: the setting picks a fixed position or disabled services, and every answer
// arrives later on the run loop.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "platform/services/LocationManager.h"

namespace services_test {
namespace {

using platform::Location;
using platform::LocationManager;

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
  Listener listener;
  {
    LocationManager manager;
    manager.setDelegate(&listener);
    manager.startUpdatingLocation();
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
  EXPECT_EQ(listener.had_old, (std::vector<bool>{false, true}));
  EXPECT_FALSE(manager.updating());
}

TEST_F(LocationManagerTest, ParsesFixedPositions) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {{"0,0", true},  {"90,180", true}, {"-90,-180", true}, {"+1.5,2", true},
                        {"1.5", false}, {"1,2,3", false}, {"a,b", false},     {"1e400,0", false},
                        {"", false},    {"off", false},   {"10,-181", false}, {"1 2,3", false}};
  for (const Case& c : cases) {
    double lat = 0, lon = 0;
    EXPECT_EQ(platform::parseFixedLocation(c.text, lat, lon), c.ok) << c.text;
  }
}

}  // namespace
}  // namespace services_test
