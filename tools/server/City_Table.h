// City_Table: the server's world city list with US zip codes, search and nearest-city lookup.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct City {
  std::string code;
  std::string name;
  std::string region;
  std::string country;
  double latitude = 0;
  double longitude = 0;
  long population = 0;  // 0 for places known only through their zip codes
  std::string zone;     // IANA time zone name, may be empty
  std::string key;      // folded name used for matching
  std::string alt_key;  // folded ASCII spelling when it differs, else empty
};

class City_Table {
 public:
  // Reads cities.tsv and zips.tsv of the data folder; false with a message when they are unusable.
  bool Load(const std::string& data_dir, std::string& error);

  const City* By_Code(std::string_view code) const;
  // Name prefix (case- and accent-insensitive) or US zip code (whole or a prefix of 3-4 digits).
  // Best matches first: exact names, then name prefixes, then word prefixes; larger cities
  // first within each group.
  std::vector<const City*> Search(std::string_view text, std::size_t limit) const;
  // The nearest city of the world list (zip-only places are left out).
  const City* Nearest(double latitude, double longitude) const;

  std::size_t Size() const { return cities_.size(); }
  const std::vector<City>& Cities() const { return cities_; }

  // The fields of a line of the table's files, empty ones included.
  static std::vector<std::string> Split_Tabs(const std::string& line);
  // Lower-case, accents removed; the same folding is used for names and search texts.
  static std::string Fold(std::string_view text);

 private:
  std::vector<City> cities_;
  std::unordered_map<std::string, std::size_t> by_code_;
  std::vector<std::pair<std::string, std::size_t>> zips_;  // sorted by zip
};
