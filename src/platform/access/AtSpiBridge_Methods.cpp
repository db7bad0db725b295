// The AT-SPI interfaces' methods and properties, as a screen reader asks them of a node: each is
// answered from the latest snapshot; an action or a focus asked for goes to the loop's thread.
#include <gio/gio.h>

#include <clocale>
#include <cstring>
#include <string>

#include "platform/access/AtSpiBridge_Internal.h"

namespace platform {

// Both introspect() and GetInterfaces take their list from here, so what the bus routes to a node
// and what the node says of itself stay the same. The root offers Application in place of
// Component and Action; any other node has Component, and Action only when it has something to do.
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

namespace {

using Service = AtSpiBridge::Service;

// The names are fixed English text, also for GetLocalizedRoleName. A role added to the tree needs
// a case here, or it is read out as "unknown".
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

// Extents are kept in window coordinates. Type 0 asks for the screen's, 2 for the parent's, and
// any other value gets the window's unchanged. With x = 40, a window at 100 and a parent at 30,
// the answers are 140, 10 and 40.
Rect inCoordinates(const AccessibleSnapshot& s, const AccessibleNode& n, uint32_t coords) {
  Rect r = n.extents;
  if (coords == 0) {
    r.x += s.window_x;
    r.y += s.window_y;
  } else if (coords == 2) {
    // Without a parent in the snapshot, as for the root, the window coordinates stand.
    if (const AccessibleNode* p = s.find(n.parent)) {
      r.x -= p->extents.x;
      r.y -= p->extents.y;
    }
  }
  return r;
}

// Climbs from the node to the root, whose parent 0 is found nowhere and ends the walk. A node
// counts as inside itself, so a caller that wants only descendants has to exclude it.
bool inside(const AccessibleSnapshot& s, uint64_t id, uint64_t ancestor) {
  for (const AccessibleNode* n = s.find(id); n; n = s.find(n->parent))
    if (n->id == ancestor) return true;
  return false;
}

// The outer brackets are the method's list of results, the inner ones its single result of four
// numbers. The casts are needed because g_variant_new reads plain ints from its variable
// arguments; they cut fractions towards zero, so 10.7 becomes 10.
GVariant* extentsValue(const Rect& r) {
  return g_variant_new("((iiii))", static_cast<int>(r.x), static_cast<int>(r.y),
                       static_cast<int>(r.width), static_cast<int>(r.height));
}

// This answers the call and gives up the invocation, so the caller must return without answering
// again.
void noSuchObject(GDBusMethodInvocation* call) {
  g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.UnknownObject",
                                             "The object has gone");
}

}  // namespace

// Runs on the bridge's thread and answers each call exactly once. `snap` is held to the end, so
// `n` and its strings stay valid even when publish() puts a new tree in place meanwhile.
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
      // An index outside the list gives 0, which ref() turns into the null path instead of an
      // error. With three children, both -1 and 3 do so. The sign is tested first, as a negative
      // number cast to size_t would be huge.
      uint64_t child = i >= 0 && static_cast<size_t>(i) < n->children.size() ? n->children[i] : 0;
      g_dbus_method_invocation_return_value(call, g_variant_new("(@(so))", svc->ref(child)));
    } else if (m == "GetChildren") {
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("a(so)"));
      // The builder takes over each floating reference, and g_variant_new below ends the builder,
      // so neither needs to be released here.
      for (uint64_t c : n->children) g_variant_builder_add_value(&b, svc->ref(c));
      g_dbus_method_invocation_return_value(call, g_variant_new("(a(so))", &b));
    } else if (m == "GetIndexInParent") {
      // The root has no place in a parent and answers -1. Any other node starts from 0, which
      // stays if its parent does not list it.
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
      // AT-SPI takes the states as two 32-bit words, the low one first. State_Focused, 12, is 4096
      // in the first word; State_Checkable, 41, is bit 9 of the second, 512.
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
      // Both methods test a point through this, with each node's rectangle brought into the
      // coordinate type the caller named.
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
      // The node asked is left out, so a point that no descendant holds leaves 0 and is answered
      // with the null path. Every match replaces the one before it, so the order of the snapshot's
      // nodes decides which one wins.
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
      // A size is the same in all coordinate types, so the extents are used as they are.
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
      // The answer says whether the node can take the focus, not that it has it: the request is
      // only queued here. The change shows in a later snapshot, whose events report it.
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
    // Handled before the index is read, since GetActions has no arguments and "(i)" would not fit
    // its empty tuple. The other methods of this interface all take one index.
    if (m == "GetActions") {
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("a(sss)"));
      // The two empty strings are the description and the key binding, which match what the calls
      // for a single action answer.
      for (const auto& a : n->actions) g_variant_builder_add(&b, "(sss)", a.c_str(), "", "");
      g_dbus_method_invocation_return_value(call, g_variant_new("(a(sss))", &b));
      return;
    }
    gint32 i = 0;
    g_variant_get(params, "(i)", &i);
    // Checked against the snapshot's list, so a bad index is answered with false or "" and never
    // reaches the queue.
    bool valid = i >= 0 && static_cast<size_t>(i) < n->actions.size();
    if (m == "DoAction") {
      // Done on the loop's thread as soon as it wakes, as a tap would be.
      if (valid) svc->ask({AtSpiBridge::Request::Action, n->id, i});
      // True means that the action exists and has been queued; the reply does not wait for it to
      // be done.
      g_dbus_method_invocation_return_value(call, g_variant_new("(b)", valid));
    } else if (m == "GetName" || m == "GetLocalizedName") {
      g_dbus_method_invocation_return_value(
          call, g_variant_new("(s)", valid ? n->actions[static_cast<size_t>(i)].c_str() : ""));
    } else {
      // GetDescription and GetKeyBinding end here: actions carry a name only.
      g_dbus_method_invocation_return_value(call, g_variant_new("(s)", ""));
    }
    return;
  }
  if (std::strcmp(iface, kApplication) == 0) {
    if (m == "GetLocale") {
      // With a null locale setlocale() only reads the current setting and changes nothing.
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

// Returns a floating value that GDBus takes over, or null with `error` set; GDBus needs the one or
// the other to build its reply. As in methodCall, the held snapshot keeps `n` valid.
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
    // For the root this is the desktop's reference that embed() received, or the registry's root
    // until then; for other nodes it is a node of this tree.
    if (p == "Parent") return svc->parentRef(*n);
    if (p == "ChildCount") return g_variant_new_int32(static_cast<gint32>(n->children.size()));
    if (p == "Locale") return g_variant_new_string("");
    if (p == "AccessibleId") return g_variant_new_string(std::to_string(n->id).c_str());
  } else if (std::strcmp(iface, kAction) == 0 && p == "NActions") {
    // The same list that bounds the index in methodCall, so the valid indexes run from 0 to one
    // less than this.
    return g_variant_new_int32(static_cast<gint32>(n->actions.size()));
  } else if (std::strcmp(iface, kApplication) == 0) {
    if (p == "ToolkitName") return g_variant_new_string("Cirrodyne");
    if (p == "Version") return g_variant_new_string("1");
    if (p == "AtspiVersion") return g_variant_new_string("2.1");
    if (p == "Id") return g_variant_new_int32(0);
  }
  // Reached by any interface and property pair not matched above, so a property added to the
  // introspection text also needs a branch here.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
  return nullptr;
}

// Id is the one writable property in the introspection text. TRUE makes GDBus reply with success;
// FALSE would oblige this to set an error. The value is not stored, so getProperty() goes on
// answering 0.
gboolean setProperty(GDBusConnection*, const char*, const char*, const char*, const char*,
                     GVariant*, GError**, gpointer) {
  // The registry numbers the applications; the number is not needed here.
  return TRUE;
}

}  // namespace platform
