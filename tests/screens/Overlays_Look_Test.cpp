// What lies over a form and what a person reads on it: the search progress alert shows its
// turning wheel, the enlarged detail blocks hide the home form under them, and the format
// settings' rows line up with readable chosen captions.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/Interface.h"
#include "cities/GEOlocation.h"
#include "details/DetailedBox.h"
#include "platform/ActivityIndicator.h"
#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/TextService.h"
#include "platform/render/Renderer.h"
#include "render/RenderSupport.h"
#include "support/App_Test.h"

namespace {

using namespace platform;

class OverlaysLookTest : public App_Test {
 protected:
  void SetUp() override {
    if (rendertest::nimbusFolder().empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    App_Test::SetUp();
    rendertest::pinnedText();
  }

  Interface& Start_Quiet(int height = 480) {
    Interface& iface = Launch_App(height, 1, 1765000000);
    app_->loop().runFor(1);
    Remove_Alerts();
    return iface;
  }

  // The pixels of `r` (screen points at scale 1) of the last frame.
  static std::vector<uint32_t> Pixels(const Renderer& renderer, Rect r) {
    cairo_surface_t* s = renderer.surface();
    cairo_surface_flush(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<uint32_t> out;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.maxY()); ++y)
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.maxX()); ++x)
        out.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF);
    return out;
  }

  static int Channel_Distance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int c = 0; c < 3; ++c)
      worst = std::max(worst, std::abs(static_cast<int>((a >> (8 * c)) & 0xFF) -
                                       static_cast<int>((b >> (8 * c)) & 0xFF)));
    return worst;
  }
};

class Quiet_Delegate : public AlertViewDelegate {};

TEST_F(OverlaysLookTest, TheSearchProgressWheelShowsOnTheAlertAndTurns) {
  Start_Quiet();
  app_->setHasWindow(true);  // the wheel asks for frames only where there is a screen
  Quiet_Delegate delegate;
  std::shared_ptr<AlertView> alert = Show_Search_Progress(&delegate);
  ASSERT_EQ(alert->subviews().size(), 1u);
  auto* wheel = dynamic_cast<ActivityIndicator*>(alert->subviews()[0].get());
  ASSERT_NE(wheel, nullptr);
  EXPECT_TRUE(wheel->isAnimating());
  EXPECT_TRUE(wheel->isOnScreen());

  Renderer& r = Renderer::forApplication(*app_);
  r.render();
  Rect card = app_->alertFrame(*alert);
  Rect spot{card.x + 130, card.y + 50, 20, 20};
  // The card is light; the wheel must not be.
  std::vector<uint32_t> before = Pixels(r, spot);
  uint32_t paper = Pixels(r, {card.x + 20, card.y + 8, 1, 1})[0];
  int inked = 0;
  for (uint32_t p : before) inked += Channel_Distance(p, paper) > 60;
  EXPECT_GT(inked, 20) << "the wheel cannot be told from the card";
  rendertest::expectMatchesStored(r.surface(), "search-progress");

  // A twelfth of a second later its brightest spoke has moved on, and only the wheel is drawn.
  app_->loop().runFor(1.0 / 12 + 0.001);
  ASSERT_TRUE(r.needsRedraw());
  r.update();
  Rect drawn = r.lastDamage().bounds();
  EXPECT_GE(drawn.x, card.x);
  EXPECT_LE(drawn.maxX(), card.maxX());
  EXPECT_LT(drawn.width * drawn.height, card.width * card.height / 4);
  EXPECT_NE(Pixels(r, spot), before);

  // Without the alert the wheel is off screen and asks for nothing.
  alert->dismissWithClickedButtonIndex(0, false);
  EXPECT_FALSE(wheel->isOnScreen());
  r.update();
  app_->loop().runFor(0.5);
  EXPECT_FALSE(r.needsRedraw());
}

TEST_F(OverlaysLookTest, TheEnlargedBlocksHideTheHomeFormUnderThem) {
  Interface& iface = Start_Quiet();
  DetailedBox* small = the_detailed_box();
  DetailedBox* big = the_detailed_big_box();
  ASSERT_TRUE(small && big && small->big_detailed_view);
  small->touchProcess();
  app_->loop().runFor(0.5);
  ASSERT_EQ(iface.sub_form, Sub_Detail_Enlarged);

  // The inside of every block picture on screen, away from its rounded corners.
  std::vector<Rect> insides;
  for (const auto& v : small->big_detailed_view->subviews()) {
    auto* picture = dynamic_cast<ImageView*>(v.get());
    if (!picture || picture->imageName() != "Detailed_Big_Box.png") continue;
    Point o = picture->originOnScreen();
    Rect inside{o.x + 20, o.y + 8, picture->frame().width - 40, picture->frame().height - 16};
    inside = intersection(inside, {0, 0, 320, 480});
    if (inside.width > 0 && inside.height > 0) insides.push_back(inside);
  }
  ASSERT_GE(insides.size(), 2u);

  Renderer& r = Renderer::forApplication(*app_);
  r.render();
  rendertest::expectMatchesStored(r.surface(), "enlarged-blocks");
  std::vector<std::vector<uint32_t>> over_home;
  for (const Rect& inside : insides) over_home.push_back(Pixels(r, inside));
  // With the home form gone from under them the blocks look the same.
  iface.city_view->setHidden(true);
  r.render();
  for (size_t i = 0; i < insides.size(); ++i) {
    std::vector<uint32_t> alone = Pixels(r, insides[i]);
    int differing = 0;
    for (size_t k = 0; k < alone.size(); ++k)
      differing += Channel_Distance(alone[k], over_home[i][k]) > 2;
    EXPECT_EQ(differing, 0) << "block " << i << " shows what lies under it";
  }
}

TEST_F(OverlaysLookTest, FormatRowsLineUpAndTheChosenCaptionsRead) {
  for (int height : {480, 568}) {
    Interface& iface = Start_Quiet(height);
    View* form = iface.format_view.get();
    ASSERT_NE(form, nullptr);
    // The four-way rows span the two-way switches above them, segment under segment.
    Rect two_way = form->viewWithTag(11)->frame();
    for (int row : {50, 60}) {
      double x = two_way.x;
      for (int k = 1; k <= 4; ++k) {
        Rect segment = form->viewWithTag(row + k)->frame();
        Rect caption = form->viewWithTag(row + 4 + k)->frame();
        EXPECT_DOUBLE_EQ(segment.x, x) << height << " tag " << row + k;
        // (a caption stands a point higher while chosen)
        EXPECT_EQ(caption.x, segment.x) << height << " tag " << row + 4 + k;
        EXPECT_EQ(caption.width, segment.width) << height << " tag " << row + 4 + k;
        EXPECT_EQ(segment.x, form->viewWithTag(50 + k)->frame().x) << height;
        EXPECT_DOUBLE_EQ(segment.width, two_way.width / 4) << height;
        x = segment.maxX();
      }
      EXPECT_DOUBLE_EQ(x, two_way.maxX()) << height << " row " << row;
    }
    // A chosen caption's shadow is a soft one: a hard black copy two points off smears the text.
    for (int tag : {12, 13, 22, 23, 32, 33, 42, 43, 55, 56, 57, 58, 65, 66, 67, 68})
      EXPECT_LE(form->viewWithTag<Label>(tag)->shadowColor().a, 0.25) << tag;
  }

  platform::config().lang = "ru";
  Interface& iface = Start_Quiet();
  iface.settings.speed_format = 1;
  iface.Goto_Form(Form_Format_Settings, 0);
  app_->loop().runFor(1);
  auto* kmh = iface.format_view->viewWithTag<Label>(56);
  ASSERT_NE(kmh, nullptr);
  EXPECT_EQ(kmh->text(), "км/ч");
  EXPECT_DOUBLE_EQ(kmh->alpha(), 1.0);
  Font drawn{kmh->font().name, kmh->effectiveFontSize()};
  EXPECT_LE(TextService::shared().measureWidth(kmh->text(), drawn), kmh->frame().width);
  Renderer& r = Renderer::forApplication(*app_);
  r.render();
  rendertest::expectMatchesStored(r.surface(), "format-settings-ru");
}

}  // namespace
