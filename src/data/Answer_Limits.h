// What the application takes from the application server and keeps from its own city file: the
// sizes it accepts, the text it can store, and the range of every weather value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Value.h"

class Answer_Limits {
 public:
  // An answer body beyond this is not read further; the attempt counts as a failed one.
  static constexpr std::size_t Max_Answer_Bytes = 1 << 20;
  // A longer field makes the whole answer a rejected one (standard message 7).
  static constexpr std::size_t Max_Field_Bytes = 1024;
  // A search answer that names more cities is rejected (the server sends 50 at most).
  static constexpr int Max_Found_Cities = 1000;
  // A weather value beyond this magnitude (in the server's units) is taken as missing; every
  // screen then shows its dash.
  static constexpr double Max_Weather_Value = 99999;
  // A time (seconds since 1970) or a clock offset beyond this magnitude, about the year 33658, is
  // no time at all.
  static constexpr double Max_Seconds = 1e12;
  // Coordinates beyond these (degrees) are off the globe; such a coordinate is taken as missing.
  static constexpr double Max_Latitude = 90;
  static constexpr double Max_Longitude = 180;

  // The body as text: valid UTF-8 with the characters an XML 1.0 file cannot hold left out.
  // Nothing when the body is not valid UTF-8 (such a body counts as an empty answer).
  static std::optional<std::string> Answer_Text(std::span<const uint8_t> bytes);
  // Whether every field is within Max_Field_Bytes.
  static bool Fields_Fit(const std::vector<std::string>& fields);
  static bool Fields_Fit(const std::vector<std::string_view>& fields);
  // Whether a weather value can be shown and converted: finite and within Max_Weather_Value.
  static bool Weather_Value_Fits(double value);
  static bool Seconds_Fit(double value) { return value >= -Max_Seconds && value <= Max_Seconds; }

  // A city record read from the city file, made safe to show: weather values of the wrong kind
  // or out of range are taken out (they read as missing), stamps out of range read as never, and
  // a text longer than Max_Field_Bytes (which older versions could store) is cut to it.
  static void Clean_City_Record(platform::Value& city);
};
