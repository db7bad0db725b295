// Off-screen picture contexts and pictures: orientation, colours, shadows, crops, codecs.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/Application.h"
#include "platform/Image.h"
#include "platform/Label.h"
#include "platform/render/CairoDrawing.h"
#include "platform/render/ShadowCache.h"
#include "render/RenderSupport.h"

namespace {

using namespace platform;

struct Rgba {
  int r, g, b, a;
};

// The un-premultiplied colour of one pixel.
Rgba pixel(const Image& image, int x, int y) {
  cairo_surface_t* s = image.surface();
  cairo_surface_flush(s);
  uint32_t p = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                 y * cairo_image_surface_get_stride(s))[x];
  int a = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24 ? 255 : static_cast<int>(p >> 24);
  auto un = [a](uint32_t c) {
    return a == 0 ? 0 : static_cast<int>(std::lround((c & 0xFF) * 255.0 / a));
  };
  return {un(p >> 16), un(p >> 8), un(p), a};
}

class GraphicsContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rendertest::nimbusFolder().empty()) rendertest::pinnedText();
  }
};

TEST_F(GraphicsContextTest, SizeScaleAndInvalidSizes) {
  GraphicsContext gc({384, 267}, false, 2);
  ASSERT_TRUE(gc.isValid());
  auto image = gc.image();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 768);
  EXPECT_EQ(image->pixelHeight(), 534);
  EXPECT_EQ(image->size(), (Size{384, 267}));
  EXPECT_EQ(pixel(*image, 10, 10).a, 0);

  for (Size bad : {Size{0, 10}, Size{10, -1}, Size{1e9, 10}, Size{NAN, 5}}) {
    GraphicsContext none(bad, false, 1);
    EXPECT_FALSE(none.isValid());
    none.fillRect({0, 0, 5, 5});
    none.showTextAtPoint("x", {0, 0}, {});
    EXPECT_EQ(none.image(), nullptr);
  }
}

TEST_F(GraphicsContextTest, ScreenScaleIsTheDefault) {
  Application app(std::make_unique<VirtualClock>(0), 480, 2);
  GraphicsContext gc({10, 10}, true);
  EXPECT_EQ(gc.scale(), 2);
  EXPECT_EQ(gc.image()->pixelWidth(), 20);
  EXPECT_EQ(pixel(*gc.image(), 3, 3).a, 255);
}

TEST_F(GraphicsContextTest, FlippedCoordinatesPutTheOriginBottomLeft) {
  GraphicsContext gc({100, 50}, false, 1);
  gc.scaleCTM(1, -1);
  gc.translateCTM(0, -50);
  gc.setFillColor(1, 0, 0, 1);
  gc.fillRect({0, 0, 10, 10});  // the bottom-left corner
  auto image = gc.image();
  Rgba bottom = pixel(*image, 5, 45), top = pixel(*image, 5, 5);
  EXPECT_EQ(bottom.r, 255);
  EXPECT_EQ(bottom.a, 255);
  EXPECT_EQ(top.a, 0);
}

TEST_F(GraphicsContextTest, DrawImageIsUprightInFlippedCoordinates) {
  // A picture red on top, blue below.
  GraphicsContext src({4, 4}, false, 1);
  src.setFillColor(1, 0, 0, 1);
  src.fillRect({0, 0, 4, 2});
  src.setFillColor(0, 0, 1, 1);
  src.fillRect({0, 2, 4, 2});
  auto picture = src.image();

  GraphicsContext flipped({20, 20}, false, 1);
  flipped.scaleCTM(1, -1);
  flipped.translateCTM(0, -20);
  flipped.drawImage({0, 0, 20, 20}, *picture);
  EXPECT_GT(pixel(*flipped.image(), 10, 2).r, 200);
  EXPECT_GT(pixel(*flipped.image(), 10, 18).b, 200);

  GraphicsContext plain({20, 20}, false, 1);
  plain.drawImageInRect(*picture, {0, 0, 20, 20});
  EXPECT_GT(pixel(*plain.image(), 10, 2).r, 200);
  EXPECT_GT(pixel(*plain.image(), 10, 18).b, 200);
}

TEST_F(GraphicsContextTest, TextIsUprightAtItsBaselineInFlippedCoordinates) {
  if (rendertest::nimbusFolder().empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  // "T" has its bar at the top: in an upright T the top rows hold more ink than the bottom.
  auto ink = [](const Image& im, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < im.pixelWidth(); ++x) n += pixel(im, x, y).a > 128;
    return n;
  };
  GraphicsContext gc({40, 40}, false, 1);
  gc.scaleCTM(1, -1);
  gc.translateCTM(0, -40);
  gc.setFillColor(1, 1, 1, 1);
  Font f{"Helvetica-Bold", 30};
  gc.showTextAtPoint("T", {5, 5}, f);  // baseline 5 points above the bottom edge
  auto im = gc.image();
  // The cap height of 30-point Helvetica is about 21.5: the bar sits near y = 14..18.
  EXPECT_EQ(ink(*im, 36, 40), 0);  // nothing below the baseline
  EXPECT_EQ(ink(*im, 0, 12), 0);
  EXPECT_GT(ink(*im, 14, 17), 2 * ink(*im, 28, 31));
  EXPECT_NEAR(gc.textWidth("T", f), rendertest::pinnedText().measureWidth("T", f), 1e-9);
}

TEST_F(GraphicsContextTest, ShadowFallsRightAndDownAndBlurs) {
  GraphicsContext gc({40, 40}, false, 1);
  gc.setShadowWithColor({4, 4}, 0, Color{0, 0, 0, 1});
  gc.setFillColor(1, 1, 1, 1);
  gc.fillRect({10, 10, 10, 10});
  auto sharp = gc.image();
  EXPECT_EQ(pixel(*sharp, 15, 15).r, 255);  // the rectangle over its shadow
  Rgba shadow = pixel(*sharp, 22, 22);
  EXPECT_EQ(shadow.a, 255);
  EXPECT_EQ(shadow.r, 0);
  EXPECT_EQ(pixel(*sharp, 8, 8).a, 0);

  // Saved state comes back without the shadow; a blurred one spreads beyond its edge.
  GraphicsContext blurred({40, 40}, false, 1);
  blurred.saveGState();
  blurred.setShadowWithColor({4, 4}, 6, Color{0, 0, 0, 1});
  blurred.setFillColor(1, 1, 1, 1);
  blurred.fillRect({10, 10, 10, 10});
  blurred.restoreGState();
  blurred.fillRect({30, 30, 5, 5});  // black, the default fill, without a shadow
  auto soft = blurred.image();
  int edge = pixel(*soft, 25, 25).a;
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 255);
  EXPECT_EQ(pixel(*soft, 36, 36).a, 0);
}

// The Copy blend puts the colour in place of what is there; a shadowed drawing under it replaces
// only its own part of the picture, and the blend ends with the saved state.
TEST_F(GraphicsContextTest, CopyBlendReplacesOnlyWhereItDraws) {
  GraphicsContext gc({40, 40}, false, 1);
  gc.setFillColor(0, 0, 1, 1);
  gc.fillRect({0, 0, 40, 40});
  gc.saveGState();
  gc.setBlendMode(GraphicsContext::BlendMode::Copy);
  gc.setFillColor(1, 1, 1, 0.1);
  gc.fillRect({0, 0, 10, 40});
  gc.setShadowWithColor({2, 2}, 1, Color::black());
  gc.setFillColor(1, 0, 0, 1);
  gc.fillRect({20, 20, 5, 5});
  gc.restoreGState();
  gc.setFillColor(0, 1, 0, 0.5);
  gc.fillRect({30, 0, 10, 10});
  auto image = gc.image();
  Rgba replaced = pixel(*image, 5, 5);
  EXPECT_NEAR(replaced.a, 26, 1);  // white at 10 %, no blue under it
  EXPECT_EQ(replaced.b, 255);
  EXPECT_EQ(replaced.r, 255);
  EXPECT_EQ(pixel(*image, 22, 22).r, 255);
  EXPECT_EQ(pixel(*image, 22, 22).b, 0);
  EXPECT_EQ(pixel(*image, 15, 15).b, 255);  // beside the shadowed square: still blue
  EXPECT_EQ(pixel(*image, 15, 15).a, 255);
  EXPECT_LT(pixel(*image, 26, 26).b, 255);  // its shadow over the blue
  Rgba over = pixel(*image, 35, 5);         // laid over again after the restore
  EXPECT_EQ(over.a, 255);
  EXPECT_NEAR(over.g, 128, 2);
  EXPECT_NEAR(over.b, 127, 2);
}

// A shadow made once is painted again from what was kept while the drawing is the same, and
// made anew for anything else drawn in its place; the kept shadows stay within their bytes.
TEST_F(GraphicsContextTest, KeptShadowsFollowWhatIsDrawn) {
  auto draw = [](const Rect& r, Color shadow, double fill_alpha = 1) {
    GraphicsContext gc({40, 40}, false, 2);
    gc.setShadowWithColor({3, 3}, 2, shadow);
    gc.setFillColor(1, 1, 1, fill_alpha);
    gc.fillRect(r);
    return gc.image();
  };
  shadowCache().clear();
  auto first = draw({8, 8, 10, 10}, Color{0, 0, 0, 1});
  EXPECT_GT(shadowCache().bytes(), 0u);
  auto again = draw({8, 8, 10, 10}, Color{0, 0, 0, 1});
  EXPECT_EQ(first->pngData(), again->pngData());
  // Another drawing in the same place, or the same one elsewhere, casts its own shadow.
  auto taller = draw({8, 8, 10, 20}, Color{0, 0, 0, 1});
  // (pixels at scale 2: the first square covers 16..36, its shadow reaches past 42)
  EXPECT_GT(pixel(*taller, 30, 58).a, 0);
  EXPECT_EQ(pixel(*first, 30, 58).a, 0);
  auto faint = draw({8, 8, 10, 10}, Color{0, 0, 0, 1}, 0.5);  // same place and size
  EXPECT_LT(pixel(*faint, 40, 40).a, pixel(*first, 40, 40).a);
  auto moved = draw({20, 8, 10, 10}, Color{0, 0, 0, 1});
  EXPECT_GT(pixel(*moved, 63, 30).a, 0);
  EXPECT_EQ(pixel(*first, 63, 30).a, 0);
  // The colour is the painting's, not the kept mask's.
  auto red = draw({8, 8, 10, 10}, Color{1, 0, 0, 1});
  EXPECT_GT(pixel(*red, 40, 40).r, 0);
  EXPECT_GT(pixel(*first, 40, 40).a, 0);
  EXPECT_EQ(pixel(*first, 40, 40).r, 0);
  // Many different drawings: the oldest shadows go.
  for (int i = 0; i < 400; ++i)
    draw({1 + (i % 20) * 0.5, 1 + (i / 20) * 0.5, 18, 18}, {0, 0, 0, 1});
  EXPECT_LE(shadowCache().bytes(), ShadowCache::Max_Bytes);
  shadowCache().clear();
  EXPECT_EQ(shadowCache().bytes(), 0u);
}

TEST_F(GraphicsContextTest, StrokesAntialiasingAndLineWidth) {
  GraphicsContext gc({20, 20}, false, 1);
  gc.setStrokeColor(0, 1, 0, 1);
  gc.setLineWidth(2);
  gc.setShouldAntialias(false);
  gc.beginPath();
  gc.moveToPoint(0, 10);
  gc.addLineToPoint(20, 10);
  gc.strokePath();
  auto im = gc.image();
  EXPECT_EQ(pixel(*im, 10, 9).g, 255);
  EXPECT_EQ(pixel(*im, 10, 10).g, 255);
  EXPECT_EQ(pixel(*im, 10, 12).a, 0);
  // Antialiased, a line between pixel rows covers both halfway.
  GraphicsContext aa({20, 20}, false, 1);
  aa.setStrokeColor(0, 1, 0, 1);
  aa.strokeLineSegments({{0, 10}, {20, 10}});
  int a = pixel(*aa.image(), 10, 9).a;
  EXPECT_GT(a, 64);
  EXPECT_LT(a, 192);
}

TEST_F(GraphicsContextTest, DrawLayerDrawsTheViewTreeAtTheOrigin) {
  Application app(std::make_unique<VirtualClock>(0), 480, 1);
  auto form = std::make_shared<View>(Rect{100, 100, 30, 30});
  form->setBackgroundColor({0, 0, 1, 1});
  auto child = std::make_shared<View>(Rect{10, 10, 10, 10});
  child->setBackgroundColor({1, 0, 0, 1});
  form->addSubview(child);
  app.window()->addSubview(form);
  GraphicsContext gc({30, 30}, false, 1);
  gc.drawLayer(*form);
  auto im = gc.image();
  EXPECT_EQ(pixel(*im, 2, 2).b, 255);
  EXPECT_EQ(pixel(*im, 15, 15).r, 255);
}

// Text laid out once is kept for each way it is drawn; drawing it again, in between at another
// scale or flipped, gives the same pixels as the first time, and takeImage hands over the same
// picture that image copies.
TEST_F(GraphicsContextTest, KeptTextLayoutsDrawTheSamePixelsAtEveryScale) {
  auto draw = [](double scale, bool flipped) {
    GraphicsContext gc({120, 40}, false, scale);
    if (flipped) {
      gc.scaleCTM(1, -1);
      gc.translateCTM(0, -40);
      gc.setShadowWithColor({2, 2}, 1, Color::black());
      gc.showTextAtPoint("27%", {10, 12}, {"Helvetica-Bold", 16});
    } else {
      gc.drawTextInRect("Partly Cloudy", {4, 4, 112, 32}, {"Helvetica", 17}, 1);
    }
    std::shared_ptr<Image> copy = gc.image();
    std::vector<uint8_t> png = gc.takeImage()->pngData();
    EXPECT_EQ(copy->pngData(), png);
    EXPECT_FALSE(gc.isValid());
    return png;
  };
  for (bool flipped : {false, true}) {
    std::vector<uint8_t> first = draw(2, flipped);
    draw(1, flipped);
    draw(2, !flipped);
    EXPECT_EQ(draw(2, flipped), first) << flipped;
  }
}

// The blur as a plain loop over one pixel at a time: three box passes of radius r along the rows
// and then the columns (a three-tap kernel below one pixel), in floats.
void plainBlur(std::vector<float>& p, int w, int h, double sigma) {
  int radius = 0, passes = 1;
  float side = 0;
  if (sigma < 1)
    side = static_cast<float>(std::min(1.0 / 3, sigma * sigma / 2));
  else
    radius = std::max(1, static_cast<int>(std::lround(-0.5 + std::sqrt(0.25 + sigma * sigma))));
  if (sigma >= 1) passes = 3;
  const float norm = 1.0f / static_cast<float>(2 * radius + 1);
  auto line = [&](float* v, int n, int step) {
    std::vector<float> t(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) t[static_cast<size_t>(i)] = v[i * step];
    auto at = [&](int i) { return i >= 0 && i < n ? t[static_cast<size_t>(i)] : 0.0f; };
    if (radius == 0) {
      for (int i = 0; i < n; ++i)
        v[i * step] = at(i) * (1 - 2 * side) + (at(i - 1) + at(i + 1)) * side;
      return;
    }
    float sum = 0;
    for (int i = 0; i <= radius && i < n; ++i) sum += at(i);
    for (int i = 0; i < n; ++i) {
      v[i * step] = sum * norm;
      if (i - radius >= 0) sum -= at(i - radius);
      if (i + radius + 1 < n) sum += at(i + radius + 1);
    }
  };
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < h; ++y) line(&p[static_cast<size_t>(y * w)], w, 1);
    for (int x = 0; x < w; ++x) line(&p[static_cast<size_t>(x)], h, w);
  }
}

// The blur works on many rows and columns at once; its pixels are those of the plain loop to the
// last bit, whatever the size (rows and columns left over at the ends) and the spread.
TEST(BlurTest, GivesThePlainLoopsPixelsExactly) {
  uint32_t seed = 7;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int w : {1, 3, 4, 7, 8, 13, 64, 75})
    for (int h : {1, 2, 5, 8, 9, 17, 40})
      for (double sigma : {0.5, 1.0, 2.5, 6.0}) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_surface_flush(s);
        unsigned char* px = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        std::vector<float> plane(static_cast<size_t>(w * h));
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            unsigned char v = next() % 3 == 0 ? static_cast<unsigned char>(next() >> 24) : 0;
            px[y * stride + x] = v;
            plane[static_cast<size_t>(y * w + x)] = v;
          }
        cairo_surface_mark_dirty(s);
        blurSurface(s, sigma);
        plainBlur(plane, w, h, sigma);
        cairo_surface_flush(s);
        int differing = 0;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            float v = std::clamp(plane[static_cast<size_t>(y * w + x)] + 0.5f, 0.0f, 255.0f);
            differing += px[y * stride + x] != static_cast<unsigned char>(v);
          }
        EXPECT_EQ(differing, 0) << w << "x" << h << " sigma " << sigma;
        cairo_surface_destroy(s);
      }
}

// A picture drawn smaller than its own size is filtered once and then copied while it stays at
// the same size and at the same place within a pixel; the copies show what the filtering shows,
// at any alpha, and a picture drawn where only a sliver of it shows is filtered there alone.
TEST(ImageTest, AScaledPictureDrawnAgainShowsTheSamePixels) {
  cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 88, 88);
  {
    cairo_t* c = cairo_create(source);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 88, 60);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 0.2, 0, 1);
    cairo_pattern_add_color_stop_rgba(g, 1, 0, 0.4, 1, 0.3);
    cairo_set_source(c, g);
    cairo_arc(c, 44, 44, 40, 0, 2 * M_PI);
    cairo_fill(c);
    cairo_pattern_destroy(g);
    cairo_destroy(c);
  }
  auto picture = Image::fromSurface(source, 1);
  ASSERT_TRUE(picture);
  auto draw = [&](const Rect& rect, double alpha, const Rect* clip) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 120);
    cairo_t* c = cairo_create(s);
    cairo_set_source_rgba(c, 0.1, 0.5, 0.2, 0.8);
    cairo_paint(c);
    cairo_scale(c, 2, 2);
    if (clip) {
      cairo_rectangle(c, clip->x, clip->y, clip->width, clip->height);
      cairo_clip(c);
    }
    paintImage(c, *picture, rect, alpha);
    cairo_destroy(c);
    cairo_surface_flush(s);
    const unsigned char* d = cairo_image_surface_get_data(s);
    std::vector<unsigned char> px(d, d + cairo_image_surface_get_stride(s) * 120);
    cairo_surface_destroy(s);
    return px;
  };
  auto largestDifference = [](const std::vector<unsigned char>& a,
                              const std::vector<unsigned char>& b) {
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
  };
  const Rect at{5.3, 7.15, 24.2, 24.2};
  for (double alpha : {1.0, 0.45}) {
    std::vector<unsigned char> filtered = draw(at, alpha, nullptr);  // the first drawing
    for (int again = 0; again < 3; ++again)
      EXPECT_LE(largestDifference(draw(at, alpha, nullptr), filtered), 1) << alpha << " " << again;
  }
  // Moved by whole pixels: the same pixels, moved.
  std::vector<unsigned char> here = draw(at, 1, nullptr);
  std::vector<unsigned char> moved = draw({at.x + 3, at.y + 2, at.width, at.height}, 1, nullptr);
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, 120);
  int most = 0;
  for (int y = 10; y < 70; ++y)
    for (int x = 8 * 4; x < 70 * 4; ++x)
      most = std::max(most, std::abs(here[y * stride + x] - moved[(y + 4) * stride + x + 24]));
  EXPECT_LE(most, 1);
  // A sliver under a clip is drawn as the whole picture would be there.
  const Rect sliver{6, 8, 3, 3};
  std::vector<unsigned char> clipped = draw(at, 1, &sliver);
  std::vector<unsigned char> whole = draw(at, 1, nullptr);
  for (int y = 16; y < 22; ++y)
    for (int x = 12 * 4; x < 18 * 4; ++x)
      EXPECT_LE(std::abs(clipped[y * stride + x] - whole[y * stride + x]), 1);
}

TEST(ImageTest, CropScaleAndEncodeRoundTrip) {
  GraphicsContext gc({40, 20}, true, 1);
  gc.setFillColor(1, 0, 0, 1);
  gc.fillRect({0, 0, 20, 20});
  gc.setFillColor(0, 0, 1, 1);
  gc.fillRect({20, 0, 20, 20});
  auto im = gc.image();

  auto right = im->crop({20, 0, 100, 100});  // clipped to the picture
  ASSERT_TRUE(right);
  EXPECT_EQ(right->pixelWidth(), 20);
  EXPECT_EQ(pixel(*right, 5, 5).b, 255);
  EXPECT_EQ(im->crop({50, 0, 10, 10}), nullptr);

  auto half = im->scaledTo({20, 10}, 1);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->pixelWidth(), 20);
  EXPECT_EQ(pixel(*half, 0, 0).a, 255);  // no faded edge
  EXPECT_GT(pixel(*half, 0, 0).r, 240);

  auto big = im->scaledTo({400, 200}, 1);
  ASSERT_TRUE(big);
  EXPECT_EQ(pixel(*big, 0, 0).a, 255);
  EXPECT_EQ(pixel(*big, 399, 199).a, 255);
  EXPECT_GT(pixel(*big, 399, 199).b, 240);
  EXPECT_EQ(im->scaledTo({0, 10}, 1), nullptr);

  auto png = Image::fromData(im->pngData(), 2);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->size(), (Size{20, 10}));
  EXPECT_EQ(pixel(*png, 30, 10).b, 255);
  auto jpeg = Image::fromData(im->jpegData(0.9));
  ASSERT_TRUE(jpeg);
  EXPECT_GT(pixel(*jpeg, 5, 10).r, 200);
  EXPECT_LT(pixel(*jpeg, 5, 10).b, 60);
}

TEST(ImageTest, UndecodablePicturesAreNoPicture) {
  EXPECT_EQ(Image::fromData({}), nullptr);
  EXPECT_EQ(Image::fromData({'h', 'e', 'l', 'l', 'o'}), nullptr);
  GraphicsContext gc({8, 8}, true, 1);
  auto png = gc.image()->pngData();
  auto jpeg = gc.image()->jpegData(0.5);
  png.resize(png.size() / 2);
  jpeg.resize(jpeg.size() / 3);
  EXPECT_EQ(Image::fromData(png), nullptr);
  // A cut JPEG decodes what is there or nothing; either way no crash.
  (void)Image::fromData(jpeg);
  EXPECT_EQ(Image::fromFile("does/not/exist.png"), nullptr);
}

TEST(ImageTest, TwiceThePixelsFileHasHalfThePointSize) {
  std::string path = std::string(CIRRODYNE_BINARY_DIR) + "/render-test-Dot@2x.png";
  GraphicsContext gc({13, 13}, false, 2);
  auto bytes = gc.image()->pngData();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  auto im = Image::fromFile(path);
  ASSERT_TRUE(im);
  EXPECT_EQ(im->scale(), 2);
  EXPECT_EQ(im->size(), (Size{13, 13}));
}

}  // namespace
