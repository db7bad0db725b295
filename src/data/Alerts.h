// The standard messages (0 … 11) shown to the user for connection and list problems.
#pragma once

#include "platform/AlertView.h"

class Alerts : public platform::AlertViewDelegate {
 public:
  // The tag of the tutorial's closing question (message 11).
  static constexpr int Tag_Tutorial_End = 11;

  // Shows standard message `id` with this object as the alert's delegate (it handles no button,
  // so the alert simply closes).
  void Show(int id);
  // Shows standard message `id` with `delegate` hearing the buttons; ids without a message show
  // nothing.
  void Show(int id, platform::AlertViewDelegate* delegate);
};
