// The dock's count over GDBus.
#include "platform/services/LauncherEntry.h"

#include <gio/gio.h>

#include <utility>

#include "platform/Log.h"
#include "platform/services/SessionBus.h"

namespace platform {

namespace {

// Broadcasts one number for an application icon as a D-Bus signal. The first count worth telling
// opens a private connection to the session bus, which the object keeps and reuses until its
// destructor flushes and releases it. The signal names no destination and no reply is awaited, so
// a failure shows at most in the log.
constexpr const char* kPath = "/com/canonical/unity/launcherentry/cirrodyne";
constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

}  // namespace

LauncherEntry::LauncherEntry(std::string desktop_id)
    : uri_("application://" + std::move(desktop_id) + ".desktop") {}

LauncherEntry::~LauncherEntry() {
  if (!bus_) return;
  // What was sent leaves before the connection closes.
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  g_object_unref(bus_);
}

void LauncherEntry::setCount(long long count) {
  if (told_ == count) return;
  // Nothing to take back: a count of 0 at the start is what the docks show already.
  if (!told_ && count == 0) return;
  // Recorded before anything is sent, so a count that fails to go out is not sent again when the
  // same value is set.
  told_ = count;
  // The flag is set before connecting: after a failure bus_ stays null and later counts end at the
  // check below.
  if (!connected_) {
    connected_ = true;
    std::string address = sessionBusAddress();
    if (address.empty()) return;
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus_) {
      log(std::string("LauncherEntry: no session bus: ") + (error ? error->message : ""));
      if (error) g_error_free(error);
      return;
    }
  }
  if (!bus_) return;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count != 0));
  GError* error = nullptr;
  // g_variant_new consumes the builder and the emit call takes the floating variant, so neither is
  // released here.
  if (!g_dbus_connection_emit_signal(bus_, nullptr, kPath, kInterface, "Update",
                                     g_variant_new("(sa{sv})", uri_.c_str(), &properties),
                                     &error)) {
    log(std::string("LauncherEntry: ") + (error ? error->message : ""));
    if (error) g_error_free(error);
  }
}

}  // namespace platform
