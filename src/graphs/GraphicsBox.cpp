// The landscape forecast graphs: pictures drawn off screen, date labels, page snapping and the
// tap that opens the enlarged detailed box.
#include "graphs/GraphicsBox.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Localization.h"
#include "data/Cities.h"
#include "details/DetailedBox.h"
#include "format/Util.h"
#include "home/Bottom_Panel.h"
#include "platform/Application.h"
#include "platform/Dates.h"
#include "platform/Image.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Later.h"
#include "platform/render/GraphicsContext.h"

namespace {

using platform::Color;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;
using platform::Size;

constexpr const char* Bold_Font = "Helvetica-Bold";
constexpr double Snap_Retry = 0.5;
constexpr double Detail_Delay = 0.01;
constexpr int Page_48 = 0;
constexpr int Page_15 = 1;

const Color Stripe_Even{1, 1, 1, 0.1};
const Color Stripe_Odd{1, 1, 1, 0.05};
const Color Rule{1, 1, 1, 0.15};
const Color Title{1, 1, 1, 0.2};
const Color High_Curve{1, 0, 0, 1};
const Color Low_Curve{0, 0.42, 1, 1};
const Color High_Text{1, 0.68, 0, 1};
const Color Low_Text{0.8, 0.93, 1, 1};

// The text of a whole-number record value, or "" when it is missing.
std::string percentText(const platform::Value& value) {
  return value.isNil() ? std::string() : Format("%d%%", value.asInt());
}

// The small picture of a record's "image": the server counts from 1, a missing value shows the
// "no report" picture.
std::shared_ptr<platform::Image> smallIcon(const Util& util, const platform::Value& image) {
  int index = image.isNil() ? 1 : image.asInt() - 1;
  return platform::Image::named(util.Index_To_Small_Image(index));
}

// Draws an icon upright with its top on the picture's top edge (the context's y points up).
void drawIcon(GraphicsContext& gc, const std::shared_ptr<platform::Image>& icon, double x) {
  if (!icon) return;
  Size s = icon->size();
  gc.drawImage({x, Graph_Geometry::Picture_Height - s.height, s.width, s.height}, *icon);
}

void drawDot(GraphicsContext& gc, const char* name, double x, double y) {
  if (auto dot = platform::Image::named(name)) gc.drawImage({x - 6, y - 6, 13, 13}, *dot);
}

void drawStripes(GraphicsContext& gc, int count, double width) {
  for (int i = 0; i < count; ++i) {
    gc.setFillColor(i % 2 == 0 ? Stripe_Even : Stripe_Odd);
    gc.fillRect({width * i, 0, width, Graph_Geometry::Picture_Height});
  }
}

void drawRules(GraphicsContext& gc, double width, double low) {
  gc.setStrokeColor(Rule);
  gc.setLineWidth(1);
  gc.strokeLineSegments({{0, 229}, {width, 229}, {0, low}, {width, low}});
}

void drawTitle(GraphicsContext& gc, const std::string& title, Point centre) {
  gc.setFillColor(Title);
  GraphicsBox::Draw_Text_Alignment(title.c_str(), centre, 38, Bold_Font, gc, false);
}

void beginCurve(GraphicsContext& gc, const Color& colour) {
  gc.setShadowWithColor({0, 2}, 1, Color::black());
  gc.setLineWidth(3);
  gc.setStrokeColor(colour);
}

// The converted temperatures of one series; a missing value counts as 0 °F.
std::vector<float> temperatures(Interface& iface, int count,
                                const std::function<platform::Value(int)>& read) {
  std::vector<float> t;
  for (int i = 0; i < count; ++i) {
    platform::Value v = read(i);
    int raw = v.isNil() ? 0 : static_cast<int>(std::trunc(v.asDouble()));
    t.push_back(static_cast<float>(iface.util->Get_Temp(raw, iface.settings.temp_format)));
  }
  return t;
}

}  // namespace

// ---- Measures -------------------------------------------------------------------------------

int Graph_Geometry::Point_Y(double temperature, float min, float max) {
  if (!(max > min)) return Band_Low + Band_Height / 2;
  double s = Band_Height / static_cast<double>(max - min);
  return static_cast<int>(std::trunc(s * (temperature - min) + Band_Low));
}

int Graph_Geometry::Column_At(double x, int page) const {
  int width = page != Page_48 ? Column_15 : Column_48();
  int last = page != Page_48 ? Columns_15 - 1 : Columns_48 - 1;
  double n = std::trunc((x - 21) / width);
  if (!(n > 0)) return 0;
  return n > last ? last : static_cast<int>(n);
}

Graph_Geometry GraphicsBox::Geometry() {
  return Graph_Geometry{platform::Application::tallScreen()};
}

platform::ScrollView* GraphicsBox::Graph_Scroll() const {
  Interface* iface = the_interface();
  if (!iface || !iface->forecast) return nullptr;
  return iface->forecast->viewWithTag<platform::ScrollView>(Tag_Graph_Scroll);
}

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
    graphics_view->setTag(Tag_Graphics_View);
    graphics_view->setBackgroundColor(Color::clear());
  }
  scroll->addSubview(graphics_view);
  scroll->setDelegate(this);
  scroll->setZoomScale(1.0);
  scroll->setDirectionalLockEnabled(true);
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
      std::optional<std::string> state = cities.State(*index);
      std::string country = cities.Country(*index).value_or("");
      region->setText(state && !state->empty() ? *state + ", " + country : country);
    }
  }
  Draw_48();
  Draw_15();
}

void GraphicsBox::Show_Picture(int tag, const Rect& frame, std::shared_ptr<platform::Image> image) {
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
  Draw_Dates_48(graphics_view.get(), *index);
  Graph_Geometry g = Geometry();
  const double width = g.Picture_Width_48();
  GraphicsContext gc({width, Graph_Geometry::Picture_Height}, false);
  gc.scaleCTM(1, -1);
  gc.translateCTM(0, -Graph_Geometry::Picture_Height);
  Draw_Graph_Back_48(gc);
  Draw_Graph_Points_48(gc);
  Show_Picture(Tag_Picture_48,
               {Graph_Geometry::Picture_X, 0, width, Graph_Geometry::Picture_Height},
               gc.takeImage());
}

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
  Draw_Graph_Points_15(gc);
  Show_Picture(Tag_Picture_15,
               {Graph_Geometry::Picture_X, Graph_Geometry::Page_15_Y,
                Graph_Geometry::Picture_Width_15, Graph_Geometry::Picture_Height},
               gc.takeImage());
}

void GraphicsBox::Draw_Graph_Back_48(GraphicsContext& gc) {
  Graph_Geometry g = Geometry();
  drawStripes(gc, Graph_Geometry::Columns_48, g.Column_48());
  drawRules(gc, g.Picture_Width_48(), 50);
  drawTitle(gc, Localized("48 Hour Forecast"), {192, 119});
}

void GraphicsBox::Draw_Graph_Back_15(GraphicsContext& gc) {
  drawStripes(gc, Graph_Geometry::Columns_15, Graph_Geometry::Column_15);
  drawRules(gc, Graph_Geometry::Picture_Width_15, 40);
  drawTitle(gc, Localized("15 Day Forecast"), {192, 114});
}

void GraphicsBox::Draw_Text_Alignment(const char* text, Point point, double size, const char* font,
                                      GraphicsContext& gc, bool shadow) {
  if (!text) return;
  platform::Font f{font ? font : Bold_Font, size};
  int w = static_cast<int>(std::trunc(gc.textWidth(text, f)));
  gc.saveGState();
  if (shadow)
    gc.setShadowWithColor({2, 2}, 1, Color::black());
  else
    gc.clearShadow();
  gc.showTextAtPoint(text, {point.x - w / 2, point.y}, f);
  gc.restoreGState();
}

void GraphicsBox::Stroke_Curve(GraphicsContext& gc, const Lines& curve, int from, int to) {
  gc.beginPath();
  for (int x = from; x < to; ++x) {
    double y = curve.Interpolate(x);
    if (x == from)
      gc.moveToPoint(x, y);
    else
      gc.addLineToPoint(x, y);
  }
  gc.strokePath();
}

bool GraphicsBox::Draw_Graph_Points_48(GraphicsContext& gc) {
  std::optional<int> current = Current_City();
  if (!current) return false;
  const int index = *current;
  Interface& iface = *the_interface();
  Cities& cities = *iface.cities;
  iface.Update_Progress(index, iface.forecast.get(), false, false);
  gc.setShouldAntialias(true);

  Graph_Geometry g = Geometry();
  const int c48 = g.Column_48();
  const int b = g.Point_Offset_48();
  for (int i = 0; i < Graph_Geometry::Columns_48; ++i) {
    drawIcon(gc, smallIcon(*iface.util, cities.Get_Param_Forecast_48(index, i, "image")),
             g.Icon_Offset_48() + c48 * i);
    gc.setFillColor(Color::white());
    std::string precip = percentText(cities.Get_Param_Forecast_48(index, i, "precip_prob"));
    Draw_Text_Alignment(precip.c_str(), {static_cast<double>(c48 * i + b - 1), 233}, 12, Bold_Font,
                        gc, true);
  }
  if (cities.Last_Update_Forecast(index) == -1) return false;

  std::vector<float> t = temperatures(iface, Graph_Geometry::Columns_48, [&](int i) {
    return cities.Get_Param_Forecast_48(index, i, "temperature");
  });
  float min = 0, max = 0;
  Get_Min_Max(t, nullptr, &min, &max);

  gc.saveGState();
  beginCurve(gc, High_Curve);
  Remove_Lines();
  Lines* curve = Add_Line(1, 0, 0);
  std::vector<Point> points;
  for (int i = 0; i < Graph_Geometry::Columns_48; ++i)
    points.push_back({static_cast<double>(g.Point_X_48(i)),
                      static_cast<double>(Graph_Geometry::Point_Y(t[i], min, max))});
  // A point one column before the first shapes the curve's start like its middle.
  curve->Add_Point({points[0].x - c48, points[0].y}, 0, 0);
  for (const Point& p : points) curve->Add_Point(p, 0, 0);
  curve->Build_Spline();
  Stroke_Curve(gc, *curve, b, Graph_Geometry::Columns_48 * c48 - b - 1);
  gc.restoreGState();

  for (int i = 0; i < Graph_Geometry::Columns_48; ++i) {
    drawDot(gc, "Dot_Yellow.png", points[i].x, points[i].y);
    gc.setFillColor(High_Text);
    Draw_Text_Alignment(Format("%d", static_cast<int>(t[i])).c_str(),
                        {points[i].x, points[i].y + 10}, 16, Bold_Font, gc, true);
  }
  return true;
}

bool GraphicsBox::Draw_Graph_Points_15(GraphicsContext& gc) {
  std::optional<int> current = Current_City();
  if (!current) return false;
  const int index = *current;
  Interface& iface = *the_interface();
  Cities& cities = *iface.cities;
  iface.Update_Progress(index, iface.forecast.get(), false, true);
  gc.setShouldAntialias(true);

  constexpr int n = Graph_Geometry::Columns_15;
  constexpr int c15 = Graph_Geometry::Column_15;
  for (int i = 0; i < n; ++i) {
    drawIcon(gc, smallIcon(*iface.util, cities.Get_Param_Forecast_15(index, i, "image")),
             2 + c15 * i);
    gc.setFillColor(Color::white());
    std::string precip = percentText(cities.Get_Param_Forecast_15(index, i, "precip_prob"));
    Draw_Text_Alignment(precip.c_str(), {16.0 + c15 * i, 233}, 12, Bold_Font, gc, true);
  }
  if (cities.Last_Update_Forecast(index) == -1) return false;

  std::vector<float> high = temperatures(
      iface, n, [&](int i) { return cities.Get_Param_Forecast_15(index, i, "temp_high"); });
  std::vector<float> low = temperatures(
      iface, n, [&](int i) { return cities.Get_Param_Forecast_15(index, i, "temp_low"); });
  float min = 0, max = 0;
  Get_Min_Max(high, &low, &min, &max);

  std::vector<Point> high_points, low_points;
  for (int i = 0; i < n; ++i) {
    double x = Graph_Geometry::Point_X_15(i);
    high_points.push_back({x, static_cast<double>(Graph_Geometry::Point_Y(high[i], min, max))});
    low_points.push_back({x, static_cast<double>(Graph_Geometry::Point_Y(low[i], min, max))});
  }

  gc.saveGState();
  Remove_Lines();
  Lines* curve = Add_Line(1, 0, 0);
  const int first = Graph_Geometry::Point_X_15(0);
  const int end = Graph_Geometry::Point_X_15(n - 1);  // sampled up to the last point, exclusive
  for (const auto* series : {&high_points, &low_points}) {
    beginCurve(gc, series == &high_points ? High_Curve : Low_Curve);
    curve->Remove_Points();
    curve->Add_Point({(*series)[0].x - c15, (*series)[0].y}, 0, 0);
    for (const Point& p : *series) curve->Add_Point(p, 0, 0);
    curve->Build_Spline();
    Stroke_Curve(gc, *curve, first, end);
  }
  gc.restoreGState();

  for (int i = 0; i < n; ++i) {
    drawDot(gc, "Dot_Yellow.png", high_points[i].x, high_points[i].y);
    gc.setFillColor(High_Text);
    Draw_Text_Alignment(Format("%d", static_cast<int>(high[i])).c_str(),
                        {high_points[i].x, high_points[i].y + 10}, 16, Bold_Font, gc, true);
    drawDot(gc, "Dot_Blue.png", low_points[i].x, low_points[i].y);
    gc.setFillColor(Low_Text);
    Draw_Text_Alignment(Format("%d", static_cast<int>(low[i])).c_str(),
                        {low_points[i].x, low_points[i].y - 20}, 16, Bold_Font, gc, true);
  }
  return true;
}

void GraphicsBox::Get_Min_Max(const std::vector<float>& first, const std::vector<float>* second,
                              float* min, float* max) {
  float lo = 1000, hi = -1000;
  for (size_t i = 0; i < first.size(); ++i) {
    lo = std::min(lo, first[i]);
    hi = std::max(hi, first[i]);
    if (second && i < second->size()) {
      lo = std::min(lo, (*second)[i]);
      hi = std::max(hi, (*second)[i]);
    }
  }
  if (min) *min = lo;
  if (max) *max = hi;
}

Lines* GraphicsBox::Add_Line([[maybe_unused]] float red, [[maybe_unused]] float green,
                             [[maybe_unused]] float blue) {
  lines.push_back(std::make_unique<Lines>());
  return lines.back().get();
}

void GraphicsBox::Remove_Lines() {
  lines.clear();
}

// ---- Dates ----------------------------------------------------------------------------------

bool GraphicsBox::Is_Weekend(double date) {
  int weekday = platform::Dates::components(date).weekday;
  return weekday == 7 || weekday == 1;
}

platform::Label* GraphicsBox::Date_Label(platform::View* container, int tag, const Rect& frame,
                                         double size, bool shrink) {
  auto* label = container->viewWithTag<platform::Label>(tag);
  std::shared_ptr<platform::View> keep;
  if (!label) {
    auto made = std::make_shared<platform::Label>(frame);
    made->setTag(tag);
    label = made.get();
    keep = made;
  } else {
    keep = label->shared();
  }
  label->setFont(Bold_Font, size);
  label->setTextColor(Color::white());
  label->setTextAlignment(1);
  label->setBackgroundColor(Color::clear());
  label->setShadowColor(Color::black());
  label->setShadowOffset({1, 1});
  label->setMinimumFontSize(9);
  label->setAdjustsFontSizeToFitWidth(shrink);
  container->addSubview(keep);
  return label;
}

void GraphicsBox::Draw_Dates_48(platform::View* container, int index) {
  Interface* iface = the_interface();
  if (!container || !iface || !iface->cities || !iface->util) return;
  Graph_Geometry g = Geometry();
  const int c = g.Column_48();
  for (int i = 0; i < Graph_Geometry::Columns_48; ++i) {
    const double x = Graph_Geometry::Picture_X + c * i;
    platform::Label* date =
        Date_Label(container, Tag_Date_48 + 10 * i, {x, 220, double(c), 14}, 12, true);
    platform::Label* weekday =
        Date_Label(container, Tag_Weekday_48 + 10 * i, {x, 234, double(c), 14}, 12, false);

    auto* part = container->viewWithTag<platform::ImageView>(Tag_Part_Image_48 + 10 * i);
    if (!part) {
      auto made =
          std::make_shared<platform::ImageView>(Rect{double(g.Part_Image_X(i)), 248, 18, 18});
      made->setTag(Tag_Part_Image_48 + 10 * i);
      container->addSubview(made);
      part = made.get();
    }
    platform::Value part_of_day = iface->cities->Get_Param_Forecast_48(index, i, "part_of_day");
    if (!part_of_day.isNil())
      part->setImageNamed(iface->util->GetPartOfDayImage(part_of_day.asInt()));

    platform::Value when = iface->cities->Get_Param_Forecast_48(index, i, "date_time");
    if (when.isNil()) {
      date->setText("");
      weekday->setText("");
      continue;
    }
    double t = when.asDouble();
    date->setText(iface->util->DateToString(t, Util::Pattern_Graph_Date));
    weekday->setText(iface->util->DateToString(t, Util::Pattern_Weekday));
    if (Is_Weekend(t)) {
      iface->util->Set_Label_Color(date, 1, 0.58f, 0.58f);
      iface->util->Set_Label_Color(weekday, 1, 0.58f, 0.58f);
    }
  }
}

void GraphicsBox::Draw_Dates_15(platform::View* container, int index) {
  Interface* iface = the_interface();
  if (!container || !iface || !iface->cities || !iface->util) return;
  constexpr int c = Graph_Geometry::Column_15;
  for (int i = 0; i < Graph_Geometry::Columns_15; ++i) {
    const double x = Graph_Geometry::Picture_X + c * i;
    platform::Label* labels[] = {
        Date_Label(container, Tag_Day_15 + 10 * i, {x, 515, c, 14}, 12, true),
        Date_Label(container, Tag_Month_15 + 10 * i, {x, 527, c, 13}, 11, true),
        Date_Label(container, Tag_Weekday_15 + 10 * i, {x, 540, c, 13}, 11, true)};
    static const char* const patterns[] = {Util::Pattern_Day, Util::Pattern_Month,
                                           Util::Pattern_Weekday};

    platform::Value when = iface->cities->Get_Param_Forecast_15(index, i, "date_time");
    bool weekend = !when.isNil() && Is_Weekend(when.asDouble());
    for (int k = 0; k < 3; ++k) {
      labels[k]->setText(when.isNil() ? ""
                                      : iface->util->DateToString(when.asDouble(), patterns[k]));
      if (weekend) iface->util->Set_Label_Color(labels[k], 1, 0.58f, 0.58f);
    }
  }
}

// ---- Paging ---------------------------------------------------------------------------------

void GraphicsBox::Move_To_Nearest_Position() {
  if (platform::ScrollView* scroll = Graph_Scroll())
    Move_To_Nearest_Position(scroll->contentOffset().y);
}

void GraphicsBox::Move_To_Nearest_Position(double rest_y) {
  platform::ScrollView* scroll = Graph_Scroll();
  Interface* iface = the_interface();
  if (!scroll || !iface) return;
  const Graph_Geometry g = Geometry();
  const Size narrow{double(g.Picture_Width_48()), Graph_Geometry::Content_Height};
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
    iface->settings.graphics_forecast_page = Page_48;
  } else {
    scroll->setContentSize({Graph_Geometry::Content_Width_15, Graph_Geometry::Content_Height});
    scroll->setContentOffset({scroll->contentOffset().x, Graph_Geometry::Page_15_Y}, true);
    iface->settings.graphics_forecast_page = Page_15;
  }
}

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
    Move_To_Nearest_Position(scroll->wheelMoved().y > 0 ? Graph_Geometry::Page_15_Y : 0);
    return;
  }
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
  Point p = touch.locationInView(this);
  Point offset = contentOffset();
  return {p.x + offset.x, p.y + offset.y};
}

void GraphicsBox::touchesBegan(const platform::Touch& touch) {
  ScrollView::touchesBegan(touch);
  scrollingVertically = false;
  scrollingHorizontally = false;
  Interface* iface = the_interface();
  if (touch.tap_count == 2 && iface && iface->settings.double_tap != 0) {
    touchProcess(&touch, Content_Location(touch));
    return;
  }
  touch_down = true;
}

void GraphicsBox::touchesMoved(const platform::Touch&) {
  touch_down = false;
}

void GraphicsBox::touchesCancelled(const platform::Touch&) {
  touch_down = false;
}

void GraphicsBox::touchesEnded(const platform::Touch& touch) {
  Interface* iface = the_interface();
  if (!touch_down || !iface || iface->settings.double_tap != 0) return;
  Move_To_Nearest_Position();
  touchProcess(&touch, Content_Location(touch));
}

void GraphicsBox::touchProcess(const platform::Touch*, Point location) {
  Interface* iface = the_interface();
  DetailedBox* big = the_detailed_big_box();
  DetailedBox* small = the_detailed_box();
  if (!iface || !big) return;
  const bool tall = platform::Application::tallScreen();
  const Rect frame{0, 0, tall ? 568.0 : 480.0, 320};
  big->setFrame(frame);

  const int page = iface->settings.graphics_forecast_page != 0 ? Page_15 : Page_48;
  const int n = Geometry().Column_At(location.x, page);
  iface->sub_form = Sub_Detail_Enlarged;
  big->Move_To_Block(big, n, false);

  std::shared_ptr<platform::View> shadow = small ? small->shadow_view : nullptr;
  if (auto* picture = dynamic_cast<platform::ImageView*>(shadow.get()))
    picture->setImageNamed("Detailed_Big_Shadow_Landscape.png");
  if (shadow) shadow->setFrame(big->frame());

  // The first blocks are drawn now, the rest on the next turn of the loop, so the view opens
  // without waiting for all of them.
  if (small) {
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
