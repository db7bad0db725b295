// Frames shown on a Wayland window through shared-memory buffers of the window's own, attached
// to the surface SDL made. SDL keeps the surface's role, its size, its buffer scale and, on a
// desktop at a fractional scale, its viewport; the buffers are as large as the window's pixels.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

struct SDL_Window;
struct wl_buffer;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_surface;

namespace platform {

class WaylandPresenter {
 public:
  // A rectangle of pixels, from (x0, y0) up to but not including (x1, y1).
  struct Box {
    int x0, y0, x1, y1;
  };

  // Null when the window is not on Wayland or the compositor offers no shared memory.
  static std::unique_ptr<WaylandPresenter> forWindow(SDL_Window* window);
  ~WaylandPresenter();
  WaylandPresenter(const WaylandPresenter&) = delete;
  WaylandPresenter& operator=(const WaylandPresenter&) = delete;

  // Shows `pixels` (XRGB8888 rows of `pitch` bytes, width × height) of which the `changed` boxes
  // are new since the last call; all of them when `all`. False when no buffer could be had.
  bool present(const unsigned char* pixels, int pitch, int width, int height,
               const std::vector<Box>& changed, bool all);

  // How many buffers the compositor was given (for tests: a steady window keeps two or three).
  size_t bufferCount() const { return buffers_.size(); }

 private:
  struct Buffer {
    wl_buffer* buffer = nullptr;
    unsigned char* data = nullptr;
    size_t bytes = 0;
    int width = 0;
    int height = 0;
    bool busy = false;
    // What changed in the window since this buffer last had its pixels.
    std::vector<Box> stale;
    bool all_stale = true;
  };

  WaylandPresenter(wl_display* display, wl_surface* surface);
  bool connect();
  Buffer* freeBuffer(int width, int height);
  bool makeBuffer(Buffer& b, int width, int height);
  void dropBuffer(Buffer& b);
  // Reads what the compositor has said, waiting up to `ms` for something when nothing has.
  void dispatch(int ms);

  wl_display* display_;
  wl_surface* surface_;
  wl_event_queue* queue_ = nullptr;
  wl_display* wrapper_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
  std::vector<std::unique_ptr<Buffer>> buffers_;
};

}  // namespace platform
