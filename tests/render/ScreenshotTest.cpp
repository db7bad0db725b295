// Screens rendered to pictures and compared with the stored ones.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/render/GraphicsContext.h"
#include "platform/render/Renderer.h"
#include "render/RenderSupport.h"

namespace {

using namespace platform;
using rendertest::buildLayout;
using rendertest::expectMatchesStored;

// Draws fixed scenes and compares the resulting pixels with stored pictures. Two tests build an
// Application on a virtual clock, fill it with the shared layout and let a Renderer draw it; the
// third draws through GraphicsContext directly, with no views. SetUp runs before each test and
// skips it when the pinned fonts are missing, because text in another face would not match the
// stored pictures.
class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::Use_Pinned_Fonts()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  }
};

TEST_F(ScreenshotTest, LayoutAtBothScales) {
  for (double scale : {1.0, 2.0}) {
    Application app(std::make_unique<VirtualClock>(0), 480, scale);
    buildLayout(app);
    Renderer renderer(app);
    renderer.render();
    // The 320 by 480 point screen gives 640 by 960 pixels at scale 2. A wrong size stops the test
    // here, before the pictures are compared.
    ASSERT_EQ(renderer.pixelWidth(), static_cast<int>(320 * scale));
    ASSERT_EQ(renderer.pixelHeight(), static_cast<int>(480 * scale));
    expectMatchesStored(renderer.surface(), scale == 1 ? "layout" : "layout@2x");
  }
}

TEST_F(ScreenshotTest, AlertOverTheLayout) {
  Application app(std::make_unique<VirtualClock>(0), 480, 1);
  buildLayout(app);
  AlertView::show("Exception", "Update_Current: the answer could not be read", nullptr, "Cancel",
                  {"Retry"});
  Renderer renderer(app);
  renderer.render();
  expectMatchesStored(renderer.surface(), "alert");
}

}  // namespace

namespace {

// A graph the way the landscape forms draw theirs: a flipped picture with stripes, rules, a
// faint title, a shadowed curve, dots and shadowed numbers.
TEST_F(ScreenshotTest, OffScreenGraphPicture) {
  GraphicsContext gc({384, 267}, false, 2);
  // Together these two steps send y to 267 - y, so y = 0 is the bottom edge and the rule at y =
  // 229 lies 38 points below the top.
  gc.scaleCTM(1, -1);
  gc.translateCTM(0, -267);
  for (int i = 0; i < 8; ++i) {
    gc.setFillColor(1, 1, 1, i % 2 == 0 ? 0.1 : 0.05);
    gc.fillRect({i * 48.0, 0, 48, 267});
  }
  gc.setStrokeColor(1, 1, 1, 0.15);
  gc.setLineWidth(1);
  for (double y : {229.0, 50.0}) {
    gc.beginPath();
    gc.moveToPoint(0, y);
    gc.addLineToPoint(384, y);
    gc.strokePath();
  }
  Font title{"Helvetica-Bold", 38};
  gc.setFillColor(1, 1, 1, 0.2);
  double tw = gc.textWidth("48 Hour Forecast", title);
  gc.showTextAtPoint("48 Hour Forecast", {192 - std::trunc(tw) / 2, 119}, title);

  gc.setShouldAntialias(true);
  // The shadow belongs to the saved state, so restoring it keeps the dots drawn later free of it.
  gc.saveGState();
  gc.setShadow({0, 2}, 1);
  gc.setLineWidth(3);
  gc.setStrokeColor(1, 0, 0, 1);
  gc.beginPath();
  // No moveToPoint comes first: the path starts at its first point, x = 24, and ends at x = 358.
  for (int x = 24; x < 8 * 48 - 25; ++x) gc.addLineToPoint(x, 140 + 40 * std::sin(x / 40.0));
  gc.strokePath();
  gc.restoreGState();

  auto dot = rendertest::sunPicture(2);
  Font number{"Helvetica-Bold", 16};
  for (int i = 0; i < 8; ++i) {
    double x = i * 48 + 24, y = std::trunc(140 + 40 * std::sin(x / 40.0));
    gc.drawImage({x - 6, y - 6, 13, 13}, *dot);
    std::string t = std::to_string(60 + i);
    gc.saveGState();
    gc.setShadowWithColor({2, 2}, 1, Color::black());
    gc.setFillColor(1, 0.68, 0, 1);
    // Centres the number on its dot: a width of 17.8 is cut to 17, so the text starts 8.5 left of
    // x.
    gc.showTextAtPoint(t, {x - std::trunc(gc.textWidth(t, number)) / 2, y + 10}, number);
    gc.restoreGState();
  }
  auto picture = gc.image();
  ASSERT_TRUE(picture);
  // Over a dark ground, as on the graph form.
  GraphicsContext shown({384, 267}, true, 2);
  shown.setFillColor(0.08, 0.16, 0.3, 1);
  shown.fillRect({0, 0, 384, 267});
  shown.drawImageInRect(*picture, {0, 0, 384, 267});
  expectMatchesStored(shown.image()->surface(), "graph");
}

}  // namespace
