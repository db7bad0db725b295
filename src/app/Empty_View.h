// The full-screen backdrop behind the overlays of the home form and the graphs, and behind the
// keyboard on the city list screen.
#pragma once

#include "platform/View.h"

// Its touch (Keyboard_Remove, then a search when the touch lies on the search button) comes with
// the city list screens; until then touches go up the tree.
class Empty_View : public platform::View {
 public:
  using View::View;
  const char* className() const override { return "Empty_View"; }
};
