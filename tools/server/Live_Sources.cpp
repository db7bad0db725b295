// Live_Sources: request addresses, cache keys and the frame times of every source.
#include "Live_Sources.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Earth_Boxes.h"
#include "Local_Time.h"
#include "Open_Meteo.h"

namespace {

constexpr const char* Gibs_Path = "/wms/epsg4326/best/wms.cgi";
constexpr const char* Iem_Path = "/cgi-bin/wms/nexrad/n0q-t.cgi";
constexpr const char* Geomet_Path = "/geomet";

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

double Longitude_Gap(double a, double b) {
  double d = std::fmod(std::abs(a - b), 360.0);
  return d > 180 ? 360 - d : d;
}

std::string Iso_Time(std::int64_t utc) {
  Civil_Time c = Local_Time::Civil(utc);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:00Z", c.year, c.month, c.day, c.hour,
                c.minute);
  return buf;
}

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

std::string Key_Of(const char* kind, const Pictures::Bounds& b, std::int64_t utc,
                   const std::string& layer) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s/%s_%lld_%.2f_%.2f_%dx%d.png", kind, layer.c_str(),
                static_cast<long long>(utc), b.west, b.north, b.width, b.height);
  return buf;
}

bool Is_Forecast(const std::string& body) {
  return Open_Meteo::Is_Forecast(body);
}

}  // namespace

Source_Bases Source_Bases::All_At(const std::string& base) {
  return {base, base, base, base};
}

Source_Bases Source_Bases::Public() {
  return {Open_Meteo::Default_Base, "https://gibs.earthdata.nasa.gov",
          "https://mesonet.agron.iastate.edu", "https://geo.weather.gc.ca"};
}

std::optional<std::string> Live_Sources::Detailed(const City& city, std::int64_t utc,
                                                  const std::string& lang) {
  auto e =
      store_.Get("detailed/" + city.code + ".json",
                 bases_.weather + Open_Meteo::Detailed_Request(city), Current_Rule, Is_Forecast);
  if (!e) return std::nullopt;
  std::string error;
  return Open_Meteo::Detailed(city, e->body, utc, lang, error);
}

std::optional<std::string> Live_Sources::Expanded_15(const City& city, std::int64_t utc,
                                                     const std::string& lang) {
  auto e = store_.Get("days/" + city.code + ".json",
                      bases_.weather + Open_Meteo::Daily_Request(city), Days_Rule, Is_Forecast);
  if (!e) return std::nullopt;
  std::string error;
  return Open_Meteo::Expanded_15(city, e->body, utc, lang, error);
}

bool Live_Sources::Probe(const City& city, std::int64_t utc) {
  return Detailed(city, utc, "en").has_value();
}

std::optional<Pictures::Overlay> Live_Sources::Frame(const std::string& key,
                                                     const std::string& url) {
  auto e = store_.Get(key, url, Picture_Rule,
                      [](const std::string& body) { return Pictures::Decode(body).has_value(); });
  if (!e) return std::nullopt;
  return Pictures::Decode(e->body);
}

std::optional<Pictures::Overlay> Live_Sources::Whole_Frame(
    const char* kind, const std::string& base, const char* path, const std::string& layer,
    const Pictures::Bounds& b, std::int64_t utc) {
  std::vector<Earth_Boxes::Piece> pieces = Earth_Boxes::Pieces_Of(b);
  if (Earth_Boxes::Whole(b, pieces))
    return Frame(Key_Of(kind, b, utc, layer), Get_Map(base, path, layer, b, utc));
  std::vector<Pictures::Overlay> parts;
  for (const Earth_Boxes::Piece& p : pieces) {
    auto part = Frame(Key_Of(kind, p.box, utc, layer), Get_Map(base, path, layer, p.box, utc));
    if (!part) return std::nullopt;
    parts.push_back(std::move(*part));
  }
  return Earth_Boxes::Stitch(b, pieces, parts);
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
  auto frame = Whole_Frame("satellite", bases_.satellite, Gibs_Path, best->name, b, t);
  if (!frame) return std::nullopt;
  return Pictures::Over_Map(map, Pictures::Kind::Satellite, b, {*frame});
}

std::optional<std::string> Live_Sources::Preview(const World_Map& map, std::int64_t utc, bool hd) {
  std::int64_t t = utc - ((utc % 1800) + 1800) % 1800 - 1800;
  auto b = Pictures::Bounds_Of(Pictures::Kind::Preview, 0, 0, hd);
  std::vector<Pictures::Overlay> frames;
  for (const Layer& l : Geostationary)
    if (auto f = Whole_Frame("preview", bases_.satellite, Gibs_Path, l.name, b, t))
      frames.push_back(std::move(*f));
  if (frames.empty()) return std::nullopt;
  return Pictures::Over_Map(map, Pictures::Kind::Preview, b, frames);
}

std::optional<std::string> Live_Sources::Radar(const World_Map& map, const std::string& country,
                                               double latitude, double longitude, std::int64_t utc,
                                               int age_minutes, bool hd) {
  std::int64_t t = utc - age_minutes * 60;
  auto b = Pictures::Bounds_Of(Pictures::Kind::Radar, latitude, longitude, hd);
  std::optional<Pictures::Overlay> frame;
  if (country == "USA") {
    // The mosaic is made every five minutes and published within about ten.
    t = t - ((t % 300) + 300) % 300 - 600;
    frame = Whole_Frame("radar", bases_.radar_usa, Iem_Path, "nexrad-n0q-wmst", b, t);
  } else if (country == "Canada") {
    // GeoMet's composite has a frame every six minutes.
    t = t - ((t % 360) + 360) % 360 - 720;
    frame = Whole_Frame("radar", bases_.radar_canada, Geomet_Path, "RADAR_1KM_RRAI", b, t);
  } else {
    return std::string();
  }
  if (!frame) return std::nullopt;
  return Pictures::Over_Map(map, Pictures::Kind::Radar, b, {*frame});
}
