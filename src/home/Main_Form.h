// The home form: the current city's conditions, the big temperature, the globe mark and the
// information box. The class is also the view class of city_view, which receives the touches.
#pragma once

#include <memory>

#include "platform/ImageView.h"
#include "platform/View.h"

class DetailedBox;

class Main_Form : public platform::View {
 public:
  using View::View;
  const char* className() const override { return "Main_Form"; }

  // Will place the globe on the current city and draw the mark; clears the touch state.
  Main_Form& Init_Main_Form();
  // Will fill every home-screen line and the big temperature.
  void Draw_City();
  // Will place the city mark on the globe.
  void Draw_Point();
  // Will open the city information box.
  void Open_Info();
  // Will close the city information box.
  void Close_Info_Box();

  // Outlets of the layout, found by name in the view's subtree (detailed_box also by tag 90).
  void Connect_Outlets();
  platform::ImageView* back = nullptr;
  DetailedBox* detailed_box = nullptr;
  platform::ImageView* shadow_bottom = nullptr;

  bool earth_touch = false;
  bool panel_touch = false;
  bool earth_rotate = false;
};
