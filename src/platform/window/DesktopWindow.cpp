// The desktop frontend over SDL2.
#include "platform/window/DesktopWindow.h"

#include <SDL.h>
#include <cairo.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/render/PangoTextService.h"
#include "platform/render/Renderer.h"
#include "platform/window/Shortcuts.h"

namespace platform {

namespace {

// A frame at most every 15 ms keeps animations smooth without drawing faster than a display.
constexpr uint64_t kFrameInterval = 15;
// Small enough for a corner of the desktop, large enough that the screen stays readable.
constexpr int kMinimumWindow = 160;
// How long a size asked for after a turn may take to arrive before the shape counts again.
constexpr uint64_t kReshapeWait = 1000;
// Points the content moves for one notch of a wheel.
constexpr double kWheelStep = 40;
// The bars beside the screen: a dark grey that is not the screen's own black.
constexpr struct { Uint8 r, g, b; } kBars{0x1c, 0x1e, 0x22};

const char* const kNoDisplay =
    "cirrodyne: no display to open a window on; run with --drive for the automation driver, "
    "which needs none";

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

bool startVideo(std::string& error) {
  useUtf8Characters();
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

std::unique_ptr<DesktopWindow> DesktopWindow::open(Application& app, std::string& error,
                                                   double zoom) {
  if (!startVideo(error)) return nullptr;
  Size s = app.screenSize();
  double z = zoom > 0 ? zoom : app.screenScale();
  SDL_Window* window = SDL_CreateWindow("Cirrodyne", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        static_cast<int>(std::lround(s.width * z)),
                                        static_cast<int>(std::lround(s.height * z)),
                                        SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
  if (!window) {
    error = std::string(kNoDisplay) + " (" + SDL_GetError() + ")";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, kMinimumWindow, kMinimumWindow);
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
  w->shown_orientation_ = app.statusBarOrientation();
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
  renderer_.setPixelScale(0);
  SDL_StopTextInput();
  if (texture_) SDL_DestroyTexture(texture_);
  if (help_texture_) SDL_DestroyTexture(help_texture_);
  if (hint_texture_) SDL_DestroyTexture(hint_texture_);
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

double DesktopWindow::density() const {
  int ww = 0, wh = 0, ow = 0, oh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GetRendererOutputSize(sdl_renderer_, &ow, &oh);
  return ww > 0 && ow > 0 ? static_cast<double>(ow) / ww : 1;
}

Letterbox DesktopWindow::letterbox() const {
  int ow = 1, oh = 1;
  SDL_GetRendererOutputSize(sdl_renderer_, &ow, &oh);
  return Letterbox::fit(ow, oh, app_.screenSize());
}

Point DesktopWindow::screenPoint(int x, int y) const {
  double d = density();
  return letterbox().screenPoint(x * d, y * d);
}

void DesktopWindow::windowPosition(Point p, int& x, int& y) const {
  double d = density();
  letterbox().windowPixel(p, x, y);
  x = static_cast<int>(std::floor(x / d));
  y = static_cast<int>(std::floor(y / d));
}

void DesktopWindow::updateTitle() {
  int badge = app_.applicationIconBadgeNumber();
  // The icon badge has no place on a desktop but the title bar; nor has a step that asks the
  // person to turn the phone, which a desktop does with the window's shape or the keys.
  std::string t = badge != 0 ? "Cirrodyne (" + std::to_string(badge) + ")" : "Cirrodyne";
  if (!app_.chromeHint().empty()) t += " \u2014 " + app_.chromeHint();
  if (t == shown_title_) return;
  shown_title_ = t;
  SDL_SetWindowTitle(window_, t.c_str());
}

void DesktopWindow::setFullscreen(bool on) {
  if (on == fullscreen_) return;
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
  fullscreen_ = on;
  present(true);
}

void DesktopWindow::setHelpShown(bool shown) {
  if (shown == help_shown_) return;
  help_shown_ = shown;
  present(true);
}

void DesktopWindow::followShape(int w, int h) {
  if (reshape_pending_) {
    bool arrived = orientationForShape(w, h) == (app_.isLandscape() ? 1 : -1);
    if (!arrived && SDL_GetTicks64() - reshape_asked_ms_ < kReshapeWait) return;
    reshape_pending_ = false;
    if (arrived) return;
  }
  int want = orientationForShape(w, h);
  // A refused turn keeps the screen as it is, letterboxed in the window's shape.
  if (want > 0 && !app_.isLandscape())
    app_.rotate(Application::LandscapeLeft);
  else if (want < 0 && app_.isLandscape())
    app_.rotate(Application::Portrait);
  shown_orientation_ = app_.statusBarOrientation();
}

void DesktopWindow::followTurn() {
  shown_orientation_ = app_.statusBarOrientation();
  if (fullscreen_ || maximized_) return;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  int shape = orientationForShape(ww, wh);
  if (shape == (app_.isLandscape() ? 1 : -1)) return;
  // The turned screen at the scale it was shown at before the turn.
  double sc = renderer_.pixelScale() / density();
  Size s = app_.screenSize();
  int want_w = std::max(kMinimumWindow, static_cast<int>(std::lround(s.width * sc)));
  int want_h = std::max(kMinimumWindow, static_cast<int>(std::lround(s.height * sc)));
  reshape_pending_ = true;
  reshape_asked_ms_ = SDL_GetTicks64();
  SDL_SetWindowSize(window_, want_w, want_h);
}

SDL_Texture* DesktopWindow::textTexture(const std::string& text, int max_width, double font_size,
                                        double opacity, int& w, int& h) {
  const PangoTextService& pango = PangoTextService::ensureInstalled();
  double d = density();
  Font font{"Helvetica", font_size};
  double pad = 8;
  double width = std::max(40.0, max_width / d - 2 * pad);
  Size measured = pango.measure(text, font, width);
  double pw = std::min(width, std::ceil(measured.width) + 1) + 2 * pad;
  double ph = std::ceil(measured.height) + 2 * pad;
  w = std::max(1, static_cast<int>(std::ceil(pw * d)));
  h = std::max(1, static_cast<int>(std::ceil(ph * d)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, d, d);
  cairo_set_source_rgba(cr, 0.08, 0.08, 0.1, opacity);
  cairo_paint(cr);
  TextStyle style;
  style.font = font;
  style.color = Color::white();
  style.lines = 0;
  style.centre_vertically = false;
  style.truncate = false;
  pango.drawText(cr, text, style, {pad, pad, pw - 2 * pad, ph - 2 * pad});
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  // Cairo's ARGB32 is premultiplied, a native 32-bit word as SDL's ARGB8888.
  SDL_Texture* t =
      SDL_CreateTexture(sdl_renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (t) {
    SDL_UpdateTexture(t, nullptr, cairo_image_surface_get_data(surface),
                      cairo_image_surface_get_stride(surface));
    SDL_SetTextureBlendMode(
        t, SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                      SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                      SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD));
  }
  cairo_surface_destroy(surface);
  return t;
}

void DesktopWindow::drawOverlays(const Letterbox& box, int ow, int oh) {
  // The hint of a step the window does differently from a phone, in the bars beside the screen
  // when they have room for it (the title always carries it).
  const std::string& hint = app_.chromeHint();
  if (hint.empty()) {
    hint_text_.clear();
  } else {
    int bar_h = std::max(box.y, oh - box.y - box.height);
    int bar_w = std::max(box.x, ow - box.x - box.width);
    bool below = bar_h >= bar_w;
    int room = below ? ow : bar_w;
    if (hint != hint_text_ || room != hint_for_width_) {
      if (hint_texture_) SDL_DestroyTexture(hint_texture_);
      hint_texture_ = textTexture(hint, std::max(1, room - 8), 13, 0.86, hint_w_, hint_h_);
      hint_text_ = hint;
      hint_for_width_ = room;
    }
    bool fits = below ? hint_h_ + 4 <= bar_h && hint_w_ <= ow : hint_w_ + 4 <= bar_w;
    if (hint_texture_ && fits) {
      SDL_Rect r{0, 0, hint_w_, hint_h_};
      if (below) {
        r.x = (ow - hint_w_) / 2;
        r.y = box.y + box.height + (oh - box.y - box.height - hint_h_) / 2;
        if (oh - box.y - box.height < hint_h_ + 4) r.y = (box.y - hint_h_) / 2;
      } else {
        r.x = box.x + box.width + (ow - box.x - box.width - hint_w_) / 2;
        if (ow - box.x - box.width < hint_w_ + 4) r.x = (box.x - hint_w_) / 2;
        r.y = (oh - hint_h_) / 2;
      }
      SDL_RenderCopy(sdl_renderer_, hint_texture_, nullptr, &r);
    }
  }
  if (!help_shown_) return;
  if (!help_texture_ || help_for_width_ != ow) {
    if (help_texture_) SDL_DestroyTexture(help_texture_);
    int count = 0;
    const Shortcut* list = desktopShortcuts(count);
    std::string text = "Keys and pointer\n";
    for (int i = 0; i < count; ++i) text += std::string("\n") + list[i].keys + ": " + list[i].what;
    text += "\n\nF1 or Escape closes this list.";
    help_texture_ = textTexture(text, std::max(1, ow - 16), 13, 0.96, help_w_, help_h_);
    help_for_width_ = ow;
  }
  if (!help_texture_) return;
  SDL_Rect r{(ow - help_w_) / 2, std::max(0, (oh - help_h_) / 2), help_w_, help_h_};
  SDL_RenderCopy(sdl_renderer_, help_texture_, nullptr, &r);
}

bool DesktopWindow::present(bool force) {
  if (closed_) return false;
  updateTitle();
  if (app_.statusBarOrientation() != shown_orientation_) followTurn();
  int ow = 1, oh = 1;
  SDL_GetRendererOutputSize(sdl_renderer_, &ow, &oh);
  Letterbox box = Letterbox::fit(ow, oh, app_.screenSize());
  // Text and shapes are drawn at the size they are shown, so a window of any size stays sharp.
  if (box.scale != renderer_.pixelScale()) {
    renderer_.setPixelScale(box.scale);
    force = true;
  }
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
  }
  if (!texture_) return false;
  SDL_UpdateTexture(texture_, nullptr, cairo_image_surface_get_data(frame),
                    cairo_image_surface_get_stride(frame));
  SDL_SetRenderDrawColor(sdl_renderer_, kBars.r, kBars.g, kBars.b, 255);
  SDL_RenderClear(sdl_renderer_);
  // The frame is as large as the screen's place in the window: copied pixel for pixel.
  SDL_Rect dst{box.x, box.y, w, h};
  SDL_RenderCopy(sdl_renderer_, texture_, nullptr, &dst);
  drawOverlays(box, ow, oh);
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

void DesktopWindow::handleKey(const SDL_Event& e) {
  SDL_Keycode key = e.key.keysym.sym;
  bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
  if (key == SDLK_F1) {
    setHelpShown(!help_shown_);
  } else if (key == SDLK_F11) {
    setFullscreen(!fullscreen_);
  } else if (key == SDLK_ESCAPE) {
    // The list of keys is the window's own; Escape closes it before it reaches the screen.
    if (help_shown_)
      setHelpShown(false);
    else
      app_.keyEscape();
  } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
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
}

void DesktopWindow::handleWheel(const SDL_Event& e) {
  if (e.wheel.windowID != windowId() || e.wheel.which == SDL_TOUCH_MOUSEID) return;
  double dx = e.wheel.preciseX, dy = e.wheel.preciseY;
  if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
    dx = -dx;
    dy = -dy;
  }
  // Shift turns a plain wheel sideways, as in desktop programs.
  if ((SDL_GetModState() & KMOD_SHIFT) != 0 && dx == 0) {
    dx = -dy;
    dy = 0;
  }
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  // Wheel up shows what is above: the content offset goes down.
  app_.scrollWheel(screenPoint(x, y), dx * kWheelStep, -dy * kWheelStep);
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
        case SDL_WINDOWEVENT_MAXIMIZED:
          maximized_ = true;
          app_.enterForeground();
          present(true);
          break;
        case SDL_WINDOWEVENT_RESTORED:
          maximized_ = false;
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
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          followShape(e.window.data1, e.window.data2);
          present(true);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          present(true);
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN: {
      if (e.button.button != SDL_BUTTON_LEFT || e.button.windowID != windowId()) break;
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      if (help_shown_) {
        setHelpShown(false);
        break;
      }
      double d = density();
      // A press on the bars beside the screen touches nothing.
      if (!letterbox().contains(e.button.x * d, e.button.y * d)) break;
      mouse_down_ = true;
      app_.touchDown(screenPoint(e.button.x, e.button.y), std::max<int>(1, e.button.clicks));
      break;
    }
    case SDL_MOUSEMOTION:
      if (!mouse_down_ || e.motion.windowID != windowId()) break;
      app_.touchMove(screenPoint(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT || !mouse_down_) break;
      mouse_down_ = false;
      app_.touchUp(screenPoint(e.button.x, e.button.y), std::max<int>(1, e.button.clicks));
      break;
    case SDL_MOUSEWHEEL:
      handleWheel(e);
      break;
    case SDL_TEXTINPUT:
      app_.typeText(e.text.text);
      break;
    case SDL_KEYDOWN:
      handleKey(e);
      break;
    default:
      break;
  }
  if (closed_) {
    // Closing the window ends the application as a phone ends it: its files are written.
    app_.terminate();
    app_.loop().stop();
  }
}

int runWindow(Application& app, const std::function<void()>& launch, double zoom) {
  std::string error;
  std::unique_ptr<DesktopWindow> window = DesktopWindow::open(app, error, zoom);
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
