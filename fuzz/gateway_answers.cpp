// Fuzz target: an upstream answer as cirrodyne-server's gateway takes it. Whatever the bytes, what
// it keeps of a forecast maps to whole protocol answers of short fields, and a picture is decoded
// only within its limits.
#include <cstdint>
#include <string>

#include "Fuzz_Support.h"
#include "Gateway_Limits.h"
#include "Open_Meteo.h"
#include "Pictures.h"

namespace {

// A field count and no field longer than a weather value, a description or a city name.
void Check_Answer(const std::optional<std::string>& answer, std::size_t fields) {
  if (!answer) return;
  std::size_t count = 1, length = 0;
  for (std::size_t i = 0; i < answer->size(); ++i) {
    if (answer->compare(i, 2, "\r\n") == 0) {
      ++count;
      length = 0;
      ++i;
      continue;
    }
    FUZZ_CHECK(++length <= 64);
  }
  FUZZ_CHECK(count == fields);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  if (auto picture = Pictures::Decode(body)) {
    FUZZ_CHECK(picture->width <= Gateway_Limits::Picture_Side);
    FUZZ_CHECK(picture->height <= Gateway_Limits::Picture_Side);
    FUZZ_CHECK(picture->rgba.size() ==
               static_cast<std::size_t>(picture->width) * picture->height * 4);
    FUZZ_CHECK(Pictures::Decode(Pictures::Encode_Png(*picture)).has_value());
  }
  const std::optional<std::string> kept = Open_Meteo::Kept(body);
  if (!kept) return 0;
  // What is kept is kept again unchanged.
  FUZZ_CHECK(Open_Meteo::Kept(*kept) == kept);
  City city{"24384", "New York", "NY", "USA", 40.71, -74.01, 8000000, "America/New_York", "", ""};
  std::string error;
  for (std::int64_t utc : {1709647200LL, 1765000000LL}) {
    for (const char* lang : {"en", "ru"}) {
      Check_Answer(Open_Meteo::Detailed(city, *kept, utc, lang, error), 121);
      Check_Answer(Open_Meteo::Expanded_15(city, *kept, utc, lang, error), 182);
    }
  }
  return 0;
}
