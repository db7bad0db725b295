// What the AT-SPI bridge's files share: the names of the bus objects and interfaces, the path of
// each node, the D-Bus side and the handlers of the interfaces' methods and properties.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/access/AccessibleTree.h"
#include "platform/access/AtSpiBridge.h"

namespace platform {

constexpr const char* kAccessiblePath = "/org/a11y/atspi/accessible";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr const char* kCachePath = "/org/a11y/atspi/cache";
constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kApplication = "org.a11y.atspi.Application";
constexpr const char* kCache = "org.a11y.atspi.Cache";
constexpr const char* kEventObject = "org.a11y.atspi.Event.Object";
constexpr const char* kEventFocus = "org.a11y.atspi.Event.Focus";

// The object path of a node.
std::string pathOf(uint64_t id);
// The node a path names: 0 for none.
uint64_t idOfPath(const char* path);
// The AT-SPI interfaces a node offers.
std::vector<const char*> interfacesOf(const AccessibleNode& n);

struct AtSpiBridge::Service {
  AtSpiBridge* bridge = nullptr;
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* info = nullptr;
  std::string unique_name;
  std::string desktop_name = kRegistry, desktop_path = kRootPath;
  guint subtree = 0, cache = 0;
  std::mutex mutex;  // guards snapshot, requests and the desktop's reference
  std::shared_ptr<const AccessibleSnapshot> snapshot;
  std::vector<Request> requests;

  GDBusInterfaceInfo* interface(const char* name) const {
    return g_dbus_node_info_lookup_interface(info, name);
  }
  std::shared_ptr<const AccessibleSnapshot> current() {
    std::lock_guard<std::mutex> lock(mutex);
    return snapshot;
  }
  GVariant* ref(uint64_t id) {
    if (id == 0) return g_variant_new("(so)", "", kNullPath);
    return g_variant_new("(so)", unique_name.c_str(), pathOf(id).c_str());
  }
  GVariant* parentRef(const AccessibleNode& n) {
    if (n.id == AccessibleTree::Root_Id) {
      std::lock_guard<std::mutex> lock(mutex);
      return g_variant_new("(so)", desktop_name.c_str(), desktop_path.c_str());
    }
    return ref(n.parent);
  }
  void ask(Request r) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      requests.push_back(r);
    }
    bridge->wake_->wake();
  }
};

// What a screen reader asks of a node through the Accessible, Component, Action and Application
// interfaces, answered from the latest snapshot (AtSpiBridge_Methods.cpp).
void methodCall(GDBusConnection*, const char*, const char* path, const char* iface,
                const char* method, GVariant* params, GDBusMethodInvocation* call, gpointer data);
GVariant* getProperty(GDBusConnection*, const char*, const char* path, const char* iface,
                      const char* property, GError** error, gpointer data);
gboolean setProperty(GDBusConnection*, const char*, const char*, const char*, const char*,
                     GVariant*, GError**, gpointer);

}  // namespace platform
