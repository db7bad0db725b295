// The window's frames on Wayland, in shared memory handed to the compositor.
//
// SDL's own way to show a Wayland window's pixels is an OpenGL texture, which on a machine
// without a GPU is a software OpenGL, and which at a fractional desktop scale draws the frame
// larger than the window (the screen cut off at the right and the bottom). Buffers of the
// window's own pixel size are shown as they are, pixel for pixel: SDL has already given the
// surface the buffer scale or the viewport that maps them onto the window.
#include "platform/window/WaylandPresenter.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// Two buffers are enough when the compositor gives each back before the next frame; a third
// covers one that is slow to; past that a frame waits.
constexpr size_t kMaxBuffers = 3;
// How long a frame waits for the compositor to give a buffer back.
constexpr int kBufferWaitMs = 100;
// More changed rectangles than this are copied as the whole window.
constexpr size_t kMaxStale = 64;

void onRelease(void* data, wl_buffer*) {
  *static_cast<bool*>(data) = false;
}
const wl_buffer_listener kBufferListener{onRelease};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto** shm = static_cast<wl_shm**>(data);
  if (!*shm && std::strcmp(interface, wl_shm_interface.name) == 0)
    *shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

}  // namespace

std::unique_ptr<WaylandPresenter> WaylandPresenter::forWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
  if (!info.info.wl.display || !info.info.wl.surface) return nullptr;
  std::unique_ptr<WaylandPresenter> p(
      new WaylandPresenter(info.info.wl.display, info.info.wl.surface));
  if (!p->connect()) return nullptr;
  return p;
}

WaylandPresenter::WaylandPresenter(wl_display* display, wl_surface* surface)
    : display_(display), surface_(surface) {}

bool WaylandPresenter::connect() {
  // The presenter's objects get a queue of their own, so that SDL's dispatching never runs
  // their listeners and theirs never runs SDL's.
  queue_ = wl_display_create_queue(display_);
  if (!queue_) return false;
  wrapper_ = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
  if (!wrapper_) return false;
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper_), queue_);
  registry_ = wl_display_get_registry(wrapper_);
  wl_registry_add_listener(registry_, &kRegistryListener, &shm_);
  if (wl_display_roundtrip_queue(display_, queue_) < 0) return false;
  return shm_ != nullptr;
}

WaylandPresenter::~WaylandPresenter() {
  for (auto& b : buffers_) dropBuffer(*b);
  if (shm_) wl_shm_destroy(shm_);
  if (registry_) wl_registry_destroy(registry_);
  if (wrapper_) wl_proxy_wrapper_destroy(wrapper_);
  if (queue_) {
    wl_display_flush(display_);
    wl_event_queue_destroy(queue_);
  }
}

bool WaylandPresenter::makeBuffer(Buffer& b, int width, int height) {
  size_t pitch = static_cast<size_t>(width) * 4;
  size_t bytes = pitch * static_cast<size_t>(height);
  if (bytes == 0 || bytes > INT32_MAX) return false;
  int fd = memfd_create("cirrodyne-window", MFD_CLOEXEC);
  if (fd < 0) return false;
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    close(fd);
    return false;
  }
  void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    close(fd);
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<int32_t>(bytes));
  b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<int32_t>(pitch),
                                       WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the memory; the pool and the descriptor are not needed again.
  wl_shm_pool_destroy(pool);
  close(fd);
  b.data = static_cast<unsigned char*>(data);
  b.bytes = bytes;
  b.width = width;
  b.height = height;
  b.busy = false;
  b.all_stale = true;
  b.stale.clear();
  wl_buffer_add_listener(b.buffer, &kBufferListener, &b.busy);
  return true;
}

void WaylandPresenter::dropBuffer(Buffer& b) {
  if (b.buffer) wl_buffer_destroy(b.buffer);
  if (b.data) munmap(b.data, b.bytes);
  b.buffer = nullptr;
  b.data = nullptr;
}

void WaylandPresenter::dispatch(int ms) {
  wl_display_dispatch_queue_pending(display_, queue_);
  if (ms <= 0) return;
  while (wl_display_prepare_read_queue(display_, queue_) != 0)
    wl_display_dispatch_queue_pending(display_, queue_);
  wl_display_flush(display_);
  pollfd p{wl_display_get_fd(display_), POLLIN, 0};
  if (poll(&p, 1, ms) > 0)
    wl_display_read_events(display_);
  else
    wl_display_cancel_read(display_);
  wl_display_dispatch_queue_pending(display_, queue_);
}

WaylandPresenter::Buffer* WaylandPresenter::freeBuffer(int width, int height) {
  // Buffers of another size (the window was resized) are of no more use once given back.
  for (size_t i = 0; i < buffers_.size();) {
    Buffer& b = *buffers_[i];
    if (!b.busy && (b.width != width || b.height != height)) {
      dropBuffer(b);
      buffers_.erase(buffers_.begin() + static_cast<ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  for (auto& b : buffers_)
    if (!b->busy && b->width == width && b->height == height) return b.get();
  if (buffers_.size() < kMaxBuffers) {
    auto b = std::make_unique<Buffer>();
    if (!makeBuffer(*b, width, height)) return nullptr;
    buffers_.push_back(std::move(b));
    return buffers_.back().get();
  }
  return nullptr;
}

bool WaylandPresenter::present(const unsigned char* pixels, int pitch, int width, int height,
                               const std::vector<Box>& changed, bool all) {
  if (!pixels || width <= 0 || height <= 0) return false;
  dispatch(0);
  for (auto& b : buffers_) {
    if (all || b->stale.size() + changed.size() > kMaxStale)
      b->all_stale = true;
    else
      b->stale.insert(b->stale.end(), changed.begin(), changed.end());
  }
  Buffer* b = freeBuffer(width, height);
  for (int waited = 0; !b && waited < kBufferWaitMs; waited += 10) {
    dispatch(10);
    b = freeBuffer(width, height);
  }
  if (!b) return false;
  size_t row = static_cast<size_t>(width) * 4;
  auto copyBox = [&](const Box& box) {
    int x0 = std::clamp(box.x0, 0, width), x1 = std::clamp(box.x1, 0, width);
    int y0 = std::clamp(box.y0, 0, height), y1 = std::clamp(box.y1, 0, height);
    if (x1 <= x0) return;
    for (int y = y0; y < y1; ++y)
      std::memcpy(b->data + static_cast<size_t>(y) * row + static_cast<size_t>(x0) * 4,
                  pixels + static_cast<ptrdiff_t>(y) * pitch + x0 * 4,
                  static_cast<size_t>(x1 - x0) * 4);
  };
  if (b->all_stale)
    copyBox({0, 0, width, height});
  else
    for (const Box& box : b->stale) copyBox(box);
  b->stale.clear();
  b->all_stale = false;

  wl_surface_attach(surface_, b->buffer, 0, 0);
  if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) >= 4 && !all) {
    for (const Box& box : changed)
      wl_surface_damage_buffer(surface_, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
  } else {
    wl_surface_damage(surface_, 0, 0, INT32_MAX, INT32_MAX);
  }
  b->busy = true;
  wl_surface_commit(surface_);
  wl_display_flush(display_);
  return true;
}

}  // namespace platform
