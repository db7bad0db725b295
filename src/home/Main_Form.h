// The home form: the current city's conditions, the big temperature, the globe mark, the city
// information box and the satellite overlay. The class is also the view class of city_view, which
// turns the touches of the home screen into globe and carousel drags.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Geometry.h"
#include "platform/ImageView.h"
#include "platform/View.h"

class DetailedBox;

class Main_Form : public platform::View {
 public:
  using View::View;
  const char* className() const override { return "Main_Form"; }

  // Tags inside main_view.
  static constexpr int Tag_City_Name = 30;
  static constexpr int Tag_Region = 31;
  static constexpr int Tag_Description = 32;
  static constexpr int Tag_Weather_Icon = 33;
  static constexpr int Tag_Comfort = 35;
  static constexpr int Tag_Wind = 36;
  static constexpr int Tag_Humidity = 37;
  static constexpr int Tag_Dew_Point = 38;
  static constexpr int Tag_Pressure = 39;
  static constexpr int Tag_Visibility = 41;
  static constexpr int Tag_Minus = 61;
  static constexpr int Tag_Hundreds = 62;
  static constexpr int Tag_Tens = 63;
  static constexpr int Tag_Ones = 64;
  static constexpr int Tag_Degree = 65;
  static constexpr int Tag_Unit = 66;
  static constexpr int Tag_Info_Button = 330;
  // The titles of the values.
  static constexpr int Tag_Wind_Title = 700;
  static constexpr int Tag_Humidity_Title = 701;
  static constexpr int Tag_Dew_Point_Title = 702;
  static constexpr int Tag_Pressure_Title = 703;
  static constexpr int Tag_Trend_Title = 704;
  static constexpr int Tag_Visibility_Title = 705;
  // Tag of the share button inside tool_bar.
  static constexpr int Tag_Share_Button = 310;
  // Tags inside info_view.
  static constexpr int Tag_Info_Pointer = 399;
  static constexpr int Tag_Local_Time = 401;
  static constexpr int Tag_Station = 403;
  static constexpr int Tag_Sunrise = 405;
  static constexpr int Tag_Sunset = 407;
  static constexpr int Tag_Latitude = 409;
  static constexpr int Tag_Longitude = 411;
  // Each value's title lies one below it.
  static constexpr int Title_Of(int value_tag) { return value_tag - 1; }
  // Inside map_view and satellite_view.
  static constexpr int Tag_Marker = 66;
  static constexpr int Tag_Satellite_Map = 899;

  // Places the globe on the current city and draws the mark; clears the touch state.
  Main_Form& Init_Main_Form();
  // Fills every home-screen line and the big temperature of the current city.
  void Draw_City();
  // Lays out the big temperature glyphs of city `index` from the right edge.
  void Draw_Temperature(int index);
  // The picture of one character of the big temperature, or nothing.
  static std::optional<std::string> GetBigChar(char c);
  // Places the city mark on the globe.
  void Draw_Point();
  // Redraws whichever of the home form and the graphs is showing.
  void Draw_City_Animated();
  // Stores the current city and turns the globe to it.
  void Goto_City();

  // The information box.
  void Open_Info();
  void Draw_Info();
  void Close_Info_Box();

  // The satellite overlay.
  void Open_Satellite();
  void Set_Image();
  void Show_Satellite();
  void Close_Satellite();

  // Whether a point of the home view lies on the globe disc.
  static bool touchInGlobe(platform::Point p);
  // The touch state machine, with points in the home view's coordinates.
  void touchBegan(platform::Point p, int tap_count);
  void touchMoved(platform::Point p);
  void touchEnded(platform::Point p, int tap_count);

  // While the information box is open the whole home view takes every touch, so that a touch
  // on any of its parts (the detailed box, a button) closes the box and does nothing else.
  platform::View* hitTest(platform::Point p) override;
  void touchesBegan(const platform::Touch& touch) override;
  void touchesMoved(const platform::Touch& touch) override;
  void touchesEnded(const platform::Touch& touch) override;
  void touchesCancelled(const platform::Touch& touch) override;
  // The wheel turns the globe and the flags as a finger does (a plain wheel turns the flags).
  int wheelDragAxes(platform::Point p) const override;

  // The texts of the lines, shared with the tests.
  // What a screen reader says of the home screen's weather: "New York, 47 degrees Fahrenheit,
  // cloudy", in the interface language; the temperature is left out when there is none.
  static std::string Spoken_Weather(const std::string& city, std::optional<int> temperature,
                                    int temp_format, const std::string& description);
  static std::string Region_Line(const std::optional<std::string>& state,
                                 const std::optional<std::string>& country);
  static std::string Latitude_Text(float v);
  static std::string Longitude_Text(float v);
  static std::string Pressure_Text(float p, const std::string& unit);
  // The seconds east of UTC in the text of the "Z" pattern ("+0530", "-0330").
  static int Offset_From_Zone_Text(const std::string& z);

  // Outlets of the layout, found by name in the view's subtree (detailed_box also by tag 90).
  void Connect_Outlets();
  platform::ImageView* back = nullptr;
  DetailedBox* detailed_box = nullptr;
  platform::ImageView* shadow_bottom = nullptr;

  bool earth_touch = false;
  bool panel_touch = false;
  bool earth_rotate = false;

 private:
  // Moves the "i" button after a region text w points wide; answers its x.
  double Place_Info_Button(double w);
  bool In_Globe_Area(platform::Point p) const;
  bool In_Carousel_Area(platform::Point p) const;
  // The region line's width in the layout, which a short region gets back.
  double region_width_ = 0;
};
