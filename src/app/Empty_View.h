// The full-screen backdrop behind the overlays of the home form and the graphs, and behind the
// keyboard on the city list screen.
#pragma once

#include "platform/Geometry.h"
#include "platform/View.h"

class Empty_View : public platform::View {
 public:
  // Where the search button of the city list screen lies under the backdrop.
  static constexpr platform::Rect Search_Button_Area{200, 18, 120, 52};

  using View::View;
  const char* className() const override { return "Empty_View"; }
  // Closes the keyboard; a touch on the search button's place also starts the search.
  void touchesBegan(const platform::Touch& touch) override;
};
