// What the window gives assistive technologies and the keyboard: the accessibility tree served
// over AT-SPI, and the keyboard's focus, which Tab moves through the screen's controls in
// reading order and Space or Return activates, shown as a ring around the focused control.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/access/AccessibleTree.h"
#include "platform/access/AtSpiBridge.h"

namespace platform {

class Application;
class AlertView;

class Accessibility {
 public:
  enum class Key { Tab, Space, Return, Left, Right, Up, Down };

  // `serve`: whether to offer the tree on the accessibility bus (off for the tests that only
  // need the keyboard).
  explicit Accessibility(Application& app, bool serve = true);
  void setTranslator(AccessibleTree::Translator t) { tree_.setTranslator(std::move(t)); }
  // Screen points to the window's coordinates, for the places assistive technologies are told.
  void setMapper(AccessibleTree::Mapper m) { tree_.setMapper(std::move(m)); }

  // After the window's events: does what assistive technologies asked, follows an alert that
  // came or went with the focus, and offers the tree anew when the screen changed. `x`, `y`:
  // the window's place on the desktop; `active`: whether it has the desktop's focus.
  void update(int x, int y, bool active);
  // A key for the focus; answers whether it took it (otherwise the key does what it did).
  bool handleKey(Key key, bool shift);
  // Whether typed text is the Space the focus took, which is then not typed.
  bool swallowText(const char* text);
  // Where the ring goes, in screen points; false when none shows (the keyboard's focus has not
  // been used, or the focused control is gone).
  bool ring(Rect& out) const;
  // Whether the ring moved or went since the last call, so that the window shows it.
  bool takeRingChanged();
  uint64_t focused() const { return tree_.focused(); }
  // The focused control's name, "" for none.
  std::string focusedName() const;

 private:
  std::shared_ptr<const AccessibleSnapshot> snapshot();
  void setFocus(uint64_t id);
  void followAlert(const AccessibleSnapshot& s);
  void keepFocusValid(const AccessibleSnapshot& s);
  void moveInList(const AccessibleSnapshot& s, const AccessibleNode& n, bool down);
  void moveAlongLine(const AccessibleSnapshot& s, const AccessibleNode& n, bool right);

  Application& app_;
  AccessibleTree tree_;
  std::unique_ptr<AtSpiBridge> bridge_;
  std::shared_ptr<const AccessibleSnapshot> last_;
  uint64_t last_change_ = ~uint64_t{0};
  int last_x_ = 0, last_y_ = 0;
  bool last_active_ = false;
  bool dirty_ = true;
  bool keyboard_ = false;
  bool swallow_space_ = false;
  bool ring_changed_ = false;
  Rect ring_;
  bool ring_shown_ = false;
  const AlertView* alert_ = nullptr;
  uint64_t before_alert_ = 0;
};

}  // namespace platform
