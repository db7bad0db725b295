// The desktop frontend: an SDL2 window of the phone screen that shows the renderer's frames and
// turns mouse, keyboard and window events into the application's touches, keys and lifecycle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/RunLoop.h"
#include "platform/services/LauncherEntry.h"
#include "platform/window/Letterbox.h"
#include "platform/window/WindowPlace.h"
#include "platform/window/WindowSurface.h"

struct SDL_Window;
union SDL_Event;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class Accessibility;
class Renderer;

class DesktopWindow : public EventSource {
 public:
  // Opens the window for `app` (screen size in the current orientation times `zoom`, or times
  // the screen's scale when no zoom is given) and marks the application as having a window. Null
  // with one line in `error` when there is no display to open it on.
  static std::unique_ptr<DesktopWindow> open(Application& app, std::string& error, double zoom = 0);
  // The two halves of open, so that a start can build its screens meanwhile: make only touches
  // the display (a window of `points` times `zoom`, or times the display's density when `zoom`
  // is 0); adopt then takes it for `app`, which it marks as having a window, and shows its first
  // frame. Null with one line in `error` when there is no display.
  static SDL_Window* make(Size points, double zoom, std::string& error);
  static std::unique_ptr<DesktopWindow> adopt(Application& app, SDL_Window* window,
                                              std::string& error);
  // Whether the windows made from now on open where the last one was (unless a zoom is given)
  // and keep their place in the cache folder when they close. Off until turned on.
  static void keepPlaces(bool on);
  ~DesktopWindow() override;
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // The run loop's view of the window: input is never awaited, so the window is not busy.
  bool busy() const override { return false; }
  bool waitsWhenIdle() const override { return true; }
  // Delivers the window's events, waiting up to `seconds` for the first (less when a frame is
  // due sooner), then shows a new frame when the screen changed.
  bool poll(double seconds) override;

  // Draws what changed and shows it, at most once a display frame (the whole window when
  // `force`); answers whether it showed anything.
  bool present(bool force = false);
  bool isClosed() const { return closed_; }
  uint32_t windowId() const;
  std::string title() const;
  // The SDL video driver in use ("x11", "wayland").
  std::string videoDriver() const;
  // The screen point under a position in window coordinates (outside the screen in the bars).
  Point screenPoint(int x, int y) const;
  // The window position of a screen point (for synthetic input).
  void windowPosition(Point p, int& x, int& y) const;
  // Where the screen sits in the window's pixels right now.
  Letterbox letterbox() const;
  // The window's size in pixels.
  void pixelSize(int& width, int& height) const;
  // How many frames the window has shown.
  uint64_t presentCount() const { return presents_; }
  bool isFullscreen() const { return fullscreen_; }
  void setFullscreen(bool on);
  bool helpShown() const { return help_shown_; }
  // The name of the control that has the keyboard's focus, "" for none.
  std::string focusedName() const;
  // Where the step's hint was last drawn, in window pixels (empty when it was not).
  Rect hintShownAt() const { return hint_shown_at_; }
  // The window's own texts (the list of keys) in the interface's language.
  void setTranslator(std::function<std::string(const std::string&)> translate);
  void setHelpShown(bool shown);
  // What the window shows, read back from it: width, height and 0xRRGGBB pixels row by row.
  bool readPixels(int& width, int& height, std::vector<uint32_t>& pixels) const;

  // How long the window may be without focus before the application goes to the background.
  static constexpr double kFocusLostToBackground = 60;

 private:
  DesktopWindow(Application& app, SDL_Window* window);
  void handle(const SDL_Event& e);
  // The window closes (its close button, the session's end, destroyed from outside): the
  // application ends and its files are written.
  void end();
  // What the window's place is now, as the person left it; kept in the cache folder.
  void noteSize();
  void notePosition();
  void keepPlace();
  void handleKey(const SDL_Event& e);
  void handleWheel(const SDL_Event& e);
  // The keys of the keyboard's focus (Tab, Space, Return, arrows); true when the focus took it.
  bool handleFocusKey(const SDL_Event& e);
  // Brings the accessibility tree and the focus ring up to date with the screen.
  void followAccessibility();
  // The window's shape changed: a wider window turns the device to landscape, a taller one back.
  void followShape(int w, int h);
  // Turns the device the way a window of w × h asks; false when the turn was refused.
  bool turnToShape(int w, int h);
  // Once the screen allows it, the turn the window's shape asked for and was refused.
  void retryShapeTurn();
  // The device turned: a window not held at its size (full screen, maximised) takes the turned
  // screen's shape at the same scale.
  void followTurn();
  void updateTitle();
  // Window pixels per window coordinate (2 on a HiDPI Wayland output, else 1).
  double density() const;
  // Draws the window's own panels over the window; answers whether it drew any.
  bool drawOverlays(const Letterbox& box, int ow, int oh);
  // Milliseconds until the next frame may be shown (0 when it may be now).
  uint64_t untilNextFrame() const;

  Application& app_;
  Renderer& renderer_;
  SDL_Window* window_;
  WindowSurface surface_;
  uint64_t frame_interval_ms_ = 16;
  cairo_surface_t* help_picture_ = nullptr;
  int help_w_ = 0, help_h_ = 0, help_for_width_ = 0, help_for_height_ = 0;
  double help_scale_ = 0, hint_scale_ = 0;
  // The step's hint laid out for the room it has: beside the screen, or over its foot.
  struct HintPicture {
    cairo_surface_t* picture = nullptr;
    int w = 0, h = 0, for_width = 0;
    HintPicture() = default;
    HintPicture(const HintPicture&) = delete;
    HintPicture& operator=(const HintPicture&) = delete;
    ~HintPicture();
    void clear();
    void make(const std::string& text, int room, double font_size, double density);
  };
  WindowPlace place_;
  // Named as the desktop entry is, which is the window's Wayland id too.
  LauncherEntry launcher_entry_{"org.cirrodyne.Cirrodyne"};
  HintPicture hint_, hint_over_;
  Rect hint_shown_at_;
  std::string hint_text_;
  bool closed_ = false;
  bool fullscreen_ = false;
  // The window's size before it went full screen.
  int windowed_w_ = 0, windowed_h_ = 0;
  bool maximized_ = false;
  bool help_shown_ = false;
  std::function<std::string(const std::string&)> translate_;
  int shown_orientation_ = 0;
  // A size the window was asked to take after a turn: its shape does not count as the person's
  // until it arrives (or a second has passed).
  bool reshape_pending_ = false;
  // The window's shape asks for a turn that the screen refused.
  bool shape_turn_pending_ = false;
  uint64_t reshape_asked_ms_ = 0;
  bool mouse_down_ = false;
  double focus_lost_at_ = -1;
  bool background_by_focus_ = false;
  uint64_t last_present_ms_ = 0;
  std::string shown_title_;
  uint64_t presents_ = 0;
  std::unique_ptr<Accessibility> access_;
};

// Whether a desktop display (X11 or Wayland) can be reached; false with one line in `error`
// otherwise. Call it before the application starts so that a run without a display stops early.
bool desktopDisplayAvailable(std::string& error);
// Sets what the window's video start reads from the environment. Called before the process's
// first thread starts: changing the environment while another thread reads it (the font
// library's start does) can crash that thread. Later calls change nothing.
void prepareVideoEnvironment();
// 2 on a high-density display, else 1: the scale to use when the command line names none.
double desktopDisplayScale();
// Opens the window for `app`, runs `launch` with it (the application's start-up, which may then
// count on the window), and runs the loop until the window closes, which terminates the
// application.
// Answers the process exit code: 0, or 1 after printing one line when there is no display.
// `zoom` is the window's first size as a multiple of the screen (0: the screen's scale).
// `build`, when given, is the application's start (its screens); it runs on a thread of its own
// while the display starts and the window is made, with the application already counting as
// having a window and its renderer made, and `launch` runs after both. Then `zoom` 0 is the
// display's density.
int runWindow(Application& app, const std::function<void(DesktopWindow&)>& launch = {},
              double zoom = 0, const std::function<void()>& build = {});

}  // namespace platform
