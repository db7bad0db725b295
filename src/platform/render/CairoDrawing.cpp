// Small Cairo drawing steps shared by the renderer and the off-screen picture contexts.
#include "platform/render/CairoDrawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

void setSourceColor(cairo_t* cr, const Color& c) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void paintImage(cairo_t* cr, const Image& shown, const Rect& rect, double alpha) {
  if (rect.width <= 0 || rect.height <= 0 || alpha <= 0) return;
  // On a surface of more pixels per point than the picture has (its 1x file in an enlarged
  // window), a bundle picture comes from its "@2x" file instead.
  double ax = 1, ay = 0, bx = 0, by = 1;
  cairo_user_to_device_distance(cr, &ax, &ay);
  cairo_user_to_device_distance(cr, &bx, &by);
  std::shared_ptr<Image> sharper =
      shown.sharperFor(std::max(std::hypot(ax, ay), std::hypot(bx, by)));
  const Image& image = sharper ? *sharper : shown;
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

// One horizontal pass over each row of a w x h plane: a box of radius r, or for r = 0 a
// three-tap kernel with side weight `side`. Outside the plane counts as empty.
void blurRows(std::vector<float>& plane, int w, int h, int radius, float side,
              std::vector<float>& tmp) {
  tmp.resize(static_cast<size_t>(w));
  const float norm = 1.0f / static_cast<float>(2 * radius + 1);
  for (int y = 0; y < h; ++y) {
    float* row = &plane[static_cast<size_t>(y) * static_cast<size_t>(w)];
    std::copy(row, row + w, tmp.begin());
    if (radius == 0) {
      for (int x = 0; x < w; ++x) {
        float l = x > 0 ? tmp[static_cast<size_t>(x - 1)] : 0;
        float r = x + 1 < w ? tmp[static_cast<size_t>(x + 1)] : 0;
        row[x] = tmp[static_cast<size_t>(x)] * (1 - 2 * side) + (l + r) * side;
      }
      continue;
    }
    float sum = 0;
    for (int x = 0; x <= radius && x < w; ++x) sum += tmp[static_cast<size_t>(x)];
    for (int x = 0; x < w; ++x) {
      row[x] = sum * norm;
      if (x - radius >= 0) sum -= tmp[static_cast<size_t>(x - radius)];
      if (x + radius + 1 < w) sum += tmp[static_cast<size_t>(x + radius + 1)];
    }
  }
}

// The same down the columns, walking whole rows at a time so memory is read in order.
void blurColumns(std::vector<float>& plane, int w, int h, int radius, float side,
                 std::vector<float>& src, std::vector<float>& sums) {
  src = plane;
  const size_t W = static_cast<size_t>(w);
  auto rowOf = [&](std::vector<float>& v, int y) { return &v[static_cast<size_t>(y) * W]; };
  if (radius == 0) {
    for (int y = 0; y < h; ++y) {
      float* out = rowOf(plane, y);
      const float* c = rowOf(src, y);
      const float* u = y > 0 ? rowOf(src, y - 1) : nullptr;
      const float* d = y + 1 < h ? rowOf(src, y + 1) : nullptr;
      for (size_t x = 0; x < W; ++x)
        out[x] = c[x] * (1 - 2 * side) + ((u ? u[x] : 0) + (d ? d[x] : 0)) * side;
    }
    return;
  }
  const float norm = 1.0f / static_cast<float>(2 * radius + 1);
  sums.assign(W, 0);
  for (int y = 0; y <= radius && y < h; ++y) {
    const float* r = rowOf(src, y);
    for (size_t x = 0; x < W; ++x) sums[x] += r[x];
  }
  for (int y = 0; y < h; ++y) {
    float* out = rowOf(plane, y);
    for (size_t x = 0; x < W; ++x) out[x] = sums[x] * norm;
    if (y - radius >= 0) {
      const float* r = rowOf(src, y - radius);
      for (size_t x = 0; x < W; ++x) sums[x] -= r[x];
    }
    if (y + radius + 1 < h) {
      const float* r = rowOf(src, y + radius + 1);
      for (size_t x = 0; x < W; ++x) sums[x] += r[x];
    }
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
  const size_t W = static_cast<size_t>(w);
  std::vector<float> plane(W * static_cast<size_t>(h));
  std::vector<float> tmp, src, sums;
  for (int c = 0; c < channels; ++c) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        plane[static_cast<size_t>(y) * W + static_cast<size_t>(x)] =
            pixels[y * stride + x * channels + c];
    for (int p = 0; p < passes; ++p) {
      blurRows(plane, w, h, radius, side, tmp);
      blurColumns(plane, w, h, radius, side, src, sums);
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        pixels[y * stride + x * channels + c] = static_cast<unsigned char>(std::clamp(
            plane[static_cast<size_t>(y) * W + static_cast<size_t>(x)] + 0.5f, 0.0f, 255.0f));
  }
  cairo_surface_mark_dirty(surface);
}

}  // namespace platform
