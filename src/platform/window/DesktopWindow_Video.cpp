// The start of SDL's video for the window, and the checks of the display made before a window is.
#include "platform/window/DesktopWindow.h"

#include <SDL.h>
#include <wayland-client.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/StartupTrace.h"
#include "platform/services/SessionBus.h"
#include "platform/window/DesktopWindow_Internal.h"

namespace platform {

const char* const kNoDisplay =
    "cirrodyne: no display to open a window on; run with --drive for the automation driver, "
    "which needs none";

const char* const kNoSeat =
    "cirrodyne: the Wayland compositor offers no seat (no keyboard or pointer), so no window can "
    "be opened on it; set DISPLAY for an X server to open it there";

namespace {

// SDL quietly takes a driver that shows nothing when it finds no display; only a real one will do.
bool realDisplayDriver(const char* driver) {
  return driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

// The X11 title is converted through the C library's character type; in the plain C locale a
// title with any letter beyond ASCII (a translated hint, a dash) is dropped whole.
void useUtf8Characters() {
  const char* now = std::setlocale(LC_CTYPE, nullptr);
  if (now && std::strstr(now, "UTF-8")) return;
  if (!std::setlocale(LC_CTYPE, "") || !std::strstr(std::setlocale(LC_CTYPE, nullptr), "UTF-8"))
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Whether SDL's video would start on a Wayland compositor that offers no seat (no keyboard, no
// pointer: weston's headless backend), where SDL's own start crashes.
bool waylandWithoutSeat() {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked && *asked && !std::strstr(asked, "wayland")) return false;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return false;
  bool seat = false;
  static const wl_registry_listener listener{
      [](void* data, wl_registry*, uint32_t, const char* name, uint32_t) {
        if (std::strcmp(name, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
      },
      [](void*, wl_registry*, uint32_t) {}};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &seat);
  // A compositor that does not answer is left to SDL, which says so itself.
  bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return answered && !seat;
}

}  // namespace

// The video subsystem that the display check started, kept for the window so that a process
// starts SDL (and connects to the display) once.
bool video_held = false;

bool startVideo(std::string& error) {
  useUtf8Characters();
  prepareVideoEnvironment();
  // The window's pixels go to the display as they are; SDL would otherwise show them through an
  // OpenGL texture, which on a machine without a GPU is a software OpenGL of its own.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (waylandWithoutSeat()) {
    const char* x = std::getenv("DISPLAY");
    if (!x || !*x) {
      error = kNoSeat;
      return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string(kNoDisplay) + " (" + SDL_GetError() + ")";
    return false;
  }
  StartupTrace::shared().mark("display");
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!realDisplayDriver(driver)) {
    error = std::string(kNoDisplay) + " (SDL video driver \"" + (driver ? driver : "none") + "\")";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  return true;
}

namespace {

// 2 on a high-density display (or where GDK_SCALE asks for it), else 1; the display's density is
// read from SDL's video, which runs.
double displayDensity() {
  if (const char* gdk = std::getenv("GDK_SCALE"); gdk && std::atoi(gdk) >= 2) return 2;
  float ddpi = 0;
  return SDL_GetDisplayDPI(0, &ddpi, nullptr, nullptr) == 0 && ddpi >= 144 ? 2 : 1;
}

void releaseHeldVideo() {
  if (!video_held) return;
  video_held = false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

void prepareVideoEnvironment() {
  // SDL's video looks for the session bus as it starts.
  keepSessionBusFromAutolaunching();
  // A Wayland desktop finds the window's menu entry and icon by the application's id, which is
  // the name of its desktop entry; on X11 the window's class is the program's name, which the
  // entry names too. Whoever set one already keeps it.
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", "org.cirrodyne.Cirrodyne", 0);
}

bool desktopDisplayAvailable(std::string& error) {
  // Asked again, the answer is found again: the display may have changed.
  releaseHeldVideo();
  if (!startVideo(error)) return false;
  video_held = true;
  return true;
}

double desktopDisplayScale() {
  if (const char* gdk = std::getenv("GDK_SCALE"); gdk && std::atoi(gdk) >= 2) return 2;
  bool started = false;
  if (!video_held) {
    std::string error;
    if (!startVideo(error)) return 1;
    started = true;
  }
  double scale = displayDensity();
  if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return scale;
}

}  // namespace platform
