// The orientation rules: which turns of the device are allowed, and what a turn does to the forms.
#pragma once

#include "platform/Application.h"

class RootViewController : public platform::RotationHandler {
 public:
  // Turning within the same axis is always allowed; otherwise only on the home form or the graphs,
  // without the satellite viewer open, and when the tutorial allows it.
  bool shouldAutorotateToInterfaceOrientation(int orientation) override;
  // The same answer for the current status bar orientation.
  bool shouldAutorotate();
  // Closes what is open over the home form and switches between the home form and the graphs.
  void willRotateToInterfaceOrientation(int orientation, double duration) override;
};
