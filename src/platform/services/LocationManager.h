// The location service: whether it is enabled, a desired accuracy, start and stop, and a delegate
// that hears of a position or a failure later on the run loop. What it reports comes from the
// setting config().location: "LAT,LON" is a fixed position, "off" means services are disabled,
// "geoclue" asks the desktop's location service, whose refusal, absence or silence is a failure.
#pragma once

#include <memory>
#include <string>

namespace platform {

struct Location {
  double latitude = 0;              // degrees, north positive
  double longitude = 0;             // degrees, east positive
  double horizontal_accuracy = -1;  // metres; negative when unknown
  double timestamp = 0;             // seconds since 1970 on the loop's clock
};

class LocationManager;

class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  // `old_location` is the position delivered before by this manager, or nullptr.
  virtual void locationManagerDidUpdateToLocation(LocationManager& manager,
                                                  const Location& new_location,
                                                  const Location* old_location) = 0;
  virtual void locationManagerDidFailWithError(LocationManager& manager,
                                               const std::string& description) = 0;
};

class LocationManager {
 public:
  static constexpr double AccuracyBest = -1;
  static constexpr double AccuracyHundredMeters = 100;
  static constexpr double AccuracyKilometer = 1000;
  // How long the fixed provider takes to "find" the position, like a real fix would.
  static constexpr double FixDelay = 0.5;

  LocationManager();
  ~LocationManager();
  LocationManager(const LocationManager&) = delete;
  LocationManager& operator=(const LocationManager&) = delete;

  // False when the setting says "off". The desktop's service counts as enabled until asked: only
  // a request tells whether it is there and willing.
  static bool locationServicesEnabled();

  void setDelegate(LocationManagerDelegate* delegate);
  LocationManagerDelegate* delegate() const;
  void setDesiredAccuracy(double metres);
  double desiredAccuracy() const;

  // Asks for the position; the delegate hears of it (or of a failure) once, later on the run loop.
  // Only the first position is reported, so nothing more comes until the updates are stopped and
  // started again.
  void startUpdatingLocation();
  // Nothing further is delivered until the next start.
  void stopUpdatingLocation();
  bool updating() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Reads a "LAT,LON" setting; answers false for anything else (including "off").
bool parseFixedLocation(const std::string& text, double& latitude, double& longitude);

}  // namespace platform
