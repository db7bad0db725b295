// Keeps the desktop libraries from starting a D-Bus session bus of their own.
#pragma once

#include <string>

namespace platform {

// The address of the session bus that runs: DBUS_SESSION_BUS_ADDRESS, else the user's bus socket
// in the runtime folder; "" when there is none (or the address names none, as set below).
std::string sessionBusAddress();

// When no session bus runs, libdbus and GLib start one on first use ("dbus-launch
// --autolaunch"), and that daemon stays behind long after this program has ended. SDL asks for
// the session bus as soon as its video starts (for input methods and the screen saver), so the
// window alone would leave one behind on every start without a bus. Called before any library
// looks for the bus: when there is none to find, the session bus address is set to one that
// names no bus, so every such look-up fails at once instead; programs started from here inherit
// it and start no bus either. A session bus that runs (its address set, or the user's bus socket
// in the runtime folder) is left to be used. The system bus is not concerned.
void keepSessionBusFromAutolaunching();

}  // namespace platform
