// The backdrop of the city list screen: a touch on its empty area closes the keyboard.
#pragma once

#include "platform/View.h"

class Keyboard : public platform::View {
 public:
  using View::View;
  const char* className() const override { return "Keyboard"; }
  // Asks the interface to close the keyboard (Keyboard_Remove).
  void touchesBegan(const platform::Touch& touch) override;
};
