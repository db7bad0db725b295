// The location service backed by the run's location setting: a fixed position, none, or GeoClue.
#include "platform/services/LocationManager.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Log.h"
#include "platform/services/GeoClueLookup.h"

namespace platform {

// Turns the location setting into at most one delegate call for each start, a position or a
// failure. The manager owns this shared block and queued callbacks hold it only weakly, so a
// callback that outlives the manager finds nothing to act on. A start takes a new generation
// number and passes it along its route, either the lookup or a delayed call on the loop; both end
// in deliver(), which drops stale numbers. The last position survives a stop and is handed over as
// the old one with the next report.
struct LocationManager::State {
  LocationManager* owner = nullptr;
  LocationManagerDelegate* delegate = nullptr;
  double accuracy = AccuracyBest;
  bool updating = false;
  // Bumped by every start and stop, so that a delivery queued for an earlier start is dropped.
  uint64_t generation = 0;
  std::optional<Location> last;
  // The desktop service's lookup while one is open.
  std::unique_ptr<GeoClueLookup> geoclue;
};

namespace {

// Blanks and a leading plus are removed first because from_chars accepts neither. The number must
// then reach the end of the trimmed text, so "12.5x" fails, and the finite check refuses "inf" and
// "nan", which from_chars would read.
bool parseNumber(const std::string& text, double& out) {
  size_t b = text.find_first_not_of(" \t");
  size_t e = text.find_last_not_of(" \t");
  if (b == std::string::npos) return false;
  const char* first = text.data() + b;
  const char* last = text.data() + e + 1;
  if (*first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && end == last && std::isfinite(out);
}

}  // namespace

// Takes exactly one comma and writes the outputs only after both numbers have passed, so a refused
// text leaves them untouched. "52.5, 13.4" gives 52.5 and 13.4, while "91,0" is refused for its
// latitude.
bool parseFixedLocation(const std::string& text, double& latitude, double& longitude) {
  size_t comma = text.find(',');
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) return false;
  double lat = 0, lon = 0;
  if (!parseNumber(text.substr(0, comma), lat) || !parseNumber(text.substr(comma + 1), lon))
    return false;
  if (lat < -90 || lat > 90 || lon < -180 || lon > 180) return false;
  latitude = lat;
  longitude = lon;
  return true;
}

LocationManager::LocationManager() : state_(std::make_shared<State>()) {
  state_->owner = this;
}

// deliver() may be holding the state while the delegate destroys the manager, so the pointers are
// cleared here rather than left to the state's own end.
LocationManager::~LocationManager() {
  state_->owner = nullptr;
  state_->delegate = nullptr;
  state_->updating = false;
  state_->geoclue.reset();
}

bool LocationManager::locationServicesEnabled() {
  // A setting that cannot be read as a position counts as enabled too; its failure comes only
  // after a start.
  return config().location != "off";
}

void LocationManager::setDelegate(LocationManagerDelegate* delegate) {
  state_->delegate = delegate;
}
LocationManagerDelegate* LocationManager::delegate() const {
  return state_->delegate;
}
void LocationManager::setDesiredAccuracy(double metres) {
  state_->accuracy = metres;
}
double LocationManager::desiredAccuracy() const {
  return state_->accuracy;
}
bool LocationManager::updating() const {
  return state_->updating;
}

namespace {

// Hands a position or a failure to the delegate, unless the updates were stopped or started anew
// (or the manager went) since the request was made.
void deliver(const std::weak_ptr<LocationManager::State>& weak, uint64_t generation,
             const std::optional<Location>& fix, const std::string& failure);

}  // namespace

void LocationManager::startUpdatingLocation() {
  log("LocationManager startUpdatingLocation");
  // A delivery leaves updating set, so a start after the first report is ignored as well until a
  // stop.
  if (state_->updating) return;
  state_->updating = true;
  uint64_t generation = ++state_->generation;
  Application* app = Application::currentOrNull();
  if (!app) return;

  const std::string setting = config().location;
  std::weak_ptr<State> weak = state_;
  if (setting == "geoclue") {
    state_->geoclue = std::make_unique<GeoClueLookup>(
        *app, config().location_timeout, [weak, generation](const GeoClueLookup::Result& r) {
          if (r.outcome == GeoClueLookup::Outcome::Found) {
            Location l;
            l.latitude = r.latitude;
            l.longitude = r.longitude;
            l.horizontal_accuracy = r.accuracy;
            deliver(weak, generation, l, "");
          } else if (r.outcome == GeoClueLookup::Outcome::Denied) {
            deliver(weak, generation, std::nullopt, "Location services are disabled.");
          } else {
            // Unavailable and TimedOut both end here, and the lookup's detail text is not passed
            // to the delegate.
            deliver(weak, generation, std::nullopt, "The location is unknown.");
          }
        });
    return;
  }
  // The outcome is settled now and copied into the queued call, so a later change of the setting
  // does not alter it.
  std::optional<Location> fix;
  std::string failure;
  double lat = 0, lon = 0;
  if (setting == "off") {
    failure = "Location services are disabled.";
  } else if (parseFixedLocation(setting, lat, lon)) {
    Location l;
    l.latitude = lat;
    l.longitude = lon;
    l.horizontal_accuracy = 65;
    fix = l;
  } else {
    log("LocationManager: the location setting is neither LAT,LON, off nor geoclue");
    failure = "The location is unknown.";
  }
  // Failures wait for FixDelay as well, so on this route the delegate is not called from inside
  // startUpdatingLocation().
  app->loop().after(FixDelay,
                    [weak, generation, fix, failure] { deliver(weak, generation, fix, failure); });
}

namespace {

void deliver(const std::weak_ptr<LocationManager::State>& weak, uint64_t generation,
             const std::optional<Location>& fix, const std::string& failure) {
  std::shared_ptr<LocationManager::State> s = weak.lock();
  // The updating flag alone is not enough. Start, stop and start give generations 1, 2 and 3; a
  // delivery from the first start still carries 1 and is dropped, although updating is true again.
  if (!s || !s->owner || !s->delegate || !s->updating || s->generation != generation) return;
  LocationManager& manager = *s->owner;
  if (fix) {
    Location now = *fix;
    if (Application* a = Application::currentOrNull()) now.timestamp = a->loop().now();
    // Copied before last is overwritten, so the delegate can compare both positions; it is empty,
    // and passed as nullptr, for the manager's first position.
    std::optional<Location> old = s->last;
    s->last = now;
    s->delegate->locationManagerDidUpdateToLocation(manager, now, old ? &*old : nullptr);
  } else {
    s->delegate->locationManagerDidFailWithError(manager, failure);
  }
}

}  // namespace

void LocationManager::stopUpdatingLocation() {
  if (state_->updating) log("LocationManager stopUpdatingLocation");
  state_->updating = false;
  ++state_->generation;
  // The desktop's service is told at once that the position is no longer wanted.
  state_->geoclue.reset();
}

}  // namespace platform
