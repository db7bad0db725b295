// A spinning wheel that shows work in progress.
#include "platform/ActivityIndicator.h"

#include "platform/Application.h"

namespace platform {

void ActivityIndicator::startAnimating() {
  if (animating_) return;
  animating_ = true;
  ++generation_;
  if (Application* app = Application::currentOrNull()) started_ = app->loop().now();
  tick();
  setNeedsDisplay();
}

void ActivityIndicator::stopAnimating() {
  animating_ = false;
  ++generation_;
  setNeedsDisplay();
}

// Twelve spokes a second keep the wheel turning on screen.
void ActivityIndicator::tick() {
  Application* app = Application::currentOrNull();
  if (!app || !app->hasWindow()) return;
  std::weak_ptr<View> weak = weak_from_this();
  uint64_t gen = generation_;
  app->loop().after(1.0 / 12, [weak, gen] {
    auto self = std::static_pointer_cast<ActivityIndicator>(weak.lock());
    if (!self || !self->animating_ || self->generation_ != gen) return;
    self->setNeedsDisplay();
    self->tick();
  });
}

void ActivityIndicator::describe(Dict& out) const {
  View::describe(out);
  out["animating"] = animating_;
}

}  // namespace platform
