// The retained view tree: rectangles with tags, found again by tag, drawn by the renderer.
#include "platform/View.h"

#include <algorithm>
#include <cmath>

#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/ScrollView.h"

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
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  keep->setNeedsDisplay();
  if (keep->isOnScreen()) keep->notifyOnScreen();
}

void View::removeFromSuperview() {
  View* parent = superview_;
  if (!parent) return;
  setNeedsDisplay();
  if (Application* app = Application::currentOrNull()) app->viewWillLeaveTree(this);
  superview_ = nullptr;
  auto& list = parent->subviews_;
  auto it = std::find_if(list.begin(), list.end(), [this](auto& v) { return v.get() == this; });
  if (it != list.end()) {
    std::shared_ptr<View> keep = *it;  // the caller may hold the last other reference
    list.erase(it);
  }
}

void View::bringSubviewToFront(View* child) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(),
                         [child](auto& v) { return v.get() == child; });
  if (it == subviews_.end()) return;
  std::rotate(it, it + 1, subviews_.end());
  child->setNeedsDisplay();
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
  setNeedsDisplay();
  frame_ = frame;
  setNeedsDisplay();
}

void View::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  // A view about to hide marks where it was; one about to show, where it comes.
  if (hidden) setNeedsDisplay();
  hidden_ = hidden;
  if (!hidden) {
    setNeedsDisplay();
    if (isOnScreen()) notifyOnScreen();
  }
}

void View::setAlpha(double alpha) {
  if (std::isnan(alpha)) alpha = 0;
  alpha = std::clamp(alpha, 0.0, 1.0);
  if (alpha_ == alpha) return;
  alpha_ = alpha;
  setNeedsDisplay();
}

void View::setBackgroundColor(const Color& c) {
  if (background_ == c) return;
  background_ = c;
  setNeedsDisplay();
}

void View::setClipsToBounds(bool clips) {
  if (clips_ == clips) return;
  setNeedsDisplay();
  clips_ = clips;
  setNeedsDisplay();
}

void View::setBoundsOrigin(Point p) {
  if (bounds_origin_ == p) return;
  setNeedsDisplay();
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
  // The area the old animation under this key covered is redrawn as well as the new one's.
  setNeedsDisplay();
  animations_[key] = std::move(animation);
  animation_ids_[key] = id;
  setNeedsDisplay();
  if (!app) return;
  if (auto self = weak_from_this().lock()) app->addAnimatedView(self);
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
  // Everywhere the animation drew is redrawn as the model stands.
  setNeedsDisplay();
  auto node = animations_.extract(key);
  animation_ids_.erase(idIt);
  setNeedsDisplay();
  if (!node.empty() && node.mapped().did_stop) node.mapped().did_stop(true);
}

void View::removeAllAnimations() {
  if (animations_.empty()) return;
  setNeedsDisplay();
  animations_.clear();
  animation_ids_.clear();
  setNeedsDisplay();
}

namespace {

// Where the layer animations of a view may draw `area` (what the view covers, in the same
// coordinates as `frame`) over their whole course: scaled about the frame's centre, then moved
// along the translations, as the renderer applies them.
Rect animatedArea(Rect area, const Rect& frame, const std::map<std::string, Animation>& anims) {
  for (const auto& [key, a] : anims) {
    if (a.kind != Animation::Kind::Scale) continue;
    bool one = a.from.y == 0 && a.to.y == 0;
    double sx = std::max({1.0, std::fabs(a.from.x), std::fabs(a.to.x)});
    double sy = one ? sx : std::max({1.0, std::fabs(a.from.y), std::fabs(a.to.y)});
    Point c = frame.center();
    area = {c.x + (area.x - c.x) * sx, c.y + (area.y - c.y) * sy, area.width * sx,
            area.height * sy};
  }
  for (const auto& [key, a] : anims) {
    if (a.kind == Animation::Kind::Translation) {
      Rect from{area.x + a.from.x, area.y + a.from.y, area.width, area.height};
      Rect to{area.x + a.to.x, area.y + a.to.y, area.width, area.height};
      area = unionRect(from, to);
    } else if (a.kind == Animation::Kind::Push) {
      // The old picture slides out on one side while the new contents come in from the other.
      area = unionRect(area, {frame.x - frame.width, frame.y, frame.width * 3, frame.height});
    }
  }
  return area;
}

bool clipsContent(const View& v) {
  return v.clipsToBounds() || dynamic_cast<const ScrollView*>(&v) != nullptr;
}

}  // namespace

Rect View::drawnBounds(Point origin) const {
  Rect own{origin.x, origin.y, frame_.width, frame_.height};
  Rect ink = inkRect();
  Rect area{origin.x + ink.x, origin.y + ink.y, ink.width, ink.height};
  Rect children;
  Point inner{origin.x - bounds_origin_.x, origin.y - bounds_origin_.y};
  for (const auto& child : subviews_) {
    if (child->hidden_) continue;
    children = unionRect(
        children, child->drawnBounds({inner.x + child->frame_.x, inner.y + child->frame_.y}));
  }
  if (clipsContent(*this)) children = intersection(children, own);
  area = unionRect(area, children);
  if (!animations_.empty()) area = animatedArea(area, own, animations_);
  return area;
}

bool View::isOnScreen() const {
  Application* app = Application::currentOrNull();
  if (!app) return false;
  const View* root = this;
  for (const View* v = this; v; v = v->superview_) {
    if (v->hidden_) return false;
    root = v;
  }
  // What an alert holds (a spinner, say) is on screen while that alert is the one drawn.
  return root == app->window() || (root != this && root == app->topAlert());
}

void View::notifyOnScreen() {
  if (hidden_) return;
  didComeOnScreen();
  // A copy: a view may rearrange its children as it comes on screen.
  std::vector<std::shared_ptr<View>> children = subviews_;
  for (const auto& child : children) child->notifyOnScreen();
}

bool View::screenArea(Rect& out) const {
  Application* app = Application::currentOrNull();
  if (!app || hidden_) return false;
  const View* root = this;
  for (const View* v = superview_; v; v = v->superview_) {
    if (v->hidden_) return false;
    root = v;
  }
  Point origin = originOnScreen();
  if (root != app->window()) {
    // Inside the alert on top: its card is where the alert's contents are drawn.
    const AlertView* alert = app->topAlert();
    if (root == this || root != alert) return false;
    Rect card = app->alertFrame(*alert);
    Point in_card{origin.x - alert->frame_.x, origin.y - alert->frame_.y};
    Rect area = drawnBounds({in_card.x + card.x, in_card.y + card.y});
    out = intersection(area, card);
    return true;
  }
  Rect area = drawnBounds(origin);
  // Views above that clip their content keep the area inside their frames.
  for (const View* v = superview_; v && !isEmptyRect(area); v = v->superview_) {
    if (!clipsContent(*v)) continue;
    Point o = v->originOnScreen();
    area = intersection(area, {o.x, o.y, v->frame_.width, v->frame_.height});
  }
  out = area;
  return true;
}

void View::setNeedsDisplay() {
  Application* app = Application::currentOrNull();
  if (!app) return;
  if (app->wholeScreenDamaged()) {
    app->markDirty();
    return;
  }
  // Views are marked as they are now; one off screen changes no pixel.
  Rect area;
  if (!screenArea(area)) return;
  // A pixel more on each side for antialiased edges that reach past the rectangle.
  app->markDirty({area.x - 1, area.y - 1, area.width + 2, area.height + 2});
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
