// Presentation-only animations attached to a view.
#include "platform/Animation.h"

#include <algorithm>

namespace platform {

double Animation::progress(double t) const {
  if (duration <= 0) return 1;
  double p = std::clamp((t - begin) / duration, 0.0, 1.0);
  if (timing == Timing::EaseInEaseOut) p = p * p * (3 - 2 * p);
  return p;
}

}  // namespace platform
