// Pictures larger than any the application shows are refused from their header, before decoding.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Image.h"

namespace {

using platform::Image;

std::vector<uint8_t> Png(int width, int height) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  auto image = Image::fromSurface(s, 1);
  return image ? image->pngData() : std::vector<uint8_t>{};
}

std::vector<uint8_t> Jpeg(int width, int height) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  auto image = Image::fromSurface(s, 1);
  return image ? image->jpegData(0.5) : std::vector<uint8_t>{};
}

void Put_Be32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The PNG with the size its header claims changed (the chunk's check sum then no longer fits,
// which a refusal from the header never looks at).
std::vector<uint8_t> Png_Claiming(int width, int height) {
  std::vector<uint8_t> b = Png(8, 8);
  Put_Be32(b, 16, static_cast<uint32_t>(width));
  Put_Be32(b, 20, static_cast<uint32_t>(height));
  return b;
}

std::vector<uint8_t> Jpeg_Claiming(int width, int height) {
  std::vector<uint8_t> b = Jpeg(8, 8);
  for (size_t i = 0; i + 8 < b.size(); ++i)
    if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
      b[i + 5] = static_cast<uint8_t>(height >> 8);
      b[i + 6] = static_cast<uint8_t>(height);
      b[i + 7] = static_cast<uint8_t>(width >> 8);
      b[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  return b;
}

TEST(PictureLimits, PicturesUpToTheLargestSideAreDecodedLargerOnesRefused) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool decoded;
  } cases[] = {
      {"PNG at the largest side", Png(Image::Max_Side, 1), true},
      {"PNG one pixel wider", Png(Image::Max_Side + 1, 1), false},
      {"PNG one pixel taller", Png(1, Image::Max_Side + 1), false},
      {"PNG header claiming 16000 x 16000", Png_Claiming(16000, 16000), false},
      {"PNG header claiming 2^31 x 1", Png_Claiming(INT32_MAX, 1), false},
      {"JPEG at the largest side", Jpeg(Image::Max_Side, 8), true},
      {"JPEG one pixel wider", Jpeg(Image::Max_Side + 1, 8), false},
      {"JPEG header claiming 16000 x 16000", Jpeg_Claiming(16000, 16000), false},
      {"JPEG header claiming 65535 x 65535", Jpeg_Claiming(65535, 65535), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    EXPECT_EQ(Image::fromData(c.bytes) != nullptr, c.decoded);
  }
}

TEST(PictureLimits, AFileLargerThanAnyPictureIsNotRead) {
  std::vector<uint8_t> big = Jpeg(16, 16);
  ASSERT_TRUE(Image::fromData(big));
  big.resize(Image::Max_File_Bytes + 1, 0);
  EXPECT_EQ(Image::fromData(big), nullptr);
}

}  // namespace
