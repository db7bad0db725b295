// The screen's place in the window.
#include "platform/window/Letterbox.h"

#include <algorithm>
#include <cmath>

namespace platform {

// Works out one scale and the centring offsets for the screen's picture, which the other methods
// then use to convert between window pixels and screen points.
Letterbox Letterbox::fit(int window_w, int window_h, Size screen) {
  Letterbox b;
  window_w = std::max(1, window_w);
  window_h = std::max(1, window_h);
  // The negated test also catches NaN; the default box returned here has scale 1, so screenPoint()
  // can still divide by it.
  if (!(screen.width > 0) || !(screen.height > 0)) return b;
  b.scale = std::min(window_w / screen.width, window_h / screen.height);
  b.width = std::clamp(static_cast<int>(std::lround(screen.width * b.scale)), 1, window_w);
  b.height = std::clamp(static_cast<int>(std::lround(screen.height * b.scale)), 1, window_h);
  // A 320 × 480 screen in a 1000 × 600 window gets scale 1.25, a 400 × 600 picture, x = 300 and y
  // = 0.
  b.x = (window_w - b.width) / 2;
  b.y = (window_h - b.height) / 2;
  return b;
}

Point Letterbox::screenPoint(double px, double py) const {
  return {(px + 0.5 - x) / scale, (py + 0.5 - y) / scale};
}

void Letterbox::windowPixel(Point p, int& px, int& py) const {
  px = x + static_cast<int>(std::floor(p.x * scale));
  py = y + static_cast<int>(std::floor(p.y * scale));
}

bool Letterbox::contains(double px, double py) const {
  return px >= x && py >= y && px < x + width && py < y + height;
}

int orientationForShape(int window_w, int window_h) {
  if (window_w > window_h) return 1;
  if (window_h > window_w) return -1;
  return 0;
}

}  // namespace platform
