// The landscape forecast graphs: their measures and set-up, the pictures drawn off screen and
// shown, page snapping and the tap that opens the enlarged detailed box. The pictures' contents
// are drawn in GraphicsBox_Curves.cpp, the date labels made in GraphicsBox_Dates.cpp.
#include "graphs/GraphicsBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Localization.h"
#include "data/Cities.h"
#include "details/DetailedBox.h"
#include "format/Util.h"
#include "graphs/GraphicsBox_Internal.h"
#include "home/Bottom_Panel.h"
#include "platform/Application.h"
#include "platform/Image.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Later.h"
#include "platform/render/GraphicsContext.h"

using graphs_internal::temperatures;

namespace {

using platform::Color;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;
using platform::Size;

constexpr double Snap_Retry = 0.5;
constexpr double Detail_Delay = 0.01;
// These values are stored in settings.graphics_forecast_page and match what Page_For_Offset
// returns. The code that reads the setting to lay out or open a page takes any nonzero value as
// the 15-day page.
constexpr int Page_48 = 0;
constexpr int Page_15 = 1;

}  // namespace

// ---- Measures -------------------------------------------------------------------------------

int Graph_Geometry::Point_Y(double temperature, float min, float max) {
  // Written as a negated comparison so that NaN limits and the reversed 1000 and -1000 of
  // Get_Min_Max for no values end here too, as well as equal limits. The result is 72 + 63 = 135,
  // and the division below never sees a zero range.
  if (!(max > min)) return Band_Low + Band_Height / 2;
  // With min 10 and max 73 the scale is 126 / 63 = 2 points a degree: 10 lands on 72, 40 on 132
  // and 73 on 198, the top of the band.
  double s = Band_Height / static_cast<double>(max - min);
  return static_cast<int>(std::trunc(s * (temperature - min) + Band_Low));
}

// Taps beside the columns still open one: the result is held between 0 and the page's last column,
// so callers can use it as a block number unchecked.
int Graph_Geometry::Column_At(double x, int page) const {
  int width = page != Page_48 ? Column_15 : Column_48();
  int last = page != Page_48 ? Columns_15 - 1 : Columns_48 - 1;
  // On the 15-day page x = 100 gives 79 / 35 = 2.26, so column 2. On the 48-hour page of a tall
  // screen x = 480 gives 459 / 57 = 8.05, which is cut back to column 7.
  double n = std::trunc((x - 21) / width);
  // Catches everything left of the second column, negative results and NaN, which must not reach
  // the cast to int below.
  if (!(n > 0)) return 0;
  return n > last ? last : static_cast<int>(n);
}

// Asks for the screen height anew on each call, so callers keep no measures between drawings.
Graph_Geometry GraphicsBox::Geometry() {
  return Graph_Geometry{platform::Application::tallScreen()};
}

// Looked up by tag on each call and not owned by the caller. A result other than nullptr also
// proves that the interface and its forecast view exist, which Init_Box relies on.
platform::ScrollView* GraphicsBox::Graph_Scroll() const {
  Interface* iface = the_interface();
  if (!iface || !iface->forecast) return nullptr;
  return iface->forecast->viewWithTag<platform::ScrollView>(Tag_Graph_Scroll);
}

// An index is given only when the panel, cities and util objects all exist and the index lies
// inside the city list. The drawing methods therefore use iface->cities without checking it again.
std::optional<int> GraphicsBox::Current_City() {
  Interface* iface = the_interface();
  if (!iface || !iface->bottom_panel || !iface->cities || !iface->util) return std::nullopt;
  int index = iface->bottom_panel->Get_Current_Index();
  if (index < 0 || index >= iface->cities->City_Count()) return std::nullopt;
  return index;
}

// ---- Set-up and drawing ---------------------------------------------------------------------

void GraphicsBox::Init_Box() {
  touch_down = false;
  scroll_is_active = false;
  stopScrolling = false;
  platform::ScrollView* scroll = Graph_Scroll();
  if (!scroll) return;
  Graph_Geometry g = Geometry();
  // A second set-up keeps the content view it made, so the pictures are not made twice.
  if (!graphics_view) {
    graphics_view = std::make_shared<platform::View>(
        Rect{0, 0, Graph_Geometry::Picture_Width_15, Graph_Geometry::Content_Height});
    // Draw_48 and Draw_15 look for this tag under the scroll view and draw nothing without it, so
    // the view must be tagged and added before the Draw_Forecast call at the end.
    graphics_view->setTag(Tag_Graphics_View);
    graphics_view->setBackgroundColor(Color::clear());
  }
  scroll->addSubview(graphics_view);
  scroll->setDelegate(this);
  scroll->setZoomScale(1.0);
  scroll->setDirectionalLockEnabled(true);
  // Dereferenced without a check because Graph_Scroll has already returned a view, which it can't
  // do without an interface.
  Interface& iface = *the_interface();
  if (iface.settings.graphics_forecast_page != 0) {
    scroll->setContentOffset({0, Graph_Geometry::Page_15_Y});
    scroll->setContentSize({Graph_Geometry::Content_Width_15, Graph_Geometry::Content_Height});
  } else {
    scroll->setContentOffset({0, 0});
    scroll->setContentSize(
        {static_cast<double>(g.Picture_Width_48()), Graph_Geometry::Content_Height});
  }
  // The pictures are drawn when the graphs are shown (Goto_Form draws them then); only a start
  // on the graphs form needs them now. At a start on the home form they would cost more than
  // the rest of the start together.
  if (iface.settings.active_form == Form_Graphs) Draw_Forecast();
}

void GraphicsBox::Draw_Forecast() {
  Interface* iface = the_interface();
  std::optional<int> index = Current_City();
  if (!iface || !index) return;
  if (iface->forecast) {
    Cities& cities = *iface->cities;
    if (auto* name = iface->forecast->viewWithTag<platform::Label>(Tag_City_Name))
      name->setText(cities.City_Name(*index).value_or(""));
    if (auto* region = iface->forecast->viewWithTag<platform::Label>(Tag_Region)) {
      // A city with a state reads "state, country"; one whose state is missing or empty shows the
      // country alone, without a leading comma.
      std::optional<std::string> state = cities.State(*index);
      std::string country = cities.Country(*index).value_or("");
      region->setText(state && !state->empty() ? *state + ", " + country : country);
    }
  }
  // Both methods repeat the checks for the scroll view, content view and city, so each can also be
  // called alone.
  Draw_48();
  Draw_15();
}

std::string GraphicsBox::Spoken_Page(const std::string& title, const std::vector<float>& values) {
  std::string out = Localized(title);
  // The iterators below are dereferenced, which needs at least one value.
  if (values.empty()) return out;
  auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  // The pattern comes from the translation at run time, so the compiler can't check it: each
  // language must keep exactly two %d, the low value first. The casts drop the fraction, so 30.9
  // is spoken as 30.
  return out + ": " +
         Format(Localized("from %d to %d degrees").c_str(), static_cast<int>(*lo),
                static_cast<int>(*hi));
}

void GraphicsBox::Show_Picture(int tag, const Rect& frame, std::shared_ptr<platform::Image> image) {
  // A redraw swaps the image in the existing view, so views don't pile up. The frame counts only
  // when the view is first made; a different frame passed later is ignored.
  if (auto* view = graphics_view->viewWithTag<platform::ImageView>(tag)) {
    view->setImage(std::move(image));
    return;
  }
  auto view = std::make_shared<platform::ImageView>(frame);
  view->setTag(tag);
  view->setImage(std::move(image));
  graphics_view->addSubview(view);
}

void GraphicsBox::Draw_48() {
  platform::ScrollView* scroll = Graph_Scroll();
  if (!scroll || !graphics_view || !scroll->viewWithTag(Tag_Graphics_View)) return;
  std::optional<int> index = Current_City();
  if (!index) return;
  // The dates are labels in the content view, not part of the picture, so they are refreshed
  // separately from the drawing below.
  Draw_Dates_48(graphics_view.get(), *index);
  Graph_Geometry g = Geometry();
  const double width = g.Picture_Width_48();
  GraphicsContext gc({width, Graph_Geometry::Picture_Height}, false);
  // Flip and shift together turn a drawn y into 267 - y from the top, so Band_Low at 72 appears
  // 195 points down. The order matters: the shift is measured in the flipped axes, and swapping
  // the two calls would put the drawing outside the picture.
  gc.scaleCTM(1, -1);
  gc.translateCTM(0, -Graph_Geometry::Picture_Height);
  // The background goes first, as whatever is drawn later covers it.
  Draw_Graph_Back_48(gc);
  bool drawn = Draw_Graph_Points_48(gc);
  Show_Picture(Tag_Picture_48,
               {Graph_Geometry::Picture_X, 0, width, Graph_Geometry::Picture_Height},
               gc.takeImage());
  // The curve is a picture: its page says what it shows.
  if (platform::View* picture = graphics_view->viewWithTag(Tag_Picture_48))
    picture->setAccessibilityLabel(
        Spoken_Page("48 Hour Forecast",
                    drawn ? temperatures(*the_interface(), Graph_Geometry::Columns_48,
                                         [&](int i) {
                                           return the_interface()->cities->Get_Param_Forecast_48(
                                               *index, i, "temperature");
                                         })
                          : std::vector<float>{}));
}

// Works as Draw_48 does, with the picture placed at Page_15_Y below the first one in the same
// content view.
void GraphicsBox::Draw_15() {
  platform::ScrollView* scroll = Graph_Scroll();
  if (!scroll || !graphics_view || !scroll->viewWithTag(Tag_Graphics_View)) return;
  std::optional<int> index = Current_City();
  if (!index) return;
  Draw_Dates_15(graphics_view.get(), *index);
  GraphicsContext gc({Graph_Geometry::Picture_Width_15, Graph_Geometry::Picture_Height}, false);
  gc.scaleCTM(1, -1);
  gc.translateCTM(0, -Graph_Geometry::Picture_Height);
  Draw_Graph_Back_15(gc);
  bool drawn = Draw_Graph_Points_15(gc);
  Show_Picture(Tag_Picture_15,
               {Graph_Geometry::Picture_X, Graph_Geometry::Page_15_Y,
                Graph_Geometry::Picture_Width_15, Graph_Geometry::Picture_Height},
               gc.takeImage());
  if (platform::View* picture = graphics_view->viewWithTag(Tag_Picture_15)) {
    std::vector<float> all;
    if (drawn)
      for (const char* key : {"temp_high", "temp_low"}) {
        // Highs and lows are gathered in one list, so the spoken range spans both curves: highs of
        // 50 to 61 and lows of 30 to 45 are read as from 30 to 61.
        std::vector<float> t = temperatures(
            *the_interface(), Graph_Geometry::Columns_15,
            [&](int i) { return the_interface()->cities->Get_Param_Forecast_15(*index, i, key); });
        all.insert(all.end(), t.begin(), t.end());
      }
    picture->setAccessibilityLabel(Spoken_Page("15 Day Forecast", all));
  }
}

// ---- Paging ---------------------------------------------------------------------------------

void GraphicsBox::Move_To_Nearest_Position() {
  if (platform::ScrollView* scroll = Graph_Scroll())
    Move_To_Nearest_Position(scroll->contentOffset().y);
}

// The page is chosen by where the content will rest, not where it is now. The border is the
// picture height: a rest at 266 goes to offset 0, a rest at 267 to offset 287.
void GraphicsBox::Move_To_Nearest_Position(double rest_y) {
  platform::ScrollView* scroll = Graph_Scroll();
  Interface* iface = the_interface();
  if (!scroll || !iface) return;
  const Graph_Geometry g = Geometry();
  const Size narrow{double(g.Picture_Width_48()), Graph_Geometry::Content_Height};
  // Makes scrollViewDidScroll ignore the movement of the snap, which the direction lock would
  // otherwise pull back to the drag's start. It stays set until the next drag begins or Init_Box
  // runs.
  stopScrolling = true;
  if (iface->settings.graphics_forecast_page == Page_48) scroll->setContentSize(narrow);
  if (Graph_Geometry::Page_For_Offset(rest_y) == Page_48) {
    scroll->setContentOffset({0, 0}, true);
    if (scroll->contentOffset().x == 0) {
      scroll->setContentSize(narrow);
    } else {
      // The page cannot narrow while the content still stands to the side; try again once the
      // scroll has moved it back.
      platform::later(Snap_Retry, weak_from_this(), [this] { Move_To_Nearest_Position(); });
    }
    // Recorded at once, even when a retry is pending. The retry reads the offset afresh, so it may
    // settle on the other page if the content has moved meanwhile.
    iface->settings.graphics_forecast_page = Page_48;
  } else {
    // The content is widened before the move, and x is kept, so a snap within the 15-day page
    // doesn't lose the sideways position.
    scroll->setContentSize({Graph_Geometry::Content_Width_15, Graph_Geometry::Content_Height});
    scroll->setContentOffset({scroll->contentOffset().x, Graph_Geometry::Page_15_Y}, true);
    iface->settings.graphics_forecast_page = Page_15;
  }
}

// Notes the starting offset in whole points as the reference for the direction lock, and lets the
// lock work again after a snap has switched it off.
void GraphicsBox::scrollViewWillBeginDragging(platform::ScrollView* scroll) {
  scrollingVertically = false;
  scrollingHorizontally = false;
  stopScrolling = false;
  prevOffsetX = static_cast<int>(std::trunc(scroll->contentOffset().x));
  prevOffsetY = static_cast<int>(std::trunc(scroll->contentOffset().y));
}

void GraphicsBox::scrollViewDidScroll(platform::ScrollView* scroll) {
  if (stopScrolling) return;
  Point offset = scroll->contentOffset();
  // The direction is decided once per drag, by the larger movement. From (0, 0) to (3, 1) the drag
  // becomes horizontal and y is held at 0; at (2, 2) neither wins, the content moves freely and
  // the next call decides.
  if (!scrollingHorizontally && !scrollingVertically) {
    int dx = std::abs(static_cast<int>(std::trunc(offset.x - prevOffsetX)));
    int dy = std::abs(static_cast<int>(std::trunc(offset.y - prevOffsetY)));
    if (dy < dx) scrollingHorizontally = true;
    if (dx < dy) scrollingVertically = true;
  }
  Point locked = offset;
  if (scrollingHorizontally) locked.y = prevOffsetY;
  if (scrollingVertically) locked.x = prevOffsetX;
  // Setting an unchanged offset would stop the scroll view's own deceleration.
  if (!(locked == offset)) scroll->setContentOffset(locked);
}

// A drag that is let go of in motion snaps at once to the page where its motion would have come
// to rest: waiting for the slow end of the deceleration would leave the graphs half way between
// the pages, their icon row cut off, for seconds.
void GraphicsBox::scrollViewDidEndDragging(platform::ScrollView* scroll, bool decelerate) {
  // A wheel turns the page the way it went, however little: one notch is a page.
  if (scroll && scroll->isEndingWheelDrag() && std::fabs(scroll->wheelMoved().y) >= 1 &&
      std::fabs(scroll->wheelMoved().y) >= std::fabs(scroll->wheelMoved().x)) {
    // Only the sign of the wheel movement counts: the two values passed are the resting offsets of
    // the pages themselves, so Page_For_Offset picks the page directly.
    Move_To_Nearest_Position(scroll->wheelMoved().y > 0 ? Graph_Geometry::Page_15_Y : 0);
    return;
  }
  // Without deceleration the content already stands where it will rest, so its present offset
  // decides.
  if (!decelerate) {
    Move_To_Nearest_Position();
  } else if (scroll) {
    Move_To_Nearest_Position(scroll->restingOffset().y);
  }
}

void GraphicsBox::scrollViewDidEndDecelerating(platform::ScrollView*) {
  Move_To_Nearest_Position();
}

// ---- Touches --------------------------------------------------------------------------------

Point GraphicsBox::Content_Location(const platform::Touch& touch) const {
  // Adding the scrolled distance turns a place on the screen into one in the content: a touch at x
  // = 100 with the graphs scrolled by 85 is content x 185, which is column 4 of the 15-day page.
  Point p = touch.locationInView(this);
  Point offset = contentOffset();
  return {p.x + offset.x, p.y + offset.y};
}

void GraphicsBox::touchesBegan(const platform::Touch& touch) {
  ScrollView::touchesBegan(touch);
  scrollingVertically = false;
  scrollingHorizontally = false;
  Interface* iface = the_interface();
  // With double_tap set, the second tap opens the box as soon as it touches down, and touchesEnded
  // does nothing. Otherwise the box opens when a single tap is lifted.
  if (touch.tap_count == 2 && iface && iface->settings.double_tap != 0) {
    touchProcess(&touch, Content_Location(touch));
    return;
  }
  touch_down = true;
}

void GraphicsBox::touchesMoved(const platform::Touch&) {
  // A finger that has moved is dragging, so lifting it must not open the box.
  touch_down = false;
}

void GraphicsBox::touchesCancelled(const platform::Touch&) {
  touch_down = false;
}

void GraphicsBox::touchesEnded(const platform::Touch& touch) {
  Interface* iface = the_interface();
  if (!touch_down || !iface || iface->settings.double_tap != 0) return;
  // The snap comes first because it records the page in the settings, and touchProcess reads it
  // there to choose the column width and the forecast.
  Move_To_Nearest_Position();
  touchProcess(&touch, Content_Location(touch));
}

void GraphicsBox::touchProcess(const platform::Touch*, Point location) {
  Interface* iface = the_interface();
  DetailedBox* big = the_detailed_big_box();
  DetailedBox* small = the_detailed_box();
  // The big box is required; the small one is optional, and without it the view opens with no
  // shadow and no block drawing started here.
  if (!iface || !big) return;
  const bool tall = platform::Application::tallScreen();
  const Rect frame{0, 0, tall ? 568.0 : 480.0, 320};
  big->setFrame(frame);

  const int page = iface->settings.graphics_forecast_page != 0 ? Page_15 : Page_48;
  const int n = Geometry().Column_At(location.x, page);
  iface->sub_form = Sub_Detail_Enlarged;
  big->Move_To_Block(big, n, false);

  // The shadow belongs to the small box but is borrowed for the big one, so it takes the landscape
  // picture and the big box's frame. The cast gives nullptr both for a missing shadow and for one
  // that isn't an image view.
  std::shared_ptr<platform::View> shadow = small ? small->shadow_view : nullptr;
  if (auto* picture = dynamic_cast<platform::ImageView*>(shadow.get()))
    picture->setImageNamed("Detailed_Big_Shadow_Landscape.png");
  if (shadow) shadow->setFrame(big->frame());

  // The first blocks are drawn now, the rest on the next turn of the loop, so the view opens
  // without waiting for all of them.
  if (small) {
    // Queued before the first blocks are drawn but run after them. The page is captured by value,
    // so a page change in between can't mix the two forecasts.
    platform::later(Detail_Delay, small->weak_from_this(), [small, page] {
      if (page == Page_15)
        small->Show_Forecast_15_Full();
      else
        small->Show_Detailed_48_Full();
    });
    if (page == Page_15)
      small->Draw_Forecast_15_Big_View(true);
    else
      small->Draw_Detailed_48_Big_View(true);
  }

  if (iface->empty_view && iface->context_view) {
    iface->empty_view->setFrame({0, 0, 480, 320});
    // The dark layer is added before the box and its shadow, since later subviews lie on top;
    // added after them, it would dim the box as well.
    iface->context_view->addSubview(iface->empty_view);
    iface->empty_view->setFrame({0, 0, 960, 960});
    iface->empty_view->setBackgroundColor(Color::black());
    iface->empty_view->setAlpha(0.8);
  }
  if (iface->context_view) {
    iface->context_view->addSubview(big->shared());
    if (shadow) iface->context_view->addSubview(shadow);
  }
}
