// Fuzz target: the list of a first frame's texts that a window's start leaves in the cache folder
// for the next one. Whatever its bytes, what reads as layouts is written and read back to the same
// layouts, and laying them out ahead, one by one and on threads that a measurement then ends,
// leaves the text service measuring as before.
#include <cstdint>
#include <string>
#include <vector>

#include "Fuzz_Support.h"
#include "platform/TextsAhead.h"
#include "platform/render/PangoTextService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Folder();
  using platform::TextsAhead;
  const std::string list(reinterpret_cast<const char*>(data), size);
  const std::vector<TextsAhead::LaidOut> texts = TextsAhead::parseList(list);
  FUZZ_CHECK(texts.size() <= TextsAhead::kMaxTexts);
  FUZZ_CHECK(TextsAhead::parseList(TextsAhead::listText(texts)) == texts);

  static platform::PangoTextService* text = platform::PangoTextService::installed();
  static const double expected = text->measureWidth("Partly Cloudy", {"Helvetica", 17});
  for (size_t i = 0; i < texts.size() && i < 8; ++i) text->layOutAhead(texts[i]);
  text->layOutAheadOnThreads(texts);
  FUZZ_CHECK(text->measureWidth("Partly Cloudy", {"Helvetica", 17}) == expected);
  return 0;
}
