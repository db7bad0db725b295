// The window's frames on an X server through a connection of its own, in shared memory where the
// server can read it, else in the requests.
#include "platform/window/X11Presenter.h"

#include <SDL.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Log.h"

// Last: Xlib's macros (None, Bool, Status) would rename what other headers declare.
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#endif

namespace platform {

#if defined(SDL_VIDEO_DRIVER_X11)

struct X11Presenter::Buffer {
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool attached = false;
  SDL_Surface* surface = nullptr;
  int width = 0;
  int height = 0;
};

namespace {

// The errors of one connection while a request that may fail is tried; every other connection's
// go where they went.
Display* trapped_display = nullptr;
bool trapped_error = false;
XErrorHandler trapped_previous = nullptr;

int trapError(Display* display, XErrorEvent* e) {
  if (display == trapped_display) {
    trapped_error = true;
    return 0;
  }
  return trapped_previous ? trapped_previous(display, e) : 0;
}

// Runs `requests` and waits for the server's answer; false when it refused any of them.
template <typename F>
bool trapped(Display* display, F requests) {
  trapped_display = display;
  trapped_error = false;
  trapped_previous = XSetErrorHandler(trapError);
  requests();
  XSync(display, False);
  XSetErrorHandler(trapped_previous);
  trapped_display = nullptr;
  return !trapped_error;
}

// Shared memory is the server's only on this machine: a display reached over the network could
// find a segment of the same number that is not ours.
bool localDisplay(Display* display) {
  const char* name = DisplayString(display);
  return name && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

constexpr int kNativeOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

}  // namespace

std::unique_ptr<X11Presenter> X11Presenter::create(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  Display* display = XOpenDisplay(DisplayString(info.info.x11.display));
  if (!display) return nullptr;
  std::unique_ptr<X11Presenter> p(new X11Presenter(window, display, info.info.x11.window));
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, p->target_, &a) || !a.visual) return nullptr;
  // The frames are 32-bit words with red above green above blue: a window whose pixels are laid
  // out so is shown them as they are; any other is left to SDL, which converts. SDL gives its
  // window a direct-colour visual where there is one, with colour maps that change nothing.
  int bits = 0, count = 0;
  if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
    for (int i = 0; i < count; ++i)
      if (formats[i].depth == a.depth) bits = formats[i].bits_per_pixel;
    XFree(formats);
  }
  if ((a.visual->c_class != TrueColor && a.visual->c_class != DirectColor) || a.depth != 24 ||
      bits != 32 || a.visual->red_mask != 0xFF0000 || a.visual->green_mask != 0xFF00 ||
      a.visual->blue_mask != 0xFF)
    return nullptr;
  p->visual_ = a.visual;
  p->depth_ = a.depth;
  p->gc_ = XCreateGC(display, p->target_, 0, nullptr);
  // The server writes shared pixels as they lie: only in this machine's byte order.
  p->shared_ = localDisplay(display) && XShmQueryExtension(display) &&
               ImageByteOrder(display) == kNativeOrder;
  return p;
}

X11Presenter::X11Presenter(SDL_Window* window, Display* display, unsigned long target)
    : window_(window), display_(display), target_(target) {}

X11Presenter::~X11Presenter() {
  if (buffer_) release(*buffer_);
  // Closing waits for the server; what it still says about the window (gone before us) is no
  // longer anyone's concern.
  trapped(display_, [&] {
    if (gc_) XFreeGC(display_, static_cast<GC>(gc_));
  });
  XCloseDisplay(display_);
}

void X11Presenter::release(Buffer& b) {
  if (b.surface) SDL_FreeSurface(b.surface);
  if (b.attached) XShmDetach(display_, &b.shm);
  if (b.shm.shmaddr) {
    shmdt(b.shm.shmaddr);
    // The image does not own shared pixels.
    if (b.image) b.image->data = nullptr;
  }
  if (b.image) XDestroyImage(b.image);
  b = Buffer{};
}

bool X11Presenter::makeShared(Buffer& b, int width, int height) {
  b.image = XShmCreateImage(display_, static_cast<Visual*>(visual_), static_cast<unsigned>(depth_),
                            ZPixmap, nullptr, &b.shm, static_cast<unsigned>(width),
                            static_cast<unsigned>(height));
  if (!b.image) return false;
  size_t bytes = static_cast<size_t>(b.image->bytes_per_line) * static_cast<size_t>(height);
  b.shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (b.shm.shmid < 0) {
    release(b);
    return false;
  }
  void* at = shmat(b.shm.shmid, nullptr, 0);
  if (at == reinterpret_cast<void*>(-1)) {
    shmctl(b.shm.shmid, IPC_RMID, nullptr);
    release(b);
    return false;
  }
  b.shm.shmaddr = b.image->data = static_cast<char*>(at);
  b.shm.readOnly = False;
  b.attached = trapped(display_, [&] { XShmAttach(display_, &b.shm); });
  // Marked for removal at once: it goes when the server and this process have let go of it,
  // however this process ends.
  shmctl(b.shm.shmid, IPC_RMID, nullptr);
  if (!b.attached) {
    release(b);
    return false;
  }
  return true;
}

bool X11Presenter::makePlain(Buffer& b, int width, int height) {
  size_t stride = static_cast<size_t>(width) * 4;
  auto* data = static_cast<char*>(std::calloc(stride * static_cast<size_t>(height), 1));
  if (!data) return false;
  b.image = XCreateImage(display_, static_cast<Visual*>(visual_), static_cast<unsigned>(depth_),
                         ZPixmap, 0, data, static_cast<unsigned>(width),
                         static_cast<unsigned>(height), 32, static_cast<int>(stride));
  if (!b.image) {
    std::free(data);
    return false;
  }
  // Xlib turns the words to the server's byte order as it sends them.
  b.image->byte_order = kNativeOrder;
  return true;
}

void X11Presenter::awaitRead() {
  for (;;) {
    // What the server has sent is taken without waiting: the last frame's completion is usually
    // among it, and errors about the window (gone) go to the process's handler.
    while (XPending(display_) > 0) {
      XEvent e;
      XNextEvent(display_, &e);
    }
    // Every event and error tells the last request the server has handled; a frame it refused
    // has no completion, and is done with all the same.
    if (!reading_ || LastKnownRequestProcessed(display_) >= reading_request_) break;
    XSync(display_, False);
  }
  reading_ = false;
}

SDL_Surface* X11Presenter::surface() {
  awaitRead();
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window_, &w, &h);
  if (w <= 0 || h <= 0) return nullptr;
  if (buffer_ && buffer_->width == w && buffer_->height == h) return buffer_->surface;
  // The new pixels are made before the old are let go, so they are never at the old place.
  auto next = std::make_unique<Buffer>();
  bool made = shared_ && makeShared(*next, w, h);
  if (shared_ && !made) {
    log("X11Presenter: the display refused shared memory; frames go in the requests");
    shared_ = false;
  }
  if (!made) made = makePlain(*next, w, h);
  if (made) {
    next->surface = SDL_CreateRGBSurfaceWithFormatFrom(
        next->image->data, w, h, 32, next->image->bytes_per_line, SDL_PIXELFORMAT_RGB888);
    next->width = w;
    next->height = h;
  }
  if (!made || !next->surface) {
    release(*next);
    return nullptr;
  }
  if (buffer_) release(*buffer_);
  buffer_ = std::move(next);
  return buffer_->surface;
}

bool X11Presenter::show(const SDL_Rect* rects, int count) {
  if (!buffer_ || count <= 0) return false;
  GC gc = static_cast<GC>(gc_);
  for (int i = 0; i < count; ++i) {
    const SDL_Rect& r = rects[i];
    auto w = static_cast<unsigned>(r.w), h = static_cast<unsigned>(r.h);
    if (!shared_) {
      XPutImage(display_, target_, gc, buffer_->image, r.x, r.y, r.x, r.y, w, h);
      continue;
    }
    // The server handles requests in order: the last one's completion says it read them all.
    bool last = i == count - 1;
    if (last) reading_request_ = NextRequest(display_);
    XShmPutImage(display_, target_, gc, buffer_->image, r.x, r.y, r.x, r.y, w, h,
                 last ? True : False);
  }
  reading_ = shared_;
  XFlush(display_);
  return true;
}

#else

struct X11Presenter::Buffer {};

std::unique_ptr<X11Presenter> X11Presenter::create(SDL_Window*) {
  return nullptr;
}
X11Presenter::~X11Presenter() = default;
SDL_Surface* X11Presenter::surface() {
  return nullptr;
}
bool X11Presenter::show(const SDL_Rect*, int) {
  return false;
}

#endif

}  // namespace platform
