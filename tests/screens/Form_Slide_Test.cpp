// A form switch slides the old form out beside the new one, however long the screen stood still.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "app/Interface.h"
#include "platform/render/Renderer.h"
#include "render/RenderSupport.h"
#include "support/App_Test.h"

namespace {

using namespace platform;

class FormSlideTest : public App_Test {
 protected:
  void SetUp() override {
    if (rendertest::nimbusFolder().empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    App_Test::SetUp();
    rendertest::pinnedText();
  }

  static std::vector<uint32_t> Pixels(const Renderer& r) {
    cairo_surface_t* s = r.surface();
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<uint32_t> out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        out.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF);
    return out;
  }
};

TEST_F(FormSlideTest, TheOldFormSlidesOutInsteadOfBlack) {
  struct Case {
    int from, to, direction;
  };
  // Half way through, the old form's half that is still on screen is where it has slid to.
  for (const Case& c : {Case{Form_Home, Form_Menu, Push_From_Right},
                        Case{Form_Menu, Form_Format_Settings, Push_From_Right},
                        Case{Form_Format_Settings, Form_Menu, Push_From_Left}}) {
    Interface& iface = Launch_App(480, 1, 1765000000);
    app_->loop().runFor(1);
    Remove_Alerts();
    iface.Goto_Form(c.from, 0);
    // The screen stands still long after its last frame, as an idle window does.
    Renderer& r = Renderer::forApplication(*app_);
    r.render();
    std::vector<uint32_t> before = Pixels(r);
    app_->loop().runFor(10);
    iface.Goto_Form(c.to, c.direction);
    app_->loop().runFor(0.25);
    r.render();
    std::vector<uint32_t> during = Pixels(r);
    // From the right the old form leaves to the left: its right half shows on the left half.
    int shift = c.direction == Push_From_Right ? 160 : -160;
    int x0 = c.direction == Push_From_Right ? 0 : 160;
    int same = 0, black = 0, total = 0;
    for (int y = 0; y < 480; y += 3)
      for (int x = x0 + 2; x < x0 + 158; x += 3) {
        uint32_t now = during[static_cast<size_t>(y * 320 + x)];
        ++total;
        if (now == 0) ++black;
        if (now == before[static_cast<size_t>(y * 320 + x + shift)]) ++same;
      }
    EXPECT_GT(same, total * 9 / 10) << c.from << " -> " << c.to;
    EXPECT_LT(black, total / 10) << c.from << " -> " << c.to;
  }
}

}  // namespace
