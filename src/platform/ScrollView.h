// A view whose content is larger than itself, dragged by the finger with the platform's
// deceleration, and telling its delegate when dragging begins, scrolls, ends and settles.
#pragma once

#include "platform/View.h"

namespace platform {

class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewWillBeginDragging(ScrollView*) {}
  virtual void scrollViewDidScroll(ScrollView*) {}
  virtual void scrollViewDidEndDragging(ScrollView*, bool /*willDecelerate*/) {}
  virtual void scrollViewDidEndDecelerating(ScrollView*) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView*) {}
};

class ScrollView : public View {
 public:
  // Content outside the visible rectangle is neither drawn nor touchable.
  ScrollView() { setClipsToBounds(true); }
  explicit ScrollView(Rect frame) : View(frame) { setClipsToBounds(true); }
  const char* className() const override { return "ScrollView"; }

  Size contentSize() const { return content_size_; }
  void setContentSize(Size s);
  Point contentOffset() const { return bounds().origin(); }
  void setContentOffset(Point p) { setContentOffset(p, false); }
  // With animation the offset eases there over 0.3 s, reporting each step as a scroll.
  void setContentOffset(Point p, bool animated);
  double zoomScale() const { return zoom_; }
  void setZoomScale(double z) { zoom_ = z; }
  bool isDirectionalLockEnabled() const { return directional_lock_; }
  void setDirectionalLockEnabled(bool lock) { directional_lock_ = lock; }
  bool isPagingEnabled() const { return paging_; }
  void setPagingEnabled(bool paging) { paging_ = paging; }
  bool isScrollEnabled() const { return scroll_enabled_; }
  void setScrollEnabled(bool enabled) { scroll_enabled_ = enabled; }
  bool bounces() const { return bounces_; }
  void setBounces(bool b) { bounces_ = b; }
  void setDelegate(ScrollViewDelegate* d) { delegate_ = d; }
  ScrollViewDelegate* delegate() const { return delegate_; }

  // Thin bars along the right and bottom edges tell, while the content moves under a finger or
  // the wheel and for a moment after, where the visible part lies in the whole.
  bool showsVerticalScrollIndicator() const { return shows_vertical_; }
  void setShowsVerticalScrollIndicator(bool shows) { shows_vertical_ = shows; }
  bool showsHorizontalScrollIndicator() const { return shows_horizontal_; }
  void setShowsHorizontalScrollIndicator(bool shows) { shows_horizontal_ = shows; }
  static constexpr double Indicator_Linger = 0.5;
  // The bars to draw at loop time `now` in the view's own coordinates (empty rectangles for
  // none).
  struct Indicators {
    Rect vertical, horizontal;
  };
  Indicators indicatorsAt(double now) const;

  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  // While the delegate hears that a wheel's drag ended: how far the wheel moved the content
  // (a delegate that turns pages turns one for any move, as the wheel's one notch asks).
  bool isEndingWheelDrag() const { return ending_wheel_; }
  Point wheelMoved() const { return wheel_moved_; }
  // Where the content will come to rest if nothing stops it: the present offset unless it is
  // decelerating after a drag.
  Point restingOffset() const;
  // Whether a finger moving by (dx, dy) would scroll this view.
  bool canScroll(double dx, double dy) const;
  Point maxOffset() const;

  // The finger, as the application routes it once it has moved far enough to be a drag.
  void beginDrag(const Touch& touch);
  void continueDrag(const Touch& touch);
  void endDrag(const Touch& touch);
  // A wheel or touchpad moving the content by (dx, dy) points: a drag of a finger that follows
  // the wheel and lifts when the wheel rests, so paging and deceleration are the drag's.
  void scrollByWheel(double dx, double dy);
  bool isWheelScrolling() const { return wheel_active_; }

  void touchesBegan(const Touch& touch) override;
  void describe(Dict& out) const override;

 protected:
  virtual void didChangeOffset() {}

 private:
  void applyOffset(Point p);
  void decelerateStep(uint64_t generation);
  void endWheel(uint64_t generation);
  void animateStep(uint64_t generation, Point from, Point to, double begin);
  // The person moved the content: the bars show now and until a moment after the last move.
  void showIndicators();
  void hideIndicatorsLater(double delay);
  Point clamp(Point p) const;

  Size content_size_;
  double zoom_ = 1;
  bool directional_lock_ = false;
  bool paging_ = false;
  bool scroll_enabled_ = true;
  bool bounces_ = true;
  bool shows_vertical_ = true;
  bool shows_horizontal_ = true;
  double indicators_until_ = -1;
  bool indicator_timer_ = false;
  // Only the bar of an axis the content moved along shows; both once both have moved.
  bool moved_x_ = false, moved_y_ = false;
  Point motion_origin_;
  ScrollViewDelegate* delegate_ = nullptr;

  bool dragging_ = false;
  bool decelerating_ = false;
  bool ending_wheel_ = false;
  int lock_axis_ = 0;  // 0 free, 1 horizontal, 2 vertical
  Point drag_start_touch_;
  Point drag_start_offset_;
  Point last_touch_;
  double last_time_ = 0;
  Point velocity_;  // points per second, in offset direction
  uint64_t motion_ = 0;
  // The running offset animation settles a page after a drag (its end is the deceleration's).
  bool settling_page_ = false;

  // The wheel's drag in progress: its virtual finger, when it last moved, its motion in all.
  bool wheel_active_ = false;
  uint64_t wheel_generation_ = 0;
  Point wheel_finger_;
  Point wheel_moved_;
  Point wheel_velocity_;
  double wheel_last_ = 0;
};

}  // namespace platform
