// A spinning wheel that shows work in progress.
#pragma once

#include "platform/View.h"

namespace platform {

// Holds a spinner's look and running state behind plain getters, while starting, stopping,
// resizing and recolouring go through methods defined elsewhere. It overrides the view's hooks for
// coming on screen, for its ink area and for describing itself.
class ActivityIndicator : public View {
 public:
  using View::View;
  const char* className() const override { return "ActivityIndicator"; }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped() const { return hides_when_stopped_; }
  void setHidesWhenStopped(bool hides) { hides_when_stopped_ = hides; }
  bool large() const { return large_; }
  void setLarge(bool large);
  const Color& color() const { return color_; }
  void setColor(const Color& c);
  double startedAt() const { return started_; }
  Rect inkRect() const override;
  void describe(Dict& out) const override;
  void didComeOnScreen() override;

 private:
  void tick();
  // A new indicator is stopped, and hides_when_stopped_ starts true as well.
  bool animating_ = false;
  bool hides_when_stopped_ = true;
  bool large_ = false;
  Color color_ = Color::white();
  double started_ = 0;
  uint64_t generation_ = 0;
  bool ticking_ = false;
};

}  // namespace platform
