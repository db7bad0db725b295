// The settings a run starts with: from the command line, else from the environment's defaults.
#pragma once

#include <functional>
#include <string>

namespace platform {

struct Config {
  std::string
      data_dir;  // documents folder; empty = $XDG_DATA_HOME/cirrodyne or ~/.local/share/cirrodyne
  std::string resource_dir;  // the bundle: layouts, pictures, sounds, translations
  std::string server = "http://127.0.0.1:8418";  // application server base, no trailing slash
  std::string sat_server = "http://127.0.0.1:8418/sat/";
  std::string radar_server = "http://127.0.0.1:8418/radar/";
  // The weather of the server this program starts when no --server is named: synthetic, live or
  // auto; empty = auto in the window, synthetic in the driver.
  std::string source;
  std::string lang;         // first preferred language; empty = from LANGUAGE / LANG
  int screen_height = 480;  // 480 or 568 points
  double scale = 1;         // 1 or 2
  // "LAT,LON" (a fixed position), "off" (services disabled) or "geoclue" (the desktop's location
  // service). Without --location the window asks the desktop and the driver has the fixed one.
  std::string location = "40.714,-74.006";
  double location_timeout = 30;  // seconds the desktop's service may take for a position
  double clock = -1;             // start of the virtual clock; negative = the wall clock's now
  std::string tz;                // device time zone; empty = the system's
  std::string mail_dir;  // where composed mails and shared pictures go; empty = <documents>/Outbox
  bool drive = false;    // automation driver: virtual clock, no window
  bool inspect = false;  // window mode answers the driver's questions on standard input
};

// The process-wide configuration of this run, set once by the process entry (or a test).
Config& config();

// The bases requests go to (config().server, sat_server, radar_server), made known first: a window
// that started its own server opens before that server has said where it listens, and the first
// of these calls waits for it (through the resolver it set), so that no request goes elsewhere.
const std::string& serverBase();
const std::string& satelliteServerBase();
const std::string& radarServerBase();
// Sets what makes the bases known; it runs once, on the first call above or on resolveServers.
void setServerResolver(std::function<void()> resolve);
void resolveServers();

// The folder of layouts, pictures, sounds and translations: share/cirrodyne beside an installed
// program, else the source tree's resources.
std::string bundledResourceDir();

}  // namespace platform
