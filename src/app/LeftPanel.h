// The landscape carousel strip along the left edge of the graphs form.
#pragma once

#include "platform/View.h"

// Turns the touches inside the strip into carousel drags while nothing is open over the forms.
class LeftPanel : public platform::View {
 public:
  using View::View;
  const char* className() const override { return "LeftPanel"; }

  // The part of the strip that holds the flags, in its own coordinates.
  static constexpr platform::Rect Strip{0, 0, 64, 320};

  void touchesBegan(const platform::Touch& touch) override;
  void touchesMoved(const platform::Touch& touch) override;
  void touchesEnded(const platform::Touch& touch) override;
  void touchesCancelled(const platform::Touch& touch) override;
  // The wheel turns the flags as a finger does, up and down the strip.
  int wheelDragAxes(platform::Point p) const override;
};
