// The running application as the logic sees it.
#include "platform/Application.h"

#include <cmath>

#include "platform/Config.h"
#include "platform/Log.h"
#include "platform/ScrollView.h"
#include "platform/TableView.h"
#include "platform/TextField.h"

namespace platform {

namespace {
Application* current_app = nullptr;
constexpr double kDragThreshold = 10;
}  // namespace

Application::Application(std::unique_ptr<Clock> clock, int screen_height, double scale)
    : loop_(std::move(clock)),
      window_(std::make_shared<View>()),
      screen_height_(screen_height == 568 ? 568 : 480),
      scale_(scale >= 2 ? 2 : 1),
      previous_(current_app) {
  static uint64_t made = 0;
  serial_ = ++made;
  current_app = this;
  window_->setName("window");
  window_->setBackgroundColor(Color::black());
  layoutWindow();
}

Application::~Application() {
  alerts_.clear();
  first_responder_ = nullptr;
  current_app = previous_;
}

void Application::markDirty() {
  ++changes_;
  damage_.addAll();
}

void Application::markDirty(const Rect& screen_rect) {
  ++changes_;
  Size s = screenSize();
  damage_.add(intersection(screen_rect, {0, 0, s.width, s.height}));
}

DamageRegion Application::takeDamage(uint64_t reader) {
  DamageRegion taken = std::move(damage_);
  damage_.clear();
  if (reader != damage_reader_) taken.addAll();
  damage_reader_ = reader;
  return taken;
}

void Application::addAnimatedView(const std::shared_ptr<View>& view) {
  for (const auto& w : animated_)
    if (w.lock() == view) return;
  animated_.push_back(view);
}

std::vector<std::shared_ptr<View>> Application::animatedViews() {
  std::vector<std::shared_ptr<View>> out;
  std::erase_if(animated_, [&](const std::weak_ptr<View>& w) {
    auto v = w.lock();
    if (!v || !v->hasAnimations()) return true;
    out.push_back(std::move(v));
    return false;
  });
  return out;
}

Application& Application::current() {
  return *current_app;
}
Application* Application::currentOrNull() {
  return current_app;
}

bool Application::tallScreen() {
  // Before the application exists (while a layout is read on its own), the configured screen.
  if (!current_app) return config().screen_height == 568;
  return current_app->screen_height_ == 568;
}

Size Application::screenSize() const {
  return isLandscape() ? Size{screen_height_, 320} : Size{320, screen_height_};
}

void Application::layoutWindow() {
  Size s = screenSize();
  window_->setFrame({0, 0, s.width, s.height});
}

bool Application::rotate(int orientation) {
  if (orientation < 1 || orientation > 4) return false;
  if (orientation == orientation_) return false;
  if (rotation_ && !rotation_->shouldAutorotateToInterfaceOrientation(orientation)) return false;
  if (rotation_) rotation_->willRotateToInterfaceOrientation(orientation, 0.3);
  orientation_ = orientation;
  layoutWindow();
  markDirty();
  return true;
}

void Application::presentAlert(std::shared_ptr<AlertView> alert) {
  alerts_.push_back(std::move(alert));
  endWheelDrag(0);
  // A touch in progress on the screen below is over. A drag ends where the finger was, so the
  // scroll view does not stay dragging (a paging one settles on its page).
  std::shared_ptr<View> target = touch_target_.lock();
  std::shared_ptr<ScrollView> scroller = scrolling_ ? scroller_.lock() : nullptr;
  touch_target_.reset();
  scroller_.reset();
  scrolling_ = false;
  if (scroller)
    scroller->endDrag(makeTouch(touch_last_, 1));
  else if (target)
    target->touchesCancelled(makeTouch(touch_last_, 1));
  markDirty();
  // What the alert holds comes on screen with it.
  alerts_.back()->notifyOnScreen();
}

void Application::removeAlert(AlertView* alert) {
  for (auto it = alerts_.begin(); it != alerts_.end(); ++it) {
    if (it->get() == alert) {
      alerts_.erase(it);
      break;
    }
  }
  if (alert_touch_ == alert) alert_touch_ = nullptr;
  markDirty();
  if (AlertView* top = topAlert()) top->notifyOnScreen();
}

Rect Application::alertFrame(const AlertView& alert) const {
  int n = static_cast<int>(alert.buttonTitles().size());
  double rows = n == 2 ? 1 : n;
  double text = 40 + std::ceil(alert.message().size() / 32.0) * 20;
  double h = 40 + text + rows * 44;
  Size s = screenSize();
  return {(s.width - 280) / 2, std::max(10.0, (s.height - h) / 2), 280, h};
}

Rect Application::alertButtonFrame(const AlertView& alert, int index) const {
  Rect f = alertFrame(alert);
  int n = static_cast<int>(alert.buttonTitles().size());
  if (index < 0 || index >= n) return {};
  if (n == 2) return {f.x + 10 + index * 135, f.maxY() - 54, 125, 44};
  return {f.x + 10, f.maxY() - 54 - (n - 1 - index) * 44, 260, 40};
}

int Application::heldAlertButton() const {
  if (!touch_active_ || !alert_touch_ || alert_touch_ != topAlert() || alert_button_ < 0) return -1;
  return CGRectContainsPoint(alertButtonFrame(*alert_touch_, alert_button_), touch_last_)
             ? alert_button_
             : -1;
}

Touch Application::makeTouch(Point p, int taps) const {
  Touch t;
  t.screen_location = p;
  t.tap_count = taps;
  t.timestamp = loop_.now();
  return t;
}

void Application::touchDown(Point p, int tap_count) {
  if (ignoring_ > 0) return;
  // A finger takes over from the wheel.
  endWheelDrag(0);
  touch_active_ = true;
  touch_start_ = p;
  touch_last_ = p;
  if (AlertView* alert = topAlert()) {
    markDirty();
    alert_touch_ = alert;
    alert_button_ = -1;
    for (int i = 0; i < static_cast<int>(alert->buttonTitles().size()); ++i)
      if (CGRectContainsPoint(alertButtonFrame(*alert, i), p)) alert_button_ = i;
    return;
  }
  alert_touch_ = nullptr;
  scrolling_ = false;
  scroller_.reset();
  View* hit = window_->hitTest(p);
  if (!hit) {
    touch_target_.reset();
    return;
  }
  touch_target_ = hit->weak_from_this();
  hit->touchesBegan(makeTouch(p, tap_count));
}

void Application::touchMove(Point p) {
  if (!touch_active_ || ignoring_ > 0) return;
  touch_last_ = p;
  if (alert_touch_) {
    markDirty();  // the held button shows pressed only while the finger is on it
    return;
  }
  Touch t = makeTouch(p, 1);
  if (scrolling_) {
    if (auto s = scroller_.lock()) s->continueDrag(t);
    return;
  }
  auto target = touch_target_.lock();
  if (!target) return;
  double dx = p.x - touch_start_.x, dy = p.y - touch_start_.y;
  if (std::fabs(dx) > kDragThreshold || std::fabs(dy) > kDragThreshold) {
    // A row's reorder control keeps the finger, whichever of the row's views it went down on.
    bool reordering = false;
    for (View* v = target.get(); v && !reordering; v = v->superview())
      if (auto* table = dynamic_cast<TableView*>(v)) reordering = table->isReordering();
    for (View* v = target.get(); v && !reordering; v = v->superview()) {
      auto* sv = dynamic_cast<ScrollView*>(v);
      if (!sv || !sv->canScroll(dx, dy)) continue;
      // The scroll view takes the finger over; the view under it loses the touch.
      target->touchesCancelled(t);
      scroller_ = std::static_pointer_cast<ScrollView>(sv->shared());
      scrolling_ = true;
      Touch start = makeTouch(touch_start_, 1);
      sv->beginDrag(start);
      sv->continueDrag(t);
      return;
    }
  }
  target->touchesMoved(t);
}

void Application::touchUp(Point p, int tap_count) {
  if (!touch_active_) return;
  touch_active_ = false;
  touch_last_ = p;
  if (alert_touch_) {
    AlertView* alert = alert_touch_;
    alert_touch_ = nullptr;
    markDirty();
    if (alert != topAlert() || alert_button_ < 0) return;
    if (CGRectContainsPoint(alertButtonFrame(*alert, alert_button_), p))
      alert->press(alert_button_);
    return;
  }
  Touch t = makeTouch(p, tap_count);
  if (scrolling_) {
    scrolling_ = false;
    if (auto s = scroller_.lock()) s->endDrag(t);
    scroller_.reset();
    return;
  }
  if (auto target = touch_target_.lock()) target->touchesEnded(t);
  touch_target_.reset();
}

void Application::setFirstResponder(TextField* field) {
  if (first_responder_ == field) return;
  first_responder_ = field;
  markDirty();
  if (field) field->caretMoved();
}

void Application::typeText(const std::string& utf8) {
  if (first_responder_) first_responder_->insertText(utf8);
}

void Application::keyReturn() {
  if (AlertView* alert = topAlert()) {
    if (ignoring_ > 0 || touch_active_) return;
    int index = alert->defaultButtonIndex();
    if (index >= 0) alert->press(index);
    return;
  }
  if (first_responder_) first_responder_->returnKey();
}

void Application::keyEscape() {
  if (ignoring_ > 0 || touch_active_) return;
  if (AlertView* alert = topAlert()) {
    int index = alert->cancelButtonIndex();
    if (index < 0 && alert->buttonTitles().size() == 1) index = 0;
    if (index >= 0) alert->press(index);
    return;
  }
  if (back_handler_) back_handler_();
}

void Application::scrollWheel(Point p, double dx, double dy) {
  if (ignoring_ > 0 || touch_active_ || topAlert()) return;
  if (dx == 0 && dy == 0) return;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  // A wheel's drag in progress goes on where it began, wherever its finger has gone since.
  if (auto target = wheel_target_.lock()) {
    wheelDrag(*target, 0, p, dx, dy);
    return;
  }
  View* hit = window_->hitTest(p);
  for (View* v = hit; v; v = v->superview()) {
    auto* sv = dynamic_cast<ScrollView*>(v);
    if (!sv) continue;
    if (sv->canScroll(dx, dy)) {
      sv->scrollByWheel(dx, dy);
      return;
    }
    // A view that moves only sideways (the enlarged box) takes a plain wheel sideways, as the
    // flags do.
    if (dx == 0 && sv->canScroll(dy, 0) && !sv->canScroll(0, dy)) {
      sv->scrollByWheel(dy, 0);
      return;
    }
  }
  Touch at = makeTouch(p, 1);
  for (View* v = hit; v; v = v->superview()) {
    if (int axes = v->wheelDragAxes(at.locationInView(v)); axes != View::Wheel_None) {
      // The touches go where a finger's would, to the view under the pointer.
      wheel_owner_ = v->weak_from_this();
      wheelDrag(*hit, axes, p, dx, dy);
      return;
    }
  }
}

void Application::wheelDrag(View& target, int axes, Point p, double dx, double dy) {
  if (axes != 0) {
    wheel_target_ = target.weak_from_this();
    wheel_start_ = wheel_finger_ = p;
    wheel_axes_ = axes;
    target.touchesBegan(makeTouch(p, 1));
  }
  // The finger moves against the content; a sideways view takes a plain wheel sideways.
  Point step{-dx, -dy};
  if (wheel_axes_ == View::Wheel_Sideways) step = {std::fabs(dx) >= std::fabs(dy) ? -dx : -dy, 0};
  if (wheel_axes_ == View::Wheel_Upright) step = {0, std::fabs(dy) >= std::fabs(dx) ? -dy : -dx};
  Point next{wheel_finger_.x + step.x, wheel_finger_.y + step.y};
  // The finger stays where the view takes the wheel: at its edge it waits for the wheel to rest
  // rather than leave, which would let go of what it drags with all its speed.
  std::shared_ptr<View> owner = wheel_owner_.lock();
  if (owner &&
      owner->wheelDragAxes(makeTouch(next, 1).locationInView(owner.get())) != View::Wheel_None) {
    wheel_finger_ = next;
    target.touchesMoved(makeTouch(wheel_finger_, 1));
  }
  uint64_t generation = ++wheel_generation_;
  loop_.after(kWheelRest, [this, generation] { endWheelDrag(generation); });
}

void Application::endWheelDrag(uint64_t generation) {
  if (generation != 0 && generation != wheel_generation_) return;
  std::shared_ptr<View> target = wheel_target_.lock();
  wheel_target_.reset();
  if (!target) return;
  // The finger rested before it lifts: a last step of no length, so nothing is thrown and what
  // it dragged settles where it is, as after a finger that stopped.
  target->touchesMoved(makeTouch(wheel_finger_, 1));
  Point end = wheel_finger_;
  double mx = end.x - wheel_start_.x, my = end.y - wheel_start_.y;
  double moved = std::fabs(mx) + std::fabs(my);
  if (moved < kWheelTapSlack) {
    // It lifts further along its own way (sideways when it went nowhere), so it is no tap.
    double ux = moved > 0 ? mx / moved : (wheel_axes_ == View::Wheel_Upright ? 0 : 1);
    double uy = moved > 0 ? my / moved : (wheel_axes_ == View::Wheel_Upright ? 1 : 0);
    end = {wheel_start_.x + ux * kWheelTapSlack, wheel_start_.y + uy * kWheelTapSlack};
  }
  target->touchesEnded(makeTouch(end, 1));
}

void Application::keyBackspace() {
  if (first_responder_) first_responder_->deleteBackward();
}

void Application::setChromeHint(const std::string& hint) {
  if (chrome_hint_ == hint) return;
  chrome_hint_ = hint;
  markDirty();
}

void Application::setWeatherNote(const std::string& note) {
  if (weather_note_ == note) return;
  weather_note_ = note;
  markDirty();
}

std::shared_ptr<Image> Application::pictureOfLayer(const View& view) const {
  return layer_painter_ ? layer_painter_(view, scale_, loop_.now()) : nullptr;
}

void Application::setApplicationIconBadgeNumber(int n) {
  if (badge_ == n) return;
  badge_ = n;
  EventLog::shared().record("badge", std::to_string(n));
  // The badge shows in the window's title, not in the screen's pixels.
  ++changes_;
}

bool Application::openURL(const std::string& url) {
  // Only web addresses leave the application; anything else could start a local program.
  bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
  if (!web || url.find_first_of(" \n\r\t") != std::string::npos) {
    log("openURL refused: not a web address");
    return false;
  }
  EventLog::shared().record("open", url);
  if (opener_) opener_(url);
  return true;
}

void Application::enterBackground() {
  if (in_background_) return;
  if (delegate_) delegate_->applicationWillResignActive();
  in_background_ = true;
  if (delegate_) delegate_->applicationDidEnterBackground();
}

void Application::enterForeground() {
  if (!in_background_) return;
  in_background_ = false;
  if (delegate_) delegate_->applicationWillEnterForeground();
}

void Application::terminate() {
  if (delegate_) delegate_->applicationWillTerminate();
}

void Application::registerNamedView(const std::string& name, std::shared_ptr<View> view) {
  named_[name] = view;
}

View* Application::namedView(const std::string& name) const {
  auto it = named_.find(name);
  if (it == named_.end()) return nullptr;
  return it->second.lock().get();
}

std::vector<std::string> Application::namedViewNames() const {
  std::vector<std::string> names;
  for (auto& [name, view] : named_)
    if (!view.expired()) names.push_back(name);
  return names;
}

void Application::viewWillLeaveTree(View* view) {
  if (first_responder_ && static_cast<View*>(first_responder_)->isDescendantOfView(view))
    first_responder_ = nullptr;
  // A view taken away under the finger hears that its touch is over (a button loses its
  // highlight); the rest of the touch goes nowhere.
  if (auto target = touch_target_.lock()) {
    if (target->isDescendantOfView(view)) {
      touch_target_.reset();
      target->touchesCancelled(makeTouch(touch_last_, 1));
    }
  }
}

}  // namespace platform
