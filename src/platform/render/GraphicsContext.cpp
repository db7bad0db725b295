// An off-screen picture context over a Cairo image surface.
#include "platform/render/GraphicsContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/Application.h"
#include "platform/render/CairoDrawing.h"
#include "platform/render/PangoTextService.h"
#include "platform/render/Renderer.h"
#include "platform/render/ShadowCache.h"

namespace platform {

namespace {
constexpr int kMaxPixels = 8192;
}  // namespace

GraphicsContext::GraphicsContext(Size points, bool opaque, double scale) : size_(points) {
  if (!(scale > 0)) {
    Application* app = Application::currentOrNull();
    scale = app ? app->screenScale() : 1;
  }
  scale_ = scale;
  double pw = std::ceil(points.width * scale - 1e-6), ph = std::ceil(points.height * scale - 1e-6);
  if (!(pw >= 1 && ph >= 1 && pw <= kMaxPixels && ph <= kMaxPixels)) return;
  surface_ = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                        static_cast<int>(pw), static_cast<int>(ph));
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    return;
  }
  cr_ = cairo_create(surface_);
  cairo_scale(cr_, scale, scale);
  cairo_set_line_width(cr_, 1);
}

GraphicsContext::~GraphicsContext() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

void GraphicsContext::saveGState() {
  if (!cr_) return;
  cairo_save(cr_);
  saved_.push_back(state_);
}

void GraphicsContext::restoreGState() {
  if (!cr_ || saved_.empty()) return;
  cairo_restore(cr_);
  state_ = saved_.back();
  saved_.pop_back();
}

void GraphicsContext::setFillColor(const Color& c) {
  state_.fill = c;
}
void GraphicsContext::setStrokeColor(const Color& c) {
  state_.stroke = c;
}

void GraphicsContext::setLineWidth(double width) {
  if (cr_ && std::isfinite(width) && width >= 0) cairo_set_line_width(cr_, width);
}

void GraphicsContext::setShouldAntialias(bool antialias) {
  if (cr_) cairo_set_antialias(cr_, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void GraphicsContext::setBlendMode(BlendMode mode) {
  if (cr_)
    cairo_set_operator(cr_, mode == BlendMode::Copy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
}

void GraphicsContext::setShadow(Size offset, double blur) {
  setShadowWithColor(offset, blur, Color{0, 0, 0, 1.0 / 3});
}

void GraphicsContext::setShadowWithColor(Size offset, double blur, const Color& color) {
  state_.shadow = true;
  state_.shadow_offset = offset;
  state_.shadow_blur = std::isfinite(blur) ? std::max(0.0, blur) : 0;
  state_.shadow_color = color;
}

void GraphicsContext::clearShadow() {
  state_.shadow = false;
}

void GraphicsContext::scaleCTM(double sx, double sy) {
  // A zero scale would make the matrix singular and put Cairo into an error state for good.
  if (cr_ && std::isfinite(sx) && std::isfinite(sy) && sx != 0 && sy != 0) cairo_scale(cr_, sx, sy);
}

void GraphicsContext::translateCTM(double tx, double ty) {
  if (cr_ && std::isfinite(tx) && std::isfinite(ty)) cairo_translate(cr_, tx, ty);
}

template <class F>
void GraphicsContext::withShadow(F&& draw) {
  if (!cr_) return;
  if (!state_.shadow || state_.shadow_color.isClear()) {
    draw(cr_);
    return;
  }
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  cairo_path_t* path = cairo_copy_path(cr_);
  cairo_new_path(cr_);
  auto prepare = [&](cairo_t* c, const cairo_matrix_t& matrix) {
    cairo_set_matrix(c, &matrix);
    cairo_set_line_width(c, cairo_get_line_width(cr_));
    cairo_set_antialias(c, cairo_get_antialias(cr_));
    cairo_append_path(c, path);
  };
  // Where the drawing lands, found by recording it: the layer that takes it and the shadow's
  // blur need only that part of the picture (a line of text is a small part of a graph).
  cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  cairo_t* rc = cairo_create(recording);
  prepare(rc, m);
  draw(rc);
  cairo_destroy(rc);
  double ix = 0, iy = 0, iw = 0, ih = 0;
  cairo_recording_surface_ink_extents(recording, &ix, &iy, &iw, &ih);
  cairo_surface_destroy(recording);
  int w = cairo_image_surface_get_width(surface_), h = cairo_image_surface_get_height(surface_);
  // A few pixels more than the recorded extents, which are found with the recording's own font
  // options and may differ from the picture's by a pixel.
  constexpr int kMargin = 4;
  int x0 = std::max(0, static_cast<int>(std::floor(ix)) - kMargin);
  int y0 = std::max(0, static_cast<int>(std::floor(iy)) - kMargin);
  int x1 = std::min(w, static_cast<int>(std::ceil(ix + iw)) + kMargin);
  int y1 = std::min(h, static_cast<int>(std::ceil(iy + ih)) + kMargin);
  if (iw <= 0 || ih <= 0 || x1 <= x0 || y1 <= y0) {
    cairo_path_destroy(path);
    return;
  }
  // What is drawn goes into that layer first, moved by whole pixels so that it is drawn exactly
  // as on the picture; its coverage, blurred and moved by the offset, is the shadow, painted
  // beneath it.
  cairo_surface_t* layer =
      cairo_surface_create_similar_image(surface_, CAIRO_FORMAT_ARGB32, x1 - x0, y1 - y0);
  cairo_t* lc = cairo_create(layer);
  cairo_matrix_t shifted = m;
  shifted.x0 -= x0;
  shifted.y0 -= y0;
  prepare(lc, shifted);
  draw(lc);
  cairo_destroy(lc);
  cairo_path_destroy(path);
  paintShadowOf(layer, x0, y0);
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_set_source_surface(cr_, layer, x0, y0);
  // Only the layer's own pixels: under the Copy blend a paint would clear the rest.
  cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
  cairo_fill(cr_);
  cairo_restore(cr_);
  cairo_surface_destroy(layer);
}

void GraphicsContext::paintShadowOf(cairo_surface_t* layer, int left, int top) {
  int w = cairo_image_surface_get_width(layer), h = cairo_image_surface_get_height(layer);
  int pw = cairo_image_surface_get_width(surface_), ph = cairo_image_surface_get_height(surface_);
  cairo_surface_flush(layer);
  const unsigned char* src = cairo_image_surface_get_data(layer);
  int ss = cairo_image_surface_get_stride(layer);
  double sigma = state_.shadow_blur * scale_ / 2;
  // A shadow the picture's edges do not cut is the same wherever it falls: it is kept by the
  // pixels alone (a picture width of 0), placed beside its own layer, so that the same text in
  // another place shares it.
  const int reach = blurReach(sigma);
  const bool whole =
      left >= reach && top >= reach && left + w + reach <= pw && top + h + reach <= ph;
  ShadowCache::Key key{ShadowCache::hashPixels(src, w, h, ss), w, h, 0, 0, 0, 0, sigma};
  if (!whole) {
    key.left = left;
    key.top = top;
    key.picture_width = pw;
    key.picture_height = ph;
  }
  const ShadowMask* mask = shadowCache().find(key);
  if (!mask)
    mask = &shadowCache().keep(
        key, whole
                 ? blurredCoverage(src, w, h, ss, reach, reach, w + 2 * reach, h + 2 * reach, sigma)
                 : blurredCoverage(src, w, h, ss, left, top, pw, ph, sigma));
  const int shift_x = whole ? left - reach : 0, shift_y = whole ? top - reach : 0;
  // The offset in whole pixels (it is one at the scales the screens use).
  int dx = static_cast<int>(std::lround(state_.shadow_offset.width * scale_));
  int dy = static_cast<int>(std::lround(state_.shadow_offset.height * scale_));
  const Color& c = state_.shadow_color;
  cairo_surface_flush(surface_);
  paintShadowMask(*mask, premultipliedPixel(c.r, c.g, c.b, c.a),
                  cairo_image_surface_get_data(surface_), pw, ph,
                  cairo_image_surface_get_stride(surface_), dx + shift_x, dy + shift_y);
  cairo_surface_mark_dirty(surface_);
}

void GraphicsContext::fillRect(const Rect& r) {
  withShadow([&](cairo_t* c) {
    cairo_new_path(c);
    cairo_rectangle(c, r.x, r.y, r.width, r.height);
    setSourceColor(c, state_.fill);
    cairo_fill(c);
  });
}

void GraphicsContext::fillEllipseInRect(const Rect& r) {
  beginPath();
  addEllipseInRect(r);
  fillPath();
}

void GraphicsContext::beginPath() {
  if (cr_) cairo_new_path(cr_);
}

void GraphicsContext::moveToPoint(double x, double y) {
  if (cr_ && std::isfinite(x) && std::isfinite(y)) cairo_move_to(cr_, x, y);
}

void GraphicsContext::addLineToPoint(double x, double y) {
  if (!cr_ || !std::isfinite(x) || !std::isfinite(y)) return;
  // Without a current point a line starts one, as the platform's paths do.
  if (cairo_has_current_point(cr_))
    cairo_line_to(cr_, x, y);
  else
    cairo_move_to(cr_, x, y);
}

void GraphicsContext::addEllipseInRect(const Rect& r) {
  if (!cr_ || r.width <= 0 || r.height <= 0) return;
  cairo_save(cr_);
  cairo_translate(cr_, r.x + r.width / 2, r.y + r.height / 2);
  cairo_scale(cr_, r.width / 2, r.height / 2);
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr_);
  cairo_restore(cr_);
}

void GraphicsContext::strokePath() {
  withShadow([&](cairo_t* c) {
    setSourceColor(c, state_.stroke);
    cairo_stroke(c);
  });
}

void GraphicsContext::fillPath() {
  withShadow([&](cairo_t* c) {
    setSourceColor(c, state_.fill);
    cairo_fill(c);
  });
}

void GraphicsContext::strokeLineSegments(const std::vector<Point>& points) {
  beginPath();
  for (size_t i = 0; i + 1 < points.size(); i += 2) {
    moveToPoint(points[i].x, points[i].y);
    addLineToPoint(points[i + 1].x, points[i + 1].y);
  }
  strokePath();
}

namespace {

// The outline of `points` stroked `width` wide with mitred joins and flat ends: each side's
// corners where the sides of neighbouring segments meet. Empty where that outline is not the
// stroke's: a turn sharp enough to fold a side back, or to cut a mitre short.
std::vector<Point> polylineOutline(const std::vector<Point>& points, double width,
                                   double miter_limit) {
  std::vector<Point> p;
  p.reserve(points.size());
  for (const Point& q : points)
    if (std::isfinite(q.x) && std::isfinite(q.y) && (p.empty() || !(q == p.back()))) p.push_back(q);
  const size_t n = p.size();
  if (n < 2) return {};
  std::vector<Point> normal(n - 1);
  for (size_t i = 0; i + 1 < n; ++i) {
    double dx = p[i + 1].x - p[i].x, dy = p[i + 1].y - p[i].y, len = std::hypot(dx, dy);
    normal[i] = {-dy / len, dx / len};
  }
  // The offset of each corner from its point, in half widths.
  std::vector<Point> corner(n);
  corner[0] = normal[0];
  corner[n - 1] = normal[n - 2];
  const double limit = std::min(miter_limit, 2.0);
  for (size_t i = 1; i + 1 < n; ++i) {
    const Point a = normal[i - 1], b = normal[i];
    double along = 1 + a.x * b.x + a.y * b.y;  // 2 cos² of half the turn
    if (along * limit * limit < 2) return {};
    corner[i] = {(a.x + b.x) / along, (a.y + b.y) / along};
  }
  const double h = width / 2;
  std::vector<Point> outline(2 * n);
  for (size_t i = 0; i < n; ++i) {
    outline[i] = {p[i].x + h * corner[i].x, p[i].y + h * corner[i].y};
    outline[2 * n - 1 - i] = {p[i].x - h * corner[i].x, p[i].y - h * corner[i].y};
  }
  // Each side's edges run the way their segments do, or the side folded over itself.
  for (size_t i = 0; i + 1 < n; ++i) {
    const double dx = p[i + 1].x - p[i].x, dy = p[i + 1].y - p[i].y;
    const Point &l0 = outline[i], &l1 = outline[i + 1];
    const Point &r0 = outline[2 * n - 1 - i], &r1 = outline[2 * n - 2 - i];
    if ((l1.x - l0.x) * dx + (l1.y - l0.y) * dy <= 0 ||
        (r1.x - r0.x) * dx + (r1.y - r0.y) * dy <= 0)
      return {};
  }
  return outline;
}

}  // namespace

void GraphicsContext::strokePolyline(const std::vector<Point>& points) {
  if (!cr_) return;
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // A pen of the same width every way: no shear, the same scale along both axes.
  const bool round_pen = m.xy == 0 && m.yx == 0 &&
                         std::fabs(std::fabs(m.xx) - std::fabs(m.yy)) <= 1e-12 * std::fabs(m.xx);
  std::vector<Point> outline;
  if (round_pen && cairo_get_line_join(cr_) == CAIRO_LINE_JOIN_MITER &&
      cairo_get_line_cap(cr_) == CAIRO_LINE_CAP_BUTT && cairo_get_dash_count(cr_) == 0)
    outline = polylineOutline(points, cairo_get_line_width(cr_), cairo_get_miter_limit(cr_));
  cairo_new_path(cr_);
  if (outline.empty()) {
    for (const Point& q : points) addLineToPoint(q.x, q.y);
    strokePath();
    return;
  }
  for (const Point& q : outline) cairo_line_to(cr_, q.x, q.y);
  cairo_close_path(cr_);
  withShadow([&](cairo_t* c) {
    setSourceColor(c, state_.stroke);
    cairo_fill(c);
  });
}

void GraphicsContext::drawImage(const Rect& r, const Image& image) {
  withShadow([&](cairo_t* c) {
    cairo_save(c);
    cairo_translate(c, r.x, r.maxY());
    cairo_scale(c, 1, -1);
    paintImage(c, image, {0, 0, r.width, r.height});
    cairo_restore(c);
  });
}

void GraphicsContext::drawImageInRect(const Image& image, const Rect& r) {
  withShadow([&](cairo_t* c) { paintImage(c, image, r); });
}

void GraphicsContext::showTextAtPoint(const std::string& text, Point p, const Font& font) {
  withShadow([&](cairo_t* c) {
    cairo_save(c);
    cairo_translate(c, p.x, p.y);
    cairo_scale(c, 1, -1);
    setSourceColor(c, state_.fill);
    PangoTextService::ensureInstalled().drawLine(c, text, font, {0, 0});
    cairo_restore(c);
  });
}

void GraphicsContext::drawTextInRect(const std::string& text, const Rect& r, const Font& font,
                                     int alignment) {
  withShadow([&](cairo_t* c) {
    TextStyle style;
    style.font = font;
    style.color = state_.fill;
    style.alignment = alignment;
    style.lines = 0;
    style.centre_vertically = false;
    PangoTextService::ensureInstalled().drawText(c, text, style, r);
  });
}

double GraphicsContext::textWidth(const std::string& text, const Font& font) const {
  return PangoTextService::ensureInstalled().measureWidth(text, font);
}

void GraphicsContext::drawLayer(const View& view) {
  if (!cr_) return;
  Application* app = Application::currentOrNull();
  withShadow([&](cairo_t* c) { Renderer::drawLayer(c, view, app ? app->loop().now() : 0); });
}

std::shared_ptr<Image> GraphicsContext::image() const {
  if (!cr_) return nullptr;
  cairo_surface_flush(surface_);
  int w = cairo_image_surface_get_width(surface_), h = cairo_image_surface_get_height(surface_);
  cairo_surface_t* copy =
      cairo_image_surface_create(cairo_image_surface_get_format(surface_), w, h);
  cairo_surface_flush(copy);
  int stride = cairo_image_surface_get_stride(surface_);
  if (cairo_image_surface_get_stride(copy) == stride)
    std::memcpy(cairo_image_surface_get_data(copy), cairo_image_surface_get_data(surface_),
                static_cast<size_t>(stride) * static_cast<size_t>(h));
  cairo_surface_mark_dirty(copy);
  return Image::fromSurface(copy, scale_);
}

std::shared_ptr<Image> GraphicsContext::takeImage() {
  if (!cr_) return nullptr;
  cairo_destroy(cr_);
  cr_ = nullptr;
  cairo_surface_flush(surface_);
  cairo_surface_t* taken = surface_;
  surface_ = nullptr;
  return Image::fromSurface(taken, scale_);
}

}  // namespace platform
