// The application server's weather answers read into records.
#include "data/Weather_Answers.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <exception>
#include <functional>

#include "data/Answer_Limits.h"
#include "format/Util.h"
#include "platform/Dates.h"

using platform::Array;
using platform::Dict;
using platform::Value;

namespace {

// A time of the answer read with `pattern`, in seconds since 1970. Unreadable, or beyond any time
// (a lenient reading takes "0603201309300" for a year in the millions), it reads as 1970, as an
// unreadable date always has.
double Answer_Time(const std::string& field, const char* pattern, const std::string& zone) {
  double t =
      platform::Dates::parse(field, pattern, platform::Dates::Fixed_Locale, zone).value_or(0.0);
  return Answer_Limits::Seconds_Fit(t) ? t : 0.0;
}

constexpr const char* Observation_Pattern = "ddMMyyyyHHmm";
constexpr const char* Day_Pattern = "e-MM-dd-yyyy";
constexpr double Seconds_Per_Day = 86400;

using Result = Weather_Answers::Result;
using Verdict = Weather_Answers::Verdict;

// One field of an answer and the record key it goes to.
struct Field_Layout {
  std::size_t offset;
  const char* key;
  int type;
  const char* step;  // the step's name in its exception message
};

constexpr int S = Weather_Answers::Type_String;
constexpr int I = Weather_Answers::Type_Int;
constexpr int F = Weather_Answers::Type_Float;

constexpr Field_Layout Current_Fields[] = {
    {5, "image", I, "image"},
    {6, "description", S, "description"},
    {7, "temperature", I, "temperature"},
    {8, "comfort", I, "comfort"},
    {9, "wind_speed", I, "wind speed"},
    {10, "pressure", F, "pressure"},
    {11, "wind_direction", S, "wind_direction"},
    {12, "humidity", I, "humidity"},
    {13, "visibility", F, "visibility"},
    {14, "dew_point", I, "dew point"},
    {15, "baro_tendency", S, "baro tendency"},
};

// Offsets from the day part's first field, which holds its weekday.
constexpr Field_Layout Day_Part_Fields[] = {
    {1, "part_of_day", I, "part of day"},  {2, "image", I, "image"},
    {3, "description", S, "description"},  {4, "temperature", I, "temperature"},
    {5, "wind_speed", I, "wind speed"},    {6, "wind_direction", S, "wind direction"},
    {7, "humidity", I, "humidity"},        {8, "dew_point", F, "dew point"},
    {9, "comfort", I, "comfort"},          {10, "visibility", F, "visibility"},
    {11, "precip_prob", I, "precip_prob"}, {12, "precip_total", F, "precip_total"},
};
constexpr std::size_t Day_Part_First = 17;
constexpr std::size_t Day_Part_Size = 13;

// Offsets from the day's first field, which holds its date.
constexpr Field_Layout Day_Fields[] = {
    {1, "image", I, "image"},
    {2, "description", S, "description"},
    {3, "temp_high", I, "temp high"},
    {4, "temp_low", I, "temp low"},
    {5, "wind_speed", I, "wind_speed"},
    {6, "wind_direction", S, "wind_direction"},
    {7, "humidity", I, "humidity"},
    {8, "comfort", I, "comfort"},
    {9, "precip_prob", I, "precip_prob"},
    {10, "uv_index", S, "uv_index"},
    {11, "precip_total", F, "precip_total"},
};
constexpr std::size_t Day_First = 2;
constexpr std::size_t Day_Size = 12;

// Runs one guarded step: a failure is recorded as "<parser>(<step>): <reason>" and parsing goes
// on with the next step.
void Step(Result& result, const std::string& parser, const char* step,
          const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    result.exceptions.push_back(parser + "(" + step + "): " + e.what());
  } catch (...) {
    result.exceptions.push_back(parser + "(" + step + "): unknown error");
  }
}

// The checks every parser starts with. `second_step` names the separate step of the "-1" check;
// without it the "[START]" and "-1" checks are one "marker" step. Answers whether to go on; when
// not, the verdict says why.
bool Marker_Check(std::string_view text, const std::string& parser, const char* second_step,
                  Weather_Answers::Fields& fields, Result& result) {
  using W = Weather_Answers;
  bool go_on = true;
  result.verdict = Verdict::Rejected;
  Step(result, parser, "prepare", [&] {
    fields = W::Split_Fields(text);
    // An answer with a field no screen could show is no answer at all.
    if (fields.empty() || !Answer_Limits::Fields_Fit(fields)) {
      go_on = false;
      return;
    }
    if (fields[0] == W::Out_Of_Date_Marker) {
      result.verdict = Verdict::Out_Of_Date;
      if (fields.size() > 1) result.link = fields[1];
      go_on = false;
    }
  });
  if (!go_on) return false;
  auto is_start = [&] { return W::Field_To_String(fields, 0) == W::Start_Marker; };
  auto no_data = [&] { return W::Field_To_String(fields, 1) == W::No_Data; };
  if (second_step) {
    Step(result, parser, "marker", [&] {
      if (!is_start()) go_on = false;
    });
    if (!go_on) return false;
    Step(result, parser, second_step, [&] {
      if (no_data()) go_on = false;
    });
  } else {
    Step(result, parser, "marker", [&] {
      if (!is_start() || no_data()) go_on = false;
    });
  }
  return go_on;
}

void Store_Fields(const Weather_Answers::Fields& fields, std::size_t first,
                  std::span<const Field_Layout> layouts, Dict& target, const std::string& parser,
                  Result& result, const Weather_Answers::Reading& reading) {
  for (const Field_Layout& layout : layouts) {
    Step(result, parser, layout.step, [&] {
      Weather_Answers::Parse_Field(fields, first + layout.offset, target, layout.type, layout.key,
                                   reading);
    });
  }
}

// A field read outside the guarded steps: a missing one reads as text no date matches.
std::string Field_Or_Empty(const Weather_Answers::Fields& fields, std::size_t index) {
  return index < fields.size() ? fields[index] : std::string();
}

bool Is_Space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

Weather_Answers::Field_Missing::Field_Missing(std::size_t index, std::size_t count)
    : std::out_of_range(count == 0
                            ? "index " + std::to_string(index) + " beyond bounds for empty answer"
                            : "index " + std::to_string(index) + " beyond bounds [0 .. " +
                                  std::to_string(count - 1) + "]") {}

std::optional<std::string> Weather_Answers::Decode_UTF8(std::span<const uint8_t> bytes) {
  std::size_t i = 0, n = bytes.size();
  while (i < n) {
    uint8_t c = bytes[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    uint32_t code;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      code = c & 0x07;
    } else {
      return std::nullopt;
    }
    if (i + length > n) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      uint8_t t = bytes[i + k];
      if ((t & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond the last plane are not UTF-8.
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF))
      return std::nullopt;
    i += length;
  }
  return std::string(reinterpret_cast<const char*>(bytes.data()), n);
}

Weather_Answers::Fields Weather_Answers::Split_Fields(std::string_view text) {
  Fields fields;
  if (text.empty()) return fields;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) {
      fields.emplace_back(text.substr(start));
      break;
    }
    fields.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return fields;
}

const std::string& Weather_Answers::Field_To_String(const Fields& fields, std::size_t index) {
  if (index >= fields.size()) throw Field_Missing(index, fields.size());
  return fields[index];
}

int Weather_Answers::Leading_Int(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && Is_Space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  bool overflow = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    if (!overflow) {
      value = value * 10 + (text[i] - '0');
      if (value > static_cast<long long>(INT_MAX) + 1) overflow = true;
    }
  }
  if (negative) value = -value;
  if (overflow || value > INT_MAX) return negative ? INT_MIN : INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

float Weather_Answers::Leading_Float(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && Is_Space(text[i])) ++i;
  std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  if (digits == 0) return 0.0f;
  // An exponent counts only when digits follow it.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      i = j;
    }
  }
  std::string_view number = text.substr(start, i - start);
  if (!number.empty() && number[0] == '+') number.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    // Beyond the range of a double: a negative exponent gives zero, else infinity, signed.
    bool negative = !number.empty() && number[0] == '-';
    std::size_t e = number.find_first_of("eE");
    bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    float magnitude = tiny ? 0.0f : HUGE_VALF;
    return negative ? -magnitude : magnitude;
  }
  return static_cast<float>(value);
}

int Weather_Answers::Field_To_Int(const Fields& fields, std::size_t index) {
  const std::string& field = Field_To_String(fields, index);
  if (field == "N/A") return Missing_Int;
  return Leading_Int(field);
}

float Weather_Answers::Field_To_Float(const Fields& fields, std::size_t index) {
  const std::string& field = Field_To_String(fields, index);
  if (field == "N/A") return Missing_Float;
  return Leading_Float(field);
}

double Weather_Answers::Field_To_TimeInterval(const Fields& fields, std::size_t index,
                                              const Reading& reading) {
  const std::string& field = Field_To_String(fields, index);
  return Answer_Time(field, Observation_Pattern, reading.zone) - reading.now;
}

void Weather_Answers::Parse_Field(const Fields& fields, std::size_t index, Dict& target, int type,
                                  const std::string& name, const Reading& reading) {
  switch (type) {
    case Type_String:
      target[name] = Value(Field_To_String(fields, index));
      break;
    case Type_Int: {
      int v = Field_To_Int(fields, index);
      // A value beyond any weather counts as missing, as "N/A" does.
      if (v == Missing_Int || !Answer_Limits::Weather_Value_Fits(v))
        target.erase(name);
      else
        target[name] = Value::integer(v);
      break;
    }
    case Type_Float: {
      float v = Field_To_Float(fields, index);
      if (v == Missing_Float || !Answer_Limits::Weather_Value_Fits(v))
        target.erase(name);
      else
        target[name] = Value::real(static_cast<double>(v));
      break;
    }
    case Type_Time_Interval:
      target[name] = Value::real(Field_To_TimeInterval(fields, index, reading));
      break;
    default:
      break;
  }
}

Weather_Answers::Result Weather_Answers::String_To_Current_Weather(std::string_view text,
                                                                   const Reading& reading) {
  const std::string parser = "String_To_Current_Weather";
  Result result;
  Fields fields;
  if (!Marker_Check(text, parser, "second", fields, result)) return result;

  Step(result, parser, "observation", [&] {
    Value city(Field_To_String(fields, 1));
    Value state(Field_To_String(fields, 2));
    Value country(Field_To_String(fields, 3));
    result.fields["observation_city"] = city;
    result.fields["observation_state"] = state;
    result.fields["observation_country"] = country;
  });

  // The server sends the city's wall-clock time; read as device time, the difference is the
  // city's clock offset. A missing or unreadable time reads as 1970, as an unreadable date does.
  double t = Answer_Time(Field_Or_Empty(fields, 4), Observation_Pattern, reading.zone);
  result.fields["date_time"] = Value::real(t - reading.now);

  Dict weather;
  Store_Fields(fields, 0, Current_Fields, weather, parser, result, reading);
  result.fields["current_weather"] = Value(std::move(weather));
  result.verdict = Verdict::Stored;
  return result;
}

Weather_Answers::Result Weather_Answers::String_To_48_Hours(std::string_view text,
                                                            const Reading& reading) {
  const std::string parser = "String_To_48_Hours";
  Result result;
  Fields fields;
  if (!Marker_Check(text, parser, "first", fields, result)) return result;

  static const Util util;
  Array parts;
  double x = 0;
  int prev = 0;
  const int today = platform::Dates::components(reading.now, reading.zone).weekday;
  for (int k = 0; k < Day_Parts; ++k) {
    std::size_t b = Day_Part_First + Day_Part_Size * static_cast<std::size_t>(k);
    Dict part;
    // Day parts of one weekday share a date; each change of weekday moves on by one day. The
    // first part is dated on the nearest day with its weekday, so a server still on yesterday
    // evening is dated yesterday.
    Step(result, parser, "time", [&] {
      int w = Leading_Int(Field_To_String(fields, b));
      // A weekday that is none (outside 1…7) would date the parts millions of days away; the
      // first part is then dated today.
      if (k == 0)
        x = w >= 1 && w <= 7 ? util.Get_Day_Offset_By_Week(w, today) * Seconds_Per_Day : 0.0;
      else if (w != prev)
        x += Seconds_Per_Day;
      prev = w;
    });
    part["date_time"] = Value::real(reading.now + x);
    Store_Fields(fields, b, Day_Part_Fields, part, parser, result, reading);
    parts.emplace_back(std::move(part));
  }
  result.fields["forecast_48_hours"] = Value(std::move(parts));
  result.verdict = Verdict::Stored;
  return result;
}

Weather_Answers::Result Weather_Answers::String_To_Forecast_15(std::string_view text,
                                                               const Reading& reading) {
  const std::string parser = "String_To_Forecast_15";
  Result result;
  Fields fields;
  if (!Marker_Check(text, parser, nullptr, fields, result)) return result;

  Array days;
  for (int d = 0; d < Days; ++d) {
    std::size_t c = Day_First + Day_Size * static_cast<std::size_t>(d);
    Dict day;
    // A missing or unreadable date gives 0.
    double date = Answer_Time(Field_Or_Empty(fields, c), Day_Pattern, reading.zone);
    day["date_time"] = Value::real(date);
    Store_Fields(fields, c, Day_Fields, day, parser, result, reading);
    days.emplace_back(std::move(day));
  }
  result.fields["forecast_15_days"] = Value(std::move(days));
  result.verdict = Verdict::Stored;
  return result;
}
