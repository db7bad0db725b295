// Fuzz target: a picture from a server or a file. Whatever the bytes, a picture is refused or
// decoded within the size limits, and a decoded one crops, scales, and encodes to a PNG that
// decodes to its own size.
#include <cstdint>
#include <memory>
#include <vector>

#include "Fuzz_Support.h"
#include "platform/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  std::shared_ptr<platform::Image> picture = platform::Image::fromData(bytes);
  if (!picture) return 0;
  FUZZ_CHECK(picture->pixelWidth() > 0 && picture->pixelWidth() <= platform::Image::Max_Side);
  FUZZ_CHECK(picture->pixelHeight() > 0 && picture->pixelHeight() <= platform::Image::Max_Side);
  picture->crop({1, 1, picture->pixelWidth() / 2.0, picture->pixelHeight() / 2.0});
  picture->scaledTo({16, 16}, 1);
  std::vector<uint8_t> png = picture->pngData();
  std::shared_ptr<platform::Image> again = platform::Image::fromData(png);
  FUZZ_CHECK(again != nullptr);
  FUZZ_CHECK(again->pixelWidth() == picture->pixelWidth());
  FUZZ_CHECK(again->pixelHeight() == picture->pixelHeight());
  return 0;
}
