// The about screen (form 5): version, maker, the store link and the support mail area.
#pragma once

#include "platform/View.h"

// Start-up only creates it from the layout; its support mail touch comes with the settings screens.
class About : public platform::View {
 public:
  using View::View;
  const char* className() const override { return "About"; }
};
