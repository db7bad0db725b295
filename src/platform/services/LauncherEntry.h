// The count on the application's icon where docks show one (Ubuntu Dock, Dash to Dock, KDE's
// task manager): the com.canonical.Unity.LauncherEntry "Update" signal on the session bus, which
// those docks listen to for every application.
#pragma once

#include <optional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace platform {

class LauncherEntry {
 public:
  // `desktop_id` is the desktop entry's name without ".desktop".
  explicit LauncherEntry(std::string desktop_id);
  ~LauncherEntry();
  LauncherEntry(const LauncherEntry&) = delete;
  LauncherEntry& operator=(const LauncherEntry&) = delete;

  // Tells the docks the count (hidden when 0), once for each change. Without a session bus
  // nothing is told, and nothing is tried again.
  void setCount(long long count);

 private:
  std::string uri_;
  GDBusConnection* bus_ = nullptr;
  bool connected_ = false;
  std::optional<long long> told_;
};

}  // namespace platform
