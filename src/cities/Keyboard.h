// The backdrop of the search results screen: a touch on it closes the keyboard.
#pragma once

#include "platform/View.h"

class Keyboard : public platform::View {
 public:
  using View::View;
  const char* className() const override { return "Keyboard"; }
  // Will ask the interface to close the keyboard (Keyboard_Remove).
  void touchesBegan(const platform::Touch& touch) override;
};
