// Small Cairo drawing steps shared by the renderer and the off-screen picture contexts.
#include "platform/render/CairoDrawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform {

void setSourceColor(cairo_t* cr, const Color& c) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

namespace {

// Makes the picture, stretched over `rect`, the source of `cr`, clipped to where it lands.
void drawScaled(cairo_t* cr, const Image& image, const Rect& rect) {
  int pw = image.pixelWidth(), ph = image.pixelHeight();
  cairo_translate(cr, rect.x, rect.y);
  cairo_scale(cr, rect.width / pw, rect.height / ph);
  cairo_set_source_surface(cr, image.surface(), 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  // Padding keeps the edges of a stretched picture from fading into transparency.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  cairo_rectangle(cr, 0, 0, pw, ph);
  cairo_clip(cr);
}

// A picture drawn at another size than its own, on a drawing that is not turned: filtering it
// is most of what a still screen's frame costs, so the filtered pixels are kept with the picture
// and copied when it is drawn again at the same size and at the same place within a pixel
// (a copy by whole pixels gives exactly the pixels the filtering gives). False where the
// picture is drawn the ordinary way.
bool paintRendition(cairo_t* cr, const Image& image, const Rect& rect, double alpha) {
  constexpr double kMaxPixels = 512.0 * 512.0;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return false;
  int pw = image.pixelWidth(), ph = image.pixelHeight();
  double dw = rect.width * m.xx, dh = rect.height * m.yy;
  if (std::fabs(dw - pw) < 1e-6 && std::fabs(dh - ph) < 1e-6) return false;  // not scaled
  if (!(dw * dh <= kMaxPixels)) return false;
  // Where only a small part of the picture is to be drawn again (a small damage beside it), the
  // filtering of that part alone costs less than the whole picture's.
  double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  double shown_w = std::min(cx1, rect.maxX()) - std::max(cx0, rect.x);
  double shown_h = std::min(cy1, rect.maxY()) - std::max(cy0, rect.y);
  if (shown_w <= 0 || shown_h <= 0 || shown_w * shown_h < 0.5 * rect.width * rect.height)
    return false;
  double ox = rect.x, oy = rect.y;
  cairo_user_to_device(cr, &ox, &oy);
  if (!std::isfinite(ox) || !std::isfinite(oy)) return false;
  double ix = std::floor(ox), iy = std::floor(oy);
  Image::Placement place{dw, dh, ox - ix, oy - iy};
  cairo_surface_t* kept = image.renditionFor(place);
  if (!kept) {
    if (!image.askedBefore(place)) return false;
    int w = static_cast<int>(std::ceil(place.phase_x + dw)) + 1;
    int h = static_cast<int>(std::ceil(place.phase_y + dh)) + 1;
    kept = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(kept) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(kept);
      return false;
    }
    cairo_t* rc = cairo_create(kept);
    cairo_translate(rc, place.phase_x, place.phase_y);
    cairo_scale(rc, m.xx, m.yy);
    drawScaled(rc, image, {0, 0, rect.width, rect.height});
    cairo_set_operator(rc, CAIRO_OPERATOR_SOURCE);
    cairo_paint(rc);
    cairo_destroy(rc);
    image.keepRendition(place, kept);
  }
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, kept, ix, iy);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
  return true;
}

}  // namespace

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
  if (paintRendition(cr, image, rect, alpha)) return;
  cairo_save(cr);
  drawScaled(cr, image, rect);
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

// Four lanes of floats; each lane does exactly the arithmetic of the plain loop, so the result is
// the same to the last bit, only four columns at a time.
typedef float Lanes __attribute__((vector_size(16)));
constexpr size_t kLanes = sizeof(Lanes) / sizeof(float);

Lanes load(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void store(float* p, Lanes v) {
  std::memcpy(p, &v, sizeof v);
}

// Four rows of four become four columns of four, and back: only moves values.
void transpose4(Lanes& a, Lanes& b, Lanes& c, Lanes& d) {
#if defined(__clang__)
#define CIRRODYNE_SHUFFLE(x, y, i, j, k, l) __builtin_shufflevector(x, y, i, j, k, l)
#else
  // GCC's shuffle takes its picks as a vector; clang's takes them as constants.
  typedef int Picks __attribute__((vector_size(16)));
#define CIRRODYNE_SHUFFLE(x, y, i, j, k, l) __builtin_shuffle(x, y, Picks{i, j, k, l})
#endif
  Lanes t0 = CIRRODYNE_SHUFFLE(a, b, 0, 4, 1, 5), t1 = CIRRODYNE_SHUFFLE(a, b, 2, 6, 3, 7);
  Lanes t2 = CIRRODYNE_SHUFFLE(c, d, 0, 4, 1, 5), t3 = CIRRODYNE_SHUFFLE(c, d, 2, 6, 3, 7);
  a = CIRRODYNE_SHUFFLE(t0, t2, 0, 1, 4, 5);
  b = CIRRODYNE_SHUFFLE(t0, t2, 2, 3, 6, 7);
  c = CIRRODYNE_SHUFFLE(t1, t3, 0, 1, 4, 5);
  d = CIRRODYNE_SHUFFLE(t1, t3, 2, 3, 6, 7);
#undef CIRRODYNE_SHUFFLE
}

// One pass down the columns of a w x h plane: a box of radius r, or for r = 0 a three-tap kernel
// with side weight `side`. Outside the plane counts as empty. Whole rows are walked at a time so
// memory is read in order and the columns go in lanes.
void blurColumns(std::vector<float>& plane, int w, int h, int radius, float side,
                 std::vector<float>& src, std::vector<float>& sums) {
  src = plane;
  const size_t W = static_cast<size_t>(w);
  const size_t vector_end = W - W % kLanes;
  auto rowOf = [&](std::vector<float>& v, int y) { return &v[static_cast<size_t>(y) * W]; };
  if (radius == 0) {
    const float centre = 1 - 2 * side;
    const Lanes centre_v = Lanes{} + centre, side_v = Lanes{} + side;
    const std::vector<float> zeros(W, 0.0f);
    for (int y = 0; y < h; ++y) {
      float* out = rowOf(plane, y);
      const float* c = rowOf(src, y);
      const float* u = y > 0 ? rowOf(src, y - 1) : zeros.data();
      const float* d = y + 1 < h ? rowOf(src, y + 1) : zeros.data();
      size_t x = 0;
      for (; x < vector_end; x += kLanes)
        store(out + x, load(c + x) * centre_v + (load(u + x) + load(d + x)) * side_v);
      for (; x < W; ++x) out[x] = c[x] * centre + (u[x] + d[x]) * side;
    }
    return;
  }
  const float norm = 1.0f / static_cast<float>(2 * radius + 1);
  const Lanes norm_v = Lanes{} + norm;
  sums.assign(W, 0);
  float* sum = sums.data();
  auto add = [&](const float* r) {
    size_t x = 0;
    for (; x < vector_end; x += kLanes) store(sum + x, load(sum + x) + load(r + x));
    for (; x < W; ++x) sum[x] += r[x];
  };
  auto subtract = [&](const float* r) {
    size_t x = 0;
    for (; x < vector_end; x += kLanes) store(sum + x, load(sum + x) - load(r + x));
    for (; x < W; ++x) sum[x] -= r[x];
  };
  for (int y = 0; y <= radius && y < h; ++y) add(rowOf(src, y));
  for (int y = 0; y < h; ++y) {
    float* out = rowOf(plane, y);
    size_t x = 0;
    for (; x < vector_end; x += kLanes) store(out + x, load(sum + x) * norm_v);
    for (; x < W; ++x) out[x] = sum[x] * norm;
    if (y - radius >= 0) subtract(rowOf(src, y - radius));
    if (y + radius + 1 < h) add(rowOf(src, y + radius + 1));
  }
}

// The same pass along the rows, four rows at a time (eight where there are eight): their values
// are turned into lanes four columns at a time, run along the row together and put back.
void blurRows(std::vector<float>& plane, int w, int h, int radius, float side,
              std::vector<Lanes>& in, std::vector<Lanes>& out, std::vector<Lanes>& in2,
              std::vector<Lanes>& out2) {
  const size_t W = static_cast<size_t>(w);
  in.assign(W, Lanes{});
  out.resize(W);
  const float norm = 1.0f / static_cast<float>(2 * radius + 1);
  const Lanes norm_v = Lanes{} + norm;
  const float centre = 1 - 2 * side;
  const Lanes centre_v = Lanes{} + centre, side_v = Lanes{} + side;
  int y0 = 0;
  if (radius > 0) {
    // Eight rows at a time where there are eight: two running sums that do not wait for each
    // other.
    const size_t R = static_cast<size_t>(radius);
    in2.resize(2 * W);
    out2.resize(2 * W);
    for (; y0 + 2 * static_cast<int>(kLanes) <= h; y0 += 2 * static_cast<int>(kLanes)) {
      float* r[2 * kLanes];
      for (size_t k = 0; k < 2 * kLanes; ++k) r[k] = &plane[(static_cast<size_t>(y0) + k) * W];
      for (size_t g = 0; g < 2; ++g) {
        float* const* q = r + g * kLanes;
        size_t x = 0;
        for (; x + kLanes <= W; x += kLanes) {
          Lanes a = load(q[0] + x), b = load(q[1] + x), c = load(q[2] + x), d = load(q[3] + x);
          transpose4(a, b, c, d);
          in2[2 * x + g] = a;
          in2[2 * (x + 1) + g] = b;
          in2[2 * (x + 2) + g] = c;
          in2[2 * (x + 3) + g] = d;
        }
        for (; x < W; ++x) in2[2 * x + g] = Lanes{q[0][x], q[1][x], q[2][x], q[3][x]};
      }
      Lanes s0{}, s1{};
      for (size_t x = 0; x <= R && x < W; ++x) {
        s0 += in2[2 * x];
        s1 += in2[2 * x + 1];
      }
      for (size_t x = 0; x < W; ++x) {
        out2[2 * x] = s0 * norm_v;
        out2[2 * x + 1] = s1 * norm_v;
        if (x >= R) {
          s0 -= in2[2 * (x - R)];
          s1 -= in2[2 * (x - R) + 1];
        }
        if (x + R + 1 < W) {
          s0 += in2[2 * (x + R + 1)];
          s1 += in2[2 * (x + R + 1) + 1];
        }
      }
      for (size_t g = 0; g < 2; ++g) {
        float* const* q = r + g * kLanes;
        size_t x = 0;
        for (; x + kLanes <= W; x += kLanes) {
          Lanes a = out2[2 * x + g], b = out2[2 * (x + 1) + g], c = out2[2 * (x + 2) + g],
                d = out2[2 * (x + 3) + g];
          transpose4(a, b, c, d);
          store(q[0] + x, a);
          store(q[1] + x, b);
          store(q[2] + x, c);
          store(q[3] + x, d);
        }
        for (; x < W; ++x) {
          const Lanes v = out2[2 * x + g];
          for (size_t k = 0; k < kLanes; ++k) q[k][x] = v[k];
        }
      }
    }
  }
  for (; y0 < h; y0 += static_cast<int>(kLanes)) {
    const size_t n = std::min(kLanes, static_cast<size_t>(h - y0));
    float* rows[kLanes] = {};
    for (size_t k = 0; k < n; ++k) rows[k] = &plane[(static_cast<size_t>(y0) + k) * W];
    if (n == kLanes) {
      const float *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3];
      size_t x = 0;
      for (; x + kLanes <= W; x += kLanes) {
        Lanes a = load(r0 + x), b = load(r1 + x), c = load(r2 + x), d = load(r3 + x);
        transpose4(a, b, c, d);
        in[x] = a;
        in[x + 1] = b;
        in[x + 2] = c;
        in[x + 3] = d;
      }
      for (; x < W; ++x) in[x] = Lanes{r0[x], r1[x], r2[x], r3[x]};
    } else {
      for (size_t x = 0; x < W; ++x)
        for (size_t k = 0; k < n; ++k) in[x][k] = rows[k][x];
    }
    if (radius == 0) {
      for (size_t x = 0; x < W; ++x) {
        Lanes l = x > 0 ? in[x - 1] : Lanes{};
        Lanes r = x + 1 < W ? in[x + 1] : Lanes{};
        out[x] = in[x] * centre_v + (l + r) * side_v;
      }
    } else {
      const size_t R = static_cast<size_t>(radius);
      Lanes sum{};
      for (size_t x = 0; x <= R && x < W; ++x) sum += in[x];
      for (size_t x = 0; x < W; ++x) {
        out[x] = sum * norm_v;
        if (x >= R) sum -= in[x - R];
        if (x + R + 1 < W) sum += in[x + R + 1];
      }
    }
    if (n == kLanes) {
      float *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3];
      size_t x = 0;
      for (; x + kLanes <= W; x += kLanes) {
        Lanes a = out[x], b = out[x + 1], c = out[x + 2], d = out[x + 3];
        transpose4(a, b, c, d);
        store(r0 + x, a);
        store(r1 + x, b);
        store(r2 + x, c);
        store(r3 + x, d);
      }
      for (; x < W; ++x) {
        const Lanes v = out[x];
        r0[x] = v[0];
        r1[x] = v[1];
        r2[x] = v[2];
        r3[x] = v[3];
      }
    } else {
      for (size_t x = 0; x < W; ++x)
        for (size_t k = 0; k < n; ++k) rows[k][x] = out[x][k];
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
  // Working planes kept between calls: a graph blurs a few hundred small masks in a row.
  struct Scratch {
    std::vector<float> plane, src, sums;
    std::vector<Lanes> lanes_in, lanes_out, pairs_in, pairs_out;
  };
  thread_local Scratch scratch;
  std::vector<float>& plane = scratch.plane;
  std::vector<float>& src = scratch.src;
  std::vector<float>& sums = scratch.sums;
  std::vector<Lanes>& lanes_in = scratch.lanes_in;
  std::vector<Lanes>& lanes_out = scratch.lanes_out;
  plane.resize(W * static_cast<size_t>(h));
  const size_t step = static_cast<size_t>(channels);
  for (int c = 0; c < channels; ++c) {
    for (int y = 0; y < h; ++y) {
      const unsigned char* row = pixels + y * stride + c;
      float* out = &plane[static_cast<size_t>(y) * W];
      for (size_t x = 0; x < W; ++x) out[x] = row[x * step];
    }
    for (int p = 0; p < passes; ++p) {
      blurRows(plane, w, h, radius, side, lanes_in, lanes_out, scratch.pairs_in, scratch.pairs_out);
      blurColumns(plane, w, h, radius, side, src, sums);
    }
    for (int y = 0; y < h; ++y) {
      unsigned char* row = pixels + y * stride + c;
      const float* in = &plane[static_cast<size_t>(y) * W];
      for (size_t x = 0; x < W; ++x)
        row[x * step] = static_cast<unsigned char>(std::clamp(in[x] + 0.5f, 0.0f, 255.0f));
    }
  }
  cairo_surface_mark_dirty(surface);
}

}  // namespace platform
