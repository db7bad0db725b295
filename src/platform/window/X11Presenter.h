// The window's frames shown on an X server without a round trip: SDL's own window surface waits
// for the server's answer (XSync) after every frame it shows, a wake-up more for each frame of an
// animation. Here the pixels lie in memory shared with the server (MIT-SHM), and the server says
// with an event when it has read them; where it cannot share memory (a display elsewhere, the
// extension missing or refused) they are sent in the requests themselves. Both only flush.
//
// The frames go through a connection of its own, so that the server's events about them wake
// nothing and never mix with SDL's, which keeps the window and its events.
#pragma once

#include <memory>

struct SDL_Window;
struct SDL_Surface;
struct SDL_Rect;
typedef struct _XDisplay Display;

namespace platform {

class X11Presenter {
 public:
  // Null when the window is not on X11, or its pixels are not 32-bit XRGB (what the frames are):
  // SDL's window surface then shows them.
  static std::unique_ptr<X11Presenter> create(SDL_Window* window);
  ~X11Presenter();
  X11Presenter(const X11Presenter&) = delete;
  X11Presenter& operator=(const X11Presenter&) = delete;

  // The pixels to draw into, as large as the window, once the server has read the last frame
  // shown from them; a different surface after the window changed size (or the shared memory
  // failed), with the old pixels gone. Owned here; null when none can be made.
  SDL_Surface* surface();
  // Sends `count` rectangles of the surface to the window and flushes, without waiting for the
  // server.
  bool show(const SDL_Rect* rects, int count);
  // Whether the frames go through shared memory (else in the requests).
  bool sharesMemory() const { return shared_; }

 private:
  struct Buffer;
  X11Presenter(SDL_Window* window, Display* display, unsigned long target);
  bool makeShared(Buffer& b, int width, int height);
  bool makePlain(Buffer& b, int width, int height);
  void release(Buffer& b);
  void awaitRead();

  SDL_Window* window_;
  Display* display_;
  unsigned long target_;
  void* visual_ = nullptr;
  int depth_ = 0;
  void* gc_ = nullptr;
  bool shared_ = false;
  // The last shared-memory frame's request, until the server says it has read it.
  bool reading_ = false;
  unsigned long reading_request_ = 0;
  std::unique_ptr<Buffer> buffer_;
};

}  // namespace platform
