// The graphs as pictures: pixels of the drawn 48-hour graph, and the whole landscape form on both
// pages compared with stored pictures (CIRRODYNE_RENEW=1 writes them anew).
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Graphs_Fixture.h"
#include "platform/render/GraphicsContext.h"
#include "render/RenderSupport.h"
#include "support/Expected_Output.h"
#include "support/Pinned_Fonts.h"

namespace {

struct Pixel {
  int r, g, b, a;
};

// The pixel at (x, y) of a picture, un-premultiplied, in 0…255.
Pixel At(const platform::Image& image, int x, int y) {
  cairo_surface_t* s = image.surface();
  cairo_surface_flush(s);
  const unsigned char* row =
      cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
  int a = static_cast<int>(p >> 24);
  auto channel = [&](int shift) {
    int c = static_cast<int>((p >> shift) & 0xFF);
    return a ? c * 255 / a : 0;
  };
  return {channel(16), channel(8), channel(0), a};
}

// Compares the colours seen with tests/data/graphs/NAME.png.
void Expect_Matches_Stored(cairo_surface_t* surface, const std::string& name) {
  test_support::Tolerance tol;
  tol.alpha = false;
  test_support::Expect_Picture_Matches_File(
      surface, std::string(CIRRODYNE_TEST_DATA) + "/graphs/" + name + ".png",
      std::string(CIRRODYNE_BINARY_DIR) + "/graphs-actual", tol);
}

class GraphsRenderingTest : public GraphsTest {
 protected:
  void SetUp() override {
    GraphsTest::SetUp();
    if (!test_support::Use_Pinned_Fonts()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  }

  // The landscape form as the screen shows it, with the given page scrolled into view.
  std::shared_ptr<platform::Image> Form_Picture(int page) {
    iface().settings.graphics_forecast_page = page;
    box().Init_Box();
    platform::GraphicsContext gc({480, 320}, true, 1);
    gc.drawLayer(*iface().forecast);
    return gc.image();
  }
};

TEST_F(GraphsRenderingTest, PixelsOfThe48HourGraph) {
  Start();
  Give_Forecast({50, 50, 50, 60, 50, 50, 50, 50});
  Show_Graphs();
  auto image = picture(GraphicsBox::Tag_Picture_48)->image();
  ASSERT_TRUE(image);
  ASSERT_EQ(image->pixelWidth(), 384);
  // Even stripes are white at 10%, odd ones at 5%, in a row below the title and above the
  // curve.
  Pixel even = At(*image, 10, 150), odd = At(*image, 58, 150);
  EXPECT_NEAR(even.a, 26, 2);
  EXPECT_NEAR(odd.a, 13, 2);
  EXPECT_EQ(even.r, 255);
  // The rule at y = 50 (row 267 - 50 - 1 from the top, width 1 centred on the line).
  Pixel rule = At(*image, 30, 217);
  EXPECT_GT(rule.a, even.a);
  // The highest point sits at (168, 198): the yellow dot's centre, row 267 - 198 = 69.
  Pixel dot = At(*image, 168, 69);
  EXPECT_GT(dot.a, 200);
  EXPECT_GT(dot.r, 180);
  EXPECT_GT(dot.g, 120);
  EXPECT_LT(dot.b, 120);
  // Midway between two low points the curve is red, on the band's bottom (row 267 - 72 = 195).
  bool red = false;
  for (int y = 190; y <= 198; ++y) {
    Pixel p = At(*image, 48, y);
    if (p.a > 200 && p.r > 200 && p.g < 80 && p.b < 80) red = true;
  }
  EXPECT_TRUE(red);
  // Far from the curve and the texts the picture is only the stripe (column 5, odd).
  EXPECT_NEAR(At(*image, 250, 150).a, 13, 2);
}

TEST_F(GraphsRenderingTest, FormOnBothPagesMatchesStoredPictures) {
  Start();
  Give_Forecast();
  Show_Graphs();
  auto page_15 = Form_Picture(1);
  ASSERT_TRUE(page_15);
  Expect_Matches_Stored(page_15->surface(), "forecast_15_days");
  auto page_48 = Form_Picture(0);
  ASSERT_TRUE(page_48);
  Expect_Matches_Stored(page_48->surface(), "forecast_48_hours");
}

TEST_F(GraphsRenderingTest, FormWithoutAReceivedForecast) {
  Start();
  Show_Graphs();
  auto page_15 = Form_Picture(1);
  ASSERT_TRUE(page_15);
  Expect_Matches_Stored(page_15->surface(), "forecast_not_received");
}

}  // namespace
