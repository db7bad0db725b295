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
  scheduleFrame();
  setNeedsDisplay();
}

void ImageView::stopAnimating() {
  animating_ = false;
  ++generation_;
  setNeedsDisplay();
}

// Keeps the screen redrawing while frames change.
void ImageView::scheduleFrame() {
  Application* app = Application::currentOrNull();
  if (!app || !app->hasWindow() || frames_.empty()) return;
  double step =
      (duration_ > 0 ? duration_ : frames_.size() / 30.0) / static_cast<double>(frames_.size());
  std::weak_ptr<View> weak = weak_from_this();
  uint64_t gen = generation_;
  app->loop().after(step, [weak, gen] {
    auto self = std::static_pointer_cast<ImageView>(weak.lock());
    if (!self || !self->animating_ || self->generation_ != gen) return;
    self->setNeedsDisplay();
    // Only a view on screen needs its frames; one off screen is picked up when it returns.
    if (self->superview()) self->scheduleFrame();
  });
}

const std::shared_ptr<Image>& ImageView::imageAt(double t) const {
  if (!animating_ || frames_.empty()) return image_;
  double cycle = duration_ > 0 ? duration_ : frames_.size() / 30.0;
  double phase = std::fmod(std::max(0.0, t - started_), cycle) / cycle;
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
