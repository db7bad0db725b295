// The landscape forecast graphs: the 48-hour and 15-day temperature curves with dates and
// precipitation, in a scroll view that pages between them vertically.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphs/Lines.h"
#include "platform/Geometry.h"
#include "platform/ScrollView.h"

namespace platform {
class GraphicsContext;
class Image;
class Label;
}  // namespace platform

// The measures of the two graph pages; the 48-hour page is wider on a 568-point-high screen.
struct Graph_Geometry {
  static constexpr int Picture_Height = 267;
  static constexpr int Content_Height = 554;
  static constexpr int Content_Width_15 = 565;
  static constexpr int Picture_Width_15 = 525;
  static constexpr int Page_15_Y = 287;  // content offset y of the 15-day page
  static constexpr int Picture_X = 20;   // where both pictures start in the content view
  static constexpr int Column_15 = 35;
  static constexpr int Columns_48 = 8;
  static constexpr int Columns_15 = 15;
  // The band of the temperature points inside a picture (y up): the lowest sits on Band_Low.
  static constexpr int Band_Low = 72;
  static constexpr int Band_Height = 126;

  bool tall = false;

  int Column_48() const { return tall ? 57 : 48; }
  int Picture_Width_48() const { return tall ? 454 : 384; }
  // Left edge of a 48-hour icon inside its column.
  int Icon_Offset_48() const { return tall ? 14 : 2; }
  // Centre of a 48-hour column's point and precipitation text.
  int Point_Offset_48() const { return tall ? 28 : 24; }
  // x of a column's temperature point inside the picture.
  int Point_X_48(int i) const { return Column_48() * i + Point_Offset_48(); }
  static int Point_X_15(int i) { return Column_15 * i + 17; }
  // Left edge of the 48-hour part-of-day picture in the content view.
  int Part_Image_X(int i) const { return tall ? 39 + 57 * i : 36 + 48 * i; }

  // y of a temperature inside the picture: the range min … max spread over the band. When all
  // temperatures are equal the range is empty, and they sit in the middle of the band.
  static int Point_Y(double temperature, float min, float max);
  // The column a tap at content x opens, on page 0 (48 hours) or 1 (15 days).
  int Column_At(double x, int page) const;
  // The page a vertical offset settles on.
  static int Page_For_Offset(double offset_y) { return offset_y < Picture_Height ? 0 : 1; }
};

class GraphicsBox : public platform::ScrollView, public platform::ScrollViewDelegate {
 public:
  using ScrollView::ScrollView;
  const char* className() const override { return "GraphicsBox"; }

  // Tags: the scroll view in forecast, the content view in the scroll view, the pictures and the
  // labels of forecast.
  static constexpr int Tag_Graph_Scroll = 200;
  static constexpr int Tag_Graphics_View = 10;
  static constexpr int Tag_Picture_48 = 50;
  static constexpr int Tag_Picture_15 = 60;
  static constexpr int Tag_City_Name = 30;
  static constexpr int Tag_Region = 31;
  // Date labels, plus 10 per column.
  static constexpr int Tag_Date_48 = 2000;
  static constexpr int Tag_Weekday_48 = 3000;
  static constexpr int Tag_Part_Image_48 = 4000;
  static constexpr int Tag_Day_15 = 5000;
  static constexpr int Tag_Month_15 = 6000;
  static constexpr int Tag_Weekday_15 = 7000;

  // Becomes the delegate of the graph scroll view, lays out its content and draws.
  void Init_Box();
  // The city name and region above the graphs, then both graphs.
  void Draw_Forecast();
  void Draw_48();
  void Draw_15();
  // The stripes, rules and title of a picture (the context's y points up).
  void Draw_Graph_Back_48(platform::GraphicsContext& gc);
  void Draw_Graph_Back_15(platform::GraphicsContext& gc);
  // Icons, precipitation and, once the forecast has arrived, the curves with their dots and
  // temperatures; answers whether the curves were drawn.
  bool Draw_Graph_Points_48(platform::GraphicsContext& gc);
  bool Draw_Graph_Points_15(platform::GraphicsContext& gc);
  // What a screen reader says of a graph page: "15 Day Forecast: from 30 to 61 degrees", in
  // the interface language; the title alone while there is no forecast.
  static std::string Spoken_Page(const std::string& title, const std::vector<float>& values);
  // The date labels under a picture, made once in `container` and found again by tag.
  void Draw_Dates_48(platform::View* container, int index);
  void Draw_Dates_15(platform::View* container, int index);

  // The lowest and highest value of `first` and, when given, `second` at the same indices
  // (1000 and -1000 for no values).
  static void Get_Min_Max(const std::vector<float>& first, const std::vector<float>* second,
                          float* min, float* max);
  // Text centred on point.x with its baseline at point.y, in the context's fill colour.
  static void Draw_Text_Alignment(const char* text, platform::Point point, double size,
                                  const char* font, platform::GraphicsContext& gc, bool shadow);
  // Saturday or Sunday in the Gregorian calendar of the device's time zone.
  static bool Is_Weekend(double date);

  // A new curve of the current drawing (the colour is the caller's to set when stroking).
  Lines* Add_Line(float red, float green, float blue);
  void Remove_Lines();

  // Snaps to the nearer page and records it in graphics_forecast_page.
  void Move_To_Nearest_Position();
  // The same, for content that will come to rest at `rest_y`.
  void Move_To_Nearest_Position(double rest_y);
  // Opens the enlarged detailed box at the column under `location` (content coordinates).
  void touchProcess(const platform::Touch* event, platform::Point location);

  void touchesBegan(const platform::Touch& touch) override;
  void touchesMoved(const platform::Touch& touch) override;
  void touchesEnded(const platform::Touch& touch) override;
  void touchesCancelled(const platform::Touch& touch) override;

  void scrollViewWillBeginDragging(platform::ScrollView* scroll) override;
  void scrollViewDidScroll(platform::ScrollView* scroll) override;
  void scrollViewDidEndDragging(platform::ScrollView* scroll, bool decelerate) override;
  void scrollViewDidEndDecelerating(platform::ScrollView* scroll) override;

  // The measures for the running screen.
  static Graph_Geometry Geometry();
  // The graph scroll view of forecast (normally this box), or nullptr.
  platform::ScrollView* Graph_Scroll() const;

  std::shared_ptr<platform::View> graphics_view;
  bool touch_down = false;
  bool scrollingVertically = false;
  bool scrollingHorizontally = false;
  int prevOffsetX = 0;
  int prevOffsetY = 0;
  bool stopScrolling = false;
  bool scroll_is_active = false;
  std::vector<std::unique_ptr<Lines>> lines;

 private:
  // The current city's index, or nothing when there is none.
  static std::optional<int> Current_City();
  // The location of a touch in the content (the scroll view's bounds).
  platform::Point Content_Location(const platform::Touch& touch) const;
  // Puts a picture into the image view `tag` of the content view, making it when missing.
  void Show_Picture(int tag, const platform::Rect& frame, std::shared_ptr<platform::Image> image);
  // Strokes `curve` sampled at every integer x from `from` while x < `to`.
  static void Stroke_Curve(platform::GraphicsContext& gc, const Lines& curve, int from, int to);
  // Makes the label `tag` of `container` when missing and gives it the date style.
  static platform::Label* Date_Label(platform::View* container, int tag,
                                     const platform::Rect& frame, double size, bool shrink);
};
