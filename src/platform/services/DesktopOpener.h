// Opens web addresses in the desktop's browser through xdg-open, started directly (no shell), so
// nothing in the address is ever read as a command.
#pragma once

#include <sys/types.h>
#include <functional>
#include <string>

namespace platform {

// Starts `xdg-open URL` for an http or https address; answers the child's process id, or -1 when
// the address is refused or xdg-open cannot be started (a missing xdg-open is not an error: the
// address simply stays unopened). Finished children are collected at the next call.
pid_t openWithDesktop(const std::string& url);

// The opener to install with Application::setOpener.
std::function<void(const std::string&)> desktopOpener();

}  // namespace platform
