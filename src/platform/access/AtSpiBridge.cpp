// The AT-SPI2 service over GDBus, on a thread and a GLib main context of its own.
#include "platform/access/AtSpiBridge.h"

#include <gio/gio.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/Log.h"
#include "platform/access/AtSpiBridge_Internal.h"
#include "platform/services/SessionBus.h"

namespace platform {

namespace {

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
// GDBus passes a null node name for the subtree's own path. It becomes "" here, because adding a
// null pointer to a std::string is undefined behaviour.
const char* nodeName(const char* node) {
  return node ? node : "";
}

}  // namespace

// The root's path ends in a word and every other node's in its decimal id: 1 gives
// ".../accessible/root", 17 gives ".../accessible/17". idOfPath() reverses this, so the two must
// change together.
std::string pathOf(uint64_t id) {
  if (id == AccessibleTree::Root_Id) return kRootPath;
  return std::string(kAccessiblePath) + "/" + std::to_string(id);
}

// The node a path names: 0 for none.
uint64_t idOfPath(const char* path) {
  if (!path) return 0;
  if (std::strcmp(path, kRootPath) == 0) return AccessibleTree::Root_Id;
  size_t prefix = std::strlen(kAccessiblePath);
  // path[prefix] is read only once the whole prefix has matched, so the read stays within the
  // string. Requiring '/' there keeps out a longer word that merely starts with the prefix.
  if (std::strncmp(path, kAccessiblePath, prefix) != 0 || path[prefix] != '/') return 0;
  char* end = nullptr;
  unsigned long long id = std::strtoull(path + prefix + 1, &end, 10);
  // The number must run to the end of the path: ".../accessible/17" gives 17, while "17x" stops at
  // the 'x' and gives 0. Nothing after the slash also gives 0.
  return end && *end == '\0' ? id : 0;
}

namespace {

using Service = AtSpiBridge::Service;

// One table serves each node of the subtree; the handlers find out from the object path which node
// is meant.
const GDBusInterfaceVTable kVTable = {methodCall, getProperty, setProperty, {nullptr}};

// Lists the subtree's children for GDBus as the last part of each path, "root" or a number. GDBus
// frees the array and its strings, so each is a g_strdup copy and the array's storage is handed
// over. Before the first snapshot the list is empty but still ends in null.
gchar** enumerate(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  auto* svc = static_cast<Service*>(data);
  auto snap = svc->current();
  GPtrArray* names = g_ptr_array_new();
  if (snap)
    for (const auto& n : snap->nodes) {
      std::string path = pathOf(n.id);
      // Skips the prefix and its slash, leaving "17" of ".../accessible/17".
      g_ptr_array_add(names, g_strdup(path.c_str() + std::strlen(kAccessiblePath) + 1));
    }
  g_ptr_array_add(names, nullptr);
  return reinterpret_cast<gchar**>(g_ptr_array_free(names, FALSE));
}

// Tells GDBus which interfaces one node has, taken from interfacesOf() so that it agrees with what
// GetInterfaces answers. A null result means there is no such object: no snapshot yet, a node that
// has gone, or the subtree's own path, whose empty name gives id 0.
GDBusInterfaceInfo** introspect(GDBusConnection*, const gchar*, const gchar*, const gchar* node,
                                gpointer data) {
  auto* svc = static_cast<Service*>(data);
  auto snap = svc->current();
  std::string path = std::string(kAccessiblePath) + "/" + nodeName(node);
  const AccessibleNode* n = snap ? snap->find(idOfPath(path.c_str())) : nullptr;
  if (!n) return nullptr;
  GPtrArray* infos = g_ptr_array_new();
  // GDBus drops a reference on each entry when it is done with the array. Each therefore gets one
  // of its own, and the descriptions held by svc->info survive.
  for (const char* i : interfacesOf(*n))
    g_ptr_array_add(infos, g_dbus_interface_info_ref(svc->interface(i)));
  g_ptr_array_add(infos, nullptr);
  return reinterpret_cast<GDBusInterfaceInfo**>(g_ptr_array_free(infos, FALSE));
}

// The Service given at registration becomes the data of methodCall and getProperty. The table is
// the same whatever the node, since those look the node up again themselves.
const GDBusInterfaceVTable* dispatch(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar*, gpointer* out_data, gpointer data) {
  *out_data = data;
  return &kVTable;
}

const GDBusSubtreeVTable kSubtree = {enumerate, introspect, dispatch, {nullptr}};

// GetItems is the only method of the interface registered here, so the method name needs no check.
// The null stands for an empty array of the given type.
void cacheCall(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
               GDBusMethodInvocation* call, gpointer) {
  // Nothing is offered in bulk: the reader asks each node, which is always up to date.
  g_dbus_method_invocation_return_value(call, g_variant_new("(a((so)(so)(so)iiassusau))", nullptr));
}

const GDBusInterfaceVTable kCacheVTable = {cacheCall, nullptr, nullptr, {nullptr}};

// The accessibility bus's address: the one the environment names, else the one the session
// bus's org.a11y.Bus gives out; "" when there is none.
std::string accessibilityBusAddress() {
  // A variable that is set but empty counts as unset, and the search goes on to the session bus.
  if (const char* a = std::getenv("AT_SPI_BUS_ADDRESS"); a && *a) return a;
  std::string session = sessionBusAddress();
  if (session.empty()) return "";
  GError* error = nullptr;
  // A connection for the one question, closed again below. The message bus flag makes GDBus say
  // Hello to the bus, without which the bus would not route the call.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      session.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return "";
  }
  // This blocks for up to kCallTimeoutMs, which is why it is done on the bridge's thread. With
  // NO_AUTO_START the question does not launch the service: if nobody owns the name the call fails
  // and the address stays "".
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
  std::string address;
  if (reply) {
    const char* a = nullptr;
    // "&s" lends a pointer into the reply, so the address is copied before the reply is released.
    g_variant_get(reply, "(&s)", &a);
    address = a ? a : "";
    g_variant_unref(reply);
  }
  g_clear_error(&error);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return address;
}

// Offers the application's root to the registry and takes the desktop's reference in return, which
// becomes the root's parent. GDBus delivers the answer to the context that is the thread's default
// at the time of the call, so this has to run on the bridge's thread; elsewhere the callback would
// wait on another context.
void embed(Service* svc) {
  g_dbus_connection_call(
      svc->bus, kRegistry, kRootPath, "org.a11y.atspi.Socket", "Embed",
      g_variant_new("((so))", svc->unique_name.c_str(), kRootPath), G_VARIANT_TYPE("((so))"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* service = static_cast<Service*>(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // A refusal is only logged. The desktop's reference keeps its initial value, the
        // registry's root, so the root still has a parent to name. publish() has already set
        // embedded_, so the call is not repeated.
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
          // parentRef() reads the pair under the same mutex, so it cannot see a new name with an
          // old path. The strings are copied while the reply they point into is still alive.
          std::lock_guard<std::mutex> lock(service->mutex);
          service->desktop_name = name ? name : kRegistry;
          service->desktop_path = path ? path : kRootPath;
        }
        g_variant_unref(reply);
      },
      svc);
}

}  // namespace

// The Service is made even when the bridge is turned off, because takeRequests() locks its mutex
// regardless. The context and the loop exist before the thread starts, since run() uses both at
// once.
AtSpiBridge::AtSpiBridge(std::shared_ptr<RunLoop::Waker> wake)
    : wake_(std::move(wake)), service_(std::make_unique<Service>()) {
  service_->bridge = this;
  // Only the exact value "1" turns the bridge off; "0" or "true" leaves it on. connected_ then
  // stays false and publish() does nothing.
  if (const char* off = std::getenv("NO_AT_BRIDGE"); off && std::strcmp(off, "1") == 0) return;
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread([this] { run(); });
}

AtSpiBridge::~AtSpiBridge() {
  // No thread means the constructor returned early: there is no context, loop or bus to release.
  if (!thread_.joinable()) return;
  // The quit is queued on the context that run() owns. If run() is still looking for the bus, it
  // waits there until the loop starts, whereas a direct g_main_loop_quit() before
  // g_main_loop_run() would have no effect.
  g_main_context_invoke(
      context_,
      [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop_);
  // From here on nothing iterates the context, so no callback can be using the Service, and its
  // fields are read below without the lock.
  thread_.join();
  Service& s = *service_;
  // The bus is null when none was found, and an id of 0 marks a registration that failed. The
  // objects are taken off while the connection is still open.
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
  // GDBus delivers method calls and replies to the context that is the thread's default when an
  // object is registered or a call is made. This must therefore come before anything below, or the
  // handlers would be queued on a context this loop does not run.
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
    // The name the bus gave this connection. ref() puts it in every node reference, so it must be
    // known before a node can be answered for.
    s.unique_name = g_dbus_connection_get_unique_name(s.bus);
    // The interface descriptions have to be parsed before the registrations: s.interface() looks
    // them up here, and introspect() does so later for each node.
    s.info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // With this flag GDBus does not first run enumerate() to check that a node is listed. A call
    // then costs one lookup rather than a list of the whole tree.
    s.subtree = g_dbus_connection_register_subtree(
        s.bus, kAccessiblePath, &kSubtree, G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES, &s,
        nullptr, &error);
    // GLib wants an empty error for each call, so it is cleared between the two registrations. One
    // that fails leaves its id at 0, and the other is still tried.
    g_clear_error(&error);
    s.cache = g_dbus_connection_register_object(s.bus, kCachePath, s.interface(kCache),
                                                &kCacheVTable, &s, nullptr, &error);
    g_clear_error(&error);
    // Set last, because publish() on another thread takes it as the sign that bus, unique_name and
    // info are filled in. Set earlier, emitChanges() could use a null connection. The wake then
    // tells the loop that snapshots are wanted.
    connected_ = true;
    wake_->wake();
  } else {
    g_clear_error(&error);
  }
  // The loop runs even without a bus; the thread then sleeps in it until the destructor's quit.
  g_main_loop_run(loop_);
  g_main_context_pop_thread_default(context_);
}

std::vector<AtSpiBridge::Request> AtSpiBridge::takeRequests() {
  std::lock_guard<std::mutex> lock(service_->mutex);
  std::vector<Request> out;
  // Swapping empties the queue in one step, so the lock is held briefly. A request that ask() adds
  // afterwards waits for the next call.
  out.swap(service_->requests);
  return out;
}

void AtSpiBridge::publish(std::shared_ptr<const AccessibleSnapshot> snapshot) {
  // A snapshot that comes before the bus is there is dropped, not kept, so the tree has to be
  // published again after the wake.
  if (!connected_ || !snapshot) return;
  {
    std::lock_guard<std::mutex> lock(service_->mutex);
    // The new snapshot is in place before any event goes out, so a reader that answers an event
    // with a question is told of the new tree.
    service_->snapshot = snapshot;
  }
  // shown_ is touched only by the publishing side and needs no lock. The first snapshot has
  // nothing to be compared with and sends no events.
  if (shown_) emitChanges(*shown_, *snapshot);
  shown_ = std::move(snapshot);
  // exchange() returns the old value: false for the first published snapshot, which goes on to
  // embed(), and true for later ones, which stop here.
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

// Matches nodes by id and walks only the new tree. A node that has gone is therefore reported
// through its parent's "remove", and not at all if the parent went with it.
void AtSpiBridge::emitChanges(const AccessibleSnapshot& before, const AccessibleSnapshot& after) {
  Service& s = *service_;
  // Broadcasts one event, as it names no receiver. The value in `any` is floating and is consumed
  // by g_variant_new, so it can serve one event only; that is why none() makes a new one each
  // time.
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
    // Added children carry their place in the new list, removed ones their place in the old. From
    // {5, 6, 7} to {5, 7, 8}, 8 is added at 2 and then 6 removed at 1. A mere change of order
    // sends nothing, and a new node reports all its children as added.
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
      // There is no old node to compare with, and the code below would dereference null.
      continue;
    }
    // The event carries the new text, which spares the reader a further question.
    if (old->name != n.name)
      emit(n.id, kEventObject, "PropertyChange", "accessible-name", 0, 0,
           g_variant_new_string(n.name.c_str()));
    if (old->description != n.description)
      emit(n.id, kEventObject, "PropertyChange", "accessible-description", 0, 0,
           g_variant_new_string(n.description.c_str()));
    // Only these states raise events; a change in another one, such as State_Modal, is seen only
    // when the reader asks for the states.
    static const std::pair<uint32_t, const char*> kWatched[] = {
        {atspi::State_Focused, "focused"},   {atspi::State_Checked, "checked"},
        {atspi::State_Selected, "selected"}, {atspi::State_Showing, "showing"},
        {atspi::State_Enabled, "enabled"},   {atspi::State_Sensitive, "sensitive"},
        {atspi::State_Active, "active"}};
    for (const auto& [state, detail] : kWatched) {
      bool was = old->hasState(state), is = n.hasState(state);
      if (was == is) continue;
      emit(n.id, kEventObject, "StateChanged", detail, is ? 1 : 0, 0, none());
      // Gaining the focus is told twice, as a state change and as a Focus event, but losing it
      // only as a state change. When it moves from node 5 to 7, 5 sends "focused" 0, and 7 sends
      // "focused" 1 and then Focus.
      if (state == atspi::State_Focused && is) emit(n.id, kEventFocus, "Focus", "", 0, 0, none());
    }
  }
}

}  // namespace platform
