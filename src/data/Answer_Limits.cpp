// The sizes and ranges the application accepts from outside.
#include "data/Answer_Limits.h"

#include <cmath>

#include "data/Weather_Answers.h"
#include "platform/PropertyList.h"

using platform::Value;

namespace {

// The numeric keys of the three weather records; everything else in them is text.
constexpr const char* Number_Keys[] = {
    "image",        "temperature", "comfort",   "wind_speed",  "pressure",
    "humidity",     "visibility",  "dew_point", "part_of_day", "precip_prob",
    "precip_total", "temp_high",   "temp_low",
};

// Clean_Weather leaves a key that is not listed as it is, so a new numeric key must join the array
// to have its kind and range checked.
bool Is_Number_Key(const std::string& key) {
  for (const char* k : Number_Keys)
    if (key == k) return true;
  return false;
}

// The longest leading piece of at most `limit` bytes that ends on a whole UTF-8 character.
void Cut_Text(std::string& text, std::size_t limit) {
  if (text.size() <= limit) return;
  // text[end] is the first byte to be dropped. With a limit of 1024 and a two-byte character at
  // 1023 and 1024, it is a continuation byte, so end steps back to 1023 and the whole character
  // goes.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

// Walks nested arrays and dictionaries in place; keys are not cut, only values.
void Clean_Texts(Value& v) {
  if (v.isString()) {
    std::string s = v.asString();
    if (s.size() > Answer_Limits::Max_Field_Bytes) {
      Cut_Text(s, Answer_Limits::Max_Field_Bytes);
      v = Value(std::move(s));
    }
  } else if (v.isArray()) {
    for (Value& e : v.array()) Clean_Texts(e);
  } else if (v.isDict()) {
    for (auto& [key, e] : v.dict()) Clean_Texts(e);
  }
}

void Clean_Weather(Value& record) {
  if (!record.isDict()) return;
  platform::Dict& d = record.dict();
  for (auto it = d.begin(); it != d.end();) {
    const std::string& key = it->first;
    const Value& v = it->second;
    bool bad = false;
    if (key == "date_time")
      bad = !v.isNumber() || !Answer_Limits::Seconds_Fit(v.asDouble());
    else if (Is_Number_Key(key))
      bad = !v.isNumber() || !Answer_Limits::Weather_Value_Fits(v.asDouble());
    // The verdict is reached before the erase, which ends the life of key and v; erase hands back
    // the next entry, so none is skipped.
    it = bad ? d.erase(it) : std::next(it);
  }
}

}  // namespace

std::optional<std::string> Answer_Limits::Answer_Text(std::span<const uint8_t> bytes) {
  std::optional<std::string> text = Weather_Answers::Decode_UTF8(bytes);
  if (!text) return std::nullopt;
  return platform::PropertyList::xmlText(*text);
}

// Lengths count bytes, not characters: 1024 passes, 1025 does not, and an empty list fits.
bool Answer_Limits::Fields_Fit(const std::vector<std::string>& fields) {
  for (const std::string& f : fields)
    if (f.size() > Max_Field_Bytes) return false;
  return true;
}

bool Answer_Limits::Fields_Fit(const std::vector<std::string_view>& fields) {
  for (std::string_view f : fields)
    if (f.size() > Max_Field_Bytes) return false;
  return true;
}

bool Answer_Limits::Weather_Value_Fits(double value) {
  // Not-a-number fails both comparisons and an infinity fails one, so neither needs a test of its
  // own.
  return value >= -Max_Weather_Value && value <= Max_Weather_Value;
}

void Answer_Limits::Clean_City_Record(Value& city) {
  if (!city.isDict()) return;
  Clean_Texts(city);
  platform::Dict& d = city.dict();
  for (auto& [key, v] : d) {
    // Stamps: a value that is no time reads as never.
    if (key.rfind("last_update_", 0) == 0 && v.isNumber() && !Seconds_Fit(v.asDouble()))
      v = Value::real(-1.0);
  }
  // Unlike a stamp, a bad time is removed, so it reads as missing rather than as -1.
  if (auto it = d.find("date_time");
      it != d.end() && (!it->second.isNumber() || !Seconds_Fit(it->second.asDouble())))
    d.erase(it);
  if (auto it = d.find("current_weather"); it != d.end()) Clean_Weather(it->second);
  // Periods are cleaned inside but never removed, because Cities reads them by their position in
  // the list.
  for (const char* list : {"forecast_48_hours", "forecast_15_days"})
    if (auto it = d.find(list); it != d.end() && it->second.isArray())
      for (Value& e : it->second.array()) Clean_Weather(e);
}
