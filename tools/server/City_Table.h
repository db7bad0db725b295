// City_Table: the server's world city list with US zip codes, search and nearest-city lookup.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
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
  // The matching keys are filled in the cities of the whole list (Search, Nearest, Cities); a
  // city that By_Code read alone, before the list was first needed, leaves them empty.
  std::string key;      // folded name used for matching
  std::string alt_key;  // folded ASCII spelling when it differs, else empty
};

// The window's own server mostly answers the weather of the few cities the person keeps, so the
// table starts as an index of the city file (code and place of each line); the whole list, its
// folded keys and the zip codes are read the first time a search, a nearest-city lookup or the
// list itself needs them. Cities handed out stay where they are for the table's life.

class City_Table {
 public:
  // Checks and indexes cities.tsv of the data folder; false with a message when it is unusable.
  // zips.tsv is read with the whole list.
  bool Load(const std::string& data_dir, std::string& error);

  const City* By_Code(std::string_view code) const;
  // Name prefix (case- and accent-insensitive) or US zip code (whole or a prefix of 3-4 digits).
  // Best matches first: exact names, then name prefixes, then word prefixes; larger cities
  // first within each group.
  std::vector<const City*> Search(std::string_view text, std::size_t limit) const;
  // The nearest city of the world list (zip-only places are left out).
  const City* Nearest(double latitude, double longitude) const;

  std::size_t Size() const { return index_.size(); }
  const std::vector<City>& Cities() const;
  // Whether the whole list is in memory.
  bool Loaded() const { return state_ && state_->loaded.load(std::memory_order_acquire); }

  // The fields of a line of the table's files, empty ones included.
  static std::vector<std::string> Split_Tabs(const std::string& line);
  // Lower-case, accents removed; the same folding is used for names and search texts.
  static std::string Fold(std::string_view text);

 private:
  struct Line {
    std::uint64_t code;    // the digits' value
    std::uint32_t offset;  // where the line starts in cities.tsv
    std::uint8_t digits;   // how many digits the code has (leading zeros count)
    bool operator<(const Line& o) const {
      return digits != o.digits ? digits < o.digits : code < o.code;
    }
  };
  // What is read when first needed, apart from the table so that the table stays movable.
  struct Lazy {
    std::once_flag once;
    std::atomic<bool> loaded{false};
    std::vector<City> cities;
    std::unordered_map<std::string, std::size_t> by_code;
    std::vector<std::pair<std::string, std::size_t>> zips;  // sorted by zip
    std::mutex alone_mutex;
    std::map<std::string, std::unique_ptr<City>, std::less<>> alone;  // read by By_Code alone
  };
  static void Sort_Index(std::vector<Line>& index);
  const Lazy& Whole() const;
  std::string data_dir_;
  std::vector<Line> index_;  // sorted by code
  std::unique_ptr<Lazy> state_;
};
