// The detailed forecast box: set-up, page turns, row and block snapping, taps, and opening and
// closing the enlarged view.
#include "details/DetailedBox.h"

#include <cmath>
#include <memory>

#include "app/Globals.h"
#include "app/Hints.h"
#include "app/Interface.h"
#include "app/Localization.h"
#include "details/Detail_Elements.h"
#include "platform/Application.h"
#include "platform/Dates.h"
#include "platform/Image.h"
#include "platform/Later.h"
#include "settings_screens/Options.h"

namespace {

// Sets up the small two-page box and the enlarged one, settles them after each drag, and opens or
// closes the enlarged view on a tap. One object is the delegate of both boxes, so the scroll
// methods take the box as an argument and choose its geometry from active_form and sub_form. A
// drag's start is noted, its axis is locked in the small box, and at its end ScrollToNearest
// classifies the movement and then snaps. The page in main_forecast and the block in
// home_scroll_block are shared, which lets either view open where the other was left.
constexpr const char* Big_Shadow_Image = "Detailed_Big_Shadow.png";

bool Form_Is_Home(const Interface& iface) {
  return iface.settings.active_form == Form_Home;
}

// Searches depth first, the view itself included, and returns the first match.
platform::View* Find_Named(platform::View* view, const std::string& name) {
  if (!view) return nullptr;
  if (view->name() == name) return view;
  for (const auto& child : view->subviews())
    if (platform::View* found = Find_Named(child.get(), name)) return found;
  return nullptr;
}

// Drops the fraction toward zero, so -0.7 and 0.7 both count as 0.
int Trunc(double v) {
  return static_cast<int>(std::trunc(v));
}

}  // namespace

void DetailedBox::Init_Box() {
  touch_down = false;
  if (DetailedBox* small = the_detailed_box()) small->stopScrolling = false;

  if (platform::ScrollView* home = details::Home_Box()) {
    // The pages lie side by side, the second starting at x = 150, so a page turn is a horizontal
    // scroll by Detailed_Page_Width.
    detailed_view_48 = std::make_shared<platform::View>(platform::Rect{0, 0, 150, 572});
    detailed_view_48->setTag(Tag_Detailed_View_48);
    detailed_view_48->setBackgroundColor(platform::Color::clear());
    detailed_view_15 = std::make_shared<platform::View>(platform::Rect{150, 0, 151, 572});
    detailed_view_15->setTag(Tag_Detailed_View_15);
    detailed_view_15->setBackgroundColor(platform::Color::clear());
    home->addSubview(detailed_view_48);
    home->addSubview(detailed_view_15);
    home->setContentSize({300, 673});
    home->setDirectionalLockEnabled(true);
    home->setDelegate(this);
    // Either lookup may find nothing, and the label is also null when the named view is of another
    // class.
    header_view = Find_Named(home, "header_view");
    header_label = dynamic_cast<platform::Label*>(Find_Named(home, "header_label"));
    if (header_label) header_label->setText(Localized("48 Hour Forecast"));
  }

  if (DetailedBox* big = the_detailed_big_box()) {
    big_detailed_view = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 800});
    auto shadow = platform::Image::named(Big_Shadow_Image);
    if (shadow) {
      shadow_view = std::make_shared<platform::ImageView>();
      shadow_view->setImage(shadow);
      // The shadow lies over the enlarged box and would otherwise take the taps and drags meant
      // for it.
      shadow_view->setUserInteractionEnabled(false);
      big_detailed_view->setBackgroundColor(platform::Color::clear());
      // The scrolled content reaches far beyond this 320 by 800 frame, and what lies outside it
      // must stay visible.
      big_detailed_view->setClipsToBounds(false);
      big->addSubview(big_detailed_view);
      big->setDelegate(this);
      big->setContentOffset({0, 0});
      big->setZoomScale(1.0);
    } else {
      // Without its shadow the enlarged view is never drawn.
      big_detailed_view.reset();
    }
  }
}

void DetailedBox::Switch_Page(int page) {
  Interface* iface = the_interface();
  if (!iface) return;
  iface->settings.main_forecast = page;
  // The cast gives null when the options screen is absent or of another class; the page is stored
  // all the same.
  if (auto* options = dynamic_cast<Options*>(iface->options_view.get())) options->Set_Format();
}

void DetailedBox::Move_To_Block(platform::ScrollView* box, int block, bool animated) {
  Interface* iface = the_interface();
  if (!box || !iface) return;
  int form = iface->settings.active_form;
  platform::Point offset;
  // Block 3 lies at (1035, 0) in landscape, at (0, 540) in the enlarged portrait view and at (150,
  // 210) on the small box's 15-day page. sub_form and main_forecast must therefore be up to date
  // before the call.
  if (form != Form_Home && form != Form_Options) {
    offset = {static_cast<double>(Detailed_Big_Pitch_Landscape * block), 0};
  } else if (iface->sub_form != Sub_None) {
    offset = {0, static_cast<double>(Detailed_Big_Pitch_Portrait * block)};
  } else {
    offset = {static_cast<double>(Detailed_Page_Width * iface->settings.main_forecast),
              static_cast<double>(Detailed_Row_Pitch * block)};
  }
  box->setContentOffset(offset, animated);
  if (form == Form_Home) iface->home_scroll_block = block;
}

void DetailedBox::scrollViewWillBeginDragging(platform::ScrollView* box) {
  platform::Point o = box->contentOffset();
  originalTouch_x = Trunc(o.x);
  originalTouch_y = Trunc(o.y);
  // Ends the exemption that a snap or a closing set, so that this drag is locked to an axis again.
  if (DetailedBox* small = the_detailed_box()) small->stopScrolling = false;
  scrollingVertically = false;
  scrollingHorizontally = false;
  Interface* iface = the_interface();
  // Only the small box scrolls both ways, so only it needs the start offset for the axis lock.
  if (iface && Form_Is_Home(*iface) && iface->sub_form == Sub_None) {
    prevOffsetX = Trunc(o.x);
    prevOffsetY = Trunc(o.y);
  }
}

void DetailedBox::scrollViewDidScroll(platform::ScrollView* box) {
  Interface* iface = the_interface();
  DetailedBox* small = the_detailed_box();
  // While a snap or a page turn moves the box, pinning would hold it to the old drag's axis.
  if (!iface || (small && small->stopScrolling)) return;
  if (!Form_Is_Home(*iface) || iface->sub_form != Sub_None) return;
  platform::Point o = box->contentOffset();
  // The first whole-point difference between the axes decides for the rest of the drag; a tie
  // leaves it open until the next call. From (0, 140) to (3, 148), dx is 3 and dy 8, so the drag
  // is vertical and x stays at 0.
  if (!scrollingHorizontally && !scrollingVertically) {
    int dx = std::abs(Trunc(o.x - prevOffsetX));
    int dy = std::abs(Trunc(o.y - prevOffsetY));
    if (dx > dy) scrollingHorizontally = true;
    if (dy > dx) scrollingVertically = true;
  }
  // Once pinned, the offset equals its own pinned value, so a further call for the same position
  // sets nothing.
  platform::Point pinned = o;
  if (scrollingHorizontally) pinned.y = prevOffsetY;
  if (scrollingVertically) pinned.x = prevOffsetX;
  // Setting an unchanged offset would stop the running deceleration for nothing.
  if (pinned != o) box->setContentOffset(pinned, false);
}

void DetailedBox::scrollViewDidEndDragging(platform::ScrollView* box, bool willDecelerate) {
  // With deceleration to come, the snap waits for scrollViewDidEndDecelerating; snapping here
  // would cut the glide short.
  if (!willDecelerate) ScrollToNearest(box);
}

void DetailedBox::scrollViewDidEndDecelerating(platform::ScrollView* box) {
  ScrollToNearest(box);
}

bool DetailedBox::Get_Direction(platform::ScrollView* box) {
  Interface* iface = the_interface();
  if (!box || !iface) return false;
  int x = Trunc(box->contentOffset().x);
  int y = Trunc(box->contentOffset().y);
  // A horizontal change is tested first and wins over a vertical one. When neither whole offset
  // has changed, direction keeps its earlier value.
  if (x < originalTouch_x)
    direction = 1;
  else if (x > originalTouch_x)
    direction = 2;
  else if (y < originalTouch_y)
    direction = 3;
  else if (y > originalTouch_y)
    direction = 4;
  if (iface->settings.active_form != Form_Home || iface->sub_form != Sub_None) return false;
  // A sideways drag of less than half a page turns nothing. From x = 0 to 40, direction becomes 0
  // and the box returns to its page; from 0 to 100 it stays 2 and page 1 is chosen.
  if ((direction == 1 || direction == 2) && std::abs(originalTouch_x - x) < Detailed_Half_Page)
    direction = 0;
  bool turned = false;
  if (direction == 2) {
    if (iface->settings.main_forecast != 1) {
      Switch_Page(1);
      turned = true;
    }
    // The pages differ in height, so the scroll range must follow the page or the last rows could
    // not be reached.
    box->setContentSize(details::Small_Content_Size(1));
  } else if (direction == 1) {
    if (iface->settings.main_forecast != 0) {
      Switch_Page(0);
      turned = true;
    }
    box->setContentSize(details::Small_Content_Size(0));
  }
  return turned;
}

void DetailedBox::Move_To_Nearest_Position(platform::ScrollView* box, bool toTop) {
  Interface* iface = the_interface();
  if (!box || !iface) return;
  double ox = box->contentOffset().x;
  double oy = box->contentOffset().y;
  // The first block whose snap area (from 0 up to its threshold) holds the offset.
  auto nearest = [](double o, int pitch, int threshold, int count) {
    // An offset below 0 or past the last threshold gives -1, and the callers then leave the box
    // alone. With pitch 70 and threshold 35, an offset of 100 is below 105 and gives row 1, while
    // 105 gives row 2.
    if (o < 0) return -1;
    for (int k = 0; k < count; ++k)
      if (o < pitch * k + threshold) return k;
    return -1;
  };
  // Under an overlay (the information box, the satellite viewer, the enlarged view) the small box
  // takes no drag, so there is nothing of it to settle; snapped as the enlarged view it would
  // land on the 48-hour page whatever page the settings name.
  if (iface->sub_form != Sub_None && box == details::Home_Box()) return;

  if (iface->settings.active_form != Form_Home) {
    int k = nearest(ox, Detailed_Big_Pitch_Landscape, 172, Detailed_Rows_15);
    if (k < 0) return;
    box->setContentOffset({static_cast<double>(Detailed_Big_Pitch_Landscape * k), 0}, true);
    // Landscape keeps its own block, apart from the one shared by the small box and the enlarged
    // portrait view.
    iface->landscape_scroll_block = k;
    return;
  }
  int page = iface->settings.main_forecast;
  int rows = page != 0 ? Detailed_Rows_15 : Detailed_Rows_48;
  if (iface->sub_form != Sub_None) {
    // Half of the 180 pitch is the threshold: an offset of 250 is below 270 and snaps to block 1,
    // at 180. The block is stored so that closing the view brings the small box to the same row.
    int k = nearest(oy, Detailed_Big_Pitch_Portrait, 90, rows);
    if (k < 0) return;
    box->setContentOffset({0, static_cast<double>(Detailed_Big_Pitch_Portrait * k)}, true);
    iface->home_scroll_block = k;
  } else if (direction == 3 || direction == 4) {
    int k = nearest(oy, Detailed_Row_Pitch, 35, rows);
    if (k < 0) return;
    box->setContentOffset({static_cast<double>(Detailed_Page_Width * page),
                           static_cast<double>(Detailed_Row_Pitch * k)},
                          true);
    iface->home_scroll_block = k;
  } else {
    scrollingHorizontally = false;
    scrollingVertically = false;
    // Lets the animated move below run without the axis lock; the next drag clears it.
    if (DetailedBox* small = the_detailed_box()) small->stopScrolling = true;
    // Get_Direction has already stored the new page, so Move_To_Block lands on its first row.
    // Without a turn, the box slides back to its page at the height it had.
    if (toTop)
      Move_To_Block(box, 0, true);
    else
      box->setContentOffset({static_cast<double>(Detailed_Page_Width * page), oy}, true);
  }
}

void DetailedBox::ScrollToNearest(platform::ScrollView* box) {
  if (!box) box = details::Home_Box();
  if (!box) return;
  // Get_Direction runs first, as the argument, and must: it sets the direction and the page that
  // the snap reads.
  Move_To_Nearest_Position(box, Get_Direction(box));
}

void DetailedBox::Show_Detailed_48_Full() {
  Interface* iface = the_interface();
  DetailedBox* big = the_detailed_big_box();
  if (!iface || !big) return;
  bool tall = platform::Application::tallScreen();
  // The full size is set together with the drawing of the remaining blocks, and its long side
  // follows the orientation.
  if (iface->settings.active_form != Form_Home)
    big->setContentSize({tall ? 2983.0 : 2894.0, 320});
  else
    big->setContentSize({320, tall ? 1648.0 : 1740.0});
  Draw_Detailed_48_Big_View(false);
}

void DetailedBox::Show_Forecast_15_Full() {
  Interface* iface = the_interface();
  DetailedBox* big = the_detailed_big_box();
  if (!iface || !big) return;
  bool tall = platform::Application::tallScreen();
  // On a tall screen this exceeds the 48-hour size by 2415 in landscape and 1260 in portrait,
  // seven more blocks at pitches of 345 and 180. A changed pitch or block count needs new sizes
  // here and in Show_Detailed_48_Full.
  if (iface->settings.active_form != Form_Home)
    big->setContentSize({tall ? 5398.0 : 5310.0, 320});
  else
    big->setContentSize({320, tall ? 2908.0 : 3000.0});
  Draw_Forecast_15_Big_View(false);
}

void DetailedBox::touchProcess() {
  Interface* iface = the_interface();
  DetailedBox* small = the_detailed_box();
  DetailedBox* big = the_detailed_big_box();
  if (!iface || !small) return;

  if (iface->sub_form == Sub_None) {
    if (!big || !iface->context_view) return;
    // The order of adding is the stacking order: the dimming backdrop, the enlarged box, then its
    // shadow.
    if (platform::View* backdrop = iface->empty_view.get()) {
      backdrop->setClipsToBounds(true);
      backdrop->setFrame({0, 0, 960, 960});
      backdrop->setBackgroundColor(platform::Color::black());
      backdrop->setAlpha(0.8);
      iface->context_view->addSubview(iface->empty_view);
    }
    iface->context_view->addSubview(big->shared());
    if (small->shadow_view) iface->context_view->addSubview(small->shadow_view);
    big->setFrame({0, 0, 320, platform::Application::tallScreen() ? 568.0 : 480.0});
    // Must come before Move_To_Block, which would otherwise use the small box's geometry: block 3
    // would go to 210 instead of 540.
    iface->sub_form = Sub_Detail_Enlarged;
    if (small->shadow_view) {
      small->shadow_view->setImageNamed(Big_Shadow_Image);
      small->shadow_view->setFrame(big->frame());
    }
    small->Move_To_Block(big, iface->home_scroll_block, false);
    // Read once, so that the delayed drawing fills in the same page as the first blocks even if
    // the setting changes in between.
    bool days = iface->settings.main_forecast == 1;
    platform::later(0.01, small->weak_from_this(), [small, days] {
      if (days)
        small->Show_Forecast_15_Full();
      else
        small->Show_Detailed_48_Full();
    });
    // The first blocks are drawn at once; the delayed call above sets the full content size and
    // adds the others.
    if (days)
      small->Draw_Forecast_15_Big_View(true);
    else
      small->Draw_Detailed_48_Big_View(true);
    return;
  }

  // Any other open overlay leaves the tap without effect.
  if (iface->sub_form == Sub_Detail_Enlarged) {
    if (iface->empty_view) iface->empty_view->removeFromSuperview();
    if (small->shadow_view) small->shadow_view->removeFromSuperview();
    if (big) big->removeFromSuperview();
    // Cleared before Move_To_Block so that the small box's geometry applies: block 5 puts it at y
    // = 350 on the current page.
    iface->sub_form = Sub_None;
    scrollingHorizontally = false;
    scrollingVertically = false;
    // Keeps the axis lock from undoing the move to a row that was reached in the enlarged view.
    small->stopScrolling = true;
    small->Move_To_Block(details::Home_Box(), iface->home_scroll_block, false);
    if (Hints* hints = iface->hints()) hints->Show_Hint();
  }
}

void DetailedBox::touchBegan(platform::Point, int count) {
  Interface* iface = the_interface();
  bool double_tap = iface && iface->settings.double_tap != 0;
  // In double-tap mode the second touch acts as soon as it lands; otherwise the touch is only
  // noted, and touchEnded acts when the finger lifts.
  if (count == 2 && double_tap)
    touchProcess();
  else
    touch_down = true;
}

void DetailedBox::touchEnded(platform::Point, int) {
  Interface* iface = the_interface();
  bool double_tap = iface && iface->settings.double_tap != 0;
  // touch_down is still set only if the finger neither moved nor was cancelled, which tells a tap
  // from a drag.
  if (touch_down && !double_tap) touchProcess();
  touch_down = false;
}

void DetailedBox::touchesBegan(const platform::Touch& touch) {
  ScrollView::touchesBegan(touch);
  touchBegan(touch.locationInView(this), touch.tap_count);
}

void DetailedBox::touchesMoved(const platform::Touch&) {
  touch_down = false;
}

void DetailedBox::touchesEnded(const platform::Touch& touch) {
  touchEnded(touch.locationInView(this), touch.tap_count);
}

void DetailedBox::touchesCancelled(const platform::Touch&) {
  // The finger became a drag: it is no tap any more.
  touch_down = false;
}

bool DetailedBox::Is_Weekend(double date) {
  int weekday = platform::Dates::components(date).weekday;
  // Weekdays count from Sunday as 1 to Saturday as 7.
  return weekday == 1 || weekday == 7;
}

// Sets neither text, frame, alpha nor line count, so callers add these themselves. A null label is
// accepted.
void DetailedBox::Label_Std_Properties(platform::Label* label, double size,
                                       const platform::Color& color, int alignment,
                                       const std::string& font_name) {
  if (!label) return;
  label->setBackgroundColor(platform::Color::clear());
  label->setTextColor(color);
  label->setFont(font_name, size);
  label->setShadowColor(platform::Color::black());
  label->setShadowOffset({1, 1});
  label->setMinimumFontSize(9);
  label->setAdjustsFontSizeToFitWidth(true);
  label->setTextAlignment(alignment);
}

void DetailedBox::describe(platform::Dict& out) const {
  ScrollView::describe(out);
  // The direction is written in each description, the flags only while true, so a missing flag
  // means false.
  out["direction"] = direction;
  if (touch_down) out["touch_down"] = true;
  if (stopScrolling) out["stop_scrolling"] = true;
}
