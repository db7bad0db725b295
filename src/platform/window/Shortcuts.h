// The window's keys and pointer gestures, listed once for --help, the F1 overlay and the docs.
#pragma once

#include <string>

namespace platform {

struct Shortcut {
  const char* keys;
  const char* what;
};

// Every shortcut in the order they are listed.
const Shortcut* desktopShortcuts(int& count);
// The list as aligned text lines, each indented by `indent` spaces and ending in a line break.
std::string desktopShortcutsText(int indent);

}  // namespace platform
