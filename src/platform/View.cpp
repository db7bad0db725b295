// The retained view tree: rectangles with tags, found again by tag, drawn by the renderer.
#include "platform/View.h"

#include <algorithm>
#include <cmath>

#include "platform/Application.h"

namespace platform {

namespace {
uint64_t next_animation_id = 1;

Value rectValue(const Rect& r) {
  return Value(Array{Value(r.x), Value(r.y), Value(r.width), Value(r.height)});
}
}  // namespace

Point Touch::locationInView(const View* view) const {
  if (!view) return screen_location;
  Point o = view->originOnScreen();
  return {screen_location.x - o.x, screen_location.y - o.y};
}

View::~View() {
  for (auto& child : subviews_) child->superview_ = nullptr;
}

void View::addSubview(std::shared_ptr<View> child) {
  if (!child || child.get() == this) return;
  insertSubviewAtIndex(std::move(child), subviews_.size());
}

void View::insertSubviewAtIndex(std::shared_ptr<View> child, size_t index) {
  if (!child || child.get() == this) return;
  // A view has one parent: adding it elsewhere moves it. Keep it alive while it moves.
  std::shared_ptr<View> keep = child;
  if (child->superview_ == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), child);
    if (it != subviews_.end()) subviews_.erase(it);
  } else if (child->superview_) {
    child->removeFromSuperview();
  }
  child->superview_ = this;
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), std::move(keep));
  setNeedsDisplay();
}

void View::removeFromSuperview() {
  View* parent = superview_;
  if (!parent) return;
  if (Application* app = Application::currentOrNull()) app->viewWillLeaveTree(this);
  superview_ = nullptr;
  auto& list = parent->subviews_;
  auto it = std::find_if(list.begin(), list.end(), [this](auto& v) { return v.get() == this; });
  if (it != list.end()) {
    std::shared_ptr<View> keep = *it;  // the caller may hold the last other reference
    list.erase(it);
  }
  parent->setNeedsDisplay();
}

void View::bringSubviewToFront(View* child) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(),
                         [child](auto& v) { return v.get() == child; });
  if (it == subviews_.end()) return;
  std::rotate(it, it + 1, subviews_.end());
  setNeedsDisplay();
}

void View::sendSubviewToBack(View* child) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(),
                         [child](auto& v) { return v.get() == child; });
  if (it == subviews_.end()) return;
  std::rotate(subviews_.begin(), it, it + 1);
  setNeedsDisplay();
}

bool View::isDescendantOfView(const View* ancestor) const {
  for (const View* v = this; v; v = v->superview_)
    if (v == ancestor) return true;
  return false;
}

View* View::viewWithTag(int tag) {
  if (tag_ == tag) return this;
  for (auto& child : subviews_)
    if (View* found = child->viewWithTag(tag)) return found;
  return nullptr;
}

void View::setFrame(const Rect& frame) {
  if (frame_ == frame) return;
  frame_ = frame;
  setNeedsDisplay();
}

void View::setCenter(Point c) {
  setFrame({c.x - frame_.width / 2, c.y - frame_.height / 2, frame_.width, frame_.height});
}

void View::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  setNeedsDisplay();
}

void View::setAlpha(double alpha) {
  if (std::isnan(alpha)) alpha = 0;
  alpha = std::clamp(alpha, 0.0, 1.0);
  if (alpha_ == alpha) return;
  alpha_ = alpha;
  setNeedsDisplay();
}

void View::setBackgroundColor(const Color& c) {
  background_ = c;
  setNeedsDisplay();
}

void View::setClipsToBounds(bool clips) {
  clips_ = clips;
  setNeedsDisplay();
}

void View::setBoundsOrigin(Point p) {
  if (bounds_origin_ == p) return;
  bounds_origin_ = p;
  setNeedsDisplay();
}

Point View::originOnScreen() const {
  Point o{0, 0};
  for (const View* v = this; v; v = v->superview_) {
    o.x += v->frame_.x;
    o.y += v->frame_.y;
    if (v->superview_) {
      o.x -= v->superview_->bounds_origin_.x;
      o.y -= v->superview_->bounds_origin_.y;
    }
  }
  return o;
}

Point View::convertPointToView(Point p, const View* other) const {
  Point a = originOnScreen();
  Point b = other ? other->originOnScreen() : Point{0, 0};
  return {p.x + a.x - b.x, p.y + a.y - b.y};
}

Point View::convertPointFromView(Point p, const View* other) const {
  Point a = other ? other->originOnScreen() : Point{0, 0};
  Point b = originOnScreen();
  return {p.x + a.x - b.x, p.y + a.y - b.y};
}

View* View::hitTest(Point p) {
  if (hidden_ || !interaction_ || alpha_ < 0.01) return nullptr;
  // `p` is relative to the view's own frame; its content may be scrolled, its edges are not.
  bool inside = CGRectContainsPoint({0, 0, frame_.width, frame_.height}, p);
  if (!inside && clips_) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    View* child = it->get();
    Point q{p.x - child->frame_.x + bounds_origin_.x, p.y - child->frame_.y + bounds_origin_.y};
    if (View* hit = child->hitTest(q)) return hit;
  }
  return inside ? this : nullptr;
}

void View::touchesBegan(const Touch& touch) {
  if (superview_) superview_->touchesBegan(touch);
}
void View::touchesMoved(const Touch& touch) {
  if (superview_) superview_->touchesMoved(touch);
}
void View::touchesEnded(const Touch& touch) {
  if (superview_) superview_->touchesEnded(touch);
}
void View::touchesCancelled(const Touch& touch) {
  if (superview_) superview_->touchesCancelled(touch);
}

void View::addAnimation(const std::string& key, Animation animation) {
  Application* app = Application::currentOrNull();
  animation.begin = app ? app->loop().now() : 0;
  // The old side of a push is the view as it stands now: the caller changes the contents next.
  if (app && animation.kind == Animation::Kind::Push && !animation.old_picture)
    animation.old_picture = app->pictureOfLayer(*this);
  uint64_t id = next_animation_id++;
  animations_[key] = std::move(animation);
  animation_ids_[key] = id;
  setNeedsDisplay();
  if (!app) return;
  // The view may go away before the animation ends: reach it through a weak handle.
  std::weak_ptr<View> weak = weak_from_this();
  double duration = animations_[key].duration;
  app->loop().after(duration, [weak, key, id] {
    if (auto view = weak.lock()) view->finishAnimation(key, id);
  });
}

void View::finishAnimation(const std::string& key, uint64_t id) {
  auto idIt = animation_ids_.find(key);
  if (idIt == animation_ids_.end() || idIt->second != id) return;
  auto node = animations_.extract(key);
  animation_ids_.erase(idIt);
  setNeedsDisplay();
  if (!node.empty() && node.mapped().did_stop) node.mapped().did_stop(true);
}

void View::removeAllAnimations() {
  animations_.clear();
  animation_ids_.clear();
  setNeedsDisplay();
}

void View::setNeedsDisplay() {
  if (Application* app = Application::currentOrNull()) app->markDirty();
}

void View::describe(Dict& out) const {
  out["class"] = className();
  out["tag"] = tag_;
  if (!name_.empty()) out["name"] = name_;
  out["frame"] = rectValue(frame_);
  out["hidden"] = hidden_;
  out["alpha"] = alpha_;
  if (!background_.isClear())
    out["background"] = Value(Array{Value(background_.r), Value(background_.g),
                                    Value(background_.b), Value(background_.a)});
  if (!interaction_) out["interaction"] = false;
}

}  // namespace platform
