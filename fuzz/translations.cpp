// Fuzz target: a translation catalogue (.po). Whatever the bytes, the reader answers what it could
// read, and every text it answers fills in a value as the screens do.
#include <cstdint>
#include <string_view>

#include "Fuzz_Support.h"
#include "app/Localization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& [key, value] : Localization::Parse_Po(text)) {
    FUZZ_CHECK(!value.empty());
    Fill(value, "12");
    Fill(key, value);
  }
  return 0;
}
