// The parts of the screen that changed since they were last drawn: a few rectangles, merged as
// they come so that a frame repaints and shows only what moved.
#pragma once

#include <vector>

#include "platform/Geometry.h"

namespace platform {

class DamageRegion {
 public:
  // More rectangles than this are merged, the pair that wastes the least area first.
  static constexpr size_t kMaxRects = 8;

  // Adds a rectangle (empty ones and ones already covered add nothing).
  void add(const Rect& r);
  void add(const DamageRegion& other);
  // The whole surface changed.
  void addAll();
  void clear();

  bool empty() const { return !all_ && rects_.empty(); }
  bool isAll() const { return all_; }
  // The rectangles; empty when isAll().
  const std::vector<Rect>& rects() const { return rects_; }
  // The smallest rectangle holding them all (empty when nothing changed).
  Rect bounds() const;

 private:
  void mergeCheapestPair();

  std::vector<Rect> rects_;
  bool all_ = false;
};

// The overlap of two rectangles; an empty one when they do not meet.
Rect intersection(const Rect& a, const Rect& b);
// The smallest rectangle holding both (an empty one counts as nothing).
Rect unionRect(const Rect& a, const Rect& b);
inline bool isEmptyRect(const Rect& r) {
  return !(r.width > 0 && r.height > 0);
}
inline bool intersects(const Rect& a, const Rect& b) {
  return a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

}  // namespace platform
