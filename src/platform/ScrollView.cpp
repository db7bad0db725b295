// A view whose content is larger than itself, dragged by the finger with deceleration.
#include "platform/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/Application.h"

namespace platform {

namespace {
// The platform's normal deceleration keeps 99.8% of the speed per millisecond.
constexpr double kDecelerationPerMs = 0.998;
constexpr double kStep = 1.0 / 60;
constexpr double kStopSpeed = 8;  // points per second below which motion ends
constexpr double kAnimation = 0.3;
// A wheel that rests this long has been let go of.
constexpr double kWheelRest = 0.12;
// The speed above which a drag's end turns a page.
constexpr double kPageFlick = 300;
// The fastest a wheel throws the content: a brisk finger's flick. A touchpad's fast swipe sends
// large steps close together, which would throw the content for seconds.
constexpr double kMaxWheelThrow = 2500;

double now() {
  Application* app = Application::currentOrNull();
  return app ? app->loop().now() : 0;
}
}  // namespace

void ScrollView::setContentSize(Size s) {
  content_size_ = s;
  setNeedsDisplay();
}

Point ScrollView::maxOffset() const {
  return {std::max(0.0, content_size_.width - frame().width),
          std::max(0.0, content_size_.height - frame().height)};
}

Point ScrollView::clamp(Point p) const {
  Point m = maxOffset();
  return {std::clamp(p.x, 0.0, m.x), std::clamp(p.y, 0.0, m.y)};
}

bool ScrollView::canScroll(double dx, double dy) const {
  if (!scroll_enabled_) return false;
  Point m = maxOffset();
  bool horizontal = std::fabs(dx) >= std::fabs(dy);
  return horizontal ? (m.x > 0 || (bounces_ && content_size_.width > frame().width))
                    : (m.y > 0 || (bounces_ && content_size_.height > frame().height));
}

void ScrollView::applyOffset(Point p) {
  if (p == contentOffset()) return;
  setBoundsOrigin(p);
  didChangeOffset();
  if (delegate_) delegate_->scrollViewDidScroll(this);
}

void ScrollView::setContentOffset(Point p, bool animated) {
  ++motion_;
  decelerating_ = false;
  settling_page_ = false;
  Application* app = Application::currentOrNull();
  if (!animated || !app) {
    applyOffset(p);
    return;
  }
  animateStep(motion_, contentOffset(), p, now());
}

void ScrollView::animateStep(uint64_t generation, Point from, Point to, double begin) {
  if (generation != motion_) return;
  Application* app = Application::currentOrNull();
  // Without a loop to step on, the offset goes straight to its end.
  double t = app ? std::clamp((now() - begin) / kAnimation, 0.0, 1.0) : 1.0;
  double e = t * t * (3 - 2 * t);
  applyOffset({from.x + (to.x - from.x) * e, from.y + (to.y - from.y) * e});
  if (settling_page_) showIndicators();
  if (t >= 1) {
    // A page settling after a drag ends as a deceleration, once the offset is on the page; an
    // offset set from code ends as a scrolling animation.
    if (settling_page_) {
      settling_page_ = false;
      decelerating_ = false;
      if (delegate_) delegate_->scrollViewDidEndDecelerating(this);
    } else if (delegate_) {
      delegate_->scrollViewDidEndScrollingAnimation(this);
    }
    return;
  }
  std::weak_ptr<View> weak = weak_from_this();
  app->loop().after(kStep, [weak, generation, from, to, begin] {
    if (auto self = std::static_pointer_cast<ScrollView>(weak.lock()))
      self->animateStep(generation, from, to, begin);
  });
}

void ScrollView::touchesBegan(const Touch&) {
  // A finger on moving content stops it, as on the phone.
  if (decelerating_) {
    ++motion_;
    decelerating_ = false;
    settling_page_ = false;
  }
}

void ScrollView::beginDrag(const Touch& touch) {
  // A finger takes over from the wheel.
  wheel_active_ = false;
  ++motion_;
  decelerating_ = false;
  settling_page_ = false;
  dragging_ = true;
  drag_start_touch_ = touch.screen_location;
  drag_start_offset_ = contentOffset();
  last_touch_ = touch.screen_location;
  last_time_ = touch.timestamp;
  velocity_ = {0, 0};
  lock_axis_ = 0;
  if (delegate_) delegate_->scrollViewWillBeginDragging(this);
}

void ScrollView::continueDrag(const Touch& touch) {
  if (!dragging_) return;
  double dx = touch.screen_location.x - drag_start_touch_.x;
  double dy = touch.screen_location.y - drag_start_touch_.y;
  if (directional_lock_ && lock_axis_ == 0 && (std::fabs(dx) > 2 || std::fabs(dy) > 2))
    lock_axis_ = std::fabs(dx) >= std::fabs(dy) ? 1 : 2;
  if (lock_axis_ == 1) dy = 0;
  if (lock_axis_ == 2) dx = 0;
  Point m = maxOffset();
  if (m.x <= 0) dx = 0;
  if (m.y <= 0) dy = 0;
  Point target{drag_start_offset_.x - dx, drag_start_offset_.y - dy};
  double dt = touch.timestamp - last_time_;
  if (dt > 0) {
    Point step{-(touch.screen_location.x - last_touch_.x) / dt,
               -(touch.screen_location.y - last_touch_.y) / dt};
    // Smooth the finger's speed so that one jittery sample does not decide the flick.
    velocity_ = {velocity_.x * 0.3 + step.x * 0.7, velocity_.y * 0.3 + step.y * 0.7};
    if (lock_axis_ == 1) velocity_.y = 0;
    if (lock_axis_ == 2) velocity_.x = 0;
  }
  last_touch_ = touch.screen_location;
  last_time_ = touch.timestamp;
  applyOffset(clamp(target));
  showIndicators();
}

void ScrollView::endDrag(const Touch& touch) {
  if (!dragging_) return;
  continueDrag(touch);
  dragging_ = false;
  // A finger that rested before lifting throws nothing.
  if (touch.timestamp - last_time_ > 0.1) velocity_ = {0, 0};
  Point m = maxOffset();
  if (m.x <= 0) velocity_.x = 0;
  if (m.y <= 0) velocity_.y = 0;
  if (paging_) {
    double pw = frame().width, ph = frame().height;
    Point o = contentOffset();
    Point target = o;
    if (pw > 0 && m.x > 0) {
      double page = std::round(o.x / pw);
      if (velocity_.x > kPageFlick) page = std::floor(o.x / pw) + 1;
      if (velocity_.x < -kPageFlick) page = std::ceil(o.x / pw) - 1;
      target.x = page * pw;
    }
    if (ph > 0 && m.y > 0) {
      double page = std::round(o.y / ph);
      if (velocity_.y > kPageFlick) page = std::floor(o.y / ph) + 1;
      if (velocity_.y < -kPageFlick) page = std::ceil(o.y / ph) - 1;
      target.y = page * ph;
    }
    target = clamp(target);
    bool moves = target != o;
    if (delegate_) delegate_->scrollViewDidEndDragging(this, moves);
    if (moves) {
      decelerating_ = true;
      settling_page_ = true;
      ++motion_;
      animateStep(motion_, o, target, now());
    }
    return;
  }
  double speed = std::hypot(velocity_.x, velocity_.y);
  bool decelerate = speed > kStopSpeed * 4;
  // The deceleration is under way when the delegate hears of the drag's end, so that it can read
  // where the motion will come to rest, or replace it with an offset of its own.
  uint64_t generation = motion_;
  if (decelerate) {
    decelerating_ = true;
    generation = ++motion_;
  }
  if (delegate_) delegate_->scrollViewDidEndDragging(this, decelerate);
  if (decelerate && decelerating_ && motion_ == generation) decelerateStep(generation);
}

Point ScrollView::restingOffset() const {
  Point o = contentOffset();
  if (!decelerating_ || settling_page_) return o;
  // Each step keeps `keep` of the speed and moves by it: the rest of the way is a geometric sum.
  double keep = std::pow(kDecelerationPerMs, kStep * 1000);
  double ahead = kStep * keep / (1 - keep);
  return clamp({o.x + velocity_.x * ahead, o.y + velocity_.y * ahead});
}

void ScrollView::scrollByWheel(double dx, double dy) {
  Application* app = Application::currentOrNull();
  if (!app || !scroll_enabled_ || !std::isfinite(dx) || !std::isfinite(dy)) return;
  double t = now();
  if (!wheel_active_ || !dragging_) {
    Touch start;
    start.timestamp = t;
    beginDrag(start);
    wheel_active_ = true;
    wheel_finger_ = {0, 0};
    wheel_moved_ = {0, 0};
    wheel_velocity_ = {0, 0};
  } else {
    // The wheel's speed, not the clock's resolution, decides the throw: notches that come
    // faster than frames count as one frame apart.
    double dt = std::max(kStep, t - wheel_last_);
    wheel_velocity_ = {wheel_velocity_.x * 0.3 + dx / dt * 0.7,
                       wheel_velocity_.y * 0.3 + dy / dt * 0.7};
  }
  wheel_last_ = t;
  // The finger moves against the content.
  wheel_finger_ = {wheel_finger_.x - dx, wheel_finger_.y - dy};
  wheel_moved_ = {wheel_moved_.x + dx, wheel_moved_.y + dy};
  Touch move;
  move.screen_location = wheel_finger_;
  move.timestamp = t;
  continueDrag(move);
  uint64_t generation = ++wheel_generation_;
  std::weak_ptr<View> weak = weak_from_this();
  app->loop().after(kWheelRest, [weak, generation] {
    if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) self->endWheel(generation);
  });
}

void ScrollView::endWheel(uint64_t generation) {
  if (generation != wheel_generation_ || !wheel_active_) return;
  wheel_active_ = false;
  if (!dragging_) return;
  velocity_ = wheel_velocity_;
  if (lock_axis_ == 1) velocity_.y = 0;
  if (lock_axis_ == 2) velocity_.x = 0;
  if (double speed = std::hypot(velocity_.x, velocity_.y); speed > kMaxWheelThrow)
    velocity_ = {velocity_.x * kMaxWheelThrow / speed, velocity_.y * kMaxWheelThrow / speed};
  // A page turns the way the wheel went, however gently: one notch is a small flick.
  if (paging_) {
    if (std::fabs(velocity_.x) <= kPageFlick && std::fabs(wheel_moved_.x) >= 1)
      velocity_.x = std::copysign(kPageFlick + 1, wheel_moved_.x);
    if (std::fabs(velocity_.y) <= kPageFlick && std::fabs(wheel_moved_.y) >= 1)
      velocity_.y = std::copysign(kPageFlick + 1, wheel_moved_.y);
  }
  Touch end;
  end.screen_location = wheel_finger_;
  end.timestamp = wheel_last_;
  // The finger lifts where it last was, at the moment it last moved, so the throw is the
  // wheel's speed and nothing more.
  last_time_ = wheel_last_;
  ending_wheel_ = true;
  endDrag(end);
  ending_wheel_ = false;
}

void ScrollView::decelerateStep(uint64_t generation) {
  if (generation != motion_ || !decelerating_) return;
  Application* app = Application::currentOrNull();
  if (!app) return;
  std::weak_ptr<View> weak = weak_from_this();
  app->loop().after(kStep, [weak, generation] {
    auto self = std::static_pointer_cast<ScrollView>(weak.lock());
    if (!self || self->motion_ != generation || !self->decelerating_) return;
    double keep = std::pow(kDecelerationPerMs, kStep * 1000);
    self->velocity_ = {self->velocity_.x * keep, self->velocity_.y * keep};
    Point o = self->contentOffset();
    Point next = self->clamp({o.x + self->velocity_.x * kStep, o.y + self->velocity_.y * kStep});
    // Hitting an edge stops the motion on that axis.
    if (next.x != o.x + self->velocity_.x * kStep) self->velocity_.x = 0;
    if (next.y != o.y + self->velocity_.y * kStep) self->velocity_.y = 0;
    self->applyOffset(next);
    self->showIndicators();
    if (std::hypot(self->velocity_.x, self->velocity_.y) < kStopSpeed) {
      self->decelerating_ = false;
      if (self->delegate_) self->delegate_->scrollViewDidEndDecelerating(self.get());
      return;
    }
    self->decelerateStep(generation);
  });
}

void ScrollView::showIndicators() {
  if (!shows_vertical_ && !shows_horizontal_) return;
  Application* app = Application::currentOrNull();
  if (!app) return;
  bool was_shown = indicators_until_ > app->loop().now();
  if (!was_shown) {
    moved_x_ = moved_y_ = false;
    motion_origin_ = dragging_ ? drag_start_offset_ : contentOffset();
  }
  Point o = contentOffset();
  if (std::fabs(o.x - motion_origin_.x) > 0.5) moved_x_ = true;
  if (std::fabs(o.y - motion_origin_.y) > 0.5) moved_y_ = true;
  if (!moved_x_ && !moved_y_) return;
  indicators_until_ = app->loop().now() + Indicator_Linger;
  // A moving offset redraws the view anyway; only their first showing and their going need a
  // frame of their own.
  if (!was_shown) setNeedsDisplay();
  if (!indicator_timer_) hideIndicatorsLater(Indicator_Linger);
}

// One timer at a time: when it fires early because the content moved on meanwhile, it waits for
// the rest of the time.
void ScrollView::hideIndicatorsLater(double delay) {
  Application* app = Application::currentOrNull();
  if (!app) return;
  indicator_timer_ = true;
  std::weak_ptr<View> weak = weak_from_this();
  app->loop().after(delay, [weak] {
    auto self = std::static_pointer_cast<ScrollView>(weak.lock());
    if (!self) return;
    Application* a = Application::currentOrNull();
    double left = a ? self->indicators_until_ - a->loop().now() : 0;
    if (left > 1e-6) {
      self->hideIndicatorsLater(left);
      return;
    }
    self->indicator_timer_ = false;
    self->setNeedsDisplay();
  });
}

ScrollView::Indicators ScrollView::indicatorsAt(double now) const {
  Indicators out;
  if (!(now < indicators_until_)) return out;
  const double thickness = 3, inset = 2, shortest = 24;
  double w = frame().width, h = frame().height;
  Point o = contentOffset();
  auto bar = [&](double visible, double content, double offset, double room) {
    // Length in proportion to the visible share, position in proportion to the offset.
    double length = std::clamp(room * visible / content, std::min(shortest, room), room);
    double max_offset = content - visible;
    double at = max_offset > 0 ? std::clamp(offset / max_offset, 0.0, 1.0) * (room - length) : 0;
    return std::pair<double, double>{at, length};
  };
  bool vertical = shows_vertical_ && moved_y_ && content_size_.height > h && h > 2 * inset;
  bool horizontal = shows_horizontal_ && moved_x_ && content_size_.width > w && w > 2 * inset;
  double corner = vertical && horizontal ? thickness + inset : 0;
  if (vertical) {
    auto [at, length] = bar(h, content_size_.height, o.y, h - 2 * inset - corner);
    out.vertical = {w - inset - thickness, inset + at, thickness, length};
  }
  if (horizontal) {
    auto [at, length] = bar(w, content_size_.width, o.x, w - 2 * inset - corner);
    out.horizontal = {inset + at, h - inset - thickness, length, thickness};
  }
  return out;
}

void ScrollView::describe(Dict& out) const {
  View::describe(out);
  out["content_offset"] = Value(Array{Value(contentOffset().x), Value(contentOffset().y)});
  out["content_size"] = Value(Array{Value(content_size_.width), Value(content_size_.height)});
  // Only while it moves, so that the tree of a screen at rest reads the same as ever.
  if (dragging_ || decelerating_ || wheel_active_) out["moving"] = Value(true);
  if (zoom_ != 1) out["zoom"] = zoom_;
}

}  // namespace platform
