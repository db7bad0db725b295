// The application server's weather answers read into records: current conditions with the
// 48 hours by day part ("detailed.php") and the 15 days ("expanded_15.php"). Pure functions of the
// answer text and the moment of reading; showing alerts and storing the records is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Value.h"

class Weather_Answers {
 public:
  using Fields = std::vector<std::string>;

  static constexpr const char* Start_Marker = "[START]";
  static constexpr const char* Out_Of_Date_Marker = "[OUT_OF_DATE]";
  static constexpr const char* No_Data = "-1";
  // What the numeric readers give for "N/A", and the mark of a missing value in the records.
  static constexpr int Missing_Int = 65535;
  static constexpr float Missing_Float = 65535.0f;
  static constexpr int Detailed_Field_Count = 121;
  static constexpr int Forecast_15_Field_Count = 182;
  static constexpr int Day_Parts = 8;
  static constexpr int Days = 15;

  enum class Verdict {
    Stored,       // the record keys are in `fields`
    Rejected,     // standard message 7 is due; nothing is stored
    Out_Of_Date,  // the server no longer serves this build; `link` holds the newer version's link
  };

  // The place and moment of reading: the local observation time and the dates are read in the
  // device's time zone, and the city's clock offset is taken against `now`.
  struct Reading {
    double now = 0;
    std::string zone;  // empty: the device's time zone
  };

  struct Result {
    Verdict verdict = Verdict::Rejected;
    std::string link;
    // The "Exception" messages of the steps that failed, in order ("String_To_...(step): reason").
    std::vector<std::string> exceptions;
    // The keys to put into the city record, replacing what it held under them.
    platform::Dict fields;
    bool stored() const { return verdict == Verdict::Stored; }
  };

  // A field asked for beyond the end of the answer.
  class Field_Missing : public std::out_of_range {
   public:
    Field_Missing(std::size_t index, std::size_t count);
  };

  // The body as text; nothing when it is not valid UTF-8 (such a body counts as an empty answer).
  static std::optional<std::string> Decode_UTF8(std::span<const uint8_t> bytes);
  // The fields of an answer: split at every "\r\n", nothing trimmed. An empty text has no field.
  static Fields Split_Fields(std::string_view text);

  // Fields 0 … 15 of a "detailed.php" answer: "observation_city", "observation_state",
  // "observation_country", "date_time" (the city's clock offset) and "current_weather".
  static Result String_To_Current_Weather(std::string_view text, const Reading& reading);
  // The eight day parts of the same answer: "forecast_48_hours".
  static Result String_To_48_Hours(std::string_view text, const Reading& reading);
  // An "expanded_15.php" answer: "forecast_15_days".
  static Result String_To_Forecast_15(std::string_view text, const Reading& reading);

  // The field readers; an index beyond the end throws Field_Missing.
  static const std::string& Field_To_String(const Fields& fields, std::size_t index);
  // The field's leading whole number (0 when there is none); 65535 for "N/A".
  static int Field_To_Int(const Fields& fields, std::size_t index);
  // The field's leading decimal number (0 when there is none); 65535.0 for "N/A".
  static float Field_To_Float(const Fields& fields, std::size_t index);
  // The field read as a local time "ddMMyyyyHHmm" minus `reading.now`, in seconds.
  static double Field_To_TimeInterval(const Fields& fields, std::size_t index,
                                      const Reading& reading);

  // The value types of Parse_Field.
  static constexpr int Type_String = 0;
  static constexpr int Type_Int = 1;
  static constexpr int Type_Time_Interval = 2;
  static constexpr int Type_Float = 3;
  // Stores field `index` under `name` in `target`: a string as it stands, a number unless it is
  // the missing mark (the key is then removed).
  static void Parse_Field(const Fields& fields, std::size_t index, platform::Dict& target, int type,
                          const std::string& name, const Reading& reading);

  // The longest leading number of a text, as the platform's string-to-number reading takes it:
  // leading white space, a sign, digits (and for decimals a fraction and an exponent); 0 when
  // there is none. Whole numbers beyond the int range give its end.
  static int Leading_Int(std::string_view text);
  static float Leading_Float(std::string_view text);
};
