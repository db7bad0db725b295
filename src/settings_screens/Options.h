// The main options screen (form 10): sounds, main forecast, double tap, tutorial, temperature on
// the icon.
#pragma once

#include "platform/View.h"

class Options : public platform::View {
 public:
  using View::View;
  const char* className() const override { return "Options"; }
  // Will bring the five rows of the interface's options_view into line with the record,
  // whichever object receives it.
  void Set_Format();
};
