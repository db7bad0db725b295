// The window's own pixels: on X11 through a presentation of the window's own (X11Presenter, else
// SDL's window surface), on Wayland through buffers of the window's own.
#include "platform/window/WindowSurface.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/window/WaylandPresenter.h"
#include "platform/window/X11Presenter.h"

namespace platform {

namespace {

// Copies rendered frames into SDL's window surface and sends the changed rectangles to the
// display. acquire() has to succeed first: it stores the surface and size that the drawing and
// reading methods use, and without a surface they do nothing or answer false. The caller then
// fills or copies, may draw over the result through Cairo, and ends with show(). Cairo shares the
// window's memory only when the pixel formats agree; otherwise pixels are converted on the way in
// and out.
struct PixelRect {
  int x0, y0, x1, y1;
};

// Rounds outwards so that partly covered pixels are included: an x range of 10.2 to 20.5 becomes
// 10 to 21. A rectangle wholly outside ends up with equal edges on one axis, which the callers
// test for and skip.
PixelRect clamp(const Rect& r, int w, int h) {
  PixelRect p{static_cast<int>(std::floor(r.x)), static_cast<int>(std::floor(r.y)),
              static_cast<int>(std::ceil(r.maxX())), static_cast<int>(std::ceil(r.maxY()))};
  p.x0 = std::clamp(p.x0, 0, w);
  p.x1 = std::clamp(p.x1, 0, w);
  p.y0 = std::clamp(p.y0, 0, h);
  p.y1 = std::clamp(p.y1, 0, h);
  return p;
}

}  // namespace

WindowSurface::WindowSurface(SDL_Window* window) : window_(window) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!window_ || !driver) return;
  // On X11 the frames are shown without SDL's wait for the server after each.
  if (std::strcmp(driver, "x11") == 0) x11_ = X11Presenter::create(window_);
  if (std::strcmp(driver, "wayland") != 0) return;
  wayland_ = WaylandPresenter::forWindow(window_);
  // Without buffers of its own a Wayland window has no pixels for SDL to hand out but through
  // SDL's renderer (OpenGL ES through EGL, in software where there is no GPU).
  if (!wayland_) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
}

WindowSurface::~WindowSurface() {
  close();
}

void WindowSurface::close() {
  release();
  wayland_.reset();
  x11_.reset();
}

void WindowSurface::release() {
  if (cairo_) cairo_surface_destroy(cairo_);
  cairo_ = nullptr;
  surface_ = nullptr;  // owned by the window, or by its X11 presentation
  pixels_ = nullptr;
}

bool WindowSurface::acquireOwn(bool& fresh) {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window_, &w, &h);
  if (w <= 0 || h <= 0) {
    release();
    return false;
  }
  if (cairo_ && w == width_ && h == height_) return true;
  release();
  cairo_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(cairo_) != CAIRO_STATUS_SUCCESS) {
    release();
    return false;
  }
  pixels_ = cairo_image_surface_get_data(cairo_);
  pitch_ = cairo_image_surface_get_stride(cairo_);
  width_ = w;
  height_ = h;
  native_ = true;
  format_ = SDL_PIXELFORMAT_RGB888;
  fresh = true;
  return true;
}

bool WindowSurface::acquire(bool& fresh) {
  fresh = false;
  if (wayland_) return acquireOwn(fresh);
  SDL_Surface* s = x11_ ? x11_->surface() : SDL_GetWindowSurface(window_);
  if (!s) {
    release();
    return false;
  }
  if (s == surface_ && s->w == width_ && s->h == height_ && s->pixels) return true;
  release();
  surface_ = s;
  pixels_ = static_cast<unsigned char*>(s->pixels);
  pitch_ = s->pitch;
  width_ = s->w;
  height_ = s->h;
  // Cairo's RGB24 is a native 32-bit word with the red byte above green and blue: SDL's RGB888
  // (XRGB8888), which X servers of depth 24 use. Other formats are converted as they are copied.
  format_ = s->format->format;
  native_ = format_ == SDL_PIXELFORMAT_RGB888;
  if (native_)
    cairo_ = cairo_image_surface_create_for_data(static_cast<unsigned char*>(s->pixels),
                                                 CAIRO_FORMAT_RGB24, s->w, s->h, s->pitch);
  fresh = true;
  return true;
}

void WindowSurface::fill(uint8_t r, uint8_t g, uint8_t b) {
  if (!pixels_) return;
  if (surface_) {
    SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, r, g, b));
  } else {
    cairo_t* cr = cairo_create(cairo_);
    cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  if (cairo_) cairo_surface_mark_dirty(cairo_);
}

void WindowSurface::copy(cairo_surface_t* frame, const std::vector<Rect>& rects, int x, int y) {
  if (!pixels_ || !frame) return;
  cairo_surface_flush(frame);
  const unsigned char* src = cairo_image_surface_get_data(frame);
  int fw = cairo_image_surface_get_width(frame), fh = cairo_image_surface_get_height(frame);
  int stride = cairo_image_surface_get_stride(frame);
  int bytes_per_pixel = SDL_BYTESPERPIXEL(format_);
  for (const Rect& r : rects) {
    // The part of the rectangle that lies inside both the frame and the window.
    PixelRect p = clamp(r, fw, fh);
    p.x0 = std::max(p.x0, -x);
    p.y0 = std::max(p.y0, -y);
    p.x1 = std::min(p.x1, width_ - x);
    p.y1 = std::min(p.y1, height_ - y);
    if (p.x1 <= p.x0 || p.y1 <= p.y0) continue;
    const unsigned char* from = src + static_cast<ptrdiff_t>(p.y0) * stride + p.x0 * 4;
    unsigned char* to =
        pixels_ + static_cast<ptrdiff_t>(p.y0 + y) * pitch_ + (p.x0 + x) * bytes_per_pixel;
    if (!native_) {
      SDL_ConvertPixels(p.x1 - p.x0, p.y1 - p.y0, SDL_PIXELFORMAT_RGB888, from, stride, format_, to,
                        pitch_);
      continue;
    }
    size_t bytes = static_cast<size_t>(p.x1 - p.x0) * 4;
    for (int row = 0; row < p.y1 - p.y0; ++row)
      std::memcpy(to + static_cast<ptrdiff_t>(row) * pitch_,
                  from + static_cast<ptrdiff_t>(row) * stride, bytes);
  }
  if (cairo_) cairo_surface_mark_dirty(cairo_);
}

bool WindowSurface::show(const std::vector<Rect>& rects, bool all) {
  if (!pixels_) return false;
  if (cairo_) cairo_surface_flush(cairo_);
  if (wayland_) {
    std::vector<WaylandPresenter::Box> boxes;
    for (const Rect& r : rects) {
      PixelRect p = clamp(r, width_, height_);
      if (p.x1 > p.x0 && p.y1 > p.y0) boxes.push_back({p.x0, p.y0, p.x1, p.y1});
    }
    if (!all && boxes.empty()) return false;
    return wayland_->present(pixels_, pitch_, width_, height_, boxes, all);
  }
  if (all) {
    if (!x11_) return SDL_UpdateWindowSurface(window_) == 0;
    SDL_Rect whole{0, 0, width_, height_};
    return x11_->show(&whole, 1);
  }
  std::vector<SDL_Rect> sdl;
  for (const Rect& r : rects) {
    PixelRect p = clamp(r, width_, height_);
    if (p.x1 > p.x0 && p.y1 > p.y0) sdl.push_back({p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0});
  }
  if (sdl.empty()) return false;
  if (x11_) return x11_->show(sdl.data(), static_cast<int>(sdl.size()));
  return SDL_UpdateWindowSurfaceRects(window_, sdl.data(), static_cast<int>(sdl.size())) == 0;
}

bool WindowSurface::readPixels(int& width, int& height, std::vector<uint32_t>& pixels) const {
  if (!pixels_) return false;
  width = width_;
  height = height_;
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  const unsigned char* src = pixels_;
  if (!native_) {
    if (SDL_ConvertPixels(width, height, format_, src, pitch_, SDL_PIXELFORMAT_RGB888,
                          pixels.data(), width * 4) != 0)
      return false;
    for (auto& p : pixels) p &= 0xFFFFFF;
    return true;
  }
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(src + static_cast<ptrdiff_t>(y) * pitch_);
    for (int x = 0; x < width; ++x)
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          row[x] & 0xFFFFFF;
  }
  return true;
}

}  // namespace platform
