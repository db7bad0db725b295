// Shadows as columns of blurred coverage: the blur against the reference blur of a whole picture
// (strength, extent, the picture's edges, tiny and empty layers), the painting against the
// drawing library's, and lines filled as their outline against the same lines stroked.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/render/CairoDrawing.h"
#include "platform/render/GraphicsContext.h"
#include "platform/render/ShadowCache.h"
#include "platform/render/ShadowMask.h"

using namespace platform;

namespace {

struct Random {
  std::uint32_t seed;
  std::uint32_t next() { return seed = seed * 1664525u + 1013904223u; }
};

// An ARGB32 layer with ink at random in a third of its pixels and in its middle one,
// premultiplied.
cairo_surface_t* randomLayer(int w, int h, Random& random) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(s);
  unsigned char* px = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t a = random.next() % 3 == 0 ? random.next() >> 24 : 0;
      if (x == w / 2 && y == h / 2) a = 200;
      std::uint32_t pixel = a << 24 | (a / 2) << 8;
      std::memcpy(px + y * stride + 4 * x, &pixel, 4);
    }
  cairo_surface_mark_dirty(s);
  return s;
}

// Room around the picture for the widest blur of the tests to spread into.
constexpr int kRoom = 40;

// The reference: the layer's alpha put into an A8 surface larger than the picture by kRoom on
// every side, and blurred whole.
cairo_surface_t* referenceBlur(cairo_surface_t* layer, int left, int top, int pw, int ph,
                               double sigma) {
  cairo_surface_t* ref =
      cairo_image_surface_create(CAIRO_FORMAT_A8, pw + 2 * kRoom, ph + 2 * kRoom);
  cairo_t* c = cairo_create(ref);
  cairo_set_source_surface(c, layer, left + kRoom, top + kRoom);
  cairo_paint(c);
  cairo_destroy(c);
  blurSurface(ref, sigma);
  cairo_surface_flush(ref);
  return ref;
}

}  // namespace

// Every picture pixel of the mask is the reference blur's within a level: as strong, as far
// reaching, and cut where the picture ends (the blur itself goes on past the edge, as a shadow
// under a picture that went on would), whatever the layer's size and place.
TEST(ShadowMaskTest, BlurredCoverageIsTheReferenceBlurWithinALevel) {
  struct Case {
    int w, h, left, top;
  };
  const Case cases[] = {
      {1, 1, 10, 10},   // one pixel
      {2, 3, 0, 0},     // in the corner: the blur reaching past it is dropped
      {17, 5, 53, 35},  // against the right and bottom edges
      {70, 1, 0, 20},   // a line as wide as the picture
      {1, 40, 33, 0},   // as tall
      {70, 40, 0, 0},   // the whole picture
      {9, 13, 30, 12},  // well inside
  };
  Random random{7};
  for (const Case& k : cases)
    for (double sigma : {0.0, 0.5, 0.9, 1.0, 1.5, 2.5, 6.0, 12.0}) {
      const int pw = 70, ph = 40;
      cairo_surface_t* layer = randomLayer(k.w, k.h, random);
      cairo_surface_t* ref = referenceBlur(layer, k.left, k.top, pw, ph, sigma);
      ShadowMask mask =
          blurredCoverage(cairo_image_surface_get_data(layer), k.w, k.h,
                          cairo_image_surface_get_stride(layer), k.left, k.top, pw, ph, sigma);
      const unsigned char* r = cairo_image_surface_get_data(ref);
      const int rs = cairo_image_surface_get_stride(ref);
      int worst = 0, beyond = 0;
      long mask_sum = 0, ref_sum = 0;
      for (int y = -8; y < ph + 8; ++y)
        for (int x = -8; x < pw + 8; ++x) {
          const bool inside = x >= 0 && y >= 0 && x < pw && y < ph;
          const int expected = inside ? r[(y + kRoom) * rs + x + kRoom] : 0;
          worst = std::max(worst, std::abs(mask.at(x, y) - expected));
          const int reach = blurReach(sigma);
          if (x < k.left - reach || x >= k.left + k.w + reach || y < k.top - reach ||
              y >= k.top + k.h + reach)
            beyond += mask.at(x, y) != 0;
          mask_sum += mask.at(x, y);
          ref_sum += expected;
        }
      EXPECT_LE(worst, 1) << k.w << "x" << k.h << " at " << k.left << "," << k.top << " sigma "
                          << sigma;
      EXPECT_EQ(beyond, 0) << "sigma " << sigma;  // nothing past the blur's reach
      // No lean either way: the roundings of both make up for each other over the shadow.
      EXPECT_NEAR(static_cast<double>(mask_sum), static_cast<double>(ref_sum),
                  0.02 * static_cast<double>(ref_sum) + 16);
      if (sigma <= 2.5) {
        EXPECT_GT(mask.at(k.left + k.w / 2, k.top + k.h / 2), 0);
      }
      cairo_surface_destroy(ref);
      cairo_surface_destroy(layer);
    }
}

// Nothing to blur gives an empty mask, and painting it changes nothing.
TEST(ShadowMaskTest, EmptyLayersAndPicturesGiveNoShadow) {
  std::vector<std::uint8_t> clear(4 * 8 * 8, 0);
  for (const ShadowMask& mask :
       {blurredCoverage(clear.data(), 8, 8, 32, 2, 2, 20, 20, 1.0),  // no ink
        blurredCoverage(clear.data(), 0, 8, 32, 2, 2, 20, 20, 1.0),  // no width
        blurredCoverage(clear.data(), 8, 0, 32, 2, 2, 20, 20, 1.0),  // no height
        blurredCoverage(nullptr, 8, 8, 32, 2, 2, 20, 20, 1.0)}) {
    EXPECT_TRUE(mask.coverage.empty());
    std::vector<std::uint8_t> picture(4 * 20 * 20, 0x55);
    paintShadowMask(mask, 0xFF000000u, picture.data(), 20, 20, 80, 1, 1);
    EXPECT_TRUE(
        std::all_of(picture.begin(), picture.end(), [](std::uint8_t v) { return v == 0x55; }));
  }
  std::vector<std::uint8_t> ink(4 * 8 * 8, 0xFF);
  // A layer wholly outside the picture, and a picture of no pixels.
  EXPECT_TRUE(blurredCoverage(ink.data(), 8, 8, 32, 40, 2, 20, 20, 1.0).coverage.empty());
  EXPECT_TRUE(blurredCoverage(ink.data(), 8, 8, 32, 0, 0, 0, 0, 1.0).coverage.empty());
}

// Painted through the mask, moved by whole pixels and cut at the picture's edges, the colour
// lands exactly as the drawing library paints it through the same coverage.
TEST(ShadowMaskTest, PaintingIsTheDrawingLibrarysPainting) {
  struct Colour {
    double r, g, b, a;
  };
  const Colour colours[] = {{0, 0, 0, 1}, {0, 0, 0, 1.0 / 3}, {1, 0.2, 0, 0.7}, {1, 1, 1, 1}};
  const int offsets[][2] = {{0, 0}, {0, 4}, {4, 4}, {-3, 2}, {30, -30}};
  const int pw = 48, ph = 36;
  Random random{11};
  for (const Colour& colour : colours)
    for (const auto& offset : offsets) {
      cairo_surface_t* layer = randomLayer(20, 14, random);
      ShadowMask mask = blurredCoverage(cairo_image_surface_get_data(layer), 20, 14,
                                        cairo_image_surface_get_stride(layer), 30, 24, pw, ph, 1);
      // The same coverage as a picture-sized A8 surface, for the drawing library.
      cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, pw, ph);
      cairo_surface_flush(a8);
      for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x)
          cairo_image_surface_get_data(a8)[y * cairo_image_surface_get_stride(a8) + x] =
              static_cast<unsigned char>(mask.at(x, y));
      cairo_surface_mark_dirty(a8);
      // Two copies of one picture of premultiplied colours.
      cairo_surface_t* ours = randomLayer(pw, ph, random);
      cairo_surface_t* theirs = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
      cairo_t* c = cairo_create(theirs);
      cairo_set_source_surface(c, ours, 0, 0);
      cairo_paint(c);
      cairo_set_source_rgba(c, colour.r, colour.g, colour.b, colour.a);
      cairo_mask_surface(c, a8, offset[0], offset[1]);
      cairo_destroy(c);
      cairo_surface_flush(theirs);
      cairo_surface_flush(ours);
      paintShadowMask(mask, premultipliedPixel(colour.r, colour.g, colour.b, colour.a),
                      cairo_image_surface_get_data(ours), pw, ph,
                      cairo_image_surface_get_stride(ours), offset[0], offset[1]);
      int differing = 0;
      for (int y = 0; y < ph; ++y)
        differing +=
            std::memcmp(
                cairo_image_surface_get_data(ours) + y * cairo_image_surface_get_stride(ours),
                cairo_image_surface_get_data(theirs) + y * cairo_image_surface_get_stride(theirs),
                4 * pw) != 0;
      EXPECT_EQ(differing, 0) << "colour alpha " << colour.a << " offset " << offset[0] << ","
                              << offset[1];
      for (cairo_surface_t* s : {layer, a8, ours, theirs}) cairo_surface_destroy(s);
    }
}

namespace {

// A picture at `scale` with a shadowed line through `points`, stroked or filled as its outline.
std::vector<std::uint8_t> linePicture(const std::vector<Point>& points, double scale,
                                      bool outline) {
  GraphicsContext gc({200, 100}, false, scale);
  gc.scaleCTM(1, -1);
  gc.translateCTM(0, -100);
  gc.setShadowWithColor({0, 2}, 1, Color::black());
  gc.setLineWidth(3);
  gc.setStrokeColor(1, 0, 0, 1);
  if (outline) {
    gc.strokePolyline(points);
  } else {
    gc.beginPath();
    for (const Point& p : points) gc.addLineToPoint(p.x, p.y);
    gc.strokePath();
  }
  auto image = gc.image();
  cairo_surface_t* s = image->surface();
  cairo_surface_flush(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  return std::vector<std::uint8_t>(data, data + stride * cairo_image_surface_get_height(s));
}

// Pixels whose channels differ by more than 8, and the largest difference.
std::pair<int, int> difference(const std::vector<std::uint8_t>& a,
                               const std::vector<std::uint8_t>& b) {
  int over = 0, worst = 0;
  for (size_t i = 0; i < a.size(); i += 4) {
    int d = 0;
    for (size_t c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a[i + c]) - int(b[i + c])));
    over += d > 8;
    worst = std::max(worst, d);
  }
  return {over, worst};
}

}  // namespace

// A curve sampled at every point, as the graphs draw theirs, looks the same filled as its outline
// as stroked; a line that turns sharply is stroked, so it is the same exactly.
TEST(ShadowMaskTest, ALineFilledAsItsOutlineLooksStroked) {
  std::vector<Point> curve;
  for (int x = 5; x < 195; ++x)
    curve.push_back({double(x), 50 + 30 * std::sin(x * 0.05) + 8 * std::sin(x * 0.3)});
  curve.push_back(curve.back());  // a repeated point is no segment
  for (double scale : {1.0, 2.0}) {
    auto [over, worst] =
        difference(linePicture(curve, scale, true), linePicture(curve, scale, false));
    EXPECT_LE(over, static_cast<int>(0.001 * 200 * 100 * scale * scale)) << "scale " << scale;
    EXPECT_LE(worst, 24) << "scale " << scale;
  }
  const std::vector<Point> zigzag{{10, 10}, {100, 90}, {110, 10}, {190, 80}};
  const std::vector<Point> folded{{10, 50}, {100, 50}, {101, 52}, {10, 54}};
  for (const auto& sharp : {zigzag, folded})
    EXPECT_EQ(difference(linePicture(sharp, 2, true), linePicture(sharp, 2, false)).second, 0);
  // A single point, or none, draws nothing.
  const auto empty = linePicture({}, 2, false);
  EXPECT_EQ(difference(linePicture({{20, 20}}, 2, true), empty).second, 0);
  EXPECT_EQ(difference(linePicture({}, 2, true), empty).second, 0);
}

// The same drawing in another place shares its kept shadow while the picture's edges cut neither,
// and shows it in its own place; one the edges cut is kept for its place.
TEST(ShadowMaskTest, AShadowTheEdgesDoNotCutIsSharedWhereverItFalls) {
  auto draw = [](double x, double y) {
    GraphicsContext gc({60, 40}, false, 2);
    gc.setShadowWithColor({2, 2}, 1, Color::black());
    gc.setFillColor(1, 1, 1, 1);
    gc.fillRect({x, y, 10, 10});
    auto image = gc.image();
    cairo_surface_flush(image->surface());
    return image;
  };
  auto at = [](const std::shared_ptr<Image>& image, int x, int y) {
    cairo_surface_t* s = image->surface();
    std::uint32_t p;
    std::memcpy(&p, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + 4 * x,
                4);
    return p;
  };
  shadowCache().clear();
  auto first = draw(8, 8);
  const std::size_t kept = shadowCache().bytes();
  auto moved = draw(30, 14);
  EXPECT_EQ(shadowCache().bytes(), kept);
  int differing = 0;
  for (int y = 0; y < 44; ++y)
    for (int x = 0; x < 44; ++x) differing += at(first, 8 + x, 8 + y) != at(moved, 52 + x, 20 + y);
  EXPECT_EQ(differing, 0);
  EXPECT_NE(at(moved, 82, 50), 0u);  // the shadow beyond the square's corner (60..80, 28..48)
  EXPECT_EQ(at(moved, 90, 50), 0u);
  auto cut = draw(0, 0);
  EXPECT_GT(shadowCache().bytes(), kept);
  EXPECT_NE(at(cut, 22, 22), 0u);
  shadowCache().clear();
}
