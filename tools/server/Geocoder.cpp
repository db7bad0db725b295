// Geocoder: the geocoding API's answer as city records, and the bounded stores of places and
// search answers.
#include "Geocoder.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Form.h"

namespace {

using nlohmann::json;

// ISO 3166 codes whose English GeoNames name the application's flag table spells otherwise.
const std::map<std::string, std::string, std::less<>> Flag_Spelling = {
    {"US", "USA"},
    {"CZ", "Czech Republic"},
    {"TR", "Turkey"},
    {"SZ", "Swaziland"},
    {"MM", "Burma"},
    {"GE", "Republic of Georgia"},
    {"TT", "Trinidad & Tobago"},
    {"PS", "Palestine Territory"},
    {"SR", "Surinam"},
    {"CD", "Democratic Republic of the Congo"},
    {"VN", "Viet Nam"},
    {"CV", "Cape Verde"},
    {"FJ", "Fiji Islands"},
    {"FM", "Federated States of Micronesia"},
    {"VI", "United States Virgin Islands"},
    {"KR", "South Korea"},
    {"KP", "North Korea"},
    {"RE", "Reunion"},
    {"CW", "Netherlands Antilles"},
    {"BS", "Bahamas"},
    {"GM", "Gambia"},
    {"HK", "Hong Kong"},
    {"LA", "Laos"},
    {"SY", "Syria"},
    {"IR", "Iran"},
    {"MD", "Moldova"},
    {"RU", "Russia"},
};

// US regions are the states' two-letter codes, as in the city table.
const std::map<std::string, std::string, std::less<>> State_Codes = {
    {"Alabama", "AL"},
    {"Alaska", "AK"},
    {"Arizona", "AZ"},
    {"Arkansas", "AR"},
    {"California", "CA"},
    {"Colorado", "CO"},
    {"Connecticut", "CT"},
    {"Delaware", "DE"},
    {"District of Columbia", "DC"},
    {"Washington, D.C.", "DC"},
    {"Florida", "FL"},
    {"Georgia", "GA"},
    {"Hawaii", "HI"},
    {"Idaho", "ID"},
    {"Illinois", "IL"},
    {"Indiana", "IN"},
    {"Iowa", "IA"},
    {"Kansas", "KS"},
    {"Kentucky", "KY"},
    {"Louisiana", "LA"},
    {"Maine", "ME"},
    {"Maryland", "MD"},
    {"Massachusetts", "MA"},
    {"Michigan", "MI"},
    {"Minnesota", "MN"},
    {"Mississippi", "MS"},
    {"Missouri", "MO"},
    {"Montana", "MT"},
    {"Nebraska", "NE"},
    {"Nevada", "NV"},
    {"New Hampshire", "NH"},
    {"New Jersey", "NJ"},
    {"New Mexico", "NM"},
    {"New York", "NY"},
    {"North Carolina", "NC"},
    {"North Dakota", "ND"},
    {"Ohio", "OH"},
    {"Oklahoma", "OK"},
    {"Oregon", "OR"},
    {"Pennsylvania", "PA"},
    {"Rhode Island", "RI"},
    {"South Carolina", "SC"},
    {"South Dakota", "SD"},
    {"Tennessee", "TN"},
    {"Texas", "TX"},
    {"Utah", "UT"},
    {"Vermont", "VT"},
    {"Virginia", "VA"},
    {"Washington", "WA"},
    {"West Virginia", "WV"},
    {"Wisconsin", "WI"},
    {"Wyoming", "WY"},
};

// The four countries of the United Kingdom are GeoNames' first-level areas there.
constexpr const char* Uk_Countries[] = {"England", "Scotland", "Wales", "Northern Ireland"};

// A text of the answer as a field of the protocol and of the places file: no separators, bounded
// on a character boundary.
std::string Field(const json& object, const char* key) {
  // A missing key or a value that is not a string reads as empty, so callers need no check of
  // their own.
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  std::string s = it->get<std::string>();
  for (char& c : s)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  if (s.size() > Geocoder::Max_Field) {
    // s[n] is the first byte cut off; while it is a continuation byte the cut moves back to the
    // character's lead byte. A two-byte character at 119 and 120 is dropped whole and leaves 119
    // bytes.
    std::size_t n = Geocoder::Max_Field;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
  }
  return s;
}

// Absent, non-numeric and non-finite values all give nullopt, so that a caller can tell them from
// a real 0.
std::optional<double> Number(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  double v = it->get<double>();
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

std::string Country_Of(const json& place) {
  std::string iso = Field(place, "country_code"), admin1 = Field(place, "admin1");
  if (iso == "GB")
    for (const char* c : Uk_Countries)
      if (admin1 == c) return c;
  // A British place whose first-level area is none of the four still needs a country of the table.
  if (iso == "GB") return "England";
  if (auto it = Flag_Spelling.find(iso); it != Flag_Spelling.end()) return it->second;
  return Field(place, "country");
}

std::string Region_Of(const json& place) {
  std::string iso = Field(place, "country_code"), admin1 = Field(place, "admin1");
  if (iso == "US") {
    auto it = State_Codes.find(admin1);
    // A name the table lacks is kept in full rather than lost.
    return it != State_Codes.end() ? it->second : admin1;
  }
  // In the United Kingdom the first-level area is the country; the county says more.
  if (iso == "GB") return Field(place, "admin2");
  return admin1;
}

}  // namespace

Geocoder::Geocoder(Upstream& upstream, std::string base, std::string places_file,
                   std::function<std::int64_t()> now)
    : upstream_(upstream),
      base_(std::move(base)),
      places_file_(std::move(places_file)),
      now_(std::move(now)) {
  // Needs no lock: no other thread can reach the object while it is being constructed.
  Load_Places();
}

std::string Geocoder::Search_Request(std::string_view text) {
  // The text is cut before it is encoded, so that the cut cannot split a "%XX" escape; the 100
  // bytes may grow to 300 in the request.
  return "/v1/search?name=" + Form::Percent_Encode(text.substr(0, Max_Text)) +
         "&count=" + std::to_string(Max_Results) + "&language=en&format=json";
}

std::vector<City> Geocoder::Places_Of(std::string_view text) {
  std::vector<City> out;
  // Parsing without exceptions gives a discarded value for malformed text; that is no object, so
  // the next line returns an empty list.
  json root = json::parse(text, nullptr, false);
  if (!root.is_object()) return out;
  auto results = root.find("results");
  if (results == root.end() || !results->is_array()) return out;  // nothing found
  for (const json& place : *results) {
    // Counts the places accepted, not those read: skipped entries do not use up the limit.
    if (out.size() == Max_Results) break;
    if (!place.is_object()) continue;
    auto id = Number(place, "id");
    auto lat = Number(place, "latitude"), lon = Number(place, "longitude");
    City c;
    c.name = Field(place, "name");
    // One unusable entry is skipped and the rest still count. The bound on the id keeps the code
    // within 14 characters ("g" and the 13 digits of 1e12), the longest that Load_Places accepts,
    // and the conversion to an integer exact.
    if (!id || *id < 1 || *id > 1e12 || !lat || !lon || std::abs(*lat) > 90 ||
        std::abs(*lon) > 180 || c.name.empty())
      continue;
    c.code = "g" + std::to_string(static_cast<long long>(*id));
    c.region = Region_Of(place);
    c.country = Country_Of(place);
    c.latitude = *lat;
    c.longitude = *lon;
    // Clamped before the cast, since converting a double outside the range of long is undefined; a
    // missing population counts as 0.
    c.population =
        static_cast<long>(std::max(0.0, std::min(Number(place, "population").value_or(0), 1e10)));
    c.zone = Field(place, "timezone");
    c.key = City_Table::Fold(c.name);
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<City> Geocoder::Search(std::string_view text) {
  // Texts that fold to the same key share one kept answer. The cut is the one Search_Request
  // makes, so the key stands for what is sent.
  std::string key = City_Table::Fold(text.substr(0, Max_Text));
  if (key.empty()) return {};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = searches_.find(key);
    // An answer serves for 7 * 86400 = 604800 seconds; from then on the upstream is asked again.
    if (it != searches_.end() && now_() - it->second.fetched < Search_Fresh_Seconds)
      return it->second.places;
  }
  // Called without the lock, so that a slow upstream does not hold up By_Code or other searches.
  // Two threads may therefore fetch the same key at once.
  Upstream::Result r = upstream_.Get(base_ + Search_Request(text), "geocode");
  // A failed call is not kept, so the next search asks again; a good answer with no places is kept
  // like any other.
  if (!r.ok) return {};
  std::vector<City> places = Places_Of(r.body);
  std::lock_guard<std::mutex> lock(mutex_);
  // Checked again under the lock: a key that is already there, refetched or added meanwhile by
  // another thread, must not enter the queue twice, or a later eviction would drop it too early.
  // The 1001st key pushes out the oldest.
  if (!searches_.count(key)) {
    search_order_.push_back(key);
    if (search_order_.size() > Max_Searches) {
      searches_.erase(search_order_.front());
      search_order_.pop_front();
    }
  }
  searches_[key] = {places, now_()};
  Remember(places);
  return places;
}

// Returns a copy made under the lock, so the caller's record outlives a later eviction.
std::optional<City> Geocoder::By_Code(std::string_view code) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = places_.find(code);
  if (it == places_.end()) return std::nullopt;
  return it->second;
}

// The caller holds mutex_. places_ and place_order_ must keep the same codes, one queue entry
// each, because Write_Places looks up every queued code.
void Geocoder::Remember(const std::vector<City>& places) {
  bool added = false;
  for (const City& c : places) {
    auto [it, fresh] = places_.insert_or_assign(c.code, c);
    // A known place gets its new record but keeps its position in the queue, and alone it does not
    // cause the file to be written.
    if (!fresh) continue;
    added = true;
    place_order_.push_back(c.code);
    if (place_order_.size() > Max_Places) {
      places_.erase(place_order_.front());
      place_order_.pop_front();
    }
  }
  if (added) Write_Places();
}

void Geocoder::Load_Places() {
  if (places_file_.empty()) return;
  std::ifstream in(places_file_);
  std::string line;
  std::vector<City> read;
  while (std::getline(in, line) && read.size() < Max_Places) {
    // The fields are in the order Write_Places prints them; its position text holds two of the
    // eight, latitude and longitude.
    auto f = City_Table::Split_Tabs(line);
    // The code names cache files: "g" and digits only, whatever else the file holds.
    if (f.size() < 8 || f[0].size() < 2 || f[0].size() > 14 || f[0][0] != 'g' ||
        f[0].find_first_not_of("0123456789", 1) != std::string::npos)
      continue;
    City c;
    c.code = f[0];
    c.name = f[1];
    c.region = f[2];
    c.country = f[3];
    char* end = nullptr;
    c.latitude = std::strtod(f[4].c_str(), &end);
    c.longitude = std::strtod(f[5].c_str(), &end);
    c.population = std::strtol(f[6].c_str(), &end, 10);
    c.zone = f[7];
    c.key = City_Table::Fold(c.name);
    // strtod also reads "nan" and "inf", and a NaN would pass the range comparisons, hence the
    // isfinite tests.
    if (c.name.empty() || !std::isfinite(c.latitude) || std::abs(c.latitude) > 90 ||
        !std::isfinite(c.longitude) || std::abs(c.longitude) > 180)
      continue;
    read.push_back(std::move(c));
  }
  for (City& c : read) {
    // Of lines with the same code the first stands, and the code is queued once.
    if (places_.count(c.code)) continue;
    place_order_.push_back(c.code);
    places_.emplace(c.code, std::move(c));
  }
}

// The whole file anew, oldest first, through a temporary file so that a crash leaves the old one.
void Geocoder::Write_Places() const {
  if (places_file_.empty()) return;
  std::string temp = places_file_ + ".tmp";
  std::error_code ec;
  // The error is not looked at here: without the folder the stream below does not open and the
  // method returns.
  std::filesystem::create_directories(std::filesystem::path(places_file_).parent_path(), ec);
  {
    // The block closes the stream, and so flushes it, before the rename.
    std::ofstream out(temp, std::ios::trunc);
    if (!out) return;
    for (const std::string& code : place_order_) {
      const City& c = places_.at(code);
      // Ample room: the longest text, "-90.00000", a tab and "-180.00000", is 20 characters.
      char position[64];
      std::snprintf(position, sizeof position, "%.5f\t%.5f", c.latitude, c.longitude);
      out << c.code << '\t' << c.name << '\t' << c.region << '\t' << c.country << '\t' << position
          << '\t' << c.population << '\t' << c.zone << '\n';
    }
    if (!out) return;
  }
  // On POSIX, rename replaces an existing file in one step, so a reader finds either the old list
  // or the new one.
  std::rename(temp.c_str(), places_file_.c_str());
}
