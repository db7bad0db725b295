// Fuzz target: a search answer as the city search reads it. Whatever the bytes, no more cities
// are found than are allowed, and the list with every found city added is written to the city
// file and read back as it was.
#include <cstdint>
#include <span>
#include <string>

#include "Fuzz_Support.h"
#include "data/Answer_Limits.h"
#include "data/Cities.h"
#include "platform/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::App();
  std::string text = Answer_Limits::Answer_Text(std::span<const uint8_t>(data, size)).value_or("");
  Cities cities;
  cities.Init_Cities().Add_Default_Cities();
  if (!cities.Get_Cities_From_Content(text)) return 0;
  FUZZ_CHECK(cities.Founded_Count() <= Answer_Limits::Max_Found_Cities);
  for (int i = 0; i < cities.Founded_Count(); ++i) {
    if (!cities.Founded_At_List(i)) cities.Founded_Add_To_List(i);
    cities.Get_Latitude(cities.City_Count() - 1);
    cities.Get_Longitude(cities.City_Count() - 1);
  }
  platform::Array list;
  for (const auto& record : cities.city()) list.push_back(*record);
  const std::string written = platform::PropertyList::serialize(platform::Value(list));
  const platform::Value read = platform::PropertyList::parseArray(written);
  FUZZ_CHECK(!read.isNil());
  FUZZ_CHECK(read.asArray().size() == list.size());
  FUZZ_CHECK(platform::PropertyList::serialize(read) == written);
  // Alerts of the guarded readers pile up in the application otherwise.
  platform::Application& app = fuzz_support::App();
  while (!app.alerts().empty()) app.removeAlert(app.alerts().front().get());
  return 0;
}
