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

bool isSocket(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A value of a D-Bus address: bytes outside the few it may hold as they are go as %XX.
std::string escapedValue(const std::string& value) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : value) {
    bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                 c == '-' || c == '_' || c == '/' || c == '.' || c == '\\' || c == '*';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string sessionBusAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return std::string(address) == kNoBus ? "" : address;
  // The per-user bus of systemd and dbus-user-session, which both libraries find by themselves.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || *runtime != '/') return "";
  std::string socket = std::string(runtime) + "/bus";
  return isSocket(socket) ? "unix:path=" + escapedValue(socket) : "";
}

void keepSessionBusFromAutolaunching() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if ((!address || !*address) && sessionBusAddress().empty())
    setenv("DBUS_SESSION_BUS_ADDRESS", kNoBus, 1);
}

}  // namespace platform
