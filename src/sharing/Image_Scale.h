// Scaling a picture to a new size, used by the home form.
#pragma once

#include <memory>

#include "platform/Geometry.h"
#include "platform/Image.h"

// The picture drawn into a new one of `size` (in points, at the picture's own scale), filling it
// from (0, 0). Null when `image` is null or the size is empty.
std::shared_ptr<platform::Image> scaleToSize(const platform::Image* image, platform::Size size);
