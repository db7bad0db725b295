// Open_Meteo: JSON of the forecast API to the application's answers.
#include "Open_Meteo.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "Descriptions.h"
#include "Form.h"
#include "Gateway_Limits.h"
#include "Local_Time.h"
#include "Weather_Answers.h"
#include "Weather_Model.h"
#include "Wmo_Codes.h"

namespace {

using nlohmann::json;
using Value = std::optional<double>;
namespace WA = Weather_Answers;

// These lists are both what a request asks for and what Kept stores: a variable that the answers
// below read but a list lacks would reach them as missing.
constexpr const char* Current_Variables =
    "temperature_2m,relative_humidity_2m,apparent_temperature,is_day,weather_code,pressure_msl,"
    "wind_speed_10m,wind_direction_10m,visibility,dew_point_2m";
constexpr const char* Hourly_Variables =
    "temperature_2m,relative_humidity_2m,dew_point_2m,apparent_temperature,"
    "precipitation_probability,precipitation,weather_code,pressure_msl,visibility,"
    "wind_speed_10m,wind_direction_10m,is_day";
constexpr const char* Daily_Variables =
    "weather_code,temperature_2m_max,temperature_2m_min,apparent_temperature_max,"
    "precipitation_sum,precipitation_probability_max,wind_speed_10m_max,"
    "wind_direction_10m_dominant,uv_index_max";
constexpr const char* Units =
    "&temperature_unit=fahrenheit&wind_speed_unit=mph&precipitation_unit=inch";

constexpr int Part_Start_Hour[5] = {0, 6, 12, 18, 24};  // by part of day 1-4

std::string Position_Query(const City& city) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "latitude=%.4f&longitude=%.4f", city.latitude, city.longitude);
  return std::string(buf) +
         "&timezone=" + Form::Percent_Encode(city.zone.empty() ? "auto" : city.zone);
}

// A value outside any weather on Earth (a broken or hostile answer) reads as missing, as a null
// does: never as a picture, CALM or a number no field can hold. Quantities with a unit are
// checked once converted (To_F and the others); these have none.
Value Within(Value v, double lowest, double highest) {
  return v && *v >= lowest && *v <= highest ? v : std::nullopt;
}
Value Plausible(std::string_view key, Value v) {
  struct Range {
    const char* key;
    double lowest, highest;
  };
  static constexpr Range Ranges[] = {
      {"weather_code", 0, 99},
      {"is_day", 0, 1},
      {"relative_humidity_2m", 0, 100},
      {"precipitation_probability", 0, 100},
      {"precipitation_probability_max", 0, 100},
      {"wind_direction_10m", 0, 360},
      {"wind_direction_10m_dominant", 0, 360},
      {"uv_index_max", 0, 30},
  };
  for (const Range& r : Ranges)
    if (key == r.key) return Within(v, r.lowest, r.highest);
  return v;
}

Value Number(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  double v = it->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return Plausible(key, v);
}

// An empty result means that no unit was named: To_F, To_Mph and To_Inches then take the number as
// already converted, To_Miles takes it as metres.
std::string Unit(const json& units, const char* key) {
  if (!units.is_object()) return {};
  auto it = units.find(key);
  return it != units.end() && it->is_string() ? it->get<std::string>() : std::string();
}

constexpr double Coldest_F = -150, Hottest_F = 150;  // beyond every record, felt values included

// Every quantity is converted from the unit the answer names into the protocol's.
Value To_F(Value v, const std::string& unit) {
  // 20 °C becomes 68 °F. The limits apply after the conversion, as they are in Fahrenheit.
  if (v && (unit == "°C" || unit == "celsius")) v = *v * 9 / 5 + 32;
  return Within(v, Coldest_F, Hottest_F);
}
Value To_Mph(Value v, const std::string& unit) {
  if (!v) return v;
  if (unit == "km/h") v = *v / 1.609344;
  if (unit == "m/s") v = *v * 2.2369363;
  if (unit == "kn") v = *v * 1.1507794;
  return Within(v, 0, 300);
}
Value To_Inches(Value v, const std::string& unit) {
  if (v && (unit == "mm")) v = *v / 25.4;
  if (v && (unit == "cm")) v = *v / 2.54;
  return Within(v, 0, 100);
}
// Feet and miles are told by name; any other unit text, the empty one included, is divided as
// metres: 16093.44 gives 10.
Value To_Miles(Value v, const std::string& unit) {
  if (!v) return v;
  if (unit == "ft")
    v = *v / 5280;
  else if (unit != "mi")
    v = *v / 1609.344;  // metres, the API's own unit
  return Within(v, 0, 1000);
}
// The limits are in hectopascals, so they are tested before the conversion: 1013.25 gives 29.92,
// while 0 becomes missing rather than a pressure of 0.00.
Value To_Inhg(Value hpa) {
  hpa = Within(hpa, 800, 1100);
  if (!hpa) return hpa;
  return *hpa * 0.0295299830714;
}
std::string Int_Field(Value v) {
  return v ? std::to_string(std::lround(*v)) : WA::Missing;
}
std::string Fixed_Field(Value v, int decimals) {
  return v ? WA::Fixed(*v, decimals) : WA::Missing;
}
// The speed decides first: 0.4 mph rounds to 0 and reads as CALM even when no direction is known,
// matching the 0 that Int_Field shows for the same speed. From 0.5 mph on, a missing direction
// gives the missing mark.
std::string Direction_Field(Value from_deg, Value speed_mph, const std::string& lang) {
  if (!speed_mph) return WA::Missing;
  if (std::lround(*speed_mph) == 0) return Descriptions::Direction("CALM", lang);
  if (!from_deg) return WA::Missing;
  // Folds the angle into 0 up to but not including 360, so that 360 and 0 are one north for
  // Compass.
  double d = std::fmod(std::fmod(*from_deg, 360) + 360, 360);
  return Descriptions::Direction(Weather_Model::Compass(d, *speed_mph), lang);
}

// "2024-03-05T14:00" or "2024-03-05" as seconds of a UTC clock; nullopt when unreadable.
std::optional<std::int64_t> Local_Seconds(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  if (text.size() >= 16 &&
      std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d", &y, &mo, &d, &h, &mi) == 5) {
  } else if (text.size() >= 10 && std::sscanf(text.c_str(), "%4d-%2d-%2d", &y, &mo, &d) == 3) {
    // A failed first scan may already have filled the hour, so both are set back to midnight.
    h = mi = 0;
  } else {
    return std::nullopt;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59)
    return std::nullopt;
  // Days_From_Civil returns seconds, not days: 2024-03-05T14:00 gives 1709596800 + 14 * 3600 =
  // 1709647200. No offset is applied, so the result compares with utc plus the city's offset, not
  // with utc.
  return Local_Time::Days_From_Civil(y, mo, d) + h * 3600 + mi * 60;
}

// A block of series ("hourly" or "daily") read by its local time.
class Series {
 public:
  // Builds an index from local time to position in the arrays. block_ points into root, so root
  // must outlive the Series, while the units are copied. A missing block or time array leaves the
  // index empty, and At then answers missing for each time.
  Series(const json& root, const char* block, const char* units_block) {
    auto b = root.find(block);
    if (b != root.end() && b->is_object()) block_ = &*b;
    auto u = root.find(units_block);
    if (u != root.end()) units_ = *u;
    if (!block_) return;
    auto t = block_->find("time");
    if (t == block_->end() || !t->is_array()) return;
    for (std::size_t i = 0; i < t->size(); ++i) {
      const json& v = (*t)[i];
      // An unreadable time is skipped but its position still counts, so the times after it keep
      // matching their values; of equal times the first is kept.
      if (!v.is_string()) continue;
      if (auto s = Local_Seconds(v.get<std::string>())) index_.emplace(*s, i);
    }
  }
  Value At(const char* key, std::int64_t local) const {
    if (!block_) return std::nullopt;
    // The time must match an entry exactly: a whole hour for hourly data, midnight for daily.
    auto i = index_.find(local);
    if (i == index_.end()) return std::nullopt;
    auto s = block_->find(key);
    if (s == block_->end() || !s->is_array() || i->second >= s->size()) return std::nullopt;
    const json& v = (*s)[i->second];
    if (!v.is_number()) return std::nullopt;
    double d = v.get<double>();
    return std::isfinite(d) ? Plausible(key, d) : std::nullopt;
  }
  std::string Unit_Of(const char* key) const { return Unit(units_, key); }
  Value F(const char* key, std::int64_t t) const { return To_F(At(key, t), Unit_Of(key)); }
  Value Mph(const char* key, std::int64_t t) const { return To_Mph(At(key, t), Unit_Of(key)); }
  Value Inches(const char* key, std::int64_t t) const {
    return To_Inches(At(key, t), Unit_Of(key));
  }
  Value Miles(const char* key, std::int64_t t) const { return To_Miles(At(key, t), Unit_Of(key)); }

 private:
  const json* block_ = nullptr;
  json units_;
  std::unordered_map<std::int64_t, std::size_t> index_;
};

std::optional<json> Parse(std::string_view text, std::string& error) {
  json root = json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    error = "the answer is not JSON";
    return std::nullopt;
  }
  if (auto e = root.find("error"); e != root.end() && e->is_boolean() && e->get<bool>()) {
    error = "the upstream refused: " + Open_Meteo::Error_Reason(text);
    return std::nullopt;
  }
  return root;
}

// The answer's own offset comes first because its times were written with it; the computed one
// steps in when it is absent or beyond 18 hours (64800 s).
std::int64_t Offset_Of(const json& root, const City& city, std::int64_t utc) {
  if (auto o = Number(root, "utc_offset_seconds"); o && std::abs(*o) <= 18 * 3600)
    return static_cast<std::int64_t>(*o);
  return Local_Time::Utc_Offset(city.zone, city.longitude, utc);
}

struct Picture_Fields {
  std::string picture = WA::Missing;
  std::string description = WA::Missing;
};

Picture_Fields Picture_Of(Value code, bool night, const std::string& lang) {
  Picture_Fields p;
  if (!code) return p;
  auto sky = Wmo_Codes::Sky_Of(static_cast<int>(std::lround(*code)), night);
  if (!sky) return p;
  p.picture = std::to_string(sky->picture);
  p.description = Descriptions::Translate(sky->description, lang);
  return p;
}

// Night by the answer's is_day, else by the sun at that moment.
bool Night(Value is_day, const City& city, std::int64_t utc) {
  if (is_day) return *is_day < 0.5;
  return Weather_Model::Is_Night(city.latitude, city.longitude, utc);
}

// 29.92 now against 29.90 three hours before is 2992 - 2990 = 2, Rising; against 29.91 it is 1,
// Steady. Each value is rounded before the subtraction, so the trend agrees with the two decimals
// shown.
std::string Tendency(Value now_inhg, Value before_inhg) {
  if (!now_inhg || !before_inhg) return WA::Missing;
  // In hundredths of an inch, as the field shows it; a change of 0.02 or more is a trend.
  long change = std::lround(*now_inhg * 100) - std::lround(*before_inhg * 100);
  return change >= 2 ? "Rising" : change <= -2 ? "Falling" : "Steady";
}

}  // namespace

namespace Open_Meteo {

// The past day serves the pressure trend: at 01:00 the reading three hours earlier is dated
// yesterday. Three forecast days are enough for eight six-hour parts: started at 18:00 today, they
// end at 18:00 the day after tomorrow.
std::string Detailed_Request(const City& city) {
  return "/v1/forecast?" + Position_Query(city) + "&current=" + Current_Variables +
         "&hourly=" + Hourly_Variables + "&past_days=1&forecast_days=3" + Units;
}

// Sixteen days for the fifteen shown: an answer kept from before midnight still holds the last day
// when it is read after midnight. The hourly humidity is asked for because Expanded_15 averages
// it.
std::string Daily_Request(const City& city) {
  return "/v1/forecast?" + Position_Query(city) + "&daily=" + Daily_Variables +
         "&hourly=relative_humidity_2m&forecast_days=16" + Units;
}

// Cuts an upstream body down to the blocks, variables and units read below, in the same JSON
// shape, so that Detailed and Expanded_15 parse the kept text as they would the full one. Nullopt
// when the text is bad, is a refusal or holds no forecast block.
std::optional<std::string> Kept(std::string_view text) {
  std::string error;
  auto root = Parse(text, error);
  if (!root) return std::nullopt;
  // A number, a short text (times, units) or null: nothing else is read.
  auto scalar = [](const json& v) -> json {
    if (v.is_number() && std::isfinite(v.get<double>())) return v;
    if (v.is_string()) return v.get<std::string>().substr(0, 32);
    // Null instead of leaving the entry out: dropping it would shift the later values against
    // their times.
    return nullptr;
  };
  json out = json::object();
  if (auto o = Number(*root, "utc_offset_seconds")) out["utc_offset_seconds"] = *o;
  bool forecast = false;
  auto keep = [&](const char* block, const char* units_block, const char* variables, bool series) {
    auto b = root->find(block);
    if (b == root->end() || !b->is_object()) return;
    forecast = true;
    auto u = root->find(units_block);
    json kept = json::object(), units = json::object();
    std::string names = std::string("time,") + variables;
    // Walks the comma-separated names. At the last one find returns npos, min turns that into the
    // size, and at = size + 1 ends the loop: "time,a" gives "time" with at = 5, then "a" with at =
    // 7.
    for (std::size_t at = 0; at <= names.size();) {
      std::size_t comma = std::min(names.find(',', at), names.size());
      std::string name = names.substr(at, comma - at);
      at = comma + 1;
      if (auto v = b->find(name); v != b->end()) {
        if (!series) {
          kept[name] = scalar(*v);
        } else if (v->is_array()) {
          json values = json::array();
          for (std::size_t i = 0; i < std::min(v->size(), Gateway_Limits::Series_Entries); ++i)
            values.push_back(scalar((*v)[i]));
          kept[name] = std::move(values);
        }
      }
      // The unit must be kept with its value: without "°C", To_F would take 20 as Fahrenheit.
      if (u != root->end() && u->is_object())
        if (auto n = u->find(name); n != u->end() && n->is_string())
          units[name] = n->get<std::string>().substr(0, 16);
    }
    out[block] = std::move(kept);
    if (!units.empty()) out[units_block] = std::move(units);
  };
  keep("current", "current_units", Current_Variables, false);
  keep("hourly", "hourly_units", Hourly_Variables, true);
  keep("daily", "daily_units", Daily_Variables, true);
  if (!forecast) return std::nullopt;
  return out.dump();
}

std::string Error_Reason(std::string_view text) {
  json root = json::parse(text, nullptr, false);
  if (!root.is_object()) return {};
  auto r = root.find("reason");
  return r != root.end() && r->is_string() ? r->get<std::string>().substr(0, 200) : std::string();
}

// Builds 17 fields for the place and the present weather, then 13 for each of 8 day parts, 121 in
// all. An unknown value still fills its place with the missing mark, because leaving it out would
// shift the fields after it.
std::optional<std::string> Detailed(const City& city, std::string_view text, std::int64_t utc,
                                    const std::string& lang, std::string& error) {
  auto parsed = Parse(text, error);
  if (!parsed) return std::nullopt;
  const json& root = *parsed;
  const std::int64_t offset = Offset_Of(root, city, utc);
  const std::int64_t local_now = utc + offset;
  const Civil_Time local = Local_Time::Civil(local_now);

  // Stands in for an absent block, so that lookups give missing; cur and cu may refer to it, so it
  // has to live as long as they do.
  const json empty = json::object();
  const json& cur =
      root.contains("current") && root["current"].is_object() ? root["current"] : empty;
  const json& cu = root.contains("current_units") ? root["current_units"] : empty;
  Series hourly(root, "hourly", "hourly_units");

  std::vector<std::string> f;
  f.reserve(121);
  f.push_back(WA::Start_Marker);
  f.push_back(city.name);
  f.push_back(city.region);
  f.push_back(city.country);
  f.push_back(WA::Clock_Field(local));

  Value wind = To_Mph(Number(cur, "wind_speed_10m"), Unit(cu, "wind_speed_10m"));
  Value inhg = To_Inhg(Number(cur, "pressure_msl"));
  // Hourly values sit on whole hours, so the time is cut down to one: 14:15 becomes 14:00 and the
  // comparison reads 11:00. The doubled remainder keeps the cut downward for times before 1970
  // too. The answer's own time, when readable, wins over the clock, since a kept answer may be
  // hours old.
  std::int64_t observed = local_now - ((local_now % 3600) + 3600) % 3600;
  if (auto t = cur.find("time"); t != cur.end() && t->is_string())
    if (auto s = Local_Seconds(t->get<std::string>())) observed = *s - ((*s % 3600) + 3600) % 3600;
  Value before = To_Inhg(hourly.At("pressure_msl", observed - 3 * 3600));

  Picture_Fields now =
      Picture_Of(Number(cur, "weather_code"), Night(Number(cur, "is_day"), city, utc), lang);
  f.push_back(now.picture);
  f.push_back(now.description);
  f.push_back(Int_Field(To_F(Number(cur, "temperature_2m"), Unit(cu, "temperature_2m"))));
  f.push_back(
      Int_Field(To_F(Number(cur, "apparent_temperature"), Unit(cu, "apparent_temperature"))));
  f.push_back(Int_Field(wind));
  f.push_back(Fixed_Field(inhg, 2));
  f.push_back(Direction_Field(Number(cur, "wind_direction_10m"), wind, lang));
  f.push_back(Int_Field(Number(cur, "relative_humidity_2m")));
  f.push_back(Fixed_Field(To_Miles(Number(cur, "visibility"), Unit(cu, "visibility")), 1));
  f.push_back(Int_Field(To_F(Number(cur, "dew_point_2m"), Unit(cu, "dew_point_2m"))));
  f.push_back(Descriptions::Translate(Tendency(inhg, before), lang));
  f.push_back("");

  // Day parts from the present one: morning 6-12, afternoon 12-18, evening 18-24 and the night
  // after the evening (0-6 of the next date), which carries the weekday of its evening. Each is
  // shown by its middle hour; the afternoon by its high, the night by its low.
  std::int64_t day = Local_Time::Days_From_Civil(local.year, local.month, local.day);
  int part = local.hour < 6 ? 4 : local.hour < 12 ? 1 : local.hour < 18 ? 2 : 3;
  // At 02:00 on 5 March the night still belongs to 4 March, so day steps back; its start, day plus
  // 24 hours, is then 5 March 00:00.
  if (part == 4) day -= 86400;
  for (int k = 0; k < 8; ++k) {
    const std::int64_t start = day + Part_Start_Hour[part] * 3600;
    const std::int64_t middle = start + 3 * 3600;
    Value code, probability, temperature;
    // The sum starts known at 0 and turns missing for good at the first unknown hour; a partial
    // total would read as less precipitation than forecast. The code, probability and temperature
    // use the hours that are known.
    Value amount = 0.0;
    for (int h = 0; h < 6; ++h) {
      std::int64_t t = start + h * 3600;
      // The most severe weather of the six hours (the code numbers do not grow with it).
      if (Value c = hourly.At("weather_code", t);
          c && (!code || Wmo_Codes::Severity(static_cast<int>(std::lround(*c))) >
                             Wmo_Codes::Severity(static_cast<int>(std::lround(*code)))))
        code = c;
      if (Value p = hourly.At("precipitation_probability", t);
          p && (!probability || *p > *probability))
        probability = p;
      Value mm = hourly.Inches("precipitation", t);
      amount = mm && amount ? Value(*amount + *mm) : std::nullopt;
      // Keeps the highest hour for the afternoon (part 2) and the lowest for the night (part 4).
      // For parts 1 and 3 it holds just the first known hour, which is replaced after the loop.
      Value temp = hourly.F("temperature_2m", t);
      if (temp && (!temperature || (part == 2 && *temp > *temperature) ||
                   (part == 4 && *temp < *temperature)))
        temperature = temp;
    }
    if (part != 2 && part != 4) temperature = hourly.F("temperature_2m", middle);
    Value part_wind = hourly.Mph("wind_speed_10m", middle);
    // middle is on the local clock; taking the offset off gives the UTC moment that the sun
    // calculation needs when is_day is missing.
    Picture_Fields pf =
        Picture_Of(code, Night(hourly.At("is_day", middle), city, middle - offset), lang);
    f.push_back(std::to_string(Local_Time::Civil(day).weekday));
    f.push_back(std::to_string(part));
    f.push_back(pf.picture);
    f.push_back(pf.description);
    f.push_back(Int_Field(temperature));
    f.push_back(Int_Field(part_wind));
    f.push_back(Direction_Field(hourly.At("wind_direction_10m", middle), part_wind, lang));
    f.push_back(Int_Field(hourly.At("relative_humidity_2m", middle)));
    f.push_back(Fixed_Field(hourly.F("dew_point_2m", middle), 1));
    f.push_back(Int_Field(hourly.F("apparent_temperature", middle)));
    f.push_back(Fixed_Field(hourly.Miles("visibility", middle), 1));
    f.push_back(Int_Field(probability));
    f.push_back(Fixed_Field(amount, 2));
    // day moves on only after part 4, as the four parts from morning to night share one date.
    if (++part == 5) {
      part = 1;
      day += 86400;
    }
  }
  return WA::Join(f);
}

// Builds two opening fields and 12 for each of 15 days, 182 in all, beginning with the city's
// present date. Dates the answer lacks still get their 12 fields, with the values missing.
std::optional<std::string> Expanded_15(const City& city, std::string_view text, std::int64_t utc,
                                       const std::string& lang, std::string& error) {
  auto parsed = Parse(text, error);
  if (!parsed) return std::nullopt;
  const json& root = *parsed;
  const Civil_Time local = Local_Time::Civil(utc + Offset_Of(root, city, utc));
  std::int64_t day = Local_Time::Days_From_Civil(local.year, local.month, local.day);
  Series daily(root, "daily", "daily_units");
  Series hourly(root, "hourly", "hourly_units");

  std::vector<std::string> f;
  f.reserve(182);
  f.push_back(WA::Start_Marker);
  f.push_back(city.name);
  // Adding 86400 lands on the next midnight, because day runs on a clock without summer-time
  // changes.
  for (int d = 0; d < 15; ++d, day += 86400) {
    Value wind = daily.Mph("wind_speed_10m_max", day);
    Picture_Fields pf = Picture_Of(daily.At("weather_code", day), false, lang);
    // The day's humidity is the mean of its hours, when all of them are known.
    Value humidity = 0.0;
    // Each hour adds its 24th part, so 24 hours at 60 give 60; the first unknown hour ends the
    // loop with the mean missing.
    for (int h = 0; h < 24 && humidity; ++h) {
      Value v = hourly.At("relative_humidity_2m", day + h * 3600);
      humidity = v ? Value(*humidity + *v / 24) : std::nullopt;
    }
    Value uv = daily.At("uv_index_max", day);
    f.push_back(WA::Date_Field(Local_Time::Civil(day)));
    f.push_back(pf.picture);
    f.push_back(pf.description);
    f.push_back(Int_Field(daily.F("temperature_2m_max", day)));
    f.push_back(Int_Field(daily.F("temperature_2m_min", day)));
    f.push_back(Int_Field(wind));
    f.push_back(Direction_Field(daily.At("wind_direction_10m_dominant", day), wind, lang));
    f.push_back(Int_Field(humidity));
    f.push_back(Int_Field(daily.F("apparent_temperature_max", day)));
    f.push_back(Int_Field(daily.At("precipitation_probability_max", day)));
    // The index is rounded to a whole number before it is sorted into a category, so 5.5 counts as
    // 6.
    f.push_back(
        uv ? Descriptions::Uv_Category(static_cast<int>(std::lround(std::max(0.0, *uv))), lang)
           : std::string(WA::Missing));
    f.push_back(Fixed_Field(daily.Inches("precipitation_sum", day), 2));
  }
  return WA::Join(f);
}

}  // namespace Open_Meteo
