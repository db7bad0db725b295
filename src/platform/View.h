// The retained view tree: rectangles with tags, found again by tag, drawn by the renderer.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Animation.h"
#include "platform/Geometry.h"
#include "platform/Value.h"

namespace platform {

class View;

// One finger (or the mouse) on the screen. Locations are kept in screen points; a view asks for
// the location in its own coordinates.
struct Touch {
  Point screen_location;
  int tap_count = 1;
  double timestamp = 0;
  Point locationInView(const View* view) const;
};

class View : public std::enable_shared_from_this<View> {
 public:
  View() = default;
  explicit View(Rect frame) : frame_(frame) {}
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  virtual const char* className() const { return "View"; }

  // Tree. Parents own their children; a child only knows its parent.
  void addSubview(std::shared_ptr<View> child);
  void insertSubviewAtIndex(std::shared_ptr<View> child, size_t index);
  void removeFromSuperview();
  void bringSubviewToFront(View* child);
  void sendSubviewToBack(View* child);
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  bool isDescendantOfView(const View* ancestor) const;
  std::shared_ptr<View> shared() { return shared_from_this(); }

  // This view or the first view of its subtree (depth first, in subview order) with the tag;
  // nullptr when there is none.
  View* viewWithTag(int tag);
  template <class T>
  T* viewWithTag(int tag) {
    return dynamic_cast<T*>(viewWithTag(tag));
  }

  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  const Rect& frame() const { return frame_; }
  virtual void setFrame(const Rect& frame);
  Rect bounds() const { return {bounds_origin_.x, bounds_origin_.y, frame_.width, frame_.height}; }
  Point center() const { return frame_.center(); }
  void setCenter(Point c);
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  const Color& backgroundColor() const { return background_; }
  void setBackgroundColor(const Color& c);
  bool clipsToBounds() const { return clips_; }
  void setClipsToBounds(bool clips);
  bool isUserInteractionEnabled() const { return interaction_; }
  void setUserInteractionEnabled(bool enabled) { interaction_ = enabled; }
  // Whether a view draws only where it is opaque, for the renderer.
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }

  // Coordinates: a point in this view's coordinates seen from `other` (nullptr = the screen).
  Point convertPointToView(Point p, const View* other) const;
  Point convertPointFromView(Point p, const View* other) const;
  Point originOnScreen() const;

  // Touches. hitTest gets the point relative to the view's frame (0, 0 at its top left) and
  // answers the deepest visible, touchable view under it. The handlers pass the touch up to the
  // parent unless overridden.
  virtual View* hitTest(Point p);
  virtual void touchesBegan(const Touch& touch);
  virtual void touchesMoved(const Touch& touch);
  virtual void touchesEnded(const Touch& touch);
  virtual void touchesCancelled(const Touch& touch);

  // Animations on the view's layer, by key; a new one under the same key replaces the old.
  void addAnimation(const std::string& key, Animation animation);
  void removeAllAnimations();
  const std::map<std::string, Animation>& animations() const { return animations_; }
  bool hasAnimations() const { return !animations_.empty(); }

  // Marks the screen for redraw.
  void setNeedsDisplay();

  // What the automation driver shows of this view; subclasses add their own fields.
  virtual void describe(Dict& out) const;

 protected:
  // The origin of the visible part of the content (a scroll view's content offset).
  void setBoundsOrigin(Point p);
  friend class Application;

 private:
  void finishAnimation(const std::string& key, uint64_t id);

  View* superview_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  int tag_ = 0;
  std::string name_;
  Rect frame_;
  Point bounds_origin_;
  bool hidden_ = false;
  double alpha_ = 1;
  Color background_ = Color::clear();
  bool clips_ = false;
  bool interaction_ = true;
  bool opaque_ = false;
  std::map<std::string, Animation> animations_;
  std::map<std::string, uint64_t> animation_ids_;
};

// Shorthand for a rectangle; the layout code reads like the toolkit's.
inline Rect CGRectMake(double x, double y, double w, double h) {
  return {x, y, w, h};
}

}  // namespace platform
