// A spinning wheel that shows work in progress.
#include "platform/ActivityIndicator.h"

#include <algorithm>
#include <cmath>

#include "platform/Application.h"
#include "platform/DamageRegion.h"

namespace platform {

void ActivityIndicator::startAnimating() {
  if (animating_) return;
  animating_ = true;
  ++generation_;
  ticking_ = false;
  if (Application* app = Application::currentOrNull()) started_ = app->loop().now();
  tick();
  setNeedsDisplay();
}

void ActivityIndicator::stopAnimating() {
  animating_ = false;
  ++generation_;
  ticking_ = false;
  setNeedsDisplay();
}

void ActivityIndicator::didComeOnScreen() {
  if (animating_ && !ticking_) {
    setNeedsDisplay();
    tick();
  }
}

// The brightest spoke moves on twelve times a second: the wheel is redrawn when it does, and
// only while it is on screen.
void ActivityIndicator::tick() {
  Application* app = Application::currentOrNull();
  if (!app || !app->hasWindow() || !isOnScreen()) return;
  constexpr double step = 1.0 / 12;
  double elapsed = std::max(0.0, app->loop().now() - started_);
  double next = (std::floor(elapsed / step + 1e-9) + 1) * step;
  // Clock times of this size carry only about a microsecond: a step boundary just ahead may be
  // no later than now once added to it, and the wheel would wake at once, over and over.
  if (next - elapsed < step / 2) next += step;
  std::weak_ptr<View> weak = weak_from_this();
  uint64_t gen = generation_;
  ticking_ = true;
  app->loop().after(next - elapsed, [weak, gen] {
    auto self = std::static_pointer_cast<ActivityIndicator>(weak.lock());
    if (!self || self->generation_ != gen) return;
    self->ticking_ = false;
    if (!self->animating_) return;
    self->setNeedsDisplay();
    self->tick();
  });
}

void ActivityIndicator::setLarge(bool large) {
  if (large_ == large) return;
  setNeedsDisplay();
  large_ = large;
  setNeedsDisplay();
}

void ActivityIndicator::setColor(const Color& c) {
  if (color_ == c) return;
  color_ = c;
  setNeedsDisplay();
}

// The wheel keeps its size whatever the frame; it is drawn about the frame's centre.
Rect ActivityIndicator::inkRect() const {
  double size = (large_ ? 37 : 20) + 4;
  Size f = frame().size();
  return unionRect({0, 0, f.width, f.height},
                   {(f.width - size) / 2, (f.height - size) / 2, size, size});
}

void ActivityIndicator::describe(Dict& out) const {
  View::describe(out);
  out["animating"] = animating_;
}

}  // namespace platform
