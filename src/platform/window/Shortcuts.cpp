// The window's keys and pointer gestures.
#include "platform/window/Shortcuts.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace platform {

namespace {

// Keeps one constant table of keys and gestures and gives it out in two forms: the rows themselves
// with their count, or a text in two aligned columns. Both walk the same array, so adding,
// removing or moving a row changes both, in the array's order. The rows are static, so the pointer
// handed out stays good for the whole run.
constexpr Shortcut kShortcuts[] = {
    {"mouse button", "touch: tap, hold and drag as with a finger"},
    {"wheel, touchpad",
     "scroll the view under the pointer (Shift+wheel: sideways); turn the flags and the globe"},
    {"wider window", "turns the device to landscape (the graphs); taller turns it back"},
    {"Ctrl+Left, Ctrl+Right", "turn the device to landscape"},
    {"Ctrl+Up", "turn the device back to portrait"},
    {"Tab, Shift+Tab", "move the focus to the next or the previous control"},
    {"Space", "press the control that has the focus (Return too)"},
    {"arrow keys", "along a list; turn the flags, the detailed box and the satellite frames"},
    {"Escape", "the alert's cancel button; else back, or close what is open"},
    {"Return", "the alert's default button; in a text field, its return key"},
    {"typing, Backspace", "go to the text field that has the keyboard"},
    {"Ctrl+V", "paste into the text field that has the keyboard"},
    {"F11", "full screen on and off"},
    {"F1", "this list of keys on and off"},
};

}  // namespace

const Shortcut* desktopShortcuts(int& count) {
  count = static_cast<int>(std::size(kShortcuts));
  return kShortcuts;
}

std::string desktopShortcutsText(int indent) {
  size_t width = 0;
  // The longest keys text sets the column: at 21 characters for "Ctrl+Left, Ctrl+Right", "F11" is
  // followed by 21 + 2 - 3 = 20 spaces. No row is longer than the maximum, so the unsigned
  // subtraction below cannot wrap.
  for (const auto& s : kShortcuts) width = std::max(width, std::strlen(s.keys));
  std::string out;
  for (const auto& s : kShortcuts) {
    out += std::string(static_cast<size_t>(indent), ' ') + s.keys;
    out += std::string(width + 2 - std::strlen(s.keys), ' ');
    out += s.what;
    out += '\n';
  }
  return out;
}

}  // namespace platform
