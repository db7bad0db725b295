// The AT-SPI2 service over GDBus, on a thread and a GLib main context of its own.
#include "platform/access/AtSpiBridge.h"

#include <gio/gio.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/Log.h"
#include "platform/services/SessionBus.h"

namespace platform {

namespace {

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
// A bus that does not answer by then is not going to; the window does not wait for it.
constexpr int kCallTimeoutMs = 3000;

// The interfaces as AT-SPI defines them, as far as this tree implements them.
constexpr const char* kIntrospection = R"xml(<node>
<interface name="org.a11y.atspi.Accessible">
  <property name="Name" type="s" access="read"/>
  <property name="Description" type="s" access="read"/>
  <property name="Parent" type="(so)" access="read"/>
  <property name="ChildCount" type="i" access="read"/>
  <property name="Locale" type="s" access="read"/>
  <property name="AccessibleId" type="s" access="read"/>
  <method name="GetChildAtIndex"><arg direction="in" type="i"/><arg direction="out" type="(so)"/></method>
  <method name="GetChildren"><arg direction="out" type="a(so)"/></method>
  <method name="GetIndexInParent"><arg direction="out" type="i"/></method>
  <method name="GetRelationSet"><arg direction="out" type="a(ua(so))"/></method>
  <method name="GetRole"><arg direction="out" type="u"/></method>
  <method name="GetRoleName"><arg direction="out" type="s"/></method>
  <method name="GetLocalizedRoleName"><arg direction="out" type="s"/></method>
  <method name="GetState"><arg direction="out" type="au"/></method>
  <method name="GetAttributes"><arg direction="out" type="a{ss}"/></method>
  <method name="GetApplication"><arg direction="out" type="(so)"/></method>
  <method name="GetInterfaces"><arg direction="out" type="as"/></method>
</interface>
<interface name="org.a11y.atspi.Component">
  <method name="Contains"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="b"/></method>
  <method name="GetAccessibleAtPoint"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="(so)"/></method>
  <method name="GetExtents"><arg direction="in" type="u"/><arg direction="out" type="(iiii)"/></method>
  <method name="GetPosition"><arg direction="in" type="u"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetSize"><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetLayer"><arg direction="out" type="u"/></method>
  <method name="GetMDIZOrder"><arg direction="out" type="n"/></method>
  <method name="GrabFocus"><arg direction="out" type="b"/></method>
  <method name="GetAlpha"><arg direction="out" type="d"/></method>
</interface>
<interface name="org.a11y.atspi.Action">
  <property name="NActions" type="i" access="read"/>
  <method name="GetDescription"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
  <method name="GetName"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
  <method name="GetLocalizedName"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
  <method name="GetKeyBinding"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
  <method name="GetActions"><arg direction="out" type="a(sss)"/></method>
  <method name="DoAction"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
</interface>
<interface name="org.a11y.atspi.Application">
  <property name="ToolkitName" type="s" access="read"/>
  <property name="Version" type="s" access="read"/>
  <property name="AtspiVersion" type="s" access="read"/>
  <property name="Id" type="i" access="readwrite"/>
  <method name="GetLocale"><arg direction="in" type="u"/><arg direction="out" type="s"/></method>
  <method name="GetApplicationBusAddress"><arg direction="out" type="s"/></method>
</interface>
<interface name="org.a11y.atspi.Cache">
  <method name="GetItems"><arg direction="out" type="a((so)(so)(so)iiassusau)"/></method>
</interface>
</node>)xml";

const char* roleName(uint32_t role) {
  using namespace atspi;
  switch (role) {
    case Role_Alert:
      return "alert";
    case Role_Frame:
      return "frame";
    case Role_Image:
      return "image";
    case Role_Label:
      return "label";
    case Role_Panel:
      return "panel";
    case Role_Push_Button:
      return "push button";
    case Role_Scroll_Pane:
      return "scroll pane";
    case Role_Table:
      return "table";
    case Role_Toggle_Button:
      return "toggle button";
    case Role_Application:
      return "application";
    case Role_Entry:
      return "entry";
    case Role_Table_Row:
      return "table row";
    default:
      return "unknown";
  }
}

std::string pathOf(uint64_t id) {
  if (id == AccessibleTree::Root_Id) return kRootPath;
  return std::string(kAccessiblePath) + "/" + std::to_string(id);
}

// The node a path names: 0 for none.
uint64_t idOfPath(const char* path) {
  if (!path) return 0;
  if (std::strcmp(path, kRootPath) == 0) return AccessibleTree::Root_Id;
  size_t prefix = std::strlen(kAccessiblePath);
  if (std::strncmp(path, kAccessiblePath, prefix) != 0 || path[prefix] != '/') return 0;
  char* end = nullptr;
  unsigned long long id = std::strtoull(path + prefix + 1, &end, 10);
  return end && *end == '\0' ? id : 0;
}

const char* nodeName(const char* node) {
  return node ? node : "";
}

}  // namespace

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

namespace {

using Service = AtSpiBridge::Service;

std::vector<const char*> interfacesOf(const AccessibleNode& n) {
  std::vector<const char*> out{kAccessible};
  if (n.id == AccessibleTree::Root_Id) {
    out.push_back(kApplication);
    return out;
  }
  out.push_back(kComponent);
  if (!n.actions.empty()) out.push_back(kAction);
  return out;
}

Rect inCoordinates(const AccessibleSnapshot& s, const AccessibleNode& n, uint32_t coords) {
  Rect r = n.extents;
  if (coords == 0) {
    r.x += s.window_x;
    r.y += s.window_y;
  } else if (coords == 2) {
    if (const AccessibleNode* p = s.find(n.parent)) {
      r.x -= p->extents.x;
      r.y -= p->extents.y;
    }
  }
  return r;
}

bool inside(const AccessibleSnapshot& s, uint64_t id, uint64_t ancestor) {
  for (const AccessibleNode* n = s.find(id); n; n = s.find(n->parent))
    if (n->id == ancestor) return true;
  return false;
}

GVariant* extentsValue(const Rect& r) {
  return g_variant_new("((iiii))", static_cast<int>(r.x), static_cast<int>(r.y),
                       static_cast<int>(r.width), static_cast<int>(r.height));
}

void noSuchObject(GDBusMethodInvocation* call) {
  g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.UnknownObject",
                                             "The object has gone");
}

void methodCall(GDBusConnection*, const char*, const char* path, const char* iface,
                const char* method, GVariant* params, GDBusMethodInvocation* call, gpointer data) {
  auto* svc = static_cast<Service*>(data);
  auto snap = svc->current();
  uint64_t id = idOfPath(path);
  const AccessibleNode* n = snap ? snap->find(id) : nullptr;
  if (!n) {
    noSuchObject(call);
    return;
  }
  std::string m = method;
  if (std::strcmp(iface, kAccessible) == 0) {
    if (m == "GetChildAtIndex") {
      gint32 i = 0;
      g_variant_get(params, "(i)", &i);
      uint64_t child = i >= 0 && static_cast<size_t>(i) < n->children.size() ? n->children[i] : 0;
      g_dbus_method_invocation_return_value(call, g_variant_new("(@(so))", svc->ref(child)));
    } else if (m == "GetChildren") {
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("a(so)"));
      for (uint64_t c : n->children) g_variant_builder_add_value(&b, svc->ref(c));
      g_dbus_method_invocation_return_value(call, g_variant_new("(a(so))", &b));
    } else if (m == "GetIndexInParent") {
      int index = n->id == AccessibleTree::Root_Id ? -1 : 0;
      if (const AccessibleNode* p = snap->find(n->parent))
        for (size_t i = 0; i < p->children.size(); ++i)
          if (p->children[i] == n->id) index = static_cast<int>(i);
      g_dbus_method_invocation_return_value(call, g_variant_new("(i)", index));
    } else if (m == "GetRelationSet") {
      g_dbus_method_invocation_return_value(call, g_variant_new("(a(ua(so)))", nullptr));
    } else if (m == "GetRole") {
      g_dbus_method_invocation_return_value(call, g_variant_new("(u)", n->role));
    } else if (m == "GetRoleName" || m == "GetLocalizedRoleName") {
      g_dbus_method_invocation_return_value(call, g_variant_new("(s)", roleName(n->role)));
    } else if (m == "GetState") {
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("au"));
      g_variant_builder_add(&b, "u", static_cast<guint32>(n->states & 0xFFFFFFFFu));
      g_variant_builder_add(&b, "u", static_cast<guint32>(n->states >> 32));
      g_dbus_method_invocation_return_value(call, g_variant_new("(au)", &b));
    } else if (m == "GetAttributes") {
      g_dbus_method_invocation_return_value(call, g_variant_new("(a{ss})", nullptr));
    } else if (m == "GetApplication") {
      g_dbus_method_invocation_return_value(
          call, g_variant_new("(@(so))", svc->ref(AccessibleTree::Root_Id)));
    } else if (m == "GetInterfaces") {
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
      for (const char* i : interfacesOf(*n)) g_variant_builder_add(&b, "s", i);
      g_dbus_method_invocation_return_value(call, g_variant_new("(as)", &b));
    } else {
      g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.UnknownMethod",
                                                 method);
    }
    return;
  }
  if (std::strcmp(iface, kComponent) == 0) {
    if (m == "Contains" || m == "GetAccessibleAtPoint") {
      gint32 x = 0, y = 0;
      guint32 coords = 0;
      g_variant_get(params, "(iiu)", &x, &y, &coords);
      auto holds = [&](const AccessibleNode& c) {
        Rect r = inCoordinates(*snap, c, coords);
        return CGRectContainsPoint(r, {static_cast<double>(x), static_cast<double>(y)});
      };
      if (m == "Contains") {
        g_dbus_method_invocation_return_value(call, g_variant_new("(b)", holds(*n)));
        return;
      }
      // The deepest node there: the last in reading order, which comes after its parents.
      uint64_t found = 0;
      for (const auto& c : snap->nodes)
        if (c.id != n->id && inside(*snap, c.id, n->id) && holds(c)) found = c.id;
      g_dbus_method_invocation_return_value(call, g_variant_new("(@(so))", svc->ref(found)));
    } else if (m == "GetExtents") {
      guint32 coords = 0;
      g_variant_get(params, "(u)", &coords);
      g_dbus_method_invocation_return_value(call, extentsValue(inCoordinates(*snap, *n, coords)));
    } else if (m == "GetPosition") {
      guint32 coords = 0;
      g_variant_get(params, "(u)", &coords);
      Rect r = inCoordinates(*snap, *n, coords);
      g_dbus_method_invocation_return_value(
          call, g_variant_new("(ii)", static_cast<int>(r.x), static_cast<int>(r.y)));
    } else if (m == "GetSize") {
      g_dbus_method_invocation_return_value(
          call, g_variant_new("(ii)", static_cast<int>(n->extents.width),
                              static_cast<int>(n->extents.height)));
    } else if (m == "GetLayer") {
      // The window's layer; an alert lies in the popup layer above it.
      g_dbus_method_invocation_return_value(
          call, g_variant_new("(u)", n->role == atspi::Role_Alert ? 5u : 3u));
    } else if (m == "GetMDIZOrder") {
      g_dbus_method_invocation_return_value(call, g_variant_new("(n)", 0));
    } else if (m == "GrabFocus") {
      bool can = n->focusable();
      if (can) svc->ask({AtSpiBridge::Request::Focus, n->id, 0});
      g_dbus_method_invocation_return_value(call, g_variant_new("(b)", can));
    } else if (m == "GetAlpha") {
      g_dbus_method_invocation_return_value(call, g_variant_new("(d)", 1.0));
    } else {
      g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.UnknownMethod",
                                                 method);
    }
    return;
  }
  if (std::strcmp(iface, kAction) == 0) {
    if (m == "GetActions") {
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("a(sss)"));
      for (const auto& a : n->actions) g_variant_builder_add(&b, "(sss)", a.c_str(), "", "");
      g_dbus_method_invocation_return_value(call, g_variant_new("(a(sss))", &b));
      return;
    }
    gint32 i = 0;
    g_variant_get(params, "(i)", &i);
    bool valid = i >= 0 && static_cast<size_t>(i) < n->actions.size();
    if (m == "DoAction") {
      // Done on the loop's thread as soon as it wakes, as a tap would be.
      if (valid) svc->ask({AtSpiBridge::Request::Action, n->id, i});
      g_dbus_method_invocation_return_value(call, g_variant_new("(b)", valid));
    } else if (m == "GetName" || m == "GetLocalizedName") {
      g_dbus_method_invocation_return_value(
          call, g_variant_new("(s)", valid ? n->actions[static_cast<size_t>(i)].c_str() : ""));
    } else {
      g_dbus_method_invocation_return_value(call, g_variant_new("(s)", ""));
    }
    return;
  }
  if (std::strcmp(iface, kApplication) == 0) {
    if (m == "GetLocale") {
      const char* locale = setlocale(LC_MESSAGES, nullptr);
      g_dbus_method_invocation_return_value(call, g_variant_new("(s)", locale ? locale : "C"));
    } else {
      // No bus of its own: everything goes through the accessibility bus.
      g_dbus_method_invocation_return_value(call, g_variant_new("(s)", ""));
    }
    return;
  }
  noSuchObject(call);
}

GVariant* getProperty(GDBusConnection*, const char*, const char* path, const char* iface,
                      const char* property, GError** error, gpointer data) {
  auto* svc = static_cast<Service*>(data);
  auto snap = svc->current();
  const AccessibleNode* n = snap ? snap->find(idOfPath(path)) : nullptr;
  if (!n) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "The object has gone");
    return nullptr;
  }
  std::string p = property;
  if (std::strcmp(iface, kAccessible) == 0) {
    if (p == "Name") return g_variant_new_string(n->name.c_str());
    if (p == "Description") return g_variant_new_string(n->description.c_str());
    if (p == "Parent") return svc->parentRef(*n);
    if (p == "ChildCount") return g_variant_new_int32(static_cast<gint32>(n->children.size()));
    if (p == "Locale") return g_variant_new_string("");
    if (p == "AccessibleId") return g_variant_new_string(std::to_string(n->id).c_str());
  } else if (std::strcmp(iface, kAction) == 0 && p == "NActions") {
    return g_variant_new_int32(static_cast<gint32>(n->actions.size()));
  } else if (std::strcmp(iface, kApplication) == 0) {
    if (p == "ToolkitName") return g_variant_new_string("Cirrodyne");
    if (p == "Version") return g_variant_new_string("1");
    if (p == "AtspiVersion") return g_variant_new_string("2.1");
    if (p == "Id") return g_variant_new_int32(0);
  }
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
  return nullptr;
}

gboolean setProperty(GDBusConnection*, const char*, const char*, const char*, const char*,
                     GVariant*, GError**, gpointer) {
  // The registry numbers the applications; the number is not needed here.
  return TRUE;
}

const GDBusInterfaceVTable kVTable = {methodCall, getProperty, setProperty, {nullptr}};

gchar** enumerate(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  auto* svc = static_cast<Service*>(data);
  auto snap = svc->current();
  GPtrArray* names = g_ptr_array_new();
  if (snap)
    for (const auto& n : snap->nodes) {
      std::string path = pathOf(n.id);
      g_ptr_array_add(names, g_strdup(path.c_str() + std::strlen(kAccessiblePath) + 1));
    }
  g_ptr_array_add(names, nullptr);
  return reinterpret_cast<gchar**>(g_ptr_array_free(names, FALSE));
}

GDBusInterfaceInfo** introspect(GDBusConnection*, const gchar*, const gchar*, const gchar* node,
                                gpointer data) {
  auto* svc = static_cast<Service*>(data);
  auto snap = svc->current();
  std::string path = std::string(kAccessiblePath) + "/" + nodeName(node);
  const AccessibleNode* n = snap ? snap->find(idOfPath(path.c_str())) : nullptr;
  if (!n) return nullptr;
  GPtrArray* infos = g_ptr_array_new();
  for (const char* i : interfacesOf(*n))
    g_ptr_array_add(infos, g_dbus_interface_info_ref(svc->interface(i)));
  g_ptr_array_add(infos, nullptr);
  return reinterpret_cast<GDBusInterfaceInfo**>(g_ptr_array_free(infos, FALSE));
}

const GDBusInterfaceVTable* dispatch(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar*, gpointer* out_data, gpointer data) {
  *out_data = data;
  return &kVTable;
}

const GDBusSubtreeVTable kSubtree = {enumerate, introspect, dispatch, {nullptr}};

void cacheCall(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
               GDBusMethodInvocation* call, gpointer) {
  // Nothing is offered in bulk: the reader asks each node, which is always up to date.
  g_dbus_method_invocation_return_value(call, g_variant_new("(a((so)(so)(so)iiassusau))", nullptr));
}

const GDBusInterfaceVTable kCacheVTable = {cacheCall, nullptr, nullptr, {nullptr}};

// The accessibility bus's address: the one the environment names, else the one the session
// bus's org.a11y.Bus gives out; "" when there is none.
std::string accessibilityBusAddress() {
  if (const char* a = std::getenv("AT_SPI_BUS_ADDRESS"); a && *a) return a;
  std::string session = sessionBusAddress();
  if (session.empty()) return "";
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      session.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return "";
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
  std::string address;
  if (reply) {
    const char* a = nullptr;
    g_variant_get(reply, "(&s)", &a);
    address = a ? a : "";
    g_variant_unref(reply);
  }
  g_clear_error(&error);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return address;
}

void embed(Service* svc) {
  g_dbus_connection_call(
      svc->bus, kRegistry, kRootPath, "org.a11y.atspi.Socket", "Embed",
      g_variant_new("((so))", svc->unique_name.c_str(), kRootPath), G_VARIANT_TYPE("((so))"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* service = static_cast<Service*>(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!reply) {
          log(std::string("Accessibility: the registry did not take the application (") +
              (error && error->message ? error->message : "no answer") + ")");
          g_clear_error(&error);
          return;
        }
        const char* name = nullptr;
        const char* path = nullptr;
        g_variant_get(reply, "((&s&o))", &name, &path);
        {
          std::lock_guard<std::mutex> lock(service->mutex);
          service->desktop_name = name ? name : kRegistry;
          service->desktop_path = path ? path : kRootPath;
        }
        g_variant_unref(reply);
      },
      svc);
}

}  // namespace

AtSpiBridge::AtSpiBridge(std::shared_ptr<RunLoop::Waker> wake)
    : wake_(std::move(wake)), service_(std::make_unique<Service>()) {
  service_->bridge = this;
  if (const char* off = std::getenv("NO_AT_BRIDGE"); off && std::strcmp(off, "1") == 0) return;
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread([this] { run(); });
}

AtSpiBridge::~AtSpiBridge() {
  if (!thread_.joinable()) return;
  g_main_context_invoke(
      context_,
      [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop_);
  thread_.join();
  Service& s = *service_;
  if (s.bus) {
    if (s.subtree) g_dbus_connection_unregister_subtree(s.bus, s.subtree);
    if (s.cache) g_dbus_connection_unregister_object(s.bus, s.cache);
    g_dbus_connection_close_sync(s.bus, nullptr, nullptr);
    g_object_unref(s.bus);
  }
  if (s.info) g_dbus_node_info_unref(s.info);
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void AtSpiBridge::run() {
  g_main_context_push_thread_default(context_);
  Service& s = *service_;
  std::string address = accessibilityBusAddress();
  GError* error = nullptr;
  if (!address.empty())
    s.bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
  if (s.bus) {
    s.unique_name = g_dbus_connection_get_unique_name(s.bus);
    s.info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    s.subtree = g_dbus_connection_register_subtree(
        s.bus, kAccessiblePath, &kSubtree, G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES, &s,
        nullptr, &error);
    g_clear_error(&error);
    s.cache = g_dbus_connection_register_object(s.bus, kCachePath, s.interface(kCache),
                                                &kCacheVTable, &s, nullptr, &error);
    g_clear_error(&error);
    connected_ = true;
    wake_->wake();
  } else {
    g_clear_error(&error);
  }
  g_main_loop_run(loop_);
  g_main_context_pop_thread_default(context_);
}

std::vector<AtSpiBridge::Request> AtSpiBridge::takeRequests() {
  std::lock_guard<std::mutex> lock(service_->mutex);
  std::vector<Request> out;
  out.swap(service_->requests);
  return out;
}

void AtSpiBridge::publish(std::shared_ptr<const AccessibleSnapshot> snapshot) {
  if (!connected_ || !snapshot) return;
  {
    std::lock_guard<std::mutex> lock(service_->mutex);
    service_->snapshot = snapshot;
  }
  if (shown_) emitChanges(*shown_, *snapshot);
  shown_ = std::move(snapshot);
  if (embedded_.exchange(true)) return;
  // The first tree is there to be asked: the registry may now hear of the application. The call
  // is made on the bridge's thread, whose context hears the answer.
  g_main_context_invoke(
      context_,
      [](gpointer data) -> gboolean {
        embed(static_cast<Service*>(data));
        return G_SOURCE_REMOVE;
      },
      service_.get());
}

void AtSpiBridge::emitChanges(const AccessibleSnapshot& before, const AccessibleSnapshot& after) {
  Service& s = *service_;
  auto emit = [&](uint64_t id, const char* iface, const char* member, const char* detail, int d1,
                  int d2, GVariant* any) {
    g_dbus_connection_emit_signal(
        s.bus, nullptr, pathOf(id).c_str(), iface, member,
        g_variant_new("(siiv@a{sv})", detail, d1, d2, any, g_variant_new("a{sv}", nullptr)),
        nullptr);
  };
  auto none = [] { return g_variant_new_int32(0); };
  for (const auto& n : after.nodes) {
    const AccessibleNode* old = before.find(n.id);
    // Children that came and went, as a screen reader keeps its view of the tree with them.
    std::set<uint64_t> had;
    if (old) had.insert(old->children.begin(), old->children.end());
    for (size_t i = 0; i < n.children.size(); ++i)
      if (!had.count(n.children[i]))
        emit(n.id, kEventObject, "ChildrenChanged", "add", static_cast<int>(i), 0,
             s.ref(n.children[i]));
    if (old) {
      std::set<uint64_t> has(n.children.begin(), n.children.end());
      for (size_t i = 0; i < old->children.size(); ++i)
        if (!has.count(old->children[i]))
          emit(n.id, kEventObject, "ChildrenChanged", "remove", static_cast<int>(i), 0,
               s.ref(old->children[i]));
    }
    if (!old) {
      // A new alert is announced with its text.
      if (n.role == atspi::Role_Alert)
        emit(n.id, kEventObject, "StateChanged", "showing", 1, 0, none());
      if (n.hasState(atspi::State_Focused)) {
        emit(n.id, kEventObject, "StateChanged", "focused", 1, 0, none());
        emit(n.id, kEventFocus, "Focus", "", 0, 0, none());
      }
      continue;
    }
    if (old->name != n.name)
      emit(n.id, kEventObject, "PropertyChange", "accessible-name", 0, 0,
           g_variant_new_string(n.name.c_str()));
    if (old->description != n.description)
      emit(n.id, kEventObject, "PropertyChange", "accessible-description", 0, 0,
           g_variant_new_string(n.description.c_str()));
    static const std::pair<uint32_t, const char*> kWatched[] = {
        {atspi::State_Focused, "focused"},   {atspi::State_Checked, "checked"},
        {atspi::State_Selected, "selected"}, {atspi::State_Showing, "showing"},
        {atspi::State_Enabled, "enabled"},   {atspi::State_Sensitive, "sensitive"},
        {atspi::State_Active, "active"}};
    for (const auto& [state, detail] : kWatched) {
      bool was = old->hasState(state), is = n.hasState(state);
      if (was == is) continue;
      emit(n.id, kEventObject, "StateChanged", detail, is ? 1 : 0, 0, none());
      if (state == atspi::State_Focused && is) emit(n.id, kEventFocus, "Focus", "", 0, 0, none());
    }
  }
}

}  // namespace platform
