// Screens rendered to pictures and compared with the stored ones.
#include <gtest/gtest.h>

#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/render/Renderer.h"
#include "render/RenderSupport.h"

namespace {

using namespace platform;
using rendertest::buildLayout;
using rendertest::expectMatchesStored;

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (rendertest::nimbusFolder().empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    rendertest::pinnedText();
  }
};

TEST_F(ScreenshotTest, LayoutAtBothScales) {
  for (double scale : {1.0, 2.0}) {
    Application app(std::make_unique<VirtualClock>(0), 480, scale);
    buildLayout(app);
    Renderer renderer(app);
    renderer.render();
    ASSERT_EQ(renderer.pixelWidth(), static_cast<int>(320 * scale));
    ASSERT_EQ(renderer.pixelHeight(), static_cast<int>(480 * scale));
    expectMatchesStored(renderer.surface(), scale == 1 ? "layout" : "layout@2x");
  }
}

TEST_F(ScreenshotTest, AlertOverTheLayout) {
  Application app(std::make_unique<VirtualClock>(0), 480, 1);
  buildLayout(app);
  AlertView::show("Exception", "Update_Current: the answer could not be read", nullptr, "Cancel", {"Retry"});
  Renderer renderer(app);
  renderer.render();
  expectMatchesStored(renderer.surface(), "alert");
}

}  // namespace
