// The landscape forecast graphs' pictures: the stripes, rules and title behind each, the icons
// and precipitation of its columns and, once the forecast has arrived, the temperature curves.
#include "graphs/GraphicsBox.h"

#include <algorithm>
#include <cmath>

#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Localization.h"
#include "data/Cities.h"
#include "format/Util.h"
#include "graphs/GraphicsBox_Internal.h"
#include "platform/Image.h"
#include "platform/render/GraphicsContext.h"

using graphs_internal::Bold_Font;
using graphs_internal::temperatures;

namespace {

using platform::Color;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;
using platform::Size;

// Even columns, counted from 0, get twice the opacity of odd ones, so neighbouring columns stay
// apart without lines between them.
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
  // The doubled percent sign prints as one, so a value of 40 gives "40%".
  return value.isNil() ? std::string() : Format("%d%%", value.asInt());
}

// The small picture of a record's "image": the server counts from 1, a missing value shows the
// "no report" picture.
std::shared_ptr<platform::Image> smallIcon(const Util& util, const platform::Value& image) {
  // An image of 5 becomes index 4. A missing value takes index 1, the same index that an image of
  // 2 gives.
  int index = image.isNil() ? 1 : image.asInt() - 1;
  return platform::Image::named(util.Index_To_Small_Image(index));
}

// Draws an icon upright with its top on the picture's top edge (the context's y points up).
void drawIcon(GraphicsContext& gc, const std::shared_ptr<platform::Image>& icon, double x) {
  // An icon without a picture is skipped, and the rest of the column is still drawn.
  if (!icon) return;
  Size s = icon->size();
  gc.drawImage({x, Graph_Geometry::Picture_Height - s.height, s.width, s.height}, *icon);
}

// The 13-pixel picture starts 6 pixels before the point on both axes, so the point falls in its
// middle pixel: x = 100 covers 94 to 107.
void drawDot(GraphicsContext& gc, const char* name, double x, double y) {
  if (auto dot = platform::Image::named(name)) gc.drawImage({x - 6, y - 6, 13, 13}, *dot);
}

// The first drawing of a clear picture, side by side: each stripe is put in place rather than laid
// over the picture, the same pixels without reading the picture.
void drawStripes(GraphicsContext& gc, int count, double width) {
  gc.saveGState();
  // Copy writes colour and alpha as they are. The saved state has to be restored afterwards, or
  // the rules and the title would also replace what lies under them instead of blending with it.
  gc.setBlendMode(GraphicsContext::BlendMode::Copy);
  for (int i = 0; i < count; ++i) {
    gc.setFillColor(i % 2 == 0 ? Stripe_Even : Stripe_Odd);
    gc.fillRect({width * i, 0, width, Graph_Geometry::Picture_Height});
  }
  gc.restoreGState();
}

// The points are taken in pairs, giving two horizontal lines over the full width: one at 229, just
// under the percentages at 233, and one at the caller's low.
void drawRules(GraphicsContext& gc, double width, double low) {
  gc.setStrokeColor(Rule);
  gc.setLineWidth(1);
  gc.strokeLineSegments({{0, 229}, {width, 229}, {0, low}, {width, low}});
}

// Only x is centred by the text's width; y is passed on as the text's own position.
void drawTitle(GraphicsContext& gc, const std::string& title, Point centre) {
  gc.setFillColor(Title);
  GraphicsBox::Draw_Text_Alignment(title.c_str(), centre, 38, Bold_Font, gc, false);
}

// Sets shadow, width and colour on the context and does not restore them. Callers wrap it in
// saveGState and restoreGState so that the dots and numbers drawn later don't inherit them.
void beginCurve(GraphicsContext& gc, const Color& colour) {
  gc.setShadowWithColor({0, 2}, 1, Color::black());
  gc.setLineWidth(3);
  gc.setStrokeColor(colour);
}

}  // namespace

namespace graphs_internal {

// Values are read one index at a time through the callback, so the same conversion serves each
// series. The result has exactly count entries, in column order, which lets callers index it by
// column.
std::vector<float> temperatures(Interface& iface, int count,
                                const std::function<platform::Value(int)>& read) {
  std::vector<float> t;
  for (int i = 0; i < count; ++i) {
    platform::Value v = read(i);
    // The fraction is cut towards zero before the unit conversion, so 71.9 is converted as 71 and
    // -3.7 as -3. A missing value goes through the conversion as well, so it need not come out as
    // 0 in the chosen unit.
    int raw = v.isNil() ? 0 : static_cast<int>(std::trunc(v.asDouble()));
    t.push_back(static_cast<float>(iface.util->Get_Temp(raw, iface.settings.temp_format)));
  }
  return t;
}

}  // namespace graphs_internal

// The stripes must come first: they are copied in place and would wipe out rules or a title
// already drawn.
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

// Centres the text on point.x by measuring it first. A null text draws nothing and a null font
// falls back to Bold_Font. The fill colour is the one the caller has set; the shadow is set or
// cleared inside a saved state, so the caller's own shadow setting survives.
void GraphicsBox::Draw_Text_Alignment(const char* text, Point point, double size, const char* font,
                                      GraphicsContext& gc, bool shadow) {
  if (!text) return;
  platform::Font f{font ? font : Bold_Font, size};
  // The width becomes a whole number and is halved as an integer, so the text starts on a whole
  // pixel if point.x is whole: a width of 25.7 becomes 25 and shifts the start left by 12.
  int w = static_cast<int>(std::trunc(gc.textWidth(text, f)));
  gc.saveGState();
  if (shadow)
    gc.setShadowWithColor({2, 2}, 1, Color::black());
  else
    gc.clearShadow();
  gc.showTextAtPoint(text, {point.x - w / 2, point.y}, f);
  gc.restoreGState();
}

// Takes one sample per whole x from from up to, but not including, to. The curve must have been
// built before, as Interpolate only evaluates the stored coefficients.
void GraphicsBox::Stroke_Curve(GraphicsContext& gc, const Lines& curve, int from, int to) {
  std::vector<Point> points;
  // The lower bound of 0 keeps an empty or reversed range from turning into a huge unsigned size.
  points.reserve(static_cast<size_t>(std::max(0, to - from)));
  for (int x = from; x < to; ++x) points.push_back({static_cast<double>(x), curve.Interpolate(x)});
  gc.strokePolyline(points);
}

// Returns true only when the curve was drawn. It returns false without a current city, with
// nothing drawn, and also when the city has no forecast yet, but then the icons and percentages
// are already in the picture.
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
  // -1 marks a city whose forecast has not arrived. Stopping here keeps missing temperatures from
  // being drawn as a curve of zeros.
  if (cities.Last_Update_Forecast(index) == -1) return false;

  std::vector<float> t = temperatures(iface, Graph_Geometry::Columns_48, [&](int i) {
    return cities.Get_Param_Forecast_48(index, i, "temperature");
  });
  float min = 0, max = 0;
  // The range comes from the same values that are plotted, so Point_Y can fit the whole curve into
  // the picture.
  Get_Min_Max(t, nullptr, &min, &max);

  gc.saveGState();
  beginCurve(gc, High_Curve);
  // Destroys the lines of an earlier drawing, so pointers that Add_Line returned before are dead
  // from here on.
  Remove_Lines();
  // Add_Line ignores the colour; the red of the stroke comes from beginCurve.
  Lines* curve = Add_Line(1, 0, 0);
  std::vector<Point> points;
  for (int i = 0; i < Graph_Geometry::Columns_48; ++i)
    points.push_back({static_cast<double>(g.Point_X_48(i)),
                      static_cast<double>(Graph_Geometry::Point_Y(t[i], min, max))});
  // A point one column before the first shapes the curve's start like its middle.
  curve->Add_Point({points[0].x - c48, points[0].y}, 0, 0);
  for (const Point& p : points) curve->Add_Point(p, 0, 0);
  curve->Build_Spline();
  // The samples start at b, so the stretch from the extra leading point is used for the spline's
  // shape but never stroked.
  Stroke_Curve(gc, *curve, b, Graph_Geometry::Columns_48 * c48 - b - 1);
  gc.restoreGState();

  // Dots and numbers follow the curve so that they lie on top of it. The number stands 10 above
  // its point, as y points up.
  for (int i = 0; i < Graph_Geometry::Columns_48; ++i) {
    drawDot(gc, "Dot_Yellow.png", points[i].x, points[i].y);
    gc.setFillColor(High_Text);
    Draw_Text_Alignment(Format("%d", static_cast<int>(t[i])).c_str(),
                        {points[i].x, points[i].y + 10}, 16, Bold_Font, gc, true);
  }
  return true;
}

// Works like the 48-hour drawing, with two series sharing one scale. The return value has the same
// meaning: true only once both curves are drawn.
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
  // Both series share one range, so equal temperatures lie at equal heights and the gap between
  // the curves can be read as degrees.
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
    // One Lines object serves both curves. Without emptying it, the second series would start
    // again at a smaller x, Build_Spline would refuse the points, and the first curve would be
    // stroked twice.
    curve->Remove_Points();
    // As in the 48-hour graph, an extra point one column to the left steadies the start of the
    // curve; sampling begins at first, so it isn't seen.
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
    // The low number goes 20 below its point while the high one goes 10 above, which keeps the two
    // apart where the curves run close together.
    Draw_Text_Alignment(Format("%d", static_cast<int>(low[i])).c_str(),
                        {low_points[i].x, low_points[i].y - 20}, 16, Bold_Font, gc, true);
  }
  return true;
}

// Finds the common range of one or two series; for {50, 60} and {40, 45} it gives 40 and 60.
// Entries of second beyond the length of first are not looked at, and either output may be null.
void GraphicsBox::Get_Min_Max(const std::vector<float>& first, const std::vector<float>* second,
                              float* min, float* max) {
  // The start values lie outside the temperatures expected, so the first entry replaces both. With
  // an empty first they are returned unchanged, as 1000 and -1000.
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
  // The box owns the line. Each one is allocated separately, so the returned pointer stays good
  // when lines grows, until Remove_Lines is called.
  lines.push_back(std::make_unique<Lines>());
  return lines.back().get();
}

void GraphicsBox::Remove_Lines() {
  lines.clear();
}
