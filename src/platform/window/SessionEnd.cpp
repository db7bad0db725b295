// How the window hears that its session ends: signals through a pipe to a thread of their own,
// the X connection through Xlib's error handlers.
#include "platform/window/SessionEnd.h"

#include <SDL.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

// Last: with X11 it brings Xlib, whose macros (None, Bool, Status) would rename what other
// headers declare.
#include <SDL_syswm.h>

namespace platform {

namespace {

int signal_pipe[2] = {-1, -1};
std::atomic<bool> signals_to_window{false};

std::mutex words_mutex;
std::function<void()> last_words;

std::atomic<unsigned long> watched_window{0};
std::atomic<bool> window_gone{false};

void onSignal(int sig) {
  // Only what is safe in a signal handler: the byte names the signal to the thread that reads it.
  int saved = errno;
  auto b = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = write(signal_pipe[1], &b, 1);
  errno = saved;
}

void hearSignals() {
  for (;;) {
    unsigned char sig = 0;
    ssize_t n = read(signal_pipe[0], &sig, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (signals_to_window.load()) {
      SDL_Event e{};
      e.type = SDL_QUIT;
      if (SDL_PushEvent(&e) == 1) continue;
    }
    // Nothing the person changed can be lost before the window opens: the signal does what it
    // would have done.
    signal(sig, SIG_DFL);
    kill(getpid(), sig);
  }
}

#if defined(SDL_VIDEO_DRIVER_X11)
XErrorHandler previous_error = nullptr;

int onXError(Display* display, XErrorEvent* e) {
  unsigned long w = watched_window.load();
  bool about_window =
      w != 0 && e->resourceid == w && (e->error_code == BadWindow || e->error_code == BadDrawable);
  if (about_window) window_gone = true;
  // Once the window is gone, what is still asked of it (drawing, destroying) fails harmlessly.
  if (window_gone) return 0;
  return previous_error ? previous_error(display, e) : 0;
}

int onXIOError(Display*) {
  std::fputs("cirrodyne: the connection to the display has ended\n", stderr);
  std::function<void()> words;
  {
    std::lock_guard<std::mutex> lock(words_mutex);
    words = std::move(last_words);
  }
  if (words) words();
  // Xlib cannot go on once its connection is gone, nor can anything that would use it.
  _exit(1);
}
#endif

}  // namespace

void setLastWords(std::function<void()> words) {
  std::lock_guard<std::mutex> lock(words_mutex);
  last_words = std::move(words);
}

void watchEndSignals() {
  if (signal_pipe[0] >= 0) return;
  if (pipe2(signal_pipe, O_CLOEXEC) != 0) return;
  // SDL would turn SIGINT and SIGTERM into its quit event only when its events are next pumped,
  // which a window waiting for input may not do for a long while; here every signal wakes it.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) sigaction(sig, &sa, nullptr);
  try {
    std::thread(hearSignals).detach();
  } catch (const std::system_error&) {
    // No thread: the signals keep their own effect.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) sigaction(sig, &dfl, nullptr);
  }
}

void setEndSignalsToWindow(bool window_open) {
  signals_to_window = window_open;
}

void endWindowSoon() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

void watchDisplay(SDL_Window* window) {
  window_gone = false;
  watched_window = 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem != SDL_SYSWM_X11) return;
  watched_window = static_cast<unsigned long>(info.info.x11.window);
  // SDL loads Xlib itself; its handlers are the process's.
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return;
  auto set_error =
      reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(dlsym(xlib, "XSetErrorHandler"));
  auto set_io_error =
      reinterpret_cast<XIOErrorHandler (*)(XIOErrorHandler)>(dlsym(xlib, "XSetIOErrorHandler"));
  if (set_error) {
    XErrorHandler before = set_error(onXError);
    if (before != onXError) previous_error = before;
  }
  if (set_io_error) set_io_error(onXIOError);
  dlclose(xlib);
  // The window's destruction is told only in X's own events.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
}

bool windowGone() {
  return window_gone.load();
}

bool isWindowDestroyed(const SDL_Event& event) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg) return false;
  const SDL_SysWMmsg& m = *event.syswm.msg;
  if (m.subsystem != SDL_SYSWM_X11 || m.msg.x11.event.type != DestroyNotify) return false;
  unsigned long w = watched_window.load();
  if (w == 0 || m.msg.x11.event.xdestroywindow.window != w) return false;
  window_gone = true;
  return true;
#else
  (void)event;
  return false;
#endif
}

}  // namespace platform
