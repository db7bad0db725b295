// Formatting and small calculations shared by every screen: unit conversions and names, date
// texts, sunrise and sunset, weather picture names, map projections, the common request
// parameters and the layout pass-throughs.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/Version.h"
#include "platform/Geometry.h"

struct Settings;

namespace platform {
class Label;
class View;
}  // namespace platform

// What the common request parameters carry about the device and the badge, gathered by the
// caller from the device services and the badge registration.
struct UrlParamInputs {
  std::string device_name;
  std::string serial;  // the per-device identifier
  std::string model;
  std::string version = App_Version_Number();
  std::string lang;  // first preferred language, as the platform names it ("en", "pt-PT")
  bool push_enabled = false;
  std::optional<std::string> home_city_code;  // nothing: the "home_city" key is left out
};

class Util {
 public:
  // Looks a text up in the interface language, the English text being the key.
  using Text_Lookup = std::function<std::string(const std::string&)>;
  // Answers the interface language ("en", "ru", "pt-PT"); may throw when it cannot be found.
  using Language_Source = std::function<std::string()>;

  // Date patterns chosen by day_format (day before month or not) and time_format (24-hour or not).
  // The year is the calendar year ("yyyy"): the week-based year ("YYYY") runs a year ahead in the
  // last days of December and a year behind in the first days of January in some languages.
  static constexpr const char* Pattern_Day_First_24 = "d MMM / HH':'mm";
  static constexpr const char* Pattern_Day_First_12 = "d MMM / hh':'mm a";
  static constexpr const char* Pattern_Month_First_24 = "MMM d / HH':'mm";
  static constexpr const char* Pattern_Month_First_12 = "MMM d / hh':'mm a";
  static constexpr const char* Pattern_Year_Day_First_24 = "d MMM yyyy HH':'mm";
  static constexpr const char* Pattern_Year_Day_First_12 = "d MMM yyyy hh':'mm a";
  static constexpr const char* Pattern_Year_Month_First_24 = "MMM d yyyy HH':'mm";
  static constexpr const char* Pattern_Year_Month_First_12 = "MMM d yyyy hh':'mm a";
  // The local time of the city information box, by the same two choices.
  static constexpr const char* Pattern_Local_Day_First_24 = "HH':'mm '/' d MMM EEE";
  static constexpr const char* Pattern_Local_Day_First_12 = "hh':'mm a '/' d MMM EEE";
  static constexpr const char* Pattern_Local_Month_First_24 = "HH':'mm '/' MMM d EEE";
  static constexpr const char* Pattern_Local_Month_First_12 = "hh':'mm a '/' MMM d EEE";
  // The rows of the small 48-hour box, by day_format.
  static constexpr const char* Pattern_Row_Day_First = "d MMM EEE";
  static constexpr const char* Pattern_Row_Month_First = "MMM d EEE";
  // The 15-day rows and the blocks of the enlarged views, by day_format.
  static constexpr const char* Pattern_Block_Day_First = "d MMM '/' EEEE";
  static constexpr const char* Pattern_Block_Month_First = "MMM d '/' EEEE";
  // The same dates as a screen reader says them, in full words, by day_format.
  static constexpr const char* Pattern_Spoken_Day_First = "d MMMM, EEEE";
  static constexpr const char* Pattern_Spoken_Month_First = "MMMM d, EEEE";
  // The captions under the graphs: date and weekday of the 48-hour page, day, month and weekday
  // of the 15-day page.
  static constexpr const char* Pattern_Graph_Date = "d MMM";
  static constexpr const char* Pattern_Day = "d";
  static constexpr const char* Pattern_Month = "MMM";
  static constexpr const char* Pattern_Weekday = "EEE";

  // The mark of a sun event that does not happen on that day at that place.
  static constexpr int No_Sun_Event = 65535;
  static constexpr int Picture_Count = 36;

  Util();

  // The settings record whose temp_format the request parameters report.
  void set_settings(const Settings* settings) { settings_ = settings; }
  void set_text_lookup(Text_Lookup lookup);
  void set_language_source(Language_Source source);

  // Conversions from the stored units (°F, mph, inches of mercury, miles, inches).
  int Get_Temp(int value, int units) const;
  int F_To_C(int f) const;
  int Get_Speed(int value, int units) const;
  float Miles_To_Km(float miles) const;
  float MPH_To_MS(float mph) const;
  float MPH_To_Knot(float mph) const;
  float Get_Pressure(float value, int units) const;
  float Inch_To_Mb(float inches) const;
  float Inch_To_mm(float inches) const;
  float Inch_To_KPa(float inches) const;
  float Get_Distance(float value, int units) const;
  float Get_Precip(float value, int units) const;

  // Unit names.
  std::string Get_Temp_String(int units) const;
  std::string Get_Speed_String(int units) const;
  std::string Get_Pressure_String(int units) const;
  std::string Get_Distance_String(int units) const;
  std::string Get_Precip_String(int units) const;

  // Dates: in the device's time zone, month and weekday names in the interface language.
  std::string DateToString(double date, std::string_view format) const;
  std::string Get_Date_String(double date, int day_format, int time_format) const;
  std::string Get_Date_String_Year(double date, int day_format, int time_format) const;
  int Get_Day_Offset_By_Week(int week, int to_week) const;
  std::optional<std::string> GetPartOfDay(int part) const;
  std::string GetPartOfDayImage(int part) const;

  // Sun times: UTC minutes of the event on the date's day, not reduced into one day, or
  // No_Sun_Event.
  int Get_Sunrise_Time(double date, float latitude, float longitude) const;
  int Get_Sunset_Time(double date, float latitude, float longitude) const;
  // The calculation itself, for a given calendar day.
  static int Sun_Event_Minutes(int day, int month, int year, float latitude, float longitude,
                               bool sunrise);

  // Weather pictures and map positions.
  std::string Index_To_Big_Image(int index) const;
  std::string Index_To_Small_Image(int index) const;
  platform::Point LatLon_To_XY(float latitude, float longitude) const;
  platform::Point LatLong_to_Point(float latitude, float longitude, platform::Size size) const;

  std::optional<std::string> Get_Path_For_File(const std::string& name) const;

  // Label styling of the settings screens.
  void Set_Label(platform::Label* label, int setting, int value) const;
  void Set_Label_Color(platform::Label* label, float red, float green, float blue) const;

  // Layout pass-throughs: every coordinate and picture name of the screens goes through these.
  bool isIPad() const { return false; }
  float Scale_Factor() const { return 1.0f; }
  std::string pathFileName(const std::string& name) const { return name; }
  platform::Rect PathRect(platform::Rect rect) const { return rect; }
  platform::Point PathPoint(platform::Point point) const { return point; }
  platform::Rect PathPositionX(platform::Rect rect) const { return rect; }
  platform::Point PathLocation(platform::Point point, int /*orientation*/) const { return point; }
  void PathFrame(int /*orientation*/, platform::View* /*context*/) const {}

  // The parameters every request to the application server carries.
  std::map<std::string, std::string> Get_URL_Params(const UrlParamInputs& inputs) const;

  int current_device = 0;

 private:
  std::string text(const std::string& english) const;
  std::string picture_name(int index) const;

  const Settings* settings_ = nullptr;
  Text_Lookup lookup_;
  Language_Source language_;
};

// printf into a string of any length; the compiler checks the arguments against the pattern.
std::string Format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
