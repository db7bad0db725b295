// The units and formats screen (form 4): clock, date order, temperature, distance, speed and
// pressure units.
#pragma once

#include "platform/View.h"

class Format_Settings : public platform::View {
 public:
  using View::View;
  const char* className() const override { return "Format_Settings"; }
  // Will bring every picture and caption of the interface's format_view into line with the
  // record, whichever object receives it.
  void Set_Format();
};
