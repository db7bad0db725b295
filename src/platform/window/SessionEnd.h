// The ends of a desktop session that come without the window's close button: the display
// server stopping or its connection breaking (logout), the window destroyed by another program,
// a hang-up or termination signal, the session manager's request to end. Each ends the program
// as closing the window does, with the person's settings and cities written first.
#pragma once

#include <functional>

// SDL's types, named here without its header, which the layers above the platform do not see.
struct SDL_Window;
union SDL_Event;

namespace platform {

// What must be done before the process ends when it can no longer go on (the display is gone):
// the application's files written. Replaced by the next call; nullptr forgets it.
void setLastWords(std::function<void()> words);

// SIGHUP, SIGTERM and SIGINT are heard on a thread of their own: while a window is open they
// close it as its close button does (an SDL_QUIT event); before, the program ends as it would
// have without them. Called once, before the window's video starts.
void watchEndSignals();
// Whether a window takes the signals' quit event.
void setEndSignalsToWindow(bool window_open);
// Closes the window as its close button does, from any thread (the session manager's).
void endWindowSoon();

// Watches the X connection of the window `x_window`: when it breaks the last words are said and
// the process ends; when the window is destroyed from outside (by the window manager or a tool),
// windowGone() answers true and the errors about it are not fatal. Does nothing on Wayland.
void watchDisplay(SDL_Window* window);
bool windowGone();

// Whether `event` (an SDL_SYSWMEVENT) says the watched window was destroyed.
bool isWindowDestroyed(const SDL_Event& event);

}  // namespace platform
