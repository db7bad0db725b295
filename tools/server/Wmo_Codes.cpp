// Wmo_Codes: code 0-3 the sky, 45-48 fog, 51-67 drizzle and rain, 71-77 snow, 80-86 showers,
// 95-99 thunderstorms.
#include "Wmo_Codes.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

namespace P = Weather_Model::Picture;

// Translates weather codes into pictures, texts and a rank by looking them up in one constant
// table of these entries. Sky_Of picks the day or night half of a row and takes the precipitation
// flag from the picture, so the two cannot disagree; Severity ranks codes by class first. Codes
// copies the code column once, and Known_Begin and Known_End expose that copy as a range.
struct Entry {
  int code;
  int day_picture;
  int night_picture;
  const char* day_text;
  const char* night_text;
  int severity_class;  // 9 thunder, 8 heavy, 7 moderate, 6 light, 5 showers, 4 drizzle, 3 fog, ...
};

// Keep the rows in increasing code order: the known-codes range copies it as it stands. The
// lookups scan row by row and need codes to be unique, since the first match wins.
const Entry Table[] = {
    {0, P::Sunny, P::Night_Clear, "Sunny", "Clear", 1},
    {1, P::Mostly_Sunny, P::Night_Mostly_Clear, "Mostly Sunny", "Mostly Clear", 2},
    {2, P::Partly_Cloudy, P::Night_Partly_Cloudy, "Partly Cloudy", "Partly Cloudy", 2},
    {3, P::Cloudy, P::Cloudy, "Cloudy", "Cloudy", 2},
    {45, P::Dense_Fog, P::Dense_Fog, "Fog", "Fog", 3},
    {48, P::Ice_Fog, P::Ice_Fog, "Freezing Fog", "Freezing Fog", 3},
    {51, P::Sprinkles, P::Night_Sprinkles, "Drizzle", "Drizzle", 4},
    {53, P::Sprinkles, P::Night_Sprinkles, "Drizzle", "Drizzle", 4},
    {55, P::Sprinkles, P::Night_Sprinkles, "Drizzle", "Drizzle", 4},
    {56, P::Sleet, P::Sleet, "Freezing Drizzle", "Freezing Drizzle", 4},
    {57, P::Sleet, P::Sleet, "Freezing Drizzle", "Freezing Drizzle", 4},
    {61, P::Rain, P::Rain, "Light Rain", "Light Rain", 6},
    {63, P::Rain, P::Rain, "Rain", "Rain", 7},
    {65, P::Heavy_Rain, P::Heavy_Rain, "Heavy Rain", "Heavy Rain", 8},
    {66, P::Sleet, P::Sleet, "Freezing Rain", "Freezing Rain", 6},
    {67, P::Sleet, P::Sleet, "Freezing Rain", "Freezing Rain", 8},
    {71, P::Light_Snow, P::Light_Snow, "Light Snow", "Light Snow", 6},
    {73, P::Snow, P::Snow, "Snow", "Snow", 7},
    {75, P::Heavy_Snow, P::Heavy_Snow, "Heavy Snow", "Heavy Snow", 8},
    {77, P::Light_Snow, P::Light_Snow, "Snow Grains", "Snow Grains", 6},
    {80, P::Showers, P::Showers, "Showers", "Showers", 5},
    {81, P::Showers, P::Showers, "Showers", "Showers", 5},
    {82, P::Heavy_Rain, P::Heavy_Rain, "Heavy Showers", "Heavy Showers", 8},
    {85, P::Snow, P::Snow, "Snow Showers", "Snow Showers", 5},
    {86, P::Heavy_Snow, P::Heavy_Snow, "Heavy Snow Showers", "Heavy Snow Showers", 8},
    {95, P::Tstorms, P::Night_Thunderstorms, "Thunderstorms", "Thunderstorms", 9},
    {96, P::Hail, P::Hail, "Thunderstorms with Hail", "Thunderstorms with Hail", 9},
    {99, P::Hail, P::Hail, "Thunderstorms with Hail", "Thunderstorms with Hail", 9},
};

const int* Codes() {
  static const auto codes = [] {
    // Built on the first call and kept until the program ends, so the pointers stay valid and both
    // ends of the range belong to the same array.
    std::array<int, std::size(Table)> c{};
    for (std::size_t i = 0; i < std::size(Table); ++i) c[i] = Table[i].code;
    return c;
  }();
  return codes.data();
}

}  // namespace

namespace Wmo_Codes {

std::optional<Sky> Sky_Of(int code, bool night) {
  for (const Entry& e : Table) {
    if (e.code != code) continue;
    int picture = night ? e.night_picture : e.day_picture;
    return Sky{picture, night ? e.night_text : e.day_text,
               Weather_Model::Picture::Is_Precipitation(picture)};
  }
  return std::nullopt;
}

int Severity(int code) {
  for (const Entry& e : Table)
    if (e.code == code) return e.severity_class * 100 + code;
  return 0;
}

const int* Known_Begin() {
  return Codes();
}
const int* Known_End() {
  return Codes() + std::size(Table);
}

}  // namespace Wmo_Codes
