// The accessibility tree's service and the keyboard's focus.
#include "platform/access/Accessibility.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/AlertView.h"
#include "platform/Application.h"

namespace platform {

namespace {

// Points a key moves what it scrolls or turns: one notch of a wheel.
constexpr double kKeyStep = 40;

}  // namespace

Accessibility::Accessibility(Application& app, bool serve) : app_(app), tree_(app) {
  if (serve) bridge_ = std::make_unique<AtSpiBridge>(app.loop().waker());
}

std::shared_ptr<const AccessibleSnapshot> Accessibility::snapshot() {
  if (!last_ || dirty_ || app_.changeCount() != last_change_) {
    last_ = tree_.build();
    last_change_ = app_.changeCount();
    dirty_ = false;
  }
  return last_;
}

void Accessibility::setFocus(uint64_t id) {
  if (id == tree_.focused()) return;
  tree_.setFocused(id);
  dirty_ = true;
}

void Accessibility::followAlert(const AccessibleSnapshot& s) {
  const AlertView* top = app_.topAlert();
  if (top == alert_) return;
  if (top && !alert_) before_alert_ = tree_.focused();
  alert_ = top;
  if (!top) {
    // The alert gives the focus back to what had it, when that is still there to take it.
    auto order = s.focusOrder();
    bool back = std::find(order.begin(), order.end(), before_alert_) != order.end();
    setFocus(back ? before_alert_ : 0);
    before_alert_ = 0;
    return;
  }
  // An alert takes the focus: on its default button, else its first.
  const auto& titles = top->buttonTitles();
  int preferred = top->defaultButtonIndex();
  uint64_t alert = s.topAlert(), first = 0, chosen = 0;
  for (const auto& n : s.nodes) {
    if (n.parent != alert || !n.focusable()) continue;
    if (!first) first = n.id;
    if (preferred >= 0 && static_cast<size_t>(preferred) < titles.size() &&
        n.name == titles[static_cast<size_t>(preferred)] && !chosen)
      chosen = n.id;
  }
  setFocus(chosen ? chosen : first);
}

void Accessibility::keepFocusValid(const AccessibleSnapshot& s) {
  uint64_t f = tree_.focused();
  if (!f) return;
  auto order = s.focusOrder();
  // A control that went, or that is hidden or covered now, loses the focus.
  if (std::find(order.begin(), order.end(), f) == order.end()) setFocus(0);
}

void Accessibility::update(int x, int y, bool active) {
  if (x != last_x_ || y != last_y_ || active != last_active_) {
    last_x_ = x;
    last_y_ = y;
    last_active_ = active;
    tree_.setWindowOrigin(x, y);
    tree_.setWindowActive(active);
    dirty_ = true;
  }
  if (bridge_)
    for (const auto& r : bridge_->takeRequests()) {
      if (r.kind == AtSpiBridge::Request::Action) {
        tree_.doAction(r.id, r.index);
      } else {
        setFocus(r.id);
        keyboard_ = true;
      }
      dirty_ = true;
    }
  bool served = bridge_ && bridge_->connected();
  if (!served && !keyboard_ && !app_.topAlert() && !alert_) return;
  auto s = snapshot();
  followAlert(*s);
  keepFocusValid(*snapshot());
  s = snapshot();
  Rect ring;
  const AccessibleNode* n = keyboard_ ? s->find(tree_.focused()) : nullptr;
  bool shown = n != nullptr;
  if (n) ring = n->screen;
  if (shown != ring_shown_ || (shown && !(ring == ring_))) ring_changed_ = true;
  ring_shown_ = shown;
  ring_ = ring;
  if (served) bridge_->publish(s);
}

bool Accessibility::ring(Rect& out) const {
  if (!ring_shown_) return false;
  out = ring_;
  return true;
}

std::string Accessibility::focusedName() const {
  const AccessibleNode* n = last_ ? last_->find(tree_.focused()) : nullptr;
  return n ? n->name : "";
}

bool Accessibility::takeRingChanged() {
  bool changed = ring_changed_;
  ring_changed_ = false;
  return changed;
}

bool Accessibility::swallowText(const char* text) {
  if (swallow_space_) {
    swallow_space_ = false;
    if (text && std::strcmp(text, " ") == 0) return true;
  }
  // Typing on a focused text field goes into it: the field takes the keyboard first.
  if (keyboard_ && tree_.focused() && !tree_.hasKeyboard(tree_.focused())) {
    const AccessibleNode* n = last_ ? last_->find(tree_.focused()) : nullptr;
    if (n && n->role == atspi::Role_Entry) {
      tree_.focusField(n->id);
      dirty_ = true;
    }
  }
  return false;
}

void Accessibility::moveInList(const AccessibleSnapshot& s, const AccessibleNode& n, bool down) {
  auto rows = [&](const AccessibleSnapshot& in) {
    std::vector<uint64_t> out;
    for (uint64_t id : in.focusOrder())
      if (const AccessibleNode* r = in.find(id); r && r->parent == n.parent) out.push_back(id);
    return out;
  };
  auto list = rows(s);
  auto it = std::find(list.begin(), list.end(), n.id);
  if (it != list.end()) {
    if (down && it + 1 != list.end()) return setFocus(*(it + 1));
    if (!down && it != list.begin()) return setFocus(*(it - 1));
  }
  // At the edge of what shows: the list scrolls by a row, and the row that came in takes it.
  const AccessibleNode* table = s.find(n.parent);
  if (!table) return;
  app_.scrollWheel(table->screen.center(), 0, down ? n.screen.height : -n.screen.height);
  dirty_ = true;
  auto after = rows(*snapshot());
  if (!after.empty()) setFocus(down ? after.back() : after.front());
}

void Accessibility::moveAlongLine(const AccessibleSnapshot& s, const AccessibleNode& n,
                                  bool right) {
  uint64_t best = 0;
  double best_x = 0;
  for (uint64_t id : s.focusOrder()) {
    const AccessibleNode* c = s.find(id);
    if (!c || c->id == n.id || c->parent != n.parent) continue;
    if (std::abs(c->screen.center().y - n.screen.center().y) > n.screen.height / 2) continue;
    double x = c->screen.x;
    bool ahead = right ? x > n.screen.x : x < n.screen.x;
    if (ahead && (!best || (right ? x < best_x : x > best_x))) {
      best = c->id;
      best_x = x;
    }
  }
  if (best) setFocus(best);
}

bool Accessibility::handleKey(Key key, bool shift) {
  auto s = snapshot();
  if (key == Key::Tab) {
    keyboard_ = true;
    auto order = s->focusOrder();
    if (!order.empty()) {
      auto it = std::find(order.begin(), order.end(), tree_.focused());
      size_t count = order.size(), i = 0;
      if (it == order.end())
        i = shift ? count - 1 : 0;
      else
        i = (static_cast<size_t>(it - order.begin()) + (shift ? count - 1 : 1)) % count;
      setFocus(order[i]);
    }
    update(last_x_, last_y_, last_active_);
    return true;
  }
  const AccessibleNode* n = keyboard_ ? s->find(tree_.focused()) : nullptr;
  if (!n || !n->focusable()) return false;
  // In a text field that has the keyboard Space is typed and Return is the field's own key;
  // one without it takes the keyboard as from a tap.
  bool field = n->role == atspi::Role_Entry && tree_.hasKeyboard(n->id);
  switch (key) {
    case Key::Space:
    case Key::Return:
      if (field) return false;
      if (tree_.doAction(n->id, 0) && key == Key::Space) swallow_space_ = true;
      dirty_ = true;
      break;
    case Key::Up:
    case Key::Down:
      if (const AccessibleNode* p = s->find(n->parent); p && p->role == atspi::Role_Table) {
        moveInList(*s, *n, key == Key::Down);
        break;
      }
      [[fallthrough]];
    case Key::Left:
    case Key::Right: {
      if (field && (key == Key::Left || key == Key::Right)) return false;
      // Whatever scrolls or turns under the control moves a wheel's notch: the carousel, the
      // detailed box, the satellite frames.
      double dx = key == Key::Left ? -kKeyStep : key == Key::Right ? kKeyStep : 0;
      double dy = key == Key::Up ? -kKeyStep : key == Key::Down ? kKeyStep : 0;
      uint64_t before = app_.changeCount();
      app_.scrollWheel(n->screen.center(), dx, dy);
      dirty_ = true;
      // Where nothing moves, Left and Right go along the controls of the line (the satellite
      // viewer's frames).
      if (app_.changeCount() == before && dx != 0) moveAlongLine(*s, *n, dx > 0);
      break;
    }
    case Key::Tab:
      break;
  }
  update(last_x_, last_y_, last_active_);
  return true;
}

}  // namespace platform
