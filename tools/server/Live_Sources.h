// Live_Sources: the application's answers made from the real public sources through the
// upstream store: Open-Meteo for the weather, NASA GIBS for satellite pictures, the Iowa
// Environmental Mesonet's NEXRAD mosaic, Environment Canada's GeoMet and Deutscher Wetterdienst's
// GeoServer for radar.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "City_Table.h"
#include "Live_Store.h"
#include "Pictures.h"

struct Source_Bases {
  std::string weather;        // Open-Meteo, e.g. https://api.open-meteo.com
  std::string satellite;      // GIBS, e.g. https://gibs.earthdata.nasa.gov
  std::string radar_usa;      // e.g. https://mesonet.agron.iastate.edu
  std::string radar_canada;   // e.g. https://geo.weather.gc.ca
  std::string radar_germany;  // e.g. https://maps.dwd.de
  // Every source at one base (a mirror, or the fake upstream of the tests).
  static Source_Bases All_At(const std::string& base);
  static Source_Bases Public();
};

class Live_Sources {
 public:
  // How long an upstream answer is fresh, and how long it may stand in when the upstream fails.
  static constexpr Live_Store::Rule Current_Rule{10 * 60, 3 * 3600};
  static constexpr Live_Store::Rule Days_Rule{60 * 60, 12 * 3600};
  // Frames never change; they wait when the day's budget runs low, the weather does not.
  static constexpr Live_Store::Rule Picture_Rule{7 * 86400, 7 * 86400, Upstream::Priority::Picture};

  Live_Sources(Live_Store& store, Source_Bases bases) : store_(store), bases_(std::move(bases)) {}

  // The protocol answer, nullopt when neither the upstream nor the cache can give one.
  std::optional<std::string> Detailed(const City& city, std::int64_t utc, const std::string& lang);
  std::optional<std::string> Expanded_15(const City& city, std::int64_t utc,
                                         const std::string& lang);
  // A satellite frame (age in minutes before now) around the position, as JPEG; nullopt when the
  // source fails.
  std::optional<std::string> Satellite(const World_Map& map, double latitude, double longitude,
                                       std::int64_t utc, int age_minutes, bool hd);
  // A radar frame; country is "USA", "Canada", "Germany" or "Australia". An empty string: the
  // region has no source.
  std::optional<std::string> Radar(const World_Map& map, const std::string& country,
                                   double latitude, double longitude, std::int64_t utc,
                                   int age_minutes, bool hd);
  std::optional<std::string> Preview(const World_Map& map, std::int64_t utc, bool hd);

  // Whether the weather upstream answers a forecast now (for --source auto).
  bool Probe(const City& city, std::int64_t utc);

 private:
  std::optional<Pictures::Overlay> Frame(const std::string& key, const std::string& url,
                                         const Pictures::Bounds& asked);
  std::optional<Pictures::Overlay> Wms_Frame(const std::string& base, const char* path,
                                             const char* kind, const std::string& layer,
                                             const Pictures::Bounds& asked, std::int64_t utc);
  Live_Store& store_;
  Source_Bases bases_;
};
