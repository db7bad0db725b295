// The command line of cirrodyne.
#include "platform/Options.h"

#include <charconv>
#include <cmath>
#include <string>

#include "platform/window/Shortcuts.h"

namespace platform {

namespace {

// Succeeds only when the whole string is one finite number: "12.5" passes, while "12.5s" leaves
// the end pointer short of the end, and an empty string, a leading space or a leading "+" fails.
// The finite check is needed because from_chars also reads "inf" and "nan". Use `out` only after
// true.
bool toDouble(const std::string& s, double& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

// Splits at the first comma, and both halves must be complete numbers: "55.75,37.62" passes, while
// "55,37,1" fails because "37,1" is not one number. A space after the comma fails too. The limits
// themselves, such as 90 and -180, are accepted.
bool validLocation(const std::string& s) {
  if (s == "off" || s == "geoclue") return true;
  size_t comma = s.find(',');
  if (comma == std::string::npos) return false;
  double lat = 0, lon = 0;
  return toDouble(s.substr(0, comma), lat) && toDouble(s.substr(comma + 1), lon) && lat >= -90 &&
         lat <= 90 && lon >= -180 && lon <= 180;
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test. It is
// case-sensitive and does not look at what follows the scheme.
bool validUrl(const std::string& s) {
  return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
}

}  // namespace

// The text is built on the first call and kept in a static, so the returned pointer stays valid
// for later use.
const char* usageText() {
  static const std::string text =
      std::string(
          "Usage: cirrodyne [--drive] [options]\n"
          "  --drive                 automation driver: virtual clock, commands on standard input\n"
          "  --inspect               window mode: answer the driver's questions (state, alert,\n"
          "                          view, tree, events, ...) on standard input; touches, keys\n"
          "                          and time come only from the window\n"
          "  --data-dir DIR          documents folder\n"
          "  --server URL            application server base (no trailing slash); without it\n"
          "                          cirrodyne starts its own server and ends it on exit\n"
          "  --source KIND           the weather of that own server: synthetic, live or auto\n"
          "                          (default auto in the window, synthetic with --drive)\n"
          "  --sat-server URL        satellite picture server base\n"
          "  --radar-server URL      radar picture server base\n"
          "  --lang CODE             the device's first preferred language (en, ru, pt-PT, ...)\n"
          "  --screen 480|568        screen height in points\n"
          "  --scale 1|2             screen scale (the window's first size and its pictures)\n"
          "  --location LAT,LON|off|geoclue\n"
          "                          what the location service reports: a fixed position,\n"
          "                          disabled services, or the desktop's location service\n"
          "                          (GeoClue); the window asks GeoClue unless told otherwise\n"
          "  --location-timeout SECONDS\n"
          "                          how long GeoClue may take to find the position (30)\n"
          "  --clock EPOCH           start of the virtual clock (driver mode)\n"
          "  --tz ZONE               the device time zone (e.g. Europe/Moscow)\n"
          "  --mail-dir DIR          where composed mails and shared pictures are written\n"
          "\n"
          "In the window:\n") +
      desktopShortcutsText(2);
  return text.c_str();
}

// Reads the arguments from left to right over the defaults, so a repeated option keeps its last
// value. The first error returns at once with the configuration half filled; look at `error`
// before using `config`.
ParsedOptions parseOptions(const std::vector<std::string>& args, Config defaults) {
  ParsedOptions p;
  p.config = std::move(defaults);
  Config& c = p.config;
  bool& sat_given = p.sat_given;
  bool& radar_given = p.radar_given;
  bool& server_given = p.server_given;
  // Kept local because it only decides, after the loop, whether window mode replaces the location,
  // even one that came with the defaults.
  bool location_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      // Parsing goes on after help, so a bad argument further on still sets `error` as well.
      p.help = true;
      continue;
    }
    if (a == "--drive") {
      c.drive = true;
      continue;
    }
    if (a == "--inspect") {
      c.inspect = true;
      continue;
    }
    if (a.rfind("--", 0) != 0) {
      p.error = "unexpected argument '" + a + "'";
      return p;
    }
    // Every option from here on takes a value, and this is checked before the name is, so an
    // unknown option in last place is reported as lacking one.
    if (i + 1 >= args.size()) {
      p.error = "option " + a + " needs a value";
      return p;
    }
    // The value is taken whatever it begins with, which lets a southern latitude such as
    // "-33.9,18.4" through.
    const std::string& v = args[++i];
    double d = 0;
    if (a == "--data-dir") {
      c.data_dir = v;
    } else if (a == "--server" || a == "--sat-server" || a == "--radar-server") {
      if (!validUrl(v)) {
        p.error = a + " needs an http:// or https:// address";
        return p;
      }
      std::string url = v;
      // The application server's paths are joined with "/"; the picture servers' are appended.
      if (a == "--server") {
        while (!url.empty() && url.back() == '/') url.pop_back();
        c.server = url;
        server_given = true;
      } else {
        // The address check above guarantees a non-empty string, so back() is defined here.
        if (url.back() != '/') url += '/';
        (a == "--sat-server" ? c.sat_server : c.radar_server) = url;
        (a == "--sat-server" ? sat_given : radar_given) = true;
      }
    } else if (a == "--source") {
      if (v != "synthetic" && v != "live" && v != "auto") {
        p.error = "--source is synthetic, live or auto";
        return p;
      }
      c.source = v;
    } else if (a == "--lang") {
      c.lang = v;
    } else if (a == "--screen") {
      if (v != "480" && v != "568") {
        p.error = "--screen is 480 or 568";
        return p;
      }
      c.screen_height = v == "568" ? 568 : 480;
    } else if (a == "--scale") {
      if (v != "1" && v != "2") {
        p.error = "--scale is 1 or 2";
        return p;
      }
      c.scale = v == "2" ? 2 : 1;
      // Lets the caller tell an explicit "--scale 1" from a default of the same value.
      p.scale_given = true;
    } else if (a == "--location") {
      if (!validLocation(v)) {
        p.error = "--location is LAT,LON in degrees, off or geoclue";
        return p;
      }
      c.location = v;
      location_given = true;
    } else if (a == "--location-timeout") {
      // Zero is refused and 3600 itself accepted.
      if (!toDouble(v, d) || d <= 0 || d > 3600) {
        p.error = "--location-timeout is a number of seconds up to 3600";
        return p;
      }
      c.location_timeout = d;
    } else if (a == "--clock") {
      if (!toDouble(v, d) || d < 0) {
        p.error = "--clock needs seconds since 1970";
        return p;
      }
      c.clock = d;
    } else if (a == "--tz") {
      c.tz = v;
    } else if (a == "--mail-dir") {
      c.mail_dir = v;
    } else {
      p.error = "unknown option " + a;
      return p;
    }
  }
  // Tested after the loop so that the order of the two options does not matter. A source already
  // set in the defaults counts as well.
  if (server_given && !c.source.empty()) {
    p.error = "--source chooses the weather of the server cirrodyne starts, not of --server";
    return p;
  }
  // The bundled server answers all three; a picture server named on its own wins.
  if (server_given && !sat_given) c.sat_server = c.server + "/sat/";
  if (server_given && !radar_given) c.radar_server = c.server + "/radar/";
  // A window on the desktop finds its position the desktop's way. The driver keeps its fixed
  // position, so that a run never depends on the machine it runs on.
  if (!location_given && !c.drive) c.location = "geoclue";
  return p;
}

}  // namespace platform
