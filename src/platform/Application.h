// The running application as the logic sees it: the window's view tree, the screen and its
// orientation, alerts, touches and keys, the icon badge, opening addresses, and the lifecycle.
// One instance per run (or per test); the frontends (window, headless, driver) feed it input.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/AlertView.h"
#include "platform/DamageRegion.h"
#include "platform/RunLoop.h"
#include "platform/View.h"

namespace platform {

class Image;
class TextField;
class ScrollView;

// Receives the lifecycle; the application's delegate implements it.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationWillResignActive() {}
  virtual void applicationDidEnterBackground() {}
  virtual void applicationWillEnterForeground() {}
  virtual void applicationWillTerminate() {}
};

// Decides whether the device may turn, and hears that it turns.
class RotationHandler {
 public:
  virtual ~RotationHandler() = default;
  virtual bool shouldAutorotateToInterfaceOrientation(int orientation) = 0;
  virtual void willRotateToInterfaceOrientation(int orientation, double duration) = 0;
};

class Application {
 public:
  // Orientation codes of the status bar.
  static constexpr int Portrait = 1;
  static constexpr int PortraitUpsideDown = 2;
  static constexpr int LandscapeRight = 3;
  static constexpr int LandscapeLeft = 4;

  Application(std::unique_ptr<Clock> clock, int screen_height, double scale);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  static Application& current();
  static Application* currentOrNull();
  // A number no other application of this process had or will have (a new one may be made at
  // the address of one that ended), for what must not outlive the application it began in.
  uint64_t serial() const { return serial_; }

  RunLoop& loop() { return loop_; }

  // The window's content: the root view, sized to the screen in the current orientation.
  View* window() const { return window_.get(); }
  std::shared_ptr<View> windowShared() const { return window_; }

  // Screen: 480 or 568 points high in portrait, scale 1 or 2.
  double screenHeight() const { return screen_height_; }
  double screenScale() const { return scale_; }
  Rect screenBounds() const { return {0, 0, 320, screen_height_}; }
  // Whether the current application's screen is the 568-point-high one; with no application,
  // whether the configured one is.
  static bool tallScreen();
  // The size the screen shows in the current orientation.
  Size screenSize() const;
  int statusBarOrientation() const { return orientation_; }
  bool isLandscape() const {
    return orientation_ == LandscapeLeft || orientation_ == LandscapeRight;
  }
  void setRotationHandler(RotationHandler* handler) { rotation_ = handler; }
  // Asks the rotation rules to turn to `orientation`; answers whether the device turned.
  bool rotate(int orientation);

  // Alerts, the newest on top; touches reach only the one on top.
  void presentAlert(std::shared_ptr<AlertView> alert);
  void removeAlert(AlertView* alert);
  AlertView* topAlert() const { return alerts_.empty() ? nullptr : alerts_.back().get(); }
  const std::vector<std::shared_ptr<AlertView>>& alerts() const { return alerts_; }
  // Where an alert and its buttons sit on the screen, shared by the renderer and the touches.
  Rect alertFrame(const AlertView& alert) const;
  Rect alertButtonFrame(const AlertView& alert, int index) const;
  // The button of the top alert that a finger holds down right now (inside its frame), or -1;
  // the renderer draws it pressed.
  int heldAlertButton() const;

  // Touches in screen points of the current orientation.
  void touchDown(Point p, int tap_count = 1);
  void touchMove(Point p);
  void touchUp(Point p, int tap_count = 1);
  void beginIgnoringInteractionEvents() { ++ignoring_; }
  void endIgnoringInteractionEvents() {
    if (ignoring_ > 0) --ignoring_;
  }
  bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }

  // Keyboard: the focused text field gets the text.
  TextField* firstResponder() const { return first_responder_; }
  void setFirstResponder(TextField* field);
  void typeText(const std::string& utf8);
  // Return presses the top alert's default button, else it is the focused field's return key.
  void keyReturn();
  void keyBackspace();
  // Escape presses the top alert's cancel button (a message's only button), else it asks the
  // back handler to go back or close what is open.
  void keyEscape();
  // The application's answer to Escape outside alerts; answers whether it did anything.
  void setBackHandler(std::function<bool()> handler) { back_handler_ = std::move(handler); }

  // A wheel or touchpad turned by (dx, dy) points of content offset over screen point `p`: the
  // innermost scroll view there that can move that way scrolls, as if dragged; else a view there
  // that takes the wheel as a drag (View::wheelDragAxes) is dragged by a finger that follows the
  // wheel and lifts when it rests.
  void scrollWheel(Point p, double dx, double dy);
  // A wheel's finger rests this long before it lifts.
  static constexpr double kWheelRest = 0.12;
  // A wheel's drag never ends as a tap: one shorter than this ends this far along its way.
  static constexpr double kWheelTapSlack = 12;

  // A short line that the desktop window shows outside the phone screen (in its title) while a
  // step asks for something a phone does with its body, such as turning it; empty for none.
  const std::string& chromeHint() const { return chrome_hint_; }
  void setChromeHint(const std::string& hint);
  // A short line that the window's title adds to the program's name while the weather shown is
  // not the real weather (the server says so); empty when it is.
  const std::string& weatherNote() const { return weather_note_; }
  void setWeatherNote(const std::string& note);

  int applicationIconBadgeNumber() const { return badge_; }
  void setApplicationIconBadgeNumber(int n);
  bool idleTimerDisabled() const { return keep_awake_; }
  void setIdleTimerDisabled(bool disabled) { keep_awake_ = disabled; }
  // Opens an http or https address with the desktop's opener; anything else is refused.
  bool openURL(const std::string& url);
  void setOpener(std::function<void(const std::string&)> opener) { opener_ = std::move(opener); }

  // Lifecycle, sent by the frontend.
  void setDelegate(ApplicationDelegate* d) { delegate_ = d; }
  void enterBackground();
  void enterForeground();
  void terminate();
  bool inBackground() const { return in_background_; }

  // Views the automation driver can name (the interface's view fields).
  void registerNamedView(const std::string& name, std::shared_ptr<View> view);
  View* namedView(const std::string& name) const;
  std::vector<std::string> namedViewNames() const;

  // Pictures of views as their models stand, for the old side of a push; the renderer installs
  // the painter. Without one a push has no old picture of its own.
  using LayerPainter = std::shared_ptr<Image> (*)(const View& view, double scale, double now);
  void setLayerPainter(LayerPainter painter) { layer_painter_ = painter; }
  std::shared_ptr<Image> pictureOfLayer(const View& view) const;

  // Redraw bookkeeping for the renderer: the whole screen changed, or only a rectangle of it (in
  // screen points of the current orientation).
  void markDirty();
  void markDirty(const Rect& screen_rect);
  uint64_t changeCount() const { return changes_; }
  // What changed since the last take. A reader other than the previous one gets the whole
  // screen: it has not seen the damage taken before.
  DamageRegion takeDamage(uint64_t reader);
  // Whether `reader` would get anything from takeDamage.
  bool hasDamageFor(uint64_t reader) const { return !damage_.empty() || reader != damage_reader_; }
  // Whether the damage holds the whole screen already (more marks add nothing).
  bool wholeScreenDamaged() const { return damage_.isAll(); }
  // Views with layer animations running, which the renderer redraws on every display frame.
  void addAnimatedView(const std::shared_ptr<View>& view);
  std::vector<std::shared_ptr<View>> animatedViews();
  bool hasWindow() const { return has_window_; }
  void setHasWindow(bool has) { has_window_ = has; }

  // A view leaves the tree: forget focus and touch targets inside it.
  void viewWillLeaveTree(View* view);

 private:
  void layoutWindow();
  Touch makeTouch(Point p, int taps) const;

  RunLoop loop_;
  std::shared_ptr<View> window_;
  double screen_height_;
  double scale_;
  int orientation_ = Portrait;
  RotationHandler* rotation_ = nullptr;
  std::vector<std::shared_ptr<AlertView>> alerts_;
  int ignoring_ = 0;
  TextField* first_responder_ = nullptr;
  int badge_ = 0;
  std::string chrome_hint_;
  std::string weather_note_;
  bool keep_awake_ = false;
  std::function<void(const std::string&)> opener_;
  std::function<bool()> back_handler_;
  ApplicationDelegate* delegate_ = nullptr;
  bool in_background_ = false;
  std::map<std::string, std::weak_ptr<View>> named_;
  uint64_t changes_ = 0;
  DamageRegion damage_;
  uint64_t damage_reader_ = 0;
  std::vector<std::weak_ptr<View>> animated_;
  bool has_window_ = false;
  LayerPainter layer_painter_ = nullptr;

  // The touch in progress.
  std::weak_ptr<View> touch_target_;
  std::weak_ptr<ScrollView> scroller_;
  bool scrolling_ = false;
  bool touch_active_ = false;
  Point touch_start_;
  AlertView* alert_touch_ = nullptr;
  int alert_button_ = -1;
  Point touch_last_;

  // The wheel's drag of a view that is no scroll view, while it lasts.
  void wheelDrag(View& target, int axes, Point p, double dx, double dy);
  // Lifts the wheel's finger if `generation` is still the last motion's (0: at once).
  void endWheelDrag(uint64_t generation);
  std::weak_ptr<View> wheel_target_;
  std::weak_ptr<View> wheel_owner_;  // the view that takes the wheel there
  Point wheel_start_, wheel_finger_;
  int wheel_axes_ = 0;
  uint64_t wheel_generation_ = 0;

  Application* previous_;
  uint64_t serial_;
};

}  // namespace platform
