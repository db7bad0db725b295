// Fuzz target: the property-list reader, and the city file's save and reload. Whatever the bytes,
// a text that reads as a property list is written and read back to the same text, and a list of
// cities cleaned as the city file's reader cleans them does so too.
#include <cstdint>
#include <string>
#include <string_view>

#include "Fuzz_Support.h"
#include "data/Answer_Limits.h"
#include "platform/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Folder();
  std::string_view xml(reinterpret_cast<const char*>(data), size);
  platform::Value value = platform::PropertyList::parse(xml);
  if (value.isNil()) return 0;
  const std::string written = platform::PropertyList::serialize(value);
  const platform::Value again = platform::PropertyList::parse(written);
  FUZZ_CHECK(!again.isNil());
  FUZZ_CHECK(platform::PropertyList::serialize(again) == written);
  if (!value.isArray()) return 0;
  // The city file: its records made safe to show, saved, and loaded again.
  for (platform::Value& element : value.array()) Answer_Limits::Clean_City_Record(element);
  const std::string path = fuzz_support::Folder() + "/Cities8.tmp";
  FUZZ_CHECK(platform::PropertyList::writeToFile(value, path));
  const platform::Value loaded = platform::PropertyList::readArrayFromFile(path);
  FUZZ_CHECK(!loaded.isNil());
  FUZZ_CHECK(platform::PropertyList::serialize(loaded) == platform::PropertyList::serialize(value));
  return 0;
}
