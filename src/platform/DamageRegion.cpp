// The parts of the screen that changed since they were last drawn.
#include "platform/DamageRegion.h"

#include <cmath>
#include <limits>

namespace platform {

namespace {

// The test keeps two negative sides from multiplying into a positive area.
double area(const Rect& r) {
  return isEmptyRect(r) ? 0 : r.width * r.height;
}

// Shared edges count as inside, so a rectangle contains its own duplicate.
bool contains(const Rect& outer, const Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.maxX() <= outer.maxX() &&
         inner.maxY() <= outer.maxY();
}

}  // namespace

Rect intersection(const Rect& a, const Rect& b) {
  double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
  if (!(x1 > x0 && y1 > y0)) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect unionRect(const Rect& a, const Rect& b) {
  // Skipping empty rectangles keeps a blank one at the origin from stretching the result to (0,
  // 0).
  if (isEmptyRect(a)) return b;
  if (isEmptyRect(b)) return a;
  double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
  return {x0, y0, x1 - x0, y1 - y0};
}

void DamageRegion::add(const Rect& r) {
  if (all_ || isEmptyRect(r) || !std::isfinite(r.x) || !std::isfinite(r.y) ||
      !std::isfinite(r.width) || !std::isfinite(r.height))
    return;
  for (const Rect& have : rects_)
    if (contains(have, r)) return;
  std::erase_if(rects_, [&](const Rect& have) { return contains(r, have); });
  // A rectangle that overlaps one already there joins it when the union wastes little.
  for (Rect& have : rects_) {
    Rect u = unionRect(have, r);
    // Two 10x10 squares offset by (5, 5) have a 15x15 union: 225 is within 200 * 1.25 = 250, so
    // they join. Offset by (8, 8) the union is 324 and they stay apart, so stored rectangles may
    // overlap.
    if (intersects(have, r) && area(u) <= (area(have) + area(r)) * 1.25) {
      have = u;
      return;
    }
  }
  rects_.push_back(r);
  while (rects_.size() > kMaxRects) mergeCheapestPair();
}

void DamageRegion::add(const DamageRegion& other) {
  if (other.all_) {
    addAll();
    return;
  }
  for (const Rect& r : other.rects_) add(r);
}

void DamageRegion::addAll() {
  all_ = true;
  rects_.clear();
}

void DamageRegion::clear() {
  all_ = false;
  rects_.clear();
}

// Also empty after addAll(), which drops the rectangles, so check isAll() first.
Rect DamageRegion::bounds() const {
  Rect b;
  for (const Rect& r : rects_) b = unionRect(b, r);
  return b;
}

// Needs at least two rectangles.
void DamageRegion::mergeCheapestPair() {
  size_t best_i = 0, best_j = 1;
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < rects_.size(); ++i)
    for (size_t j = i + 1; j < rects_.size(); ++j) {
      // Squares of 10x10 at x = 0 and x = 20 waste 300 - 100 - 100 = 100. Overlapping pairs can
      // score below zero.
      double waste = area(unionRect(rects_[i], rects_[j])) - area(rects_[i]) - area(rects_[j]);
      if (waste < best) {
        best = waste;
        best_i = i;
        best_j = j;
      }
    }
  rects_[best_i] = unionRect(rects_[best_i], rects_[best_j]);
  // best_j is always greater than best_i, so erasing it does not shift the merged rectangle.
  rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(best_j));
}

}  // namespace platform
