// What the window's files share: the start of SDL's video, which both the display check and the
// making of a window do (DesktopWindow_Video.cpp).
#pragma once

#include <string>

namespace platform {

// What the program says when no window can be opened.
extern const char* const kNoDisplay;

// The video subsystem that the display check started, kept for the window.
extern bool video_held;

// Starts SDL's video on a real display; false, with error saying why, where there is none.
bool startVideo(std::string& error);

}  // namespace platform
