// Points, sizes, rectangles and colours in the 320-point layout of the phone screen.
#pragma once

#include <algorithm>

namespace platform {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  Point origin() const { return {x, y}; }
  Size size() const { return {width, height}; }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  Point center() const { return {x + width / 2, y + height / 2}; }
  bool operator==(const Rect&) const = default;
};

// The far edges lie outside, as the toolkit the layout was made for counts them.
inline bool CGRectContainsPoint(const Rect& r, const Point& p) {
  return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

struct Color {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 0;

  static Color clear() { return {0, 0, 0, 0}; }
  static Color white() { return {1, 1, 1, 1}; }
  static Color black() { return {0, 0, 0, 1}; }
  static Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
  bool isClear() const { return a <= 0; }
  bool operator==(const Color&) const = default;
};

}  // namespace platform
