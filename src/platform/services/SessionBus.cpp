// Keeps the desktop libraries from starting a D-Bus session bus of their own.
#include "platform/services/SessionBus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace platform {

namespace {

// An address of a kind no D-Bus library can connect to, which stops the look-up before it
// starts a bus.
constexpr const char* kNoBus = "disabled:";

bool sessionBusRuns() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  // The per-user bus of systemd and dbus-user-session, which both libraries find by themselves.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st{};
  return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

void keepSessionBusFromAutolaunching() {
  if (!sessionBusRuns()) setenv("DBUS_SESSION_BUS_ADDRESS", kNoBus, 1);
}

}  // namespace platform
