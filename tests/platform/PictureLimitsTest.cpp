// Pictures larger than any the application shows are refused from their header, before decoding.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Config.h"
#include "platform/Image.h"
#include "support/Temp_Folder.h"

namespace {

using platform::Image;

// Encodes a freshly made cairo picture through the platform's own writer, so the cases need no
// stored files. Sizes over the limit take this path too, so it has to encode pictures that
// fromData then refuses. A picture that could not be made comes back as an empty vector, which
// callers must check for.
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

// Most significant byte first, as PNG stores its numbers: 16000 is 0x3E80 and becomes 00 00 3E 80.
// The caller must leave four bytes from `at` on.
void Put_Be32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The PNG with the size its header claims changed (the chunk's check sum then no longer fits,
// which a refusal from the header never looks at).
std::vector<uint8_t> Png_Claiming(int width, int height) {
  std::vector<uint8_t> b = Png(8, 8);
  // A PNG opens with an 8-byte signature, then the header chunk's 4-byte length and 4-byte type,
  // so the width is at 16 and the height at 20.
  Put_Be32(b, 16, static_cast<uint32_t>(width));
  Put_Be32(b, 20, static_cast<uint32_t>(height));
  return b;
}

// An 8 x 8 PNG with a text chunk before its end chunk that announces `length` bytes and holds
// `held`.
std::vector<uint8_t> Png_With_Text(uint32_t length, size_t held) {
  std::vector<uint8_t> b = Png(8, 8);
  // Four bytes of length, four of type, the held bytes and four of check sum, which stay 'x'.
  std::vector<uint8_t> chunk(8 + held + 4, 'x');
  Put_Be32(chunk, 0, length);
  std::memcpy(chunk.data() + 4, "tEXt", 4);
  // The end chunk holds no data and is therefore 12 bytes long: length, type and check sum.
  // Inserting there keeps it last.
  b.insert(b.end() - 12, chunk.begin(), chunk.end());
  return b;
}

std::vector<uint8_t> Jpeg_Claiming(int width, int height) {
  std::vector<uint8_t> b = Jpeg(8, 8);
  // Looks for the first start-of-frame marker, baseline (C0) or progressive (C2). The bound i + 8
  // keeps the last byte written below inside the vector, and adding on the left avoids wrapping
  // below zero for a short one.
  for (size_t i = 0; i + 8 < b.size(); ++i)
    if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
      // After the marker come two bytes of length and one of precision, then the height before the
      // width, each in two bytes. So 65535 is the largest side a JPEG can claim.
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
      {"PNG with a text chunk announcing 2 GB", Png_With_Text(1952791149, 37), false},
      {"PNG with a text chunk announcing a byte beyond the file", Png_With_Text(38, 37), false},
      {"PNG cut before its end chunk",
       [] {
         std::vector<uint8_t> b = Png(8, 8);
         // Takes off exactly the end chunk; all the pixel data is still there, and the picture
         // must be refused all the same.
         b.resize(b.size() - 12);
         return b;
       }(),
       false},
      {"PNG with bytes after its end chunk",
       [] {
         std::vector<uint8_t> b = Png(8, 8);
         b.insert(b.end(), 100, 0);
         return b;
       }(),
       true},
      {"JPEG at the largest side", Jpeg(Image::Max_Side, 8), true},
      {"JPEG one pixel wider", Jpeg(Image::Max_Side + 1, 8), false},
      {"JPEG header claiming 16000 x 16000", Jpeg_Claiming(16000, 16000), false},
      {"JPEG header claiming 65535 x 65535", Jpeg_Claiming(65535, 65535), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empty bytes would be refused as well, so without this check a failed encoding would let the
    // refusal cases pass untested.
    ASSERT_FALSE(c.bytes.empty());
    EXPECT_EQ(Image::fromData(c.bytes) != nullptr, c.decoded);
  }
}

TEST(PictureLimits, AFileLargerThanAnyPictureIsNotRead) {
  std::vector<uint8_t> big = Jpeg(16, 16);
  // The same bytes decode before they are padded, so the refusal below can only come from the
  // added length.
  ASSERT_TRUE(Image::fromData(big));
  big.resize(Image::Max_File_Bytes + 1, 0);
  EXPECT_EQ(Image::fromData(big), nullptr);
}

void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A bundle picture is measured when it is named and decoded when first drawn; what cannot be
// decoded then is a transparent picture of the measured size, never a crash.
TEST(PictureLimits, BundlePicturesAreDecodedWhenFirstDrawn) {
  std::filesystem::path dir = test_support::Make_Temp_Folder("cirrodyne-picture-limits");
  ASSERT_FALSE(dir.empty());
  // An output stream does not create folders, so this must come before the first Write.
  std::filesystem::create_directories(dir / "pictures");
  cairo_surface_t* red = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 6);
  cairo_t* cr = cairo_create(red);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // At scale 2 the name "Red.png" finds this "@2x" file, and its 8 x 6 pixels measure 4 x 3.
  Write(dir / "pictures" / "Red@2x.png", Image::fromSurface(red, 2)->pngData());
  std::vector<uint8_t> broken = Png(5, 5);
  broken.resize(40);  // the header, then nothing of the pixels
  Write(dir / "pictures" / "Broken.png", broken);
  Write(dir / "pictures" / "Huge.png", Png_Claiming(16000, 16000));

  platform::Config saved = platform::config();
  platform::config().resource_dir = dir.string();
  platform::config().scale = 2;
  // Cleared after the folder and scale are set, so that no picture remembered under the old
  // settings answers for a name here.
  Image::clearCache();

  auto picture = Image::named("Red.png");
  ASSERT_TRUE(picture);
  EXPECT_FALSE(picture->decoded());
  EXPECT_EQ(picture->pixelWidth(), 8);
  EXPECT_EQ(picture->size().width, 4);
  EXPECT_EQ(picture->size().height, 3);
  EXPECT_FALSE(picture->decoded()) << "measuring does not decode";
  cairo_surface_t* s = picture->surface();
  ASSERT_TRUE(s);
  EXPECT_TRUE(picture->decoded());
  // Cairo asks for a flush before a surface's memory is read directly.
  cairo_surface_flush(s);
  uint32_t pixel;
  std::memcpy(&pixel, cairo_image_surface_get_data(s), 4);
  // ARGB32 pixels are 32-bit numbers in the machine's own byte order with alpha on top, so opaque
  // red reads the same on any machine.
  EXPECT_EQ(pixel, 0xFFFF0000u);
  EXPECT_EQ(Image::named("Red.png"), picture) << "named once, shared";

  auto unreadable = Image::named("Broken.png");
  ASSERT_TRUE(unreadable);
  cairo_surface_t* empty = unreadable->surface();
  ASSERT_TRUE(empty);
  EXPECT_EQ(cairo_image_surface_get_width(empty), 5);
  EXPECT_EQ(cairo_image_surface_get_height(empty), 5);
  std::memcpy(&pixel, cairo_image_surface_get_data(empty), 4);
  EXPECT_EQ(pixel, 0u) << "transparent";

  EXPECT_EQ(Image::named("Huge.png"), nullptr) << "refused from its header";
  EXPECT_EQ(Image::named("Missing.png"), nullptr);

  // Pictures cached from the temporary folder must not reach later tests, which share this cache
  // and configuration.
  Image::clearCache();
  platform::config() = saved;
  std::filesystem::remove_all(dir);
}

}  // namespace
