// Weather_Answers: current conditions, day parts and days built from the weather model.
#include "Weather_Answers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Descriptions.h"
#include "Local_Time.h"
#include "Weather_Model.h"

namespace {

namespace WM = Weather_Model;
using Weather_Answers::Fixed;

// Rounding to an integer before printing gives "0" for -0.4, where a "%.0f" format would print
// "-0".
std::string Int(double v) {
  return std::to_string(static_cast<long>(std::lround(v)));
}

std::string Two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

double Hpa_To_Inhg(double hpa) {
  return hpa * 0.0295299830714;
}
double Mm_To_Inches(double mm) {
  return mm / 25.4;
}

// Seconds since 1970 (UTC) of a wall-clock moment of the city, given as seconds of a UTC clock.
std::int64_t Utc_Of_Local(const City& city, std::int64_t local) {
  // The offset depends on the UTC moment being sought, so it is looked up twice: first with the
  // local time standing in for UTC, then at the resulting guess. If a zone goes from -5 h to -4 h
  // at 07:00 UTC, local 03:30 gives the guess 08:30, whose offset of -4 h leads to the right
  // 07:30.
  std::int64_t guess = local - Local_Time::Utc_Offset(city.zone, city.longitude, local);
  return local - Local_Time::Utc_Offset(city.zone, city.longitude, guess);
}

struct Window {
  Air first;  // the sample at the window's representative hour
  // The extremes are whole samples, not single values, so the humidity, wind and dew point shown
  // beside a high or low belong to the same hour.
  Air warmest;
  Air coolest;
  Air wettest;
  std::int64_t first_utc = 0;
  double total_mm = 0;
  double max_cloud = 0;
  double mean_cloud = 0;
  double mean_humidity = 0;
  Air windiest;
};

// Hourly samples from local_start for the given number of hours; rep_offset selects the
// representative hour.
Window Sample_Window(const City& city, std::int64_t local_start, int hours, int rep_offset) {
  Window w;
  for (int h = 0; h < hours; ++h) {
    // Each hour is converted by itself, so the window keeps to the city's wall clock even when the
    // offset changes inside it.
    std::int64_t utc = Utc_Of_Local(city, local_start + h * 3600);
    Air a = WM::Sample(city.latitude, city.longitude, utc);
    if (h == 0 || a.temp_c > w.warmest.temp_c) w.warmest = a;
    if (h == 0 || a.temp_c < w.coolest.temp_c) w.coolest = a;
    if (h == 0 || a.precip_mm_h > w.wettest.precip_mm_h) w.wettest = a;
    if (h == 0 || a.wind_mph > w.windiest.wind_mph) w.windiest = a;
    // rep_offset must lie in 0 to hours - 1; otherwise first keeps its default and first_utc stays
    // 0.
    if (h == rep_offset) {
      w.first = a;
      w.first_utc = utc;
    }
    // Each sample stands for one hour, so its rate in mm/h adds directly as millimetres.
    w.total_mm += a.precip_mm_h;
    w.max_cloud = std::max(w.max_cloud, a.cloud);
    w.mean_cloud += a.cloud / hours;
    w.mean_humidity += a.humidity / hours;
  }
  return w;
}

// Probability and amount of a window, and the sky that agrees with them: a precipitation
// picture exactly when the probability is 40 % or more and the amount is not zero.
struct Outlook {
  Sky sky;
  int probability = 0;
  double inches = 0;
};

constexpr double Wet_Window_Mm = 0.3;  // 0.01 inch

Outlook Make_Outlook(const Window& w, const Air& shown, bool night, bool morning) {
  Outlook o;
  if (w.total_mm >= Wet_Window_Mm) {
    // A wet window starts at 42 %: 0.3 mm adds round(1.8) = 2 to the base of 40. 5 mm gives 70 %,
    // and 10 mm would give 100 but is capped at 95.
    o.probability = std::min(95, 40 + static_cast<int>(std::lround(w.total_mm * 6)));
    o.inches = std::max(0.01, Mm_To_Inches(w.total_mm));
    o.sky = WM::Classify(w.wettest, night, morning);
  } else {
    // A dry window is rated by its cloudiest hour: 0 % up to a cloud of 0.55, 8 % at 0.6, and 35 %
    // from 0.78 on. The top stays below the 40 % where wet windows begin.
    o.probability =
        static_cast<int>(std::lround(35 * std::clamp((w.max_cloud - 0.55) / 0.23, 0.0, 1.0)));
    // A window under the wet limit may still hold a trace of rain. It is cleared from a copy
    // before classifying, so that the sky agrees with the zero amount.
    Air dry = shown;
    dry.precip_mm_h = 0;
    dry.thunder = false;
    o.sky = WM::Classify(dry, night, morning);
  }
  return o;
}

struct Surface {
  long temp_f;
  long felt_f;
  long dew_f;
  long wind;
};

Surface Surface_Of(const Air& a) {
  double tf = WM::C_To_F(a.temp_c);
  Surface s;
  s.temp_f = std::lround(tf);
  s.wind = std::lround(a.wind_mph);
  // Uses the rounded wind, so the felt temperature matches the wind speed printed with it.
  s.felt_f = std::lround(WM::Felt_F(tf, a.humidity, static_cast<double>(s.wind)));
  // Capped after rounding, so the dew point is not printed above the temperature.
  s.dew_f = std::min(s.temp_f, std::lround(WM::C_To_F(a.dew_c)));
  return s;
}

// Entry 0 only fills the place before part 1. The night starts at hour 24 because it is counted
// from the date of its evening.
constexpr int Part_Start_Hour[5] = {0, 6, 12, 18, 24};  // by part of day 1-4

}  // namespace

namespace Weather_Answers {

// Readers find a field by its position, so empty strings are kept as empty fields, and no
// separator follows the last one.
std::string Join(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += Separator;
    out += fields[i];
  }
  return out;
}

std::string Fixed(double v, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Day, month, hour and minute are padded to two digits to keep the width fixed: 5 March 2024,
// 07:09 gives "050320240709".
std::string Clock_Field(const Civil_Time& local) {
  return Two(local.day) + Two(local.month) + std::to_string(local.year) + Two(local.hour) +
         Two(local.minute);
}

std::string Date_Field(const Civil_Time& date) {
  return std::to_string(date.weekday) + "-" + Two(date.month) + "-" + Two(date.day) + "-" +
         std::to_string(date.year);
}

std::string No_Data() {
  return Join({Start_Marker, "-1"});
}

std::string Detailed(const City& city, std::int64_t utc, const std::string& lang) {
  // Observations are made every ten minutes; the clock field shows the city's present minute.
  const std::int64_t observed = utc - ((utc % 600) + 600) % 600;
  const std::int64_t offset = Local_Time::Utc_Offset(city.zone, city.longitude, utc);
  const Civil_Time local = Local_Time::Civil(utc + offset);

  std::vector<std::string> f;
  // 17 fields for the heading and current conditions, then 8 parts of 13 fields each: 17 + 104 =
  // 121. Adding or dropping a push moves every field after it.
  f.reserve(121);
  f.push_back(Start_Marker);
  f.push_back(city.name);
  f.push_back(city.region);
  f.push_back(city.country);
  f.push_back(Clock_Field(local));

  Air now = WM::Sample(city.latitude, city.longitude, observed);
  bool night = WM::Is_Night(city.latitude, city.longitude, observed);
  bool morning = local.hour >= 5 && local.hour < 11;
  Sky sky = WM::Classify(now, night, morning);
  Surface s = Surface_Of(now);
  double inhg = Hpa_To_Inhg(now.pressure_hpa);
  double before =
      Hpa_To_Inhg(WM::Sample(city.latitude, city.longitude, observed - 3 * 3600).pressure_hpa);
  // In hundredths of an inch, as the field shows it; a change of 0.02 or more is a trend.
  long change = std::lround(inhg * 100) - std::lround(before * 100);
  const char* tendency = change >= 2 ? "Rising" : change <= -2 ? "Falling" : "Steady";

  f.push_back(std::to_string(sky.picture));
  f.push_back(Descriptions::Translate(sky.description, lang));
  f.push_back(std::to_string(s.temp_f));
  f.push_back(std::to_string(s.felt_f));
  f.push_back(std::to_string(s.wind));
  f.push_back(Fixed(inhg, 2));
  f.push_back(
      Descriptions::Direction(WM::Compass(now.wind_from_deg, static_cast<double>(s.wind)), lang));
  f.push_back(Int(now.humidity));
  f.push_back(Fixed(now.visibility_mi, 1));
  f.push_back(std::to_string(s.dew_f));
  f.push_back(Descriptions::Translate(tendency, lang));
  // An empty field that holds its place in the count; without it the day parts would all move up
  // by one.
  f.push_back("");

  // Day parts from the present one: morning 6-12, afternoon 12-18, evening 18-24 and the night
  // after the evening (0-6 of the next date), which carries the weekday of its evening.
  std::int64_t day = Local_Time::Days_From_Civil(local.year, local.month, local.day);
  int part = local.hour < 6 ? 4 : local.hour < 12 ? 1 : local.hour < 18 ? 2 : 3;
  // Before 06:00 the present part is still the night of the previous evening. At 02:00 on a
  // Tuesday, day becomes Monday's midnight, and hour 24 from there is Tuesday 00:00, the start of
  // the window.
  if (part == 4) day -= 86400;
  for (int k = 0; k < 8; ++k) {
    std::int64_t start = day + Part_Start_Hour[part] * 3600;
    Window w = Sample_Window(city, start, 6, 3);
    // The afternoon shows its warmest hour and the night its coolest, as a high and a low. Morning
    // and evening show their fourth hourly sample, 09:00 and 21:00.
    const Air& shown = part == 2 ? w.warmest : part == 4 ? w.coolest : w.first;
    bool part_night = WM::Is_Night(city.latitude, city.longitude, w.first_utc);
    Outlook o = Make_Outlook(w, shown, part_night, part == 1);
    Surface ps = Surface_Of(shown);
    double dew = std::min(static_cast<double>(ps.temp_f), WM::C_To_F(shown.dew_c));
    // A wet part takes the poorer visibility of the shown and the wettest hour. In a dry part, an
    // hour with a trace of rain is raised to at least 6 miles, so that it does not contradict the
    // dry sky.
    double vis = o.sky.precipitation
                     ? std::min(shown.visibility_mi, w.wettest.visibility_mi)
                     : std::max(shown.visibility_mi, shown.precip_mm_h > 0 ? 6.0 : 0.0);
    f.push_back(std::to_string(Local_Time::Civil(day).weekday));
    f.push_back(std::to_string(part));
    f.push_back(std::to_string(o.sky.picture));
    f.push_back(Descriptions::Translate(o.sky.description, lang));
    f.push_back(std::to_string(ps.temp_f));
    f.push_back(std::to_string(ps.wind));
    f.push_back(Descriptions::Direction(
        WM::Compass(shown.wind_from_deg, static_cast<double>(ps.wind)), lang));
    f.push_back(Int(shown.humidity));
    f.push_back(Fixed(dew, 1));
    f.push_back(std::to_string(ps.felt_f));
    f.push_back(Fixed(vis, 1));
    f.push_back(std::to_string(o.probability));
    f.push_back(Fixed(o.inches, 2));
    // After the night comes the morning of the next date. Eight steps go round the four parts
    // twice, which makes the 48 hours.
    if (++part == 5) {
      part = 1;
      day += 86400;
    }
  }
  return Join(f);
}

std::string Expanded_15(const City& city, std::int64_t utc, const std::string& lang) {
  const std::int64_t offset = Local_Time::Utc_Offset(city.zone, city.longitude, utc);
  const Civil_Time local = Local_Time::Civil(utc + offset);
  std::int64_t day = Local_Time::Days_From_Civil(local.year, local.month, local.day);

  std::vector<std::string> f;
  // Two heading fields and 15 days of 12 fields each: 2 + 180 = 182.
  f.reserve(182);
  f.push_back(Start_Marker);
  f.push_back(city.name);
  for (int d = 0; d < 15; ++d, day += 86400) {
    Civil_Time date = Local_Time::Civil(day);
    // The full 24 hours give the high, low, rain and humidity. The window below, from 07:00 to
    // 19:00, gives the dry sky, wind and cloud, so that night hours do not decide them. Both
    // offsets point at local noon: 0 + 12 and 7 + 5.
    Window all = Sample_Window(city, day, 24, 12);
    Window daytime = Sample_Window(city, day + 7 * 3600, 12, 5);
    Outlook o = Make_Outlook(all, daytime.first, false, false);
    Surface high = Surface_Of(all.warmest);
    long low = std::min(high.temp_f, std::lround(WM::C_To_F(all.coolest.temp_c)));
    long wind = std::lround(daytime.windiest.wind_mph);
    f.push_back(Date_Field(date));
    f.push_back(std::to_string(o.sky.picture));
    f.push_back(Descriptions::Translate(o.sky.description, lang));
    f.push_back(std::to_string(high.temp_f));
    f.push_back(std::to_string(low));
    f.push_back(std::to_string(wind));
    f.push_back(Descriptions::Direction(
        WM::Compass(daytime.windiest.wind_from_deg, static_cast<double>(wind)), lang));
    f.push_back(Int(all.mean_humidity));
    f.push_back(std::to_string(high.felt_f));
    f.push_back(std::to_string(o.probability));
    // Taken at local noon, the representative hour of the 24-hour window, but with the mean cloud
    // of the daytime hours.
    f.push_back(Descriptions::Uv_Category(
        WM::Uv_Index(city.latitude, city.longitude, all.first_utc, daytime.mean_cloud), lang));
    f.push_back(Fixed(o.inches, 2));
  }
  return Join(f);
}

// The pointers must not be null. An empty list answers with a count of "0", distinct from the "-1"
// that No_Data() puts in the same place.
std::string City_List(const std::vector<const City*>& cities) {
  std::vector<std::string> f = {Start_Marker, std::to_string(cities.size())};
  for (const City* c : cities) {
    f.push_back(c->name);
    f.push_back(c->region);
    f.push_back(c->country);
    f.push_back(c->code);
    f.push_back(Fixed(c->latitude, 2));
    f.push_back(Fixed(c->longitude, 2));
  }
  return Join(f);
}

}  // namespace Weather_Answers
