// The window's events: the wait for them, and the keys, the wheel, the mouse and the window's
// own changes handed to the application.
#include "platform/window/DesktopWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/access/Accessibility.h"
#include "platform/render/Renderer.h"
#include "platform/window/DesktopIntegration.h"
#include "platform/window/SessionEnd.h"

namespace platform {

namespace {

// Points the content moves for one notch of a wheel.
constexpr double kWheelStep = 40;

}  // namespace

void DesktopWindow::followAccessibility() {
  if (!access_) return;
  int x = 0, y = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  access_->update(x, y, focus_lost_at_ < 0);
  if (access_->takeRingChanged()) present(true);
}

bool DesktopWindow::poll(double seconds) {
  if (closed_) return false;
  // What the loop's calls changed since the last poll, before the wait.
  followAccessibility();
  bool delivered = false;
  SDL_Event e;
  double limit = std::max(0.0, seconds);
  // A frame that waits for its display frame, or a running animation, wakes the loop in time
  // for it; nothing else does.
  if (renderer_.needsRedraw()) limit = std::min(limit, untilNextFrame() / 1000.0);
  if (focus_lost_at_ >= 0 && !app_.inBackground())
    limit =
        std::min(limit, std::max(0.0, focus_lost_at_ + kFocusLostToBackground - app_.loop().now()));
  int wait = static_cast<int>(std::ceil(std::min(limit, 3600.0) * 1000));
  if (wait > 0 ? SDL_WaitEventTimeout(&e, wait) : SDL_PollEvent(&e)) {
    handle(e);
    delivered = true;
    while (!closed_ && SDL_PollEvent(&e)) handle(e);
  }
  // A window destroyed from outside may say so only in the errors about it.
  if (!closed_ && windowGone()) end();
  if (closed_) return delivered;
  // Without focus for long the person has turned to something else: the application goes to
  // the background as a phone's would when another application comes to the front.
  if (focus_lost_at_ >= 0 && !app_.inBackground() &&
      app_.loop().now() - focus_lost_at_ >= kFocusLostToBackground) {
    background_by_focus_ = true;
    app_.enterBackground();
  }
  followAccessibility();
  present();
  return delivered;
}

bool DesktopWindow::handleFocusKey(const SDL_Event& e) {
  SDL_Keycode key = e.key.keysym.sym;
  if (!access_ || help_shown_ || (e.key.keysym.mod & (KMOD_CTRL | KMOD_ALT)) != 0) return false;
  Accessibility::Key k;
  switch (key) {
    case SDLK_TAB:
      k = Accessibility::Key::Tab;
      break;
    case SDLK_SPACE:
      k = Accessibility::Key::Space;
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      k = Accessibility::Key::Return;
      break;
    case SDLK_LEFT:
      k = Accessibility::Key::Left;
      break;
    case SDLK_RIGHT:
      k = Accessibility::Key::Right;
      break;
    case SDLK_UP:
      k = Accessibility::Key::Up;
      break;
    case SDLK_DOWN:
      k = Accessibility::Key::Down;
      break;
    default:
      return false;
  }
  if (!access_->handleKey(k, (e.key.keysym.mod & KMOD_SHIFT) != 0)) return false;
  if (access_->takeRingChanged()) present(true);
  return true;
}

void DesktopWindow::handleKey(const SDL_Event& e) {
  if (handleFocusKey(e)) return;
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
  } else if (ctrl && key == SDLK_v) {
    if (char* text = SDL_GetClipboardText()) {
      std::string pasted = pastedLine(text);
      SDL_free(text);
      if (!pasted.empty()) app_.typeText(pasted);
    }
  } else if (ctrl && (key == SDLK_LEFT || key == SDLK_RIGHT || key == SDLK_UP)) {
    // The keys say which way the person wants the device; the window's shape no longer does.
    shape_turn_pending_ = false;
    app_.rotate(key == SDLK_LEFT    ? Application::LandscapeLeft
                : key == SDLK_RIGHT ? Application::LandscapeRight
                                    : Application::Portrait);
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
      end();
      break;
    case SDL_SYSWMEVENT:
      if (isWindowDestroyed(e)) end();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != windowId()) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          end();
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
        case SDL_WINDOWEVENT_MOVED:
          notePosition();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          noteSize();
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
      if (access_ && access_->swallowText(e.text.text)) break;
      app_.typeText(e.text.text);
      break;
    case SDL_KEYDOWN:
      handleKey(e);
      break;
    default:
      break;
  }
}

}  // namespace platform
