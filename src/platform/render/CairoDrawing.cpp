// Small Cairo drawing steps shared by the renderer and the off-screen picture contexts.
#include "platform/render/CairoDrawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

void setSourceColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void paintImage(cairo_t* cr, const Image& image, const Rect& rect, double alpha) {
  if (rect.width <= 0 || rect.height <= 0 || alpha <= 0) return;
  int pw = image.pixelWidth(), ph = image.pixelHeight();
  cairo_save(cr);
  cairo_translate(cr, rect.x, rect.y);
  cairo_scale(cr, rect.width / pw, rect.height / ph);
  cairo_set_source_surface(cr, image.surface(), 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  // Padding keeps the edges of a stretched picture from fading into transparency.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  cairo_rectangle(cr, 0, 0, pw, ph);
  cairo_clip(cr);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

void addRoundedRect(cairo_t* cr, const Rect& r, double radius) {
  radius = std::clamp(radius, 0.0, std::min(r.width, r.height) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.maxX() - radius, r.y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, r.x + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, r.x + radius, r.y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

namespace {

// One pass of a box (or, for small radii, a three-tap) filter along rows of `n` values spaced
// `step` apart.
void blurLine(float* data, int n, int step, int radius, float side, std::vector<float>& tmp) {
  tmp.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) tmp[static_cast<size_t>(i)] = data[i * step];
  if (radius == 0) {
    for (int i = 0; i < n; ++i) {
      float l = i > 0 ? tmp[static_cast<size_t>(i - 1)] : 0;
      float r = i + 1 < n ? tmp[static_cast<size_t>(i + 1)] : 0;
      data[i * step] = tmp[static_cast<size_t>(i)] * (1 - 2 * side) + (l + r) * side;
    }
    return;
  }
  float sum = 0;
  float norm = 1.0f / static_cast<float>(2 * radius + 1);
  for (int i = -radius; i <= radius; ++i)
    if (i >= 0 && i < n) sum += tmp[static_cast<size_t>(i)];
  for (int i = 0; i < n; ++i) {
    data[i * step] = sum * norm;
    int out = i - radius, in = i + radius + 1;
    if (out >= 0) sum -= tmp[static_cast<size_t>(out)];
    if (in < n) sum += tmp[static_cast<size_t>(in)];
  }
}

}  // namespace

void blurSurface(cairo_surface_t* surface, double sigma) {
  if (!(sigma > 0.05)) return;
  cairo_surface_flush(surface);
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  cairo_format_t format = cairo_image_surface_get_format(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  if (!pixels || w <= 0 || h <= 0) return;
  int channels = format == CAIRO_FORMAT_A8 ? 1 : 4;
  // Three box passes of radius r spread like a Gaussian of variance r(r + 1); below one pixel a
  // three-tap kernel with the same variance does it.
  int radius = 0, passes = 1;
  float side = 0;
  if (sigma < 1) {
    side = static_cast<float>(std::min(1.0 / 3, sigma * sigma / 2));
  } else {
    radius = std::max(1, static_cast<int>(std::lround(-0.5 + std::sqrt(0.25 + sigma * sigma))));
    passes = 3;
  }
  std::vector<float> plane(static_cast<size_t>(w) * static_cast<size_t>(h));
  std::vector<float> tmp;
  for (int c = 0; c < channels; ++c) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        plane[static_cast<size_t>(y) * w + x] = pixels[y * stride + x * channels + c];
    for (int p = 0; p < passes; ++p) {
      for (int y = 0; y < h; ++y) blurLine(&plane[static_cast<size_t>(y) * w], w, 1, radius, side, tmp);
      for (int x = 0; x < w; ++x) blurLine(&plane[static_cast<size_t>(x)], h, w, radius, side, tmp);
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        pixels[y * stride + x * channels + c] = static_cast<unsigned char>(
            std::clamp(std::lround(plane[static_cast<size_t>(y) * w + x]), 0L, 255L));
  }
  cairo_surface_mark_dirty(surface);
}

}  // namespace platform
