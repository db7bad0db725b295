// The window's own pixels, without OpenGL or a renderer: frames are copied in where they changed
// and only those rectangles are sent to the display (on X11 through a presentation of the window's
// own, else SDL's window surface; on Wayland through buffers of the window's own).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Geometry.h"

struct SDL_Window;
struct SDL_Surface;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class WaylandPresenter;
class X11Presenter;

class WindowSurface {
 public:
  explicit WindowSurface(SDL_Window* window);
  ~WindowSurface();
  WindowSurface(const WindowSurface&) = delete;
  WindowSurface& operator=(const WindowSurface&) = delete;

  // Takes the window's current surface (a new one after the window changed size); false when
  // there is none. Answers in `fresh` whether it is new, so nothing of it is shown yet.
  bool acquire(bool& fresh);
  int width() const { return width_; }
  int height() const { return height_; }
  // The window's pixels as a Cairo surface, for drawing beside or over the frame; null before
  // acquire().
  cairo_surface_t* cairo() const { return cairo_; }

  // Paints all of the window in one colour.
  void fill(uint8_t r, uint8_t g, uint8_t b);
  // Copies the `rects` (pixels of `frame`) of an opaque RGB24 frame to the window with the
  // frame's top-left corner at window pixel (x, y).
  void copy(cairo_surface_t* frame, const std::vector<Rect>& rects, int x, int y);
  // Sends the `rects` (window pixels) to the display; all of the window when `all`.
  bool show(const std::vector<Rect>& rects, bool all);
  // What the window shows: width, height and 0xRRGGBB pixels row by row.
  bool readPixels(int& width, int& height, std::vector<uint32_t>& pixels) const;
  // Lets go of everything the display gave, before the window and the display go.
  void close();

 private:
  void release();
  bool acquireOwn(bool& fresh);

  SDL_Window* window_;
  // SDL's surface of the window or the X11 presentation's (X11), or null when the pixels are the
  // window's own.
  SDL_Surface* surface_ = nullptr;
  std::unique_ptr<WaylandPresenter> wayland_;
  std::unique_ptr<X11Presenter> x11_;
  cairo_surface_t* cairo_ = nullptr;
  // The pixels: SDL's surface's, or the Cairo surface's where they are the window's own.
  unsigned char* pixels_ = nullptr;
  int pitch_ = 0;
  int width_ = 0;
  int height_ = 0;
  // Whether the pixels are Cairo's RGB24; others are converted as they are copied.
  bool native_ = false;
  uint32_t format_ = 0;
};

}  // namespace platform
