// The desktop frontend over SDL2: making the window, its frames, the panels over them and the
// size it keeps; the start of the video in DesktopWindow_Video.cpp, the events in
// DesktopWindow_Events.cpp.
#include "platform/window/DesktopWindow.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <system_error>

#include "platform/StartupTrace.h"
#include "platform/access/Accessibility.h"
#include "platform/access/FocusRing.h"
#include "platform/render/Renderer.h"
#include "platform/services/FileChooser.h"
#include "platform/window/ChromePanels.h"
#include "platform/window/DesktopIntegration.h"
#include "platform/window/DesktopWindow_Internal.h"
#include "platform/window/SessionEnd.h"
#include "platform/window/WindowPlace.h"

namespace platform {

namespace {

// How long a size asked for after a turn may take to arrive before the shape counts again.
constexpr uint64_t kReshapeWait = 1000;
// The bars beside the screen: a dark grey that is not the screen's own black.
constexpr struct { Uint8 r, g, b; } kBars{0x1c, 0x1e, 0x22};

// The kept place the last window was made at, for its adoption to finish (full screen).
std::optional<WindowPlace> kept_place;

// Whether windows keep their place in the cache folder (the program's own window does; a test's
// in-process window does not).
bool keep_places = false;

// The smallest window: the screen at the phone's own size, whose text is the smallest that reads
// well; smaller, a window would only blur it.
void setMinimumSize(SDL_Window* window, Size points) {
  SDL_SetWindowMinimumSize(window, static_cast<int>(std::ceil(points.width)),
                           static_cast<int>(std::ceil(points.height)));
}

// Whether the top of a window at (x, y), w wide, where it is taken to move it, shows on one of
// the displays.
bool onSomeDisplay(int x, int y, int w) {
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect b;
    if (SDL_GetDisplayUsableBounds(i, &b) != 0) continue;
    if (x < b.x + b.w && x + w > b.x && y >= b.y - 16 && y < b.y + b.h - 32) return true;
  }
  return false;
}

// A picture of the frame's premultiplied ARGB32 kind laid over the window's pixels at (x, y).
void paintOver(cairo_surface_t* target, cairo_surface_t* picture, int x, int y) {
  if (!target || !picture) return;
  cairo_t* cr = cairo_create(target);
  cairo_set_source_surface(cr, picture, x, y);
  cairo_paint(cr);
  cairo_destroy(cr);
}

}  // namespace

std::unique_ptr<DesktopWindow> DesktopWindow::open(Application& app, std::string& error,
                                                   double zoom) {
  SDL_Window* window = make(app.screenSize(), zoom > 0 ? zoom : app.screenScale(), error);
  if (!window) return nullptr;
  return adopt(app, window, error);
}

SDL_Window* DesktopWindow::make(Size s, double zoom, std::string& error) {
  // The window takes over the video subsystem the display check left running, or starts it.
  if (video_held)
    video_held = false;
  else if (!startVideo(error))
    return nullptr;
  SDL_Rect usable{0, 0, 0, 0};
  SDL_GetDisplayUsableBounds(0, &usable);
  // The first start fills most of the display's height with the screen at a whole scale (twice
  // the phone's size on a 1200-pixel display), not the phone's size on any display.
  double z = zoom > 0 ? zoom : firstWindowScale(s.height, usable.h);
  int w = static_cast<int>(std::lround(s.width * z));
  int h = static_cast<int>(std::lround(s.height * z));
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  // Where the window was when the program last ended, as long as it still fits a display.
  std::optional<WindowPlace> place;
  if (keep_places && zoom <= 0) place = WindowPlace::load();
  if (place && (usable.w <= 0 || (place->width <= usable.w && place->height <= usable.h))) {
    w = std::max(place->width, static_cast<int>(std::ceil(s.width)));
    h = std::max(place->height, static_cast<int>(std::ceil(s.height)));
    if (place->positioned && onSomeDisplay(place->x, place->y, w)) {
      x = place->x;
      y = place->y;
    }
  } else {
    place.reset();
  }
  SDL_Window* window =
      SDL_CreateWindow("Cirrodyne", x, y, w, h, SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
  if (!window) {
    error = std::string(kNoDisplay) + " (" + SDL_GetError() + ")";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  StartupTrace::shared().mark("window");
  setMinimumSize(window, s);
  kept_place = place;
  setWindowIcon(window);
  setFileChooserParent(portalWindowName(window));
  watchDisplay(window);
  return window;
}

std::unique_ptr<DesktopWindow> DesktopWindow::adopt(Application& app, SDL_Window* window,
                                                    std::string& error) {
  auto w = std::unique_ptr<DesktopWindow>(new DesktopWindow(app, window));
  bool fresh = false;
  if (!w->surface_.acquire(fresh)) {
    std::string why = SDL_GetError();
    if (why.empty()) why = "the " + w->videoDriver() + " display gave it no pixels";
    error = "cirrodyne: cannot draw in the window (" + why +
            "); run with --drive for the automation driver, which needs no display";
    return nullptr;
  }
  SDL_DisplayMode mode;
  if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate >= 20)
    w->frame_interval_ms_ = static_cast<uint64_t>(1000 / mode.refresh_rate);
  app.setHasWindow(true);
  // Work finished on another thread (a location lookup) ends the window's wait with an event of
  // its own, which the window then ignores.
  static const Uint32 wake_event = SDL_RegisterEvents(1);
  if (wake_event != static_cast<Uint32>(-1))
    app.loop().setWaker([] {
      SDL_Event e{};
      e.type = wake_event;
      SDL_PushEvent(&e);
    });
  SDL_StartTextInput();
  w->access_ = std::make_unique<Accessibility>(app);
  w->access_->setMapper([raw = w.get()](const Rect& r) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    raw->windowPosition(r.origin(), x0, y0);
    raw->windowPosition({r.maxX(), r.maxY()}, x1, y1);
    return Rect{static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1 - x0),
                static_cast<double>(y1 - y0)};
  });
  // However the session ends under the window, the person's files are written first.
  DesktopWindow* self = w.get();
  setLastWords([&app, self] {
    self->keepPlace();
    app.terminate();
  });
  setEndSignalsToWindow(true);
  w->shown_orientation_ = app.statusBarOrientation();
  w->noteSize();
  w->notePosition();
  w->updateTitle();
  w->present(true);
  if (kept_place) {
    if (kept_place->maximized) SDL_MaximizeWindow(window);
    if (kept_place->fullscreen) w->setFullscreen(true);
    // Full screen returns to the size the window had before it.
    w->windowed_w_ = kept_place->width;
    w->windowed_h_ = kept_place->height;
    kept_place.reset();
  }
  return w;
}

DesktopWindow::DesktopWindow(Application& app, SDL_Window* window)
    : app_(app), renderer_(Renderer::forApplication(app)), window_(window), surface_(window) {}

DesktopWindow::~DesktopWindow() {
  setEndSignalsToWindow(false);
  setLastWords(nullptr);
  access_.reset();
  app_.loop().setWaker(nullptr);
  app_.setHasWindow(false);
  setFileChooserParent("");
  renderer_.setPixelScale(0);
  SDL_StopTextInput();
  if (help_picture_) cairo_surface_destroy(help_picture_);
  // The window's buffers go before the display they were given by.
  surface_.close();
  // A window destroyed from outside is left as it is: SDL would ask the display about it, and
  // the errors would reach Xlib's own handler (which ends the process) as SDL gives the
  // connection back. The process ends right after.
  if (windowGone()) return;
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void DesktopWindow::keepPlaces(bool on) {
  keep_places = on;
}

void DesktopWindow::noteSize() {
  // A full-screen or maximised window's size is the display's, not one the person chose.
  if (fullscreen_ || maximized_) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w <= 0 || h <= 0) return;
  place_.width = w;
  place_.height = h;
  place_.scale = letterbox().scale / density();
}

void DesktopWindow::notePosition() {
  // Only X tells where a window is; a Wayland compositor places windows itself.
  if (fullscreen_ || maximized_ || videoDriver() != "x11") return;
  SDL_GetWindowPosition(window_, &place_.x, &place_.y);
  place_.positioned = true;
}

void DesktopWindow::keepPlace() {
  if (!keep_places || place_.width <= 0) return;
  WindowPlace p = place_;
  p.fullscreen = fullscreen_;
  p.maximized = maximized_;
  p.save();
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
  SDL_GetWindowSizeInPixels(window_, &ow, &oh);
  return ww > 0 && ow > 0 ? static_cast<double>(ow) / ww : 1;
}

Letterbox DesktopWindow::letterbox() const {
  int ow = 1, oh = 1;
  SDL_GetWindowSizeInPixels(window_, &ow, &oh);
  return Letterbox::fit(ow, oh, app_.screenSize());
}

void DesktopWindow::pixelSize(int& width, int& height) const {
  width = height = 0;
  SDL_GetWindowSizeInPixels(window_, &width, &height);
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
  // The icon badge goes to the docks that show a count on an icon and, for every other desktop,
  // to the title bar; so does the hint of a step that asks the person to turn the phone, which a
  // desktop does with the window's shape or the keys.
  launcher_entry_.setCount(badge);
  std::string t = badge != 0 ? "Cirrodyne (" + std::to_string(badge) + ")" : "Cirrodyne";
  // The hint first: a title cut short keeps what the person must do.
  if (!app_.chromeHint().empty()) t += " \u2014 " + app_.chromeHint();
  if (!app_.weatherNote().empty()) t += " \u2014 " + app_.weatherNote();
  if (t == shown_title_) return;
  shown_title_ = t;
  SDL_SetWindowTitle(window_, t.c_str());
}

void DesktopWindow::setFullscreen(bool on) {
  if (on == fullscreen_) return;
  if (on) SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
  fullscreen_ = on;
  // Without a window manager the display never resized the window, and tells nothing when SDL
  // gives up its full-screen size: the window is asked for its size before full screen again,
  // so that SDL and the display agree on what is drawn.
  if (!on && windowed_w_ > 0 && windowed_h_ > 0 && !maximized_)
    SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
  present(true);
}

void DesktopWindow::setTranslator(std::function<std::string(const std::string&)> translate) {
  translate_ = std::move(translate);
  if (access_) access_->setTranslator(translate_);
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
  shape_turn_pending_ = !turnToShape(w, h);
}

bool DesktopWindow::turnToShape(int w, int h) {
  int want = orientationForShape(w, h);
  bool turned = true;
  if (want > 0 && !app_.isLandscape())
    turned = app_.rotate(Application::LandscapeLeft);
  else if (want < 0 && app_.isLandscape())
    turned = app_.rotate(Application::Portrait);
  if (shown_orientation_ != app_.statusBarOrientation()) setMinimumSize(window_, app_.screenSize());
  shown_orientation_ = app_.statusBarOrientation();
  return turned;
}

void DesktopWindow::retryShapeTurn() {
  // A refused turn keeps the screen as it is, letterboxed in the window's shape, until the
  // screen allows it (back on the home form, the satellite viewer closed): a phone held
  // sideways turns then too. Not in the middle of a touch, a slide or an alert.
  if (!shape_turn_pending_ || reshape_pending_ || mouse_down_ ||
      app_.isIgnoringInteractionEvents() || app_.topAlert())
    return;
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (turnToShape(w, h)) shape_turn_pending_ = false;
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
  setMinimumSize(window_, s);
  int want_w =
      std::max(static_cast<int>(std::ceil(s.width)), static_cast<int>(std::lround(s.width * sc)));
  int want_h =
      std::max(static_cast<int>(std::ceil(s.height)), static_cast<int>(std::lround(s.height * sc)));
  reshape_pending_ = true;
  reshape_asked_ms_ = SDL_GetTicks64();
  SDL_SetWindowSize(window_, want_w, want_h);
}

bool DesktopWindow::drawOverlays(const Letterbox& box, int ow, int oh) {
  bool drawn = false;
  // The window's own text grows with the screen it stands beside, up to twice its size.
  double text_scale = std::clamp(std::round(box.scale / density() * 4) / 4, 1.0, 2.0);
  // The hint of a step the window does differently from a phone, in the bars beside the screen
  // when they have room for it (the title always carries it).
  const std::string& hint = app_.chromeHint();
  hint_shown_at_ = {};
  if (hint.empty()) {
    hint_text_.clear();
  } else {
    if (hint != hint_text_ || text_scale != hint_scale_) {
      hint_.clear();
      hint_over_.clear();
      hint_text_ = hint;
      hint_scale_ = text_scale;
    }
    int bar_h = std::max(box.y, oh - box.y - box.height);
    int bar_w = std::max(box.x, ow - box.x - box.width);
    bool below = bar_h >= bar_w;
    hint_.make(hint, below ? ow : bar_w, 13 * text_scale, density());
    const HintPicture& p = hint_;
    bool fits = below ? p.h + 4 <= bar_h && p.w <= ow : p.w + 4 <= bar_w;
    if (p.picture && fits) {
      int x = 0, y = 0;
      if (below) {
        x = (ow - p.w) / 2;
        y = box.y + box.height + (oh - box.y - box.height - p.h) / 2;
        if (oh - box.y - box.height < p.h + 4) y = (box.y - p.h) / 2;
      } else {
        x = box.x + box.width + (ow - box.x - box.width - p.w) / 2;
        if (ow - box.x - box.width < p.w + 4) x = (box.x - p.w) / 2;
        y = (oh - p.h) / 2;
      }
      paintOver(surface_.cairo(), p.picture, x, y);
      hint_shown_at_ = {static_cast<double>(x), static_cast<double>(y), static_cast<double>(p.w),
                        static_cast<double>(p.h)};
      drawn = true;
    } else {
      // No room beside the screen (a window of the screen's own size): the hint goes over the
      // foot of the screen, which the step keeps from taking clicks anyway.
      hint_over_.make(hint, box.width, 13 * text_scale, density());
      if (hint_over_.picture) {
        int margin = static_cast<int>(std::lround(6 * box.scale));
        int x = box.x + (box.width - hint_over_.w) / 2;
        int y = box.y + box.height - hint_over_.h - margin;
        paintOver(surface_.cairo(), hint_over_.picture, x, y);
        hint_shown_at_ = {static_cast<double>(x), static_cast<double>(y),
                          static_cast<double>(hint_over_.w), static_cast<double>(hint_over_.h)};
        drawn = true;
      }
    }
  }
  if (!help_shown_) return drawn;
  if (!help_picture_ || help_for_width_ != ow || help_for_height_ != oh ||
      help_scale_ != text_scale) {
    if (help_picture_) cairo_surface_destroy(help_picture_);
    help_picture_ = keysPanel(ow, oh, text_scale, density(), help_w_, help_h_, translate_);
    help_for_width_ = ow;
    help_for_height_ = oh;
    help_scale_ = text_scale;
  }
  if (!help_picture_) return drawn;
  SDL_Rect r{(ow - help_w_) / 2, std::max(0, (oh - help_h_) / 2), help_w_, help_h_};
  paintOver(surface_.cairo(), help_picture_, r.x, r.y);
  return true;
}

DesktopWindow::HintPicture::~HintPicture() {
  clear();
}

void DesktopWindow::HintPicture::clear() {
  if (picture) cairo_surface_destroy(picture);
  picture = nullptr;
  w = h = for_width = 0;
}

void DesktopWindow::HintPicture::make(const std::string& text, int room, double font_size,
                                      double density) {
  if (picture && room == for_width) return;
  clear();
  picture = hintPanel(text, std::max(1, room - 8), font_size, density, w, h);
  for_width = room;
}

uint64_t DesktopWindow::untilNextFrame() const {
  uint64_t since = SDL_GetTicks64() - last_present_ms_;
  return since >= frame_interval_ms_ ? 0 : frame_interval_ms_ - since;
}

bool DesktopWindow::present(bool force) {
  if (closed_) return false;
  updateTitle();
  retryShapeTurn();
  if (app_.statusBarOrientation() != shown_orientation_) followTurn();
  int ow = 1, oh = 1;
  SDL_GetWindowSizeInPixels(window_, &ow, &oh);
  Letterbox box = Letterbox::fit(ow, oh, app_.screenSize());
  // Text and shapes are drawn at the size they are shown, so a window of any size stays sharp.
  if (box.scale != renderer_.pixelScale()) {
    renderer_.setPixelScale(box.scale);
    force = true;
  }
  // At most one frame a display frame: what changes sooner waits for the next one.
  if (renderer_.needsRedraw()) {
    if (!force && untilNextFrame() > 0) return false;
    renderer_.update();
  }
  cairo_surface_t* frame = renderer_.surface();
  if (!frame) return false;
  bool fresh = false;
  if (!surface_.acquire(fresh)) return false;
  DamageRegion damage = renderer_.takeUnpresented();
  // The bars and the window's own panels are drawn with the whole window; a frame that only
  // changed in places is copied and shown in those places.
  Rect ring;
  bool ringed = access_ && access_->ring(ring);
  bool overlays = help_shown_ || !app_.chromeHint().empty() || ringed;
  bool all = force || fresh || overlays || surface_.width() != ow || surface_.height() != oh;
  if (!all && damage.empty()) return false;
  int w = renderer_.pixelWidth(), h = renderer_.pixelHeight();
  std::vector<Rect> rects = damage.rects();
  if (all) {
    surface_.fill(kBars.r, kBars.g, kBars.b);
    rects = {{0, 0, static_cast<double>(w), static_cast<double>(h)}};
  }
  // The frame is as large as the screen's place in the window: copied pixel for pixel.
  surface_.copy(frame, rects, box.x, box.y);
  if (all && ringed) {
    Rect px{box.x + ring.x * box.scale, box.y + ring.y * box.scale, ring.width * box.scale,
            ring.height * box.scale};
    paintFocusRing(surface_.cairo(), px, density());
  }
  if (all) drawOverlays(box, surface_.width(), surface_.height());
  for (Rect& r : rects) r = {r.x + box.x, r.y + box.y, r.width, r.height};
  surface_.show(rects, all);
  StartupTrace::shared().frameShown();
  ++presents_;
  last_present_ms_ = SDL_GetTicks64();
  return true;
}

bool DesktopWindow::readPixels(int& width, int& height, std::vector<uint32_t>& pixels) const {
  return surface_.readPixels(width, height, pixels);
}

std::string DesktopWindow::focusedName() const {
  return access_ ? access_->focusedName() : "";
}

void DesktopWindow::end() {
  if (closed_) return;
  closed_ = true;
  keepPlace();
  // Closing the window ends the application as a phone ends it: its files are written.
  app_.terminate();
  app_.loop().stop();
}

int runWindow(Application& app, const std::function<void(DesktopWindow&)>& launch, double zoom,
              const std::function<void()>& build) {
  std::string error;
  std::unique_ptr<DesktopWindow> window;
  if (!build) {
    window = DesktopWindow::open(app, error, zoom);
  } else {
    // The screens are built while the display starts and the window is made: until the window
    // is adopted the two touch nothing in common (the window only the display, the start only the
    // application), and nothing is shown before the screens are built.
    Size points = app.screenSize();
    Renderer::forApplication(app);
    app.setHasWindow(true);
    std::future<void> built;
    try {
      built = std::async(std::launch::async, build);
    } catch (const std::system_error&) {
      build();  // no thread to spare: built first
    }
    SDL_Window* made = DesktopWindow::make(points, zoom, error);
    // What the start threw is thrown here, as it would have been without the thread.
    if (built.valid()) built.get();
    if (made) window = DesktopWindow::adopt(app, made, error);
    if (!window) app.setHasWindow(false);
  }
  if (!window) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  app.loop().addSource(window.get());
  if (launch) launch(*window);
  if (!window->isClosed()) app.loop().run();
  app.loop().removeSource(window.get());
  return 0;
}

}  // namespace platform
