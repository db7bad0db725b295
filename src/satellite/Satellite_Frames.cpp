// The satellite viewer's frames: their names, cache file names and addresses, the freshness and
// order of frames and the place of the city marker.
#include "satellite/Satellite.h"

#include <cmath>
#include <cstdio>

#include "platform/Config.h"

namespace {

// Turns a frame number into names, a cache file name and a server address, and holds the rules for
// radar areas, freshness, stepping and the marker's place. The functions work from their
// arguments, constants and the server settings, and change no viewer state. Frames count from 1,
// the oldest, to 5, the newest, while the tables count from 0, hence the frame - 1. Frame_Address
// joins these parts, and asks for a radar name only when mode is 1.
const char* const kSatelliteNames[Satellite::Frame_Count] = {
    "Satellite_Map_8_hours", "Satellite_Map_6_hours", "Satellite_Map_4_hours",
    "Satellite_Map_2_hours", "Satellite_Map"};
// These names carry no country, unlike the request names below. The rows of all three tables must
// keep the same order, from oldest to newest.
const char* const kRadarNames[Satellite::Frame_Count] = {
    "Radar_Map_120_minutes", "Radar_Map_90_minutes", "Radar_Map_60_minutes", "Radar_Map_30_minutes",
    "Radar_Map"};
// The radar request names without the country: "Radar_" + country + suffix.
const char* const kRadarRequestSuffixes[Satellite::Frame_Count] = {
    "-v3_120_minutes", "-v3_90_minutes", "-v3_60_minutes", "-v3_30_minutes", "-v3"};

// Rounds to two decimals: -33.868 becomes "-33.87". The decimal sign follows the C locale, and the
// addresses need a point.
std::string Format_Coordinate(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  return buf;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Names, addresses and rules.

std::optional<std::string> Satellite::Get_File_Name_Satellite(int frame) {
  if (frame < 1 || frame > Frame_Count) return std::nullopt;
  return kSatelliteNames[frame - 1];
}

std::optional<std::string> Satellite::Get_File_Name_Radar(int frame) {
  if (frame < 1 || frame > Frame_Count) return std::nullopt;
  return kRadarNames[frame - 1];
}

// Position 52.5, 13.4 lies in the Germany area, so frame 4 gives "Radar_Germany-v3_30_minutes". A
// position outside the areas gives no name.
std::optional<std::string> Satellite::Get_File_Name_Radar(int frame, float latitude,
                                                          float longitude) {
  if (frame < 1 || frame > Frame_Count) return std::nullopt;
  std::optional<std::string> country = Get_Country_Name(latitude, longitude);
  if (!country) return std::nullopt;
  return "Radar_" + *country + kRadarRequestSuffixes[frame - 1];
}

// The first matching area wins, and the USA and Canada rectangles overlap between latitudes 40 and
// 52. So 43.7, -79.4 gives USA and 53.5, -113.5 gives Canada; changing the order changes the
// answers.
std::optional<std::string> Satellite::Get_Country_Name(float latitude, float longitude) {
  auto inside = [&](double lat_min, double lat_max, double lon_min, double lon_max) {
    return latitude >= lat_min && latitude <= lat_max && longitude >= lon_min &&
           longitude <= lon_max;
  };
  if (inside(-44.5, -6, 106, 161)) return "Australia";
  if (inside(22, 52, -126, -66)) return "USA";
  if (inside(40, 70, -132, -52)) return "Canada";
  // The area Deutscher Wetterdienst's composite covers: Germany and the edges of its neighbours.
  if (inside(45.5, 56, 2, 19)) return "Germany";
  return std::nullopt;
}

// Bytes other than ASCII letters, digits, '-' and '_' become %XX, so a slash in the code cannot
// turn into a folder. '%' is escaped too, which keeps different codes apart. "Satellite_Map" with
// code "a/b" gives "Satellite_Map_a%2Fb.jpg".
std::optional<std::string> Satellite::Cache_File_Name(const std::string& frame_name,
                                                      const std::string& code) {
  if (frame_name.empty() || code.empty()) return std::nullopt;
  static const char* hex = "0123456789ABCDEF";
  std::string safe;
  // The byte must be unsigned: a negative char shifted right would index outside the hex table.
  for (unsigned char c : code) {
    bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                 c == '-' || c == '_';
    if (plain) {
      safe += static_cast<char>(c);
    } else {
      safe += '%';
      safe += hex[c >> 4];
      safe += hex[c & 15];
    }
  }
  return frame_name + "_" + safe + ".jpg";
}

// -1 means no date. An age of exactly Frame_Max_Age is still fresh, and so is a date later than
// now.
bool Satellite::Is_Fresh(double date, double now) {
  return date != -1 && now - date <= Frame_Max_Age;
}

// Steps around the ring: 4 goes to 5, and 5 goes back to 1.
int Satellite::Next_State(int s) {
  return s >= Frame_Count ? 1 : s + 1;
}

int Satellite::Previous_State(int s) {
  return s <= 1 ? Frame_Count : s - 1;
}

std::optional<std::string> Satellite::Frame_Address(int mode, int frame, float latitude,
                                                    float longitude, bool high_resolution) {
  if (mode == 1) {
    std::optional<std::string> country = Get_Country_Name(latitude, longitude);
    std::optional<std::string> name = Get_File_Name_Radar(frame, latitude, longitude);
    if (!country || !name) return std::nullopt;
    return platform::radarServerBase() + "show_radar_" + *country +
           (high_resolution ? "_HD.php" : ".php") + "?image_name=" + *name +
           "&lat=" + Format_Coordinate(latitude) + "&long=" + Format_Coordinate(longitude);
  }
  std::optional<std::string> name = Get_File_Name_Satellite(frame);
  if (!name) return std::nullopt;
  // The satellite server takes the latitude with its sign inverted.
  return platform::satelliteServerBase() +
         (high_resolution ? "show_satellite_HD.php?image_name="
                          : "show_satellite.php?image_name=") +
         *name + "&lat=" + Format_Coordinate(-static_cast<double>(latitude)) +
         "&long=" + Format_Coordinate(longitude);
}

// Only latitudes near a pole move the marker: beyond 54 degrees at scale 2.0, beyond 72 otherwise.
// At 63 north and scale 2.0, 27 * 1000 / 180 is 150, plus 32 and halved is 91, so a marker 20 high
// gets y = 81. In these two branches x stays as passed in.
platform::Rect Satellite::Marker_Frame(platform::Rect marker, float latitude, double screen_scale) {
  double f = screen_scale == 2.0 ? 2 : 1;
  double lat = latitude;
  if (lat > 0 && lat > 90 - 18 * f) {
    marker.y = (std::trunc((90 - lat) * 1000 / 180) + 32) * 0.5 - marker.height / 2;
  } else if (lat < 0 && lat < 18 * f - 90) {
    marker.y = (std::trunc((-90 - lat) * 1000 / 180) + 432) * 0.5 - marker.height / 2;
  } else {
    marker.x = 148;
    marker.y = 102;
  }
  return marker;
}
