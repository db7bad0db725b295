// Opens web addresses in the desktop's browser through xdg-open, started directly (no shell), so
// nothing in the address is ever read as a command.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Starts `xdg-open URL` for an http or https address; `done` hears on the run loop whether the
// address was opened: false when it is refused, when xdg-open is not there or when it finds no
// browser. The program is collected when it ends, never left behind as a zombie.
void openWithDesktop(const std::string& url, std::function<void(bool opened)> done = nullptr);

// The opener to install with Application::setOpener: an address that no browser opens is shown
// to the person, with a button that copies it.
std::function<void(const std::string&)> desktopOpener();

}  // namespace platform
