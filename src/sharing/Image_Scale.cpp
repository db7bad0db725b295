// Scaling a picture to a new size.
#include "sharing/Image_Scale.h"

std::shared_ptr<platform::Image> scaleToSize(const platform::Image* image, platform::Size size) {
  if (!image || size.width <= 0 || size.height <= 0) return nullptr;
  return image->scaledTo(size, image->scale());
}
