// Live_Sources: request addresses, cache keys and the frame times of every source.
#include "Live_Sources.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "Earth_Boxes.h"
#include "Local_Time.h"
#include "Open_Meteo.h"

namespace {

constexpr const char* Gibs_Path = "/wms/epsg4326/best/wms.cgi";
constexpr const char* Iem_Path = "/cgi-bin/wms/nexrad/n0q-t.cgi";
constexpr const char* Geomet_Path = "/geomet";
constexpr const char* Dwd_Path = "/geoserver/dwd/wms";

// The geostationary infrared layers of GIBS with the longitude under their satellite; a place
// is shown by the nearest one.
struct Layer {
  const char* name;
  double longitude;
};
constexpr Layer Geostationary[] = {
    {"GOES-West_ABI_Band13_Clean_Infrared", -137.2},
    {"GOES-East_ABI_Band13_Clean_Infrared", -75.2},
    {"Himawari_AHI_Band13_Clean_Infrared", 140.7},
};

// The shorter way round the globe, 0 to 180. For 170 and -137.2 the difference is 307.2, so the
// gap is 360 - 307.2 = 52.8 degrees.
double Longitude_Gap(double a, double b) {
  double d = std::fmod(std::abs(a - b), 360.0);
  return d > 180 ? 360 - d : d;
}

// Seconds are written as 00, which loses nothing here because callers pass times rounded to whole
// minutes.
std::string Iso_Time(std::int64_t utc) {
  Civil_Time c = Local_Time::Civil(utc);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:00Z", c.year, c.month, c.day, c.hour,
                c.minute);
  return buf;
}

// WMS 1.1.1 wants west, south, east, north for EPSG:4326; latitude first is the order of WMS
// 1.3.0.
std::string Bbox(const Pictures::Bounds& b, bool lat_first) {
  char buf[128];
  if (lat_first)
    std::snprintf(buf, sizeof buf, "%.4f,%.4f,%.4f,%.4f", b.south, b.west, b.north, b.east);
  else
    std::snprintf(buf, sizeof buf, "%.4f,%.4f,%.4f,%.4f", b.west, b.south, b.east, b.north);
  return buf;
}

// A WMS 1.1.1 GetMap of one layer at one time (longitude first in the box).
std::string Get_Map(const std::string& base, const char* path, const std::string& layer,
                    const Pictures::Bounds& b, std::int64_t utc) {
  return base + path + "?SERVICE=WMS&REQUEST=GetMap&VERSION=1.1.1&LAYERS=" + layer +
         "&STYLES=&SRS=EPSG:4326&BBOX=" + Bbox(b, false) + "&WIDTH=" + std::to_string(b.width) +
         "&HEIGHT=" + std::to_string(b.height) +
         "&FORMAT=image/png&TRANSPARENT=TRUE&TIME=" + Iso_Time(utc);
}

// A short name of a source's base, first in every cache key of the source: answers of two bases
// (a mirror, a test's fake) never stand in for each other. The host is there to be read, the
// hash of the whole base to tell apart what the host alone does not.
std::string Base_Tag(const std::string& base) {
  std::size_t scheme = base.find("://");
  std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  std::string host = base.substr(start, std::min(base.find('/', start), base.size()) - start);
  // A user and password in the base stay out of file names.
  if (std::size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
  host = host.substr(0, 40);
  for (char& c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : base) hash = (hash ^ c) * 16777619u;
  char buf[16];
  std::snprintf(buf, sizeof buf, "-%08x", hash);
  return host + buf;
}

std::string Key_Of(const std::string& base, const char* kind, const Pictures::Bounds& b,
                   std::int64_t utc, const std::string& layer) {
  // A layer's name may carry its workspace ("dwd:..."), which a cache file's name may not.
  std::string name = layer;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
  char buf[160];
  std::snprintf(buf, sizeof buf, "/%s/%s_%lld_%.2f_%.2f_%dx%d.png", kind, name.c_str(),
                static_cast<long long>(utc), b.west, b.north, b.width, b.height);
  return Base_Tag(base) + buf;
}

// The ground asked of a picture source for a picture that shows `shown`: widened to a grid of
// `step` degrees, at the density of the high-resolution picture. Every position in a cell of the
// grid costs the same one call, whatever the resolution; the picture shown is cut from it.
Pictures::Bounds Asked(const Pictures::Bounds& shown, double step, double deg_per_px) {
  Pictures::Bounds b;
  double columns = std::ceil((shown.east - shown.west) / step) + 1;
  double rows = std::ceil((shown.north - shown.south) / step) + 1;
  b.west = std::floor(shown.west / step) * step;
  b.east = b.west + columns * step;
  double north = std::ceil(shown.north / step) * step;
  b.north = std::min(90.0, north);
  b.south = std::max(-90.0, north - rows * step);
  b.width = static_cast<int>(std::lround((b.east - b.west) / deg_per_px));
  b.height = static_cast<int>(std::lround((b.north - b.south) / deg_per_px));
  return b;
}

constexpr double Satellite_Step = 10, Radar_Step = 2.5;            // degrees
constexpr double Satellite_Density = 0.18, Radar_Density = 0.045;  // degrees a pixel, HD

std::optional<std::string> Kept_Picture(const std::string& body) {
  auto overlay = Pictures::Decode(body);
  if (!overlay) return std::nullopt;
  std::string png = Pictures::Encode_Png(*overlay);
  if (png.empty()) return std::nullopt;
  return png;
}

std::optional<std::string> Kept_Forecast(const std::string& body) {
  return Open_Meteo::Kept(body);
}

}  // namespace

Source_Bases Source_Bases::All_At(const std::string& base) {
  return {base, base, base, base, base};
}

Source_Bases Source_Bases::Public() {
  return {Open_Meteo::Default_Base, "https://gibs.earthdata.nasa.gov",
          "https://mesonet.agron.iastate.edu", "https://geo.weather.gc.ca", "https://maps.dwd.de"};
}

std::optional<std::string> Live_Sources::Detailed(const City& city, std::int64_t utc,
                                                  const std::string& lang) {
  auto e =
      store_.Get(Base_Tag(bases_.weather) + "/detailed/" + city.code + ".json",
                 bases_.weather + Open_Meteo::Detailed_Request(city), Current_Rule, Kept_Forecast);
  if (!e) return std::nullopt;
  std::string error;
  return Open_Meteo::Detailed(city, e->body, utc, lang, error);
}

std::optional<std::string> Live_Sources::Expanded_15(const City& city, std::int64_t utc,
                                                     const std::string& lang) {
  auto e = store_.Get(Base_Tag(bases_.weather) + "/days/" + city.code + ".json",
                      bases_.weather + Open_Meteo::Daily_Request(city), Days_Rule, Kept_Forecast);
  if (!e) return std::nullopt;
  std::string error;
  return Open_Meteo::Expanded_15(city, e->body, utc, lang, error);
}

// Takes the same way as a real request, so an answer still usable in the cache counts as success,
// and a newly fetched one is already stored for the city.
bool Live_Sources::Probe(const City& city, std::int64_t utc) {
  return Detailed(city, utc, "en").has_value();
}

std::optional<Pictures::Overlay> Live_Sources::Frame(const std::string& key, const std::string& url,
                                                     const Pictures::Bounds& asked) {
  auto e = store_.Get(key, url, Picture_Rule, Kept_Picture);
  if (!e) return std::nullopt;
  auto overlay = Pictures::Decode(e->body);
  if (!overlay) return std::nullopt;
  overlay->west = asked.west;
  overlay->south = asked.south;
  overlay->east = asked.east;
  overlay->north = asked.north;
  return overlay;
}

std::optional<Pictures::Overlay> Live_Sources::Wms_Frame(const std::string& base, const char* path,
                                                         const char* kind, const std::string& layer,
                                                         const Pictures::Bounds& asked,
                                                         std::int64_t utc) {
  // EPSG:4326 ends at 180 degrees: a box across the antimeridian is asked as its two pieces, one
  // on each side, and their pictures stitched into the picture of the whole box.
  std::vector<Earth_Boxes::Piece> pieces = Earth_Boxes::Pieces_Of(asked);
  if (Earth_Boxes::Whole(asked, pieces))
    return Frame(Key_Of(base, kind, asked, utc, layer), Get_Map(base, path, layer, asked, utc),
                 asked);
  std::vector<Pictures::Overlay> parts;
  for (const Earth_Boxes::Piece& p : pieces) {
    auto part =
        Frame(Key_Of(base, kind, p.box, utc, layer), Get_Map(base, path, layer, p.box, utc), p.box);
    if (!part) return std::nullopt;
    parts.push_back(std::move(*part));
  }
  Pictures::Overlay whole = Earth_Boxes::Stitch(asked, pieces, parts);
  whole.west = asked.west;
  whole.south = asked.south;
  whole.east = asked.east;
  whole.north = asked.north;
  return whole;
}

std::optional<std::string> Live_Sources::Satellite(const World_Map& map, double latitude,
                                                   double longitude, std::int64_t utc,
                                                   int age_minutes, bool hd) {
  // GIBS publishes the ten-minute scans with some delay: the newest frame is half an hour old.
  std::int64_t t = utc - age_minutes * 60;
  t = t - ((t % 1800) + 1800) % 1800 - 1800;
  const Layer* best = &Geostationary[0];
  for (const Layer& l : Geostationary)
    if (Longitude_Gap(l.longitude, longitude) < Longitude_Gap(best->longitude, longitude))
      best = &l;
  auto b = Pictures::Bounds_Of(Pictures::Kind::Satellite, latitude, longitude, hd);
  auto frame = Wms_Frame(bases_.satellite, Gibs_Path, "satellite", best->name,
                         Asked(b, Satellite_Step, Satellite_Density), t);
  if (!frame) return std::nullopt;
  return Pictures::Over_Map(map, Pictures::Kind::Satellite, b, {*frame});
}

std::optional<std::string> Live_Sources::Preview(const World_Map& map, std::int64_t utc, bool hd) {
  std::int64_t t = utc - ((utc % 1800) + 1800) % 1800 - 1800;
  auto b = Pictures::Bounds_Of(Pictures::Kind::Preview, 0, 0, hd);
  // Both resolutions are cut from the high-resolution frames.
  auto asked = Pictures::Bounds_Of(Pictures::Kind::Preview, 0, 0, true);
  std::vector<Pictures::Overlay> frames;
  for (const Layer& l : Geostationary)
    if (auto f = Wms_Frame(bases_.satellite, Gibs_Path, "preview", l.name, asked, t))
      frames.push_back(std::move(*f));
  if (frames.empty()) return std::nullopt;
  return Pictures::Over_Map(map, Pictures::Kind::Preview, b, frames);
}

std::optional<std::string> Live_Sources::Radar(const World_Map& map, const std::string& country,
                                               double latitude, double longitude, std::int64_t utc,
                                               int age_minutes, bool hd) {
  std::int64_t t = utc - age_minutes * 60;
  auto b = Pictures::Bounds_Of(Pictures::Kind::Radar, latitude, longitude, hd);
  auto asked = Asked(b, Radar_Step, Radar_Density);
  std::optional<Pictures::Overlay> frame;
  if (country == "USA") {
    // The mosaic is made every five minutes and published within about ten.
    t = t - ((t % 300) + 300) % 300 - 600;
    frame = Wms_Frame(bases_.radar_usa, Iem_Path, "radar", "nexrad-n0q-wmst", asked, t);
  } else if (country == "Canada") {
    // GeoMet's composite has a frame every six minutes.
    t = t - ((t % 360) + 360) % 360 - 720;
    frame = Wms_Frame(bases_.radar_canada, Geomet_Path, "radar", "RADAR_1KM_RRAI", asked, t);
  } else if (country == "Germany") {
    // DWD's reflectivity composite of Germany and its neighbours comes every five minutes, a few
    // minutes late.
    t = t - ((t % 300) + 300) % 300 - 600;
    frame = Wms_Frame(bases_.radar_germany, Dwd_Path, "radar", "dwd:Niederschlagsradar", asked, t);
  } else {
    return std::string();
  }
  if (!frame) return std::nullopt;
  return Pictures::Over_Map(map, Pictures::Kind::Radar, b, {*frame});
}
