// What the window and the desktop around it tell each other: the window's icon, its name for
// the desktop's dialogs, and text pasted from the desktop's clipboard.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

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

// Xlib also throws a user's cache away once it is a day old, however often it was read, so the
// first start of each day would read the whole table again. A cache file in `folder` (the
// user's own, not writable by others) that is between half a day and a day old and newer than
// every compose file Xlib may read (`compose_files`) is given the time `now`: it then lasts as
// long as the program starts at least once a day, and a compose file changed after it was made
// still makes it stale, Xlib's one test being the two files' times. Answers how many were.
int refreshComposeCache(const std::string& folder, const std::vector<std::string>& compose_files,
                        std::time_t now);
// The same for the folder XCOMPOSECACHE names, after a window's input method opened: the compose
// files are XCOMPOSEFILE, ~/.XCompose and every locale's under XLOCALEDIR or the system's X11
// locale folder. Nothing for the superuser, whose caches Xlib never reads.
void refreshComposeCacheInUse();

}  // namespace platform
