// What the window and the desktop around it tell each other: the window's icon, its name for
// the desktop's dialogs, and text pasted from the desktop's clipboard.
#pragma once

#include <cstddef>
#include <string>

struct SDL_Window;

namespace platform {

// The application's icon on the window, for task bars and window switchers that do not look for
// the menu entry (a run from the build tree has none).
void setWindowIcon(SDL_Window* window);

// How the desktop's portal names the window ("x11:<id in hex>"; "" where it has no name for it),
// so that its dialogs stay above it.
std::string portalWindowName(SDL_Window* window);

// Clipboard text as a text field takes it: its first line, without control characters, at most
// kMaxPaste bytes cut at a character's start (a city name, not whatever was copied last).
constexpr size_t kMaxPaste = 200;
std::string pastedLine(const char* text);

// Xlib reads the keyboard's compose table, thousands of lines, each time a window's input method
// opens, which was a third of the time to the first window; from a cache folder it maps the
// table ready made. It uses XCOMPOSECACHE, or ~/.compose-cache where the user made one; where
// there is neither, XCOMPOSECACHE names the program's own cache folder, which is made. Called
// before any thread starts, as it sets the environment. Answers the folder in use ("" for none).
// Xlib keeps no cache for the superuser, whatever is set.
std::string keepComposeTableCached();

}  // namespace platform
