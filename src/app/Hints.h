// The tutorial overlay: a speech bubble, a text and a pointing hand over the element to try.
#pragma once

#include "platform/Geometry.h"
#include "platform/View.h"

class Hints : public platform::View {
 public:
  using View::View;
  const char* className() const override { return "Hints"; }

  // Will clear the state, start the hand animation and set the fonts of 30 and 40.
  void Init_Hint();
  // Will show the current step when the conditions hold.
  void Show_Hint();
  // Takes the overlay out of its container; no hint is present afterwards.
  void Hide_Hint();
  // While a tutorial runs only the rotation step allows turning; otherwise the device may turn.
  bool Can_Rotate() const;
  // Will hide the hint and advance when the rotation step is current.
  void Rotated_To_Landscape();

  platform::Rect touch_area;
  bool hint_present = false;
  bool can_rotate = false;
};
