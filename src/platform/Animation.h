// Presentation-only animations attached to a view: the model already holds the end state; the
// renderer draws the in-between frames and the run loop reports the end.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Geometry.h"

namespace platform {

class Image;

struct Animation {
  enum class Kind { Push, Translation, Scale, Fade };
  enum class Timing { Linear, EaseInEaseOut };

  Kind kind = Kind::Push;
  Timing timing = Timing::EaseInEaseOut;
  double duration = 0.5;
  double begin = 0;  // loop time at which it started
  // Push: +1 the new content comes in from the left, -1 from the right.
  int push_from = 1;
  // Translation: offsets in points; Scale: factors; Fade: opacity in x. From -> to over the
  // duration.
  Point from;
  Point to;
  // Called on the run loop when the animation has run its course (finished = true).
  std::function<void(bool finished)> did_stop;
  // Push: the view as it looked when the push was added, before the new contents went in; the
  // old picture that slides out when the last frame on screen is too old to show it.
  std::shared_ptr<Image> old_picture = nullptr;

  // Progress 0..1 after the timing curve, at loop time t.
  double progress(double t) const;
};

}  // namespace platform
