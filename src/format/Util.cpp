// Formatting and small calculations shared by every screen.
#include "format/Util.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <iterator>

#include "app/Exception_Alert.h"
#include "app/Settings.h"
#include "platform/AlertView.h"
#include "platform/Config.h"
#include "platform/Dates.h"
#include "platform/Files.h"
#include "platform/Label.h"

namespace {

// A whole number of the double, truncated toward zero and kept inside int; not-a-number gives 0.
int to_int(double value) {
  // Tested first, because a comparison with not-a-number is false and the value would fall through
  // to the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  // Converting a double outside int's range is undefined, so both ends are cut off before the
  // cast. INT_MAX and INT_MIN are exact as doubles, so the comparisons lose nothing.
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// The leading integer of a text, as the platform's string-to-int reading does: leading blanks, an
// optional sign, digits; 0 when there are none, saturated at the ends of int.
int int_value(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // Only one sign is taken: "-5" gives -5, while "--5" finds no digit after the first sign and
  // gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    v = v * 10 + (text[i] - '0');
    // Held one above INT_MAX so that a long run of digits cannot overflow v, yet -2147483648 can
    // still be reached exactly. "-9999999999" stops at 2147483648 and becomes INT_MIN after the
    // negation, while the same digits without the sign are cut to INT_MAX below.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Weather picture names by index; the server counts its pictures from 1.
// clang-format off
constexpr const char* Picture_Names[] = {
    /*  0 */ "cloudy",             "noreport",           "dense_fog",          "early_fog",
    /*  4 */ "flood",              "hail",               "haze",               "heavy_rain",
    /*  8 */ "heavy_snow",         "highclouds",         "hurricane",          "ice_fog",
    /* 12 */ "light_fog",          "light_snow",         "cloudy",             "mostly_sunny",
    /* 16 */ "night_clear",        "night_highclouds",   "night_mostlyclear",  "night_mostlycloudy",
    /* 20 */ "night_partycloudy",  "night_sprinkles",    "night_thunderstorms", "partycloudy",
    /* 24 */ "rain",               "sandstorm",          "scattered_tstorms",  "severe_tstorms",
    /* 28 */ "showers",            "sleet",              "snow",               "snow_rain_mix",
    /* 32 */ "sprinkles",          "sunny",              "tornado",            "tstorms",
};
// clang-format on
static_assert(std::size(Picture_Names) == Util::Picture_Count);

}  // namespace

// Formats into a stack buffer first and uses the returned length to decide: up to 255 characters
// are copied from the buffer, longer texts are formatted again into a string of that length. A
// negative result, which reports a formatting error, leaves the answer empty.
std::string Format(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  va_list again;
  // The first vsnprintf uses up args, so the second pass needs its own copy, and it must be taken
  // before that first call.
  va_copy(again, args);
  char buffer[256];
  int n = std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  std::string out;
  if (n >= 0 && static_cast<size_t>(n) < sizeof buffer) {
    out.assign(buffer, static_cast<size_t>(n));
  } else if (n >= 0) {
    // Longer than the buffer: once more into a string of the right size.
    out.resize(static_cast<size_t>(n));
    // The size passed counts the terminating null as well, hence the + 1; the null lands on the
    // string's own terminator.
    std::vsnprintf(out.data(), out.size() + 1, pattern, again);
  }
  va_end(again);
  return out;
}

// Passing null to both setters installs the defaults, so text() and DateToString can call the two
// functions without testing them first.
Util::Util() {
  set_text_lookup(nullptr);
  set_language_source(nullptr);
}

void Util::set_text_lookup(Text_Lookup lookup) {
  // The default hands the English key back, so texts appear in English until a lookup is set.
  if (!lookup) lookup = [](const std::string& english) { return english; };
  lookup_ = std::move(lookup);
}

void Util::set_language_source(Language_Source source) {
  if (!source) {
    // The configuration is read at each call rather than once here, so a language changed later
    // shows in the next date that is formatted.
    source = [] {
      const std::string& lang = platform::config().lang;
      return lang.empty() ? std::string("en") : lang;
    };
  }
  language_ = std::move(source);
}

std::string Util::text(const std::string& english) const {
  return lookup_(english);
}

// ---- Conversions ----------------------------------------------------------------------------

int Util::Get_Temp(int value, int units) const {
  // Zero asks for Celsius and any other value keeps the stored Fahrenheit; Get_Temp_String picks
  // its letter by the same test.
  return units != 0 ? value : F_To_C(value);
}

int Util::F_To_C(int f) const {
  return to_int(std::round((f - 32.0) * 5.0 / 9.0));
}

// The unit codes must stay in step with Get_Speed_String, and an unknown code keeps miles per hour
// in both. Kilometres are truncated while the other two arrive already rounded: 8 mph gives 12
// km/h (from 12.8) but 4 m/s (from 3.56).
int Util::Get_Speed(int value, int units) const {
  switch (units) {
    case 1:
      return to_int(std::trunc(Miles_To_Km(static_cast<float>(value))));
    case 2:
      return to_int(MPH_To_MS(static_cast<float>(value)));
    case 3:
      return to_int(MPH_To_Knot(static_cast<float>(value)));
    default:
      return value;
  }
}

float Util::Miles_To_Km(float miles) const {
  return static_cast<float>(miles * 1.6);
}

float Util::MPH_To_MS(float mph) const {
  return static_cast<float>(std::round(mph * 0.4444));
}

float Util::MPH_To_Knot(float mph) const {
  return static_cast<float>(std::round(mph * 0.868976242));
}

// Code 1 falls to the default and keeps inches of mercury. An input of 30 gives 1016 for code 0,
// 762 for code 2 and 102 for code 3, each rounded to a whole number.
float Util::Get_Pressure(float value, int units) const {
  switch (units) {
    case 0:
      return Inch_To_Mb(value);
    case 2:
      return Inch_To_mm(value);
    case 3:
      return Inch_To_KPa(value);
    default:
      return value;
  }
}

// The pressure and rain conversions multiply in single precision, as the stored values are.
float Util::Inch_To_Mb(float inches) const {
  return std::round(inches * 33.86378f);
}

float Util::Inch_To_mm(float inches) const {
  // Serves both pressure and precipitation. The rounding to whole millimetres matters for light
  // rain: 0.1 inch shows as 3 and 0.01 inch as 0.
  return std::round(inches * 25.4f);
}

float Util::Inch_To_KPa(float inches) const {
  return std::round(inches * 3.38638f);
}

float Util::Get_Distance(float value, int units) const {
  // Kilometres are not rounded here, unlike the pressure and rain conversions, so a caller that
  // shows them has to choose the digits.
  return units != 0 ? value : Miles_To_Km(value);
}

float Util::Get_Precip(float value, int units) const {
  return units != 0 ? value : Inch_To_mm(value);
}

// ---- Unit names -----------------------------------------------------------------------------

std::string Util::Get_Temp_String(int units) const {
  return units != 0 ? "F" : "C";
}

std::string Util::Get_Speed_String(int units) const {
  switch (units) {
    case 1:
      return text("km/h");
    case 2:
      return text("m/s");
    case 3:
      return text("knots");
    default:
      return text("mph");
  }
}

std::string Util::Get_Pressure_String(int units) const {
  switch (units) {
    case 0:
      return text("mb");
    case 1:
      return text("in");
    case 3:
      return text("kPa");
    // Code 2, the millimetres of Get_Pressure, gets its name here.
    default:
      return text("torr");
  }
}

std::string Util::Get_Distance_String(int units) const {
  return units != 0 ? text("ml") : text("km");
}

// Millimetres are written as each language writes them ("мм"); the two apostrophes of inches
// are no word.
std::string Util::Get_Precip_String(int units) const {
  return units != 0 ? "''" : text("mm");
}

// ---- Dates ----------------------------------------------------------------------------------

std::string Util::DateToString(double date, std::string_view format) const {
  // Stays empty when the language source throws. The failure is then reported and the date is
  // still formatted, so a caller gets a text either way.
  std::string locale;
  try {
    locale = language_();
  } catch (const std::exception& e) {
    Exception_Alert(std::string("DateToString: ") + e.what());
  } catch (...) {
    Exception_Alert("DateToString: unknown error");
  }
  // Covers both a source that threw and one that answered with an empty name.
  if (locale.empty()) locale = platform::Dates::Fixed_Locale;
  return platform::Dates::format(date, format, locale);
}

std::string Util::Get_Date_String(double date, int day_format, int time_format) const {
  // Any non-zero day_format puts the day first, but only a time_format of exactly 1 means 24
  // hours. With both set, 14:07 on 5 March reads "5 Mar / 14:07" in English.
  const char* pattern = day_format != 0
                            ? (time_format == 1 ? Pattern_Day_First_24 : Pattern_Day_First_12)
                            : (time_format == 1 ? Pattern_Month_First_24 : Pattern_Month_First_12);
  return DateToString(date, pattern);
}

std::string Util::Get_Date_String_Year(double date, int day_format, int time_format) const {
  const char* pattern =
      day_format != 0
          ? (time_format == 1 ? Pattern_Year_Day_First_24 : Pattern_Year_Day_First_12)
          : (time_format == 1 ? Pattern_Year_Month_First_24 : Pattern_Year_Month_First_12);
  return DateToString(date, pattern);
}

int Util::Get_Day_Offset_By_Week(int week, int to_week) const {
  // Gives the signed distance from to_week to week by the shorter way round a seven-day week. From
  // 7 to 1, d is -6 and the other way a is 1, so the answer is 1; from 2 to 7 they are 5 and -2,
  // so it is -2.
  if (week == to_week) return 0;
  // Computed wide so that weekday numbers far outside 1…7 cannot overflow.
  long long d = static_cast<long long>(week) - to_week;
  long long a = week > to_week ? d - 7 : d + 7;
  // The zero is only a starting value: d and a differ by exactly 7, so their sizes cannot be equal
  // and one of the branches below is taken. Just one week is added or taken off, so a d of 19
  // yields 12.
  long long result = 0;
  if (std::llabs(d) < std::llabs(a)) {
    result = d;
  } else if (std::llabs(a) < std::llabs(d)) {
    result = a;
  }
  if (result > INT_MAX) return INT_MAX;
  if (result < INT_MIN) return INT_MIN;
  return static_cast<int>(result);
}

std::optional<std::string> Util::GetPartOfDay(int part) const {
  // Parts outside 1 to 4 give nothing, so the caller can tell an unknown part from a named one;
  // GetPartOfDayImage shows the night picture for them instead.
  switch (part) {
    case 1:
      return text("Morning");
    case 2:
      return text("Afternoon");
    case 3:
      return text("Evening");
    case 4:
      return text("Night");
    default:
      return std::nullopt;
  }
}

std::string Util::GetPartOfDayImage(int part) const {
  switch (part) {
    case 1:
      return "Morning.png";
    case 2:
      return "Afternoon.png";
    case 3:
      return "Evening.png";
    default:
      return "Night.png";
  }
}

// ---- Sunrise and sunset ---------------------------------------------------------------------

// The calendar year ("yyyy") decides the leap-year correction; the week-based year would count
// the last days of some Decembers in the next year.
int Util::Get_Sunrise_Time(double date, float latitude, float longitude) const {
  // The date is split by formatting it and reading the numbers back, which keeps the day in the
  // same time zone as the date texts on the screens.
  return Sun_Event_Minutes(int_value(DateToString(date, "d")), int_value(DateToString(date, "M")),
                           int_value(DateToString(date, "yyyy")), latitude, longitude, true);
}

int Util::Get_Sunset_Time(double date, float latitude, float longitude) const {
  return Sun_Event_Minutes(int_value(DateToString(date, "d")), int_value(DateToString(date, "M")),
                           int_value(DateToString(date, "yyyy")), latitude, longitude, false);
}

// The Almanac for Computers' sunrise/sunset algorithm for the official zenith of 90°50′. Each
// step keeps the precision of the original calculation (float where it rounded to single
// precision), because the minutes are truncated and a last-bit difference can move them.
int Util::Sun_Event_Minutes(int day, int month, int year, float latitude, float longitude,
                            bool sunrise) {
  constexpr double Pi = 3.141592653589793;
  // cos(90°50′) as the single-precision constant it was stored as.
  constexpr double Zenith_Cos = static_cast<double>(-0.01454f);
  auto radians = [](double degrees) { return degrees * Pi / 180; };
  auto degrees = [](double angle) { return angle * 180 / Pi; };

  // Day of the year; wide integers so that no calendar text can overflow the sums.
  long long n1 = 275LL * month / 9;
  long long n2 = (static_cast<long long>(month) + 9) / 12;
  long long n3 = 1 + static_cast<long long>(std::floor((year - 4LL * (year / 4) + 2) / 3.0));
  long long n = n1 - n2 * n3 + day - 30;

  float lng_hour = longitude / 15.0f;
  float t = static_cast<float>(n) + ((sunrise ? 6.0f : 18.0f) - lng_hour) / 24.0f;

  float m = static_cast<float>(0.9856 * t - 3.289);

  float l = static_cast<float>(m + 1.916 * std::sin(radians(m)) +
                               0.020 * std::sin(radians(2.0 * m)) + 282.634);
  if (l > 360) {
    l -= 360;
  } else if (l < 0) {
    l += 360;
  }

  float ra = static_cast<float>(degrees(std::atan(0.91764 * std::tan(radians(l)))));
  float l_quadrant = std::floor(l / 90.0f) * 90.0f;
  float ra_quadrant = std::floor(ra / 90.0f) * 90.0f;
  ra = ra + l_quadrant - ra_quadrant;
  ra = ra / 15.0f;

  float sin_dec = static_cast<float>(0.39782 * std::sin(radians(l)));
  float cos_dec = static_cast<float>(std::cos(std::asin(static_cast<double>(sin_dec))));

  float cos_h = static_cast<float>((Zenith_Cos - sin_dec * std::sin(radians(latitude))) /
                                   (cos_dec * std::cos(radians(latitude))));
  // Beyond ±1 the sun stays up or down all day; not-a-number (no real coordinates) likewise has
  // no event to report.
  if (!(cos_h <= 1 && cos_h >= -1)) return No_Sun_Event;

  float h = sunrise ? static_cast<float>(360 - degrees(std::acos(static_cast<double>(cos_h))))
                    : static_cast<float>(degrees(std::acos(static_cast<double>(cos_h))));
  h = h / 15.0f;

  float local_mean = static_cast<float>(static_cast<double>(h + ra) - 0.06571 * t - 6.622);
  float ut = local_mean - lng_hour;
  float minutes = ut * 60.0f;
  if (!std::isfinite(minutes)) return No_Sun_Event;
  return to_int(minutes);
}

// ---- Pictures and positions -----------------------------------------------------------------

std::string Util::picture_name(int index) const {
  // Expects an index counted from 0; callers holding the server's number take 1 off first.
  // Anything outside the table becomes the "no report" picture, so a new server number cannot read
  // past the end.
  if (index < 0 || index >= Picture_Count) return "noreport";
  return Picture_Names[static_cast<size_t>(index)];
}

std::string Util::Index_To_Big_Image(int index) const {
  return pathFileName("big_" + picture_name(index) + ".png");
}

std::string Util::Index_To_Small_Image(int index) const {
  return pathFileName("small_" + picture_name(index) + ".png");
}

platform::Point Util::LatLon_To_XY(float latitude, float longitude) const {
  // A city without coordinates is put in the corner of the map.
  if (latitude == 0 && longitude == 0) return {0, 0};
  // A plain linear projection onto a map of 634 by 317 points, with y growing southward from the
  // north pole. Latitude 45 and longitude 90 give x = 475.5 and y = 79.25.
  float x = (longitude + 180.0f) * 634.0f / 360.0f;
  float y = (90.0f - latitude) * 317.0f / 180.0f;
  return {x, y};
}

platform::Point Util::LatLong_to_Point(float latitude, float longitude, platform::Size size) const {
  // The same projection for a map of any size, but without the special case: latitude 0 and
  // longitude 0 land in the middle of the map.
  float width = static_cast<float>(size.width);
  float height = static_cast<float>(size.height);
  float x = (longitude + 180.0f) * width / 360.0f;
  float y = (90.0f - latitude) * height / 180.0f;
  return {x, y};
}

std::optional<std::string> Util::Get_Path_For_File(const std::string& name) const {
  // Only builds the path and does not look whether the file exists. A missing folder gives nothing
  // quietly, while an exception is reported first and then gives nothing too.
  try {
    std::optional<std::string> folder = platform::Files::documentsFolder();
    if (!folder) return std::nullopt;
    return *folder + "/" + name;
  } catch (const std::exception& e) {
    Exception_Alert(std::string("Get_Path_For_File: ") + e.what());
  } catch (...) {
    Exception_Alert("Get_Path_For_File: unknown error");
  }
  return std::nullopt;
}

// ---- Labels ---------------------------------------------------------------------------------

void Util::Set_Label(platform::Label* label, int setting, int value) const {
  if (!label) return;
  // The label's alpha doubles as the record of its state, 1.0 for chosen and 0.5 for not. Changing
  // these two values elsewhere would upset the test below.
  bool chosen = setting == value;
  // Only a change of state moves the label, so that repeating the call leaves it in place.
  if ((chosen && label->alpha() == 0.5) || (!chosen && label->alpha() == 1.0)) {
    platform::Rect frame = label->frame();
    // A chosen label sits one point higher. A new label with alpha 1.0 that is not chosen moves
    // down one point on the first call and then stays.
    frame.y += chosen ? -1 : 1;
    label->setFrame(frame);
  }
  label->setAlpha(chosen ? 1.0 : 0.5);
  label->setShadowOffset(chosen ? platform::Size{2, 2} : platform::Size{1, 1});
}

void Util::Set_Label_Color(platform::Label* label, float red, float green, float blue) const {
  if (!label) return;
  label->setTextColor(platform::Color::rgba(red, green, blue, 1));
}

// ---- Request parameters ---------------------------------------------------------------------

std::map<std::string, std::string> Util::Get_URL_Params(const UrlParamInputs& inputs) const {
  // Flags that are off are sent as empty values and keep their keys; only "home_city" can be
  // absent.
  std::map<std::string, std::string> params{
      {"device_name", inputs.device_name},
      {"serial", inputs.serial},
      {"model", inputs.model},
      {"version", inputs.version},
      {"owner_id", "4"},
      {"device_id", "iPhn"},
      {"lang", inputs.lang},
      {"app_name", App_Display_Name},
      {"push", inputs.push_enabled ? "1" : ""},
      // Without a settings record the server's own unit is asked for.
      {"units", Get_Temp_String(settings_ ? settings_->temp_format : 1)},
      {"debug", ""},
  };
  if (inputs.home_city_code) params["home_city"] = *inputs.home_city_code;
  return params;
}
