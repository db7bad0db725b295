// What an X window shows, read back from the X server, written as a PNG to the build folder's
// desktop-screenshots/ for the documentation.
#pragma once

#include <string>

typedef struct _XDisplay Display;

namespace e2e {

// False when the window cannot be read or the file not written.
bool saveWindowPicture(Display* display, unsigned long window, const std::string& name);

}  // namespace e2e
