// A view showing one picture, or a sequence of pictures as a frame animation.
#include "platform/ImageView.h"

#include <cmath>

#include "platform/Application.h"

namespace platform {

void ImageView::setImage(std::shared_ptr<Image> image) {
  image_ = std::move(image);
  image_name_ = image_ ? image_->name() : std::string();
  setNeedsDisplay();
}

void ImageView::setImageNamed(const std::string& name) {
  setImage(Image::named(name));
  image_name_ = name;
}

void ImageView::setAnimationImages(std::vector<std::shared_ptr<Image>> images) {
  frames_ = std::move(images);
  setNeedsDisplay();
}

void ImageView::startAnimating() {
  if (frames_.empty()) return;
  Application* app = Application::currentOrNull();
  animating_ = true;
  started_ = app ? app->loop().now() : 0;
  ++generation_;
  ticking_ = false;
  scheduleFrame();
  setNeedsDisplay();
}

void ImageView::stopAnimating() {
  animating_ = false;
  ++generation_;
  ticking_ = false;
  setNeedsDisplay();
}

void ImageView::didComeOnScreen() {
  if (animating_ && !ticking_) {
    // The picture may have moved on while the view was away.
    setNeedsDisplay();
    scheduleFrame();
  }
}

double ImageView::cycle() const {
  return duration_ > 0 ? duration_ : static_cast<double>(frames_.size()) / 30.0;
}

// Asks for a redraw when the next picture of the sequence is due, and only then: the screen
// changes at the rate of the pictures, not of the display. A view off screen stops asking until
// it comes back.
void ImageView::scheduleFrame() {
  Application* app = Application::currentOrNull();
  if (!app || !app->hasWindow() || frames_.size() < 2 || !isOnScreen()) return;
  double step = cycle() / static_cast<double>(frames_.size());
  double now = app->loop().now();
  double k = std::floor(std::max(0.0, now - started_) / step + 1e-9) + 1;
  // The change is due at a moment on the clock, strictly after now: a delay of a few rounding
  // errors would be lost against the clock's magnitude and the call would come back at once,
  // again and again.
  double due = started_ + k * step;
  while (!(due > now) && std::isfinite(due)) due = started_ + ++k * step;
  if (!std::isfinite(due)) return;
  std::weak_ptr<View> weak = weak_from_this();
  uint64_t gen = generation_;
  ticking_ = true;
  app->loop().after(due - now, [weak, gen] {
    auto self = std::static_pointer_cast<ImageView>(weak.lock());
    if (!self || self->generation_ != gen) return;
    self->ticking_ = false;
    if (!self->animating_) return;
    self->setNeedsDisplay();
    self->scheduleFrame();
  });
}

const std::shared_ptr<Image>& ImageView::imageAt(double t) const {
  if (!animating_ || frames_.empty()) return image_;
  double c = cycle();
  double phase = std::fmod(std::max(0.0, t - started_) + 1e-9, c) / c;
  size_t i = std::min(frames_.size() - 1,
                      static_cast<size_t>(phase * static_cast<double>(frames_.size())));
  return frames_[i];
}

void ImageView::describe(Dict& out) const {
  View::describe(out);
  out["picture"] = image_name_;
  if (!image_ && !image_name_.empty()) out["picture_missing"] = true;
  if (animating_) out["animating"] = true;
  if (!frames_.empty()) out["frames"] = static_cast<int>(frames_.size());
}

}  // namespace platform
