// A view showing one picture, or a sequence of pictures as a frame animation.
#pragma once

#include <memory>
#include <vector>

#include "platform/Image.h"
#include "platform/View.h"

namespace platform {

class ImageView : public View {
 public:
  using View::View;
  const char* className() const override { return "ImageView"; }

  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image);
  // Shorthand for setImage(Image::named(name)); a missing picture shows nothing.
  void setImageNamed(const std::string& name);
  // The picture's name for the driver, also kept when the file was missing.
  const std::string& imageName() const { return image_name_; }

  void setAnimationImages(std::vector<std::shared_ptr<Image>> images);
  const std::vector<std::shared_ptr<Image>>& animationImages() const { return frames_; }
  void setAnimationDuration(double seconds) { duration_ = seconds; }
  double animationDuration() const { return duration_; }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  // The picture to show at loop time t: the frame of a running animation, else the image.
  const std::shared_ptr<Image>& imageAt(double t) const;

  void describe(Dict& out) const override;
  void didComeOnScreen() override;

 private:
  double cycle() const;
  void scheduleFrame();

  std::shared_ptr<Image> image_;
  std::string image_name_;
  std::vector<std::shared_ptr<Image>> frames_;
  double duration_ = 0;
  bool animating_ = false;
  double started_ = 0;
  uint64_t generation_ = 0;
  bool ticking_ = false;
};

}  // namespace platform
