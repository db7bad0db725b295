// Results compared with the expected ones stored under tests/data: texts exactly, pictures within a
// stated tolerance. With CIRRODYNE_RENEW=1 in the environment the tests write what they produce
// as the new expected output instead of comparing.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

// Whether this run renews the expected outputs.
inline bool Renewing() {
  const char* renew = std::getenv("CIRRODYNE_RENEW");
  return renew && std::string(renew) == "1";
}

// Compares `actual` with the text stored at `path`, printing the whole actual text on a mismatch
// so that a reader sees what changed.
inline void Expect_Text_Matches_File(const std::string& actual, const std::string& path) {
  if (Renewing()) {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream expected;
  if (in)
    expected << in.rdbuf();
  else
    ADD_FAILURE() << "missing " << path << " (run with CIRRODYNE_RENEW=1 to write it)";
  EXPECT_EQ(expected.str(), actual) << path << " differs; the actual output is:\n" << actual;
}

// What a mismatch of pictures may be owed to, when the fonts are not those of the stored pictures.
inline std::string Font_Note() {
  return std::string(CIRRODYNE_TEST_FONTS_STATE) == "changed"
             ? "; the pinned fonts differ from those the stored pictures were made with "
               "(tests/data/fonts/SHA256SUMS)"
             : "";
}

// The text is set in the pinned fonts, so the pictures come out the same on every run; the slack
// is for the last bit of rounding another processor's compositing code may give, while a line of
// text moved by one pixel or a button drawn anew fails.
struct Tolerance {
  int channel = 8;          // a pixel differs when one channel is further off than this
  double fraction = 0.001;  // share of pixels that may differ
  bool alpha = true;        // whether coverage counts, or only the colour seen over black
};

// Compares `surface` with the picture at `expected`. A mismatch leaves the actual picture in
// `actual_dir` under the same name.
inline void Expect_Picture_Matches_File(cairo_surface_t* surface, const std::string& expected,
                                        const std::string& actual_dir, Tolerance tol = {}) {
  if (Renewing()) {
    ASSERT_EQ(cairo_surface_write_to_png(surface, expected.c_str()), CAIRO_STATUS_SUCCESS)
        << expected;
    return;
  }
  cairo_surface_t* stored = cairo_image_surface_create_from_png(expected.c_str());
  if (cairo_surface_status(stored) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(stored);
    FAIL() << "missing " << expected << " (run with CIRRODYNE_RENEW=1 to write it)";
  }
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const bool same_size =
      cairo_image_surface_get_width(stored) == w && cairo_image_surface_get_height(stored) == h;
  long differing = 0;
  if (same_size) {
    cairo_surface_flush(surface);
    const unsigned char* a = cairo_image_surface_get_data(surface);
    const unsigned char* b = cairo_image_surface_get_data(stored);
    const int sa = cairo_image_surface_get_stride(surface);
    const int sb = cairo_image_surface_get_stride(stored);
    const bool alpha_a =
        tol.alpha && cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
    const bool alpha_b = tol.alpha && cairo_image_surface_get_format(stored) == CAIRO_FORMAT_ARGB32;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t pa = reinterpret_cast<const uint32_t*>(a + y * sa)[x];
        uint32_t pb = reinterpret_cast<const uint32_t*>(b + y * sb)[x];
        if (!alpha_a) pa |= 0xFF000000u;
        if (!alpha_b) pb |= 0xFF000000u;
        int worst = 0;
        for (int c = 0; c < 4; ++c)
          worst = std::max(worst, std::abs(static_cast<int>((pa >> (8 * c)) & 0xFF) -
                                           static_cast<int>((pb >> (8 * c)) & 0xFF)));
        if (worst > tol.channel) ++differing;
      }
  }
  cairo_surface_destroy(stored);
  const long allowed = static_cast<long>(tol.fraction * w * h);
  std::string actual = actual_dir + "/" + std::filesystem::path(expected).filename().string();
  if (!same_size || differing > allowed) {
    std::filesystem::create_directories(actual_dir);
    cairo_surface_write_to_png(surface, actual.c_str());
  }
  EXPECT_TRUE(same_size) << expected << ": the size differs; actual in " << actual;
  EXPECT_LE(differing, allowed) << expected << ": " << differing << " pixels differ by more than "
                                << tol.channel << " (allowed " << allowed << "); actual in "
                                << actual << Font_Note();
}

}  // namespace test_support
