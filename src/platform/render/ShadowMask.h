// The blurred coverage of a drawing as its shadow, kept column by column: each column holds only
// the rows the blur carries the ink near it to, so that a thin curve across a picture is a thin
// band and not a picture-sized block, and painted straight into the picture's pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct ShadowMask {
  int x0 = 0;                       // the picture column of the first column
  std::vector<int> top;             // each column's first picture row
  std::vector<std::uint32_t> from;  // where each column starts in `coverage` (one more: the end)
  std::vector<std::uint8_t> coverage;

  int columns() const { return static_cast<int>(top.size()); }
  int rows(int column) const {
    return static_cast<int>(from[static_cast<std::size_t>(column) + 1] -
                            from[static_cast<std::size_t>(column)]);
  }
  // The coverage at picture pixel (x, y), 0 outside the mask.
  int at(int x, int y) const;
  std::size_t bytes() const;
};

// The coverage (alpha) of `layer`, an ARGB32 picture of w x h pixels whose top-left corner is
// pixel (left, top) of a picture of pw x ph pixels, blurred as blurSurface blurs with `sigma`;
// what the blur carries outside that picture is dropped. The result is blurSurface's within a
// level of rounding, where the blur does not reach the picture's edges (blurSurface loses there
// what each of its passes carries out).
ShadowMask blurredCoverage(const std::uint8_t* layer, int w, int h, int stride, int left, int top,
                           int pw, int ph, double sigma);

// How many pixels beyond the ink the blur of `sigma` reaches.
int blurReach(double sigma);

// A colour premultiplied in 8 bits per channel as the drawing library paints a solid colour
// (alpha in the high byte), from components in 0…1.
std::uint32_t premultipliedPixel(double r, double g, double b, double a);

// Paints `pixel` (premultiplied) through the mask over an ARGB32 picture of pw x ph pixels,
// moved by dx, dy pixels, with the drawing library's rounding.
void paintShadowMask(const ShadowMask& mask, std::uint32_t pixel, std::uint8_t* picture, int pw,
                     int ph, int stride, int dx, int dy);

}  // namespace platform
