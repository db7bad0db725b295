// The landscape forecast graphs: the 48-hour and 15-day temperature curves with dates and
// precipitation, in a horizontally paged scroll view.
#pragma once

#include "platform/ScrollView.h"

class GraphicsBox : public platform::ScrollView, public platform::ScrollViewDelegate {
 public:
  using ScrollView::ScrollView;
  const char* className() const override { return "GraphicsBox"; }

  // Will set up the graph scroll view (tag 200 of forecast) and its pages.
  void Init_Box();
  // Will draw both graphs of the current city.
  void Draw_Forecast();
};
