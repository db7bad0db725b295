// The tutorial overlay.
#include "app/Hints.h"

void Hints::Init_Hint() {
  can_rotate = false;
  hint_present = false;
  touch_area = {};
  // Will also start the hand animation and make the overlay the scroll delegate of 30.
}

// Will lay out the bubble, text and hand of the current step over the current form.
void Hints::Show_Hint() {}

void Hints::Hide_Hint() {
  if (superview()) removeFromSuperview();
  hint_present = false;
}

// Will answer can_rotate while tutorial_mode is set, once the tutorial steps exist.
bool Hints::Can_Rotate() const {
  return true;
}

// Will hide the hint and go to the next step at step 5.
void Hints::Rotated_To_Landscape() {}
