// Geocoder: places beyond the city table, from Open-Meteo's geocoding API: names and postcodes
// of towns and villages anywhere, as the city table's records, kept with a bound in memory and
// in a file of the cache folder so that a city a user added keeps its weather after a restart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "City_Table.h"
#include "Gateway_Limits.h"
#include "Upstream.h"

class Geocoder {
 public:
  static constexpr const char* Default_Base = "https://geocoding-api.open-meteo.com";
  static constexpr std::size_t Max_Results = Gateway_Limits::Geocoder_Results;
  static constexpr std::size_t Max_Places = Gateway_Limits::Geocoder_Places;
  static constexpr std::size_t Max_Searches = Gateway_Limits::Geocoder_Searches;
  static constexpr std::size_t Max_Text = Gateway_Limits::Geocoder_Text;
  static constexpr std::size_t Max_Field = Gateway_Limits::Geocoder_Field;
  static constexpr std::int64_t Search_Fresh_Seconds = Gateway_Limits::Geocoder_Fresh_Seconds;

  // places_file may be empty (memory only); now() is the server's clock.
  Geocoder(Upstream& upstream, std::string base, std::string places_file,
           std::function<std::int64_t()> now);

  // The places whose name or postcode the text is, best first; empty when the geocoder knows
  // none or does not answer. Every place found is known by its code from then on.
  std::vector<City> Search(std::string_view text);
  // A place an earlier search found ("g" and its GeoNames id).
  std::optional<City> By_Code(std::string_view code) const;

  // The request of a search, and its answer read as city records (pure, for the tests).
  static std::string Search_Request(std::string_view text);
  static std::vector<City> Places_Of(std::string_view json);

 private:
  struct Kept {
    std::vector<City> places;
    std::int64_t fetched = 0;
  };
  void Remember(const std::vector<City>& places);
  void Load_Places();
  void Write_Places() const;

  Upstream& upstream_;
  std::string base_;
  std::string places_file_;
  std::function<std::int64_t()> now_;
  mutable std::mutex mutex_;
  std::map<std::string, City, std::less<>> places_;
  std::deque<std::string> place_order_;  // oldest first
  std::map<std::string, Kept> searches_;
  std::deque<std::string> search_order_;
};
