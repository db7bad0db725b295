// Fuzz target: a weather answer as the update cycle reads it. Whatever the bytes, the parsers
// store only values that fit the screens, and a city holding what they stored is written to the
// city file and read back as it was.
#include <cstdint>
#include <span>
#include <string>

#include "Fuzz_Support.h"
#include "data/Answer_Limits.h"
#include "data/Weather_Answers.h"
#include "platform/PropertyList.h"

namespace {

using platform::Value;

// Every number of a stored weather record is a weather value or a time.
void Check_Numbers(const Value& v, const std::string& key) {
  if (v.isDict()) {
    for (const auto& [k, e] : v.asDict()) Check_Numbers(e, k);
  } else if (v.isArray()) {
    for (const Value& e : v.asArray()) Check_Numbers(e, key);
  } else if (v.isNumber()) {
    if (key == "date_time")
      FUZZ_CHECK(Answer_Limits::Seconds_Fit(v.asDouble()));
    else
      FUZZ_CHECK(Answer_Limits::Weather_Value_Fits(v.asDouble()));
  } else if (v.isString()) {
    FUZZ_CHECK(v.asString().size() <= Answer_Limits::Max_Field_Bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Folder();
  std::optional<std::string> text =
      Answer_Limits::Answer_Text(std::span<const uint8_t>(data, size));
  if (!text) return 0;
  const Weather_Answers::Reading reading{1765000000, "UTC"};
  Value city(platform::Dict{{"city_name", Value("Fuzz")}, {"code", Value("1")}});
  for (const auto& result : {Weather_Answers::String_To_Current_Weather(*text, reading),
                             Weather_Answers::String_To_48_Hours(*text, reading),
                             Weather_Answers::String_To_Forecast_15(*text, reading)}) {
    if (!result.stored()) continue;
    for (const auto& [key, value] : result.fields) {
      Check_Numbers(value, key);
      city[key] = value;
    }
  }
  // What the city file holds reads back as it was written.
  const std::string written = platform::PropertyList::serialize(Value(platform::Array{city}));
  const Value read = platform::PropertyList::parseArray(written);
  FUZZ_CHECK(!read.isNil());
  FUZZ_CHECK(platform::PropertyList::serialize(read) == written);
  return 0;
}
