// The desktop frontend over SDL2.
#include "platform/window/DesktopWindow.h"

#include <SDL.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/render/Renderer.h"

namespace platform {

namespace {

// A frame at most every 15 ms keeps animations smooth without drawing faster than a display.
constexpr uint64_t kFrameInterval = 15;

const char* const kNoDisplay =
    "cirrodyne: no display to open a window on; run with --drive for the automation driver, "
    "which needs none";

// SDL quietly takes a driver that shows nothing when it finds no display; only a real one will do.
bool realDisplayDriver(const char* driver) {
  return driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

bool startVideo(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string(kNoDisplay) + " (" + SDL_GetError() + ")";
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!realDisplayDriver(driver)) {
    error = std::string(kNoDisplay) + " (SDL video driver \"" + (driver ? driver : "none") + "\")";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  return true;
}

}  // namespace

bool desktopDisplayAvailable(std::string& error) {
  if (!startVideo(error)) return false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

double desktopDisplayScale() {
  if (const char* gdk = std::getenv("GDK_SCALE"); gdk && std::atoi(gdk) >= 2) return 2;
  std::string error;
  if (!startVideo(error)) return 1;
  float ddpi = 0;
  double scale = SDL_GetDisplayDPI(0, &ddpi, nullptr, nullptr) == 0 && ddpi >= 144 ? 2 : 1;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return scale;
}

std::unique_ptr<DesktopWindow> DesktopWindow::open(Application& app, std::string& error) {
  if (!startVideo(error)) return nullptr;
  Size s = app.screenSize();
  double scale = app.screenScale();
  SDL_Window* window =
      SDL_CreateWindow("Cirrodyne", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       static_cast<int>(std::lround(s.width * scale)),
                       static_cast<int>(std::lround(s.height * scale)), SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    error = std::string(kNoDisplay) + " (" + SDL_GetError() + ")";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    error = std::string("cirrodyne: cannot draw in the window (") + SDL_GetError() + ")";
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  auto w = std::unique_ptr<DesktopWindow>(new DesktopWindow(app, window, renderer));
  app.setHasWindow(true);
  SDL_StartTextInput();
  w->updateTitle();
  w->present(true);
  return w;
}

DesktopWindow::DesktopWindow(Application& app, SDL_Window* window, SDL_Renderer* renderer)
    : app_(app),
      renderer_(Renderer::forApplication(app)),
      window_(window),
      sdl_renderer_(renderer) {}

DesktopWindow::~DesktopWindow() {
  app_.setHasWindow(false);
  SDL_StopTextInput();
  if (texture_) SDL_DestroyTexture(texture_);
  SDL_DestroyRenderer(sdl_renderer_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

uint32_t DesktopWindow::windowId() const {
  return SDL_GetWindowID(window_);
}

std::string DesktopWindow::title() const {
  return SDL_GetWindowTitle(window_);
}

std::string DesktopWindow::videoDriver() const {
  const char* d = SDL_GetCurrentVideoDriver();
  return d ? d : "";
}

Point DesktopWindow::screenPoint(int x, int y) const {
  int w = 1, h = 1;
  SDL_GetWindowSize(window_, &w, &h);
  Size s = app_.screenSize();
  return {(x + 0.5) * s.width / std::max(1, w), (y + 0.5) * s.height / std::max(1, h)};
}

void DesktopWindow::windowPosition(Point p, int& x, int& y) const {
  int w = 1, h = 1;
  SDL_GetWindowSize(window_, &w, &h);
  Size s = app_.screenSize();
  x = static_cast<int>(std::floor(p.x * w / s.width));
  y = static_cast<int>(std::floor(p.y * h / s.height));
}

void DesktopWindow::updateTitle() {
  int badge = app_.applicationIconBadgeNumber();
  if (badge == shown_badge_) return;
  shown_badge_ = badge;
  // The icon badge has no place on a desktop but the title bar.
  std::string t = badge != 0 ? "Cirrodyne (" + std::to_string(badge) + ")" : "Cirrodyne";
  SDL_SetWindowTitle(window_, t.c_str());
}

// A turned device turns the window: it takes the size of the screen in the new orientation.
void DesktopWindow::fitWindowToScreen() {
  int ww = 0, wh = 0, ow = 0, oh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GetRendererOutputSize(sdl_renderer_, &ow, &oh);
  double density = ww > 0 && ow > 0 ? static_cast<double>(ow) / ww : 1;
  Size s = app_.screenSize();
  int want_w = static_cast<int>(std::lround(s.width * app_.screenScale() / density));
  int want_h = static_cast<int>(std::lround(s.height * app_.screenScale() / density));
  if (want_w != ww || want_h != wh) SDL_SetWindowSize(window_, want_w, want_h);
}

bool DesktopWindow::present(bool force) {
  if (closed_) return false;
  updateTitle();
  uint64_t ms = SDL_GetTicks64();
  bool drawn = false;
  if (renderer_.needsRedraw()) {
    if (!force && ms - last_present_ms_ < kFrameInterval) return false;
    renderer_.render();
    drawn = true;
  } else {
    renderer_.update();
  }
  if (!drawn && !force) return false;
  cairo_surface_t* frame = renderer_.surface();
  if (!frame) return false;
  int w = renderer_.pixelWidth(), h = renderer_.pixelHeight();
  if (!texture_ || w != texture_w_ || h != texture_h_) {
    if (texture_) SDL_DestroyTexture(texture_);
    // Cairo's RGB24 is a native 32-bit word with the red byte above green and blue, as SDL's
    // RGB888.
    texture_ =
        SDL_CreateTexture(sdl_renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
    texture_w_ = w;
    texture_h_ = h;
    fitWindowToScreen();
  }
  if (!texture_) return false;
  SDL_UpdateTexture(texture_, nullptr, cairo_image_surface_get_data(frame),
                    cairo_image_surface_get_stride(frame));
  SDL_RenderClear(sdl_renderer_);
  SDL_RenderCopy(sdl_renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(sdl_renderer_);
  last_present_ms_ = ms;
  return true;
}

bool DesktopWindow::readPixels(int& width, int& height, std::vector<uint32_t>& pixels) const {
  if (SDL_GetRendererOutputSize(sdl_renderer_, &width, &height) != 0) return false;
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  if (SDL_RenderReadPixels(sdl_renderer_, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(),
                           width * 4) != 0)
    return false;
  for (auto& p : pixels) p &= 0xFFFFFF;
  return true;
}

bool DesktopWindow::poll(double seconds) {
  if (closed_) return false;
  bool delivered = false;
  SDL_Event e;
  int wait = static_cast<int>(std::max(0.0, seconds) * 1000);
  if (wait > 0 ? SDL_WaitEventTimeout(&e, wait) : SDL_PollEvent(&e)) {
    handle(e);
    delivered = true;
    while (!closed_ && SDL_PollEvent(&e)) handle(e);
  }
  if (closed_) return delivered;
  // Without focus for long the person has turned to something else: the application goes to
  // the background as a phone's would when another application comes to the front.
  if (focus_lost_at_ >= 0 && !app_.inBackground() &&
      app_.loop().now() - focus_lost_at_ >= kFocusLostToBackground) {
    background_by_focus_ = true;
    app_.enterBackground();
  }
  present();
  return delivered;
}

void DesktopWindow::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != windowId()) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          closed_ = true;
          break;
        // Hidden and shown also come while the window is first mapped; only minimising and
        // restoring are the person's doing.
        case SDL_WINDOWEVENT_MINIMIZED:
          app_.enterBackground();
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          app_.enterForeground();
          present(true);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          focus_lost_at_ = app_.loop().now();
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          focus_lost_at_ = -1;
          if (background_by_focus_) {
            background_by_focus_ = false;
            app_.enterForeground();
          }
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          present(true);
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button != SDL_BUTTON_LEFT || e.button.windowID != windowId()) break;
      mouse_down_ = true;
      app_.touchDown(screenPoint(e.button.x, e.button.y), std::max<int>(1, e.button.clicks));
      break;
    case SDL_MOUSEMOTION:
      if (!mouse_down_ || e.motion.windowID != windowId()) break;
      app_.touchMove(screenPoint(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT || !mouse_down_) break;
      mouse_down_ = false;
      app_.touchUp(screenPoint(e.button.x, e.button.y), std::max<int>(1, e.button.clicks));
      break;
    case SDL_TEXTINPUT:
      app_.typeText(e.text.text);
      break;
    case SDL_KEYDOWN: {
      SDL_Keycode key = e.key.keysym.sym;
      bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
      if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
        app_.keyReturn();
      } else if (key == SDLK_BACKSPACE) {
        app_.keyBackspace();
      } else if (ctrl && key == SDLK_LEFT) {
        app_.rotate(Application::LandscapeLeft);
      } else if (ctrl && key == SDLK_RIGHT) {
        app_.rotate(Application::LandscapeRight);
      } else if (ctrl && key == SDLK_UP) {
        app_.rotate(Application::Portrait);
      }
      break;
    }
    default:
      break;
  }
  if (closed_) {
    // Closing the window ends the application as a phone ends it: its files are written.
    app_.terminate();
    app_.loop().stop();
  }
}

int runWindow(Application& app, const std::function<void()>& launch) {
  std::string error;
  std::unique_ptr<DesktopWindow> window = DesktopWindow::open(app, error);
  if (!window) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  app.loop().addSource(window.get());
  if (launch) launch();
  if (!window->isClosed()) app.loop().run();
  app.loop().removeSource(window.get());
  return 0;
}

}  // namespace platform
