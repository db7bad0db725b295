// Where the phone screen sits in a window of any size: the largest whole-pixel picture of the
// screen that fits, centred, with bars around it; and which way a window of a shape turns the
// device. Pure arithmetic, shared by the window's drawing and its pointer.
#pragma once

#include "platform/Geometry.h"

namespace platform {

struct Letterbox {
  // Pixels per screen point: the largest that fits the window (fractional scales included).
  double scale = 1;
  // The screen's picture in window pixels: lround(screen × scale), centred.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  // The fit of a screen of `screen` points into a window of `window_w` × `window_h` pixels.
  static Letterbox fit(int window_w, int window_h, Size screen);

  // The screen point under window pixel (px, py) (the pixel's centre); points outside the
  // screen's picture come back outside the screen.
  Point screenPoint(double px, double py) const;
  // The window pixel that shows screen point `p`.
  void windowPixel(Point p, int& px, int& py) const;
  // Whether window pixel (px, py) shows the screen rather than a bar.
  bool contains(double px, double py) const;
};

// The way a window's shape asks the device to face: +1 landscape (wider than tall), -1 portrait
// (taller than wide), 0 for a square window, which asks nothing.
int orientationForShape(int window_w, int window_h);

}  // namespace platform
