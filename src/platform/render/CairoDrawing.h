// Small Cairo drawing steps shared by the renderer and the off-screen picture contexts.
#pragma once

#include "platform/Geometry.h"
#include "platform/Image.h"

typedef struct _cairo cairo_t;

namespace platform {

void setSourceColor(cairo_t* cr, const Color& c);
// The picture stretched over `rect`, its top row at rect.y (user space, y down).
void paintImage(cairo_t* cr, const Image& image, const Rect& rect, double alpha = 1);
void addRoundedRect(cairo_t* cr, const Rect& r, double radius);
// Blurs an A8 or ARGB32 image surface in place so that it looks like a Gaussian blur with the
// standard deviation `sigma` in pixels.
void blurSurface(cairo_surface_t* surface, double sigma);

}  // namespace platform
