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
  // Where a view that is no scroll view takes the wheel as a finger's drag (a carousel, a
  // globe): the axes the finger may move along at point `p` of the view, Wheel_None for none.
  // A sideways view also turns a plain wheel's motion sideways.
  static constexpr int Wheel_None = 0, Wheel_Sideways = 1, Wheel_Upright = 2, Wheel_Both = 3;
  virtual int wheelDragAxes(Point) const { return Wheel_None; }

  // Animations on the view's layer, by key; a new one under the same key replaces the old.
  void addAnimation(const std::string& key, Animation animation);
  void removeAllAnimations();
  const std::map<std::string, Animation>& animations() const { return animations_; }
  bool hasAnimations() const { return !animations_.empty(); }

  // Marks what this view and everything below it draw for redraw: the rectangle they cover on
  // screen now. A change of place marks before and after.
  void setNeedsDisplay();
  // What the view's own drawing (not its children's) may cover, in its own coordinates: its
  // bounds, or more where text or a shadow reaches beyond them.
  virtual Rect inkRect() const { return {0, 0, frame_.width, frame_.height}; }
  // The rectangle in `origin`'s coordinates (the view's top-left corner there) that the view
  // and its visible subtree may cover, its own layer animations included, clipped where a view
  // clips its content.
  Rect drawnBounds(Point origin) const;
  // The screen rectangle that drawnBounds covers, clipped by the views above; false when the
  // view is not on screen (not in the window's tree, or inside a hidden view).
  bool screenArea(Rect& out) const;

  // Whether the view is in the window's tree with no hidden view on the way up (itself
  // included): whether what it draws can be seen.
  bool isOnScreen() const;
  // Called on the view and everything below it when they may have come on screen (added to the
  // window's tree, or a hidden view above shown again): animations that stopped asking for
  // frames while off screen pick up again.
  virtual void didComeOnScreen() {}

  // What the automation driver shows of this view; subclasses add their own fields.
  virtual void describe(Dict& out) const;

  // What assistive technologies (a screen reader, the keyboard's focus) make of the view. A view
  // that shows its own text (a label, a button's title) needs nothing; one that shows only a
  // picture gets a label, the English text, which is translated when it is read, and a kind when
  // it is a control that its class does not say (a picture a touch on its form toggles).
  enum class AccessKind { Automatic, Button, Switch, Picture, Ignored };
  const std::string& accessibilityLabel() const { return access_label_; }
  void setAccessibilityLabel(std::string label) { access_label_ = std::move(label); }
  AccessKind accessibilityKind() const { return access_kind_; }
  void setAccessibilityKind(AccessKind kind) { access_kind_ = kind; }
  // A switch that is on.
  bool accessibilityChecked() const { return access_checked_; }
  void setAccessibilityChecked(bool checked) { access_checked_ = checked; }

 protected:
  // The origin of the visible part of the content (a scroll view's content offset).
  void setBoundsOrigin(Point p);
  friend class Application;

 private:
  void finishAnimation(const std::string& key, uint64_t id);
  void notifyOnScreen();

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
  std::string access_label_;
  AccessKind access_kind_ = AccessKind::Automatic;
  bool access_checked_ = false;
};

// Shorthand for a rectangle; the layout code reads like the toolkit's.
inline Rect CGRectMake(double x, double y, double w, double h) {
  return {x, y, w, h};
}

}  // namespace platform
