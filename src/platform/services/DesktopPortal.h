// The desktop's own file chooser through xdg-desktop-portal on the session bus: the dialog a
// GNOME, KDE or sandboxed desktop shows every application, in its own look.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class PortalOutcome {
  Chosen,       // the person chose the path given
  Cancelled,    // the person closed the dialog
  Unavailable,  // no bus, no portal or no file chooser behind it: ask some other way
};

// Asks the portal where to save a file named `suggested_name`, starting in `folder`, for the
// window `parent_window` ("x11:<id>", or "" for none), on the session bus that runs (a bus is
// never started to ask it). `done` hears the outcome on the run loop; without a running
// application the portal is Unavailable at once.
void portalSaveFile(const std::string& title, const std::string& suggested_name,
                    const std::string& folder, const std::string& parent_window,
                    std::function<void(PortalOutcome, const std::string&)> done);

}  // namespace platform
