// A stand-in for xdg-desktop-portal's file chooser on a private bus, serving its documented
// interface from a thread of its own: SaveFile answers with the request's handle, then the
// request's Response with the code and addresses it was given, as if the person had chosen.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace services_test {

// Two threads share this object. The test's thread calls start(), calls() and stop(), while
// serve() and onMethod() run on `thread_`. `mutex_` guards `state_`, `stopping_`, `loop_` and
// `calls_`; the address, mode, code and addresses to answer with are set in the constructor and
// only read afterwards.
class Fake_Portal {
 public:
  enum class Mode {
    Answer,         // Response with `code` and `uris`
    Silent,         // takes the call and never answers, like a dialog left open
    NoFileChooser,  // owns the portal's name, but serves no file chooser
  };
  // What one SaveFile request carried. An option that was absent or of another type leaves its
  // field empty or false.
  struct Call {
    std::string parent_window, title, current_name, current_folder, handle_token, handle;
    bool modal = false;
    bool png_filter = false;
  };

  Fake_Portal(std::string address, Mode mode, uint32_t code = 0, std::vector<std::string> uris = {})
      : address_(std::move(address)), mode_(mode), code_(code), uris_(std::move(uris)) {}
  // Needed even after a failed test: destroying a std::thread that is still joinable ends the
  // whole process.
  ~Fake_Portal() { stop(); }
  // The thread and the registered object hold `this`, so a copy or a move must not be possible.
  Fake_Portal(const Fake_Portal&) = delete;
  Fake_Portal& operator=(const Fake_Portal&) = delete;

  // Starts serving; true once the portal's name is owned.
  bool start() {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock<std::mutex> lock(mutex_);
    // A loaded machine takes its time to connect; a bus that never answers fails the test.
    ready_.wait_for(lock, std::chrono::seconds(30), [this] { return state_ != 0; });
    // Still 0 after the wait means a timeout, which counts as a failure just like 2.
    return state_ == 1;
  }
  // Leaves the bus, as a portal that ends does.
  void stop() {
    // Makes a second stop(), or one without start(), do nothing.
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Queued on the serving thread's context, so it takes effect even if that thread has not
      // entered its loop yet. The lock keeps the loop from being released between the test and the
      // call. Before the loop exists, `stopping_` alone keeps serve() from running it.
      if (loop_) g_main_context_invoke(context_, quit, loop_);
      stopping_ = true;
    }
    thread_.join();
  }
  // Returns a copy, since the serving thread may add a call at any moment.
  std::vector<Call> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  static gboolean quit(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }

  static void onMethod(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* call,
                       gpointer data) {
    auto* self = static_cast<Fake_Portal*>(data);
    if (std::string(method) != "SaveFile") {
      g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.UnknownMethod",
                                                 "only SaveFile");
      return;
    }
    Call c;
    const gchar *parent = nullptr, *title = nullptr;
    GVariant* options = nullptr;
    // `&s` lends pointers into `parameters`, but `@a{sv}` hands out a reference of its own, which
    // is released below once the strings have been copied into `c`.
    g_variant_get(parameters, "(&s&s@a{sv})", &parent, &title, &options);
    c.parent_window = parent;
    c.title = title;
    const gchar* s = nullptr;
    if (g_variant_lookup(options, "handle_token", "&s", &s)) c.handle_token = s;
    if (g_variant_lookup(options, "current_name", "&s", &s)) c.current_name = s;
    // The folder travels as a NUL-ended byte array rather than a string, because a path need not
    // be valid UTF-8.
    if (g_variant_lookup(options, "current_folder", "^&ay", &s)) c.current_folder = s;
    gboolean modal = FALSE;
    if (g_variant_lookup(options, "modal", "b", &modal)) c.modal = modal;
    if (GVariant* filters =
            g_variant_lookup_value(options, "filters", G_VARIANT_TYPE("a(sa(us))"))) {
      gchar* text = g_variant_print(filters, FALSE);
      c.png_filter = std::string(text).find("'*.png'") != std::string::npos;
      g_free(text);
      g_variant_unref(filters);
    }
    g_variant_unref(options);
    // Builds the request path the way the caller predicts it: sender `:1.42` loses its colon and
    // becomes `1_42`, and the token is added after it.
    std::string who = sender + 1;
    for (char& ch : who)
      if (ch == '.') ch = '_';
    c.handle = "/org/freedesktop/portal/desktop/request/" + who + "/" + c.handle_token;
    {
      // Recorded before the reply, so a caller that has its handle is sure to be in the list, in
      // Silent mode too.
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->calls_.push_back(c);
    }
    // The handle goes out before the signal below, the order that a caller of the real portal
    // relies on.
    g_dbus_method_invocation_return_value(call, g_variant_new("(o)", c.handle.c_str()));
    if (self->mode_ != Mode::Answer) return;
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE_STRING_ARRAY);
    for (const auto& u : self->uris_) g_variant_builder_add(&uris, "s", u.c_str());
    g_variant_builder_add(&results, "{sv}", "uris", g_variant_builder_end(&uris));
    // Addressed to the caller alone and sent from the request's path, where it listens for the
    // answer.
    g_dbus_connection_emit_signal(bus, sender, c.handle.c_str(), "org.freedesktop.portal.Request",
                                  "Response", g_variant_new("(ua{sv})", self->code_, &results),
                                  nullptr);
  }

  void serve() {
    context_ = g_main_context_new();
    // Must come before the connection is made and the object registered: GLib delivers method
    // calls to the context that is the thread's default at that time.
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    bool ok = bus != nullptr;
    guint object = 0;
    GDBusNodeInfo* node = nullptr;
    if (ok && mode_ != Mode::NoFileChooser) {
      node = g_dbus_node_info_new_for_xml(
          "<node><interface name='org.freedesktop.portal.FileChooser'>"
          "<method name='SaveFile'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
          "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
          "<property name='version' type='u' access='read'/>"
          "</interface></node>",
          nullptr);
      static const GDBusInterfaceVTable vtable{onMethod, nullptr, nullptr, {}};
      object =
          g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop",
                                            node->interfaces[0], &vtable, this, nullptr, nullptr);
      ok = object != 0;
    }
    if (ok) {
      // Asked for after the object is registered, so whoever sees the portal's name on the bus
      // finds its file chooser already there.
      GVariant* owned = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
      guint32 reply = 0;
      if (owned) {
        g_variant_get(owned, "(u)", &reply);
        g_variant_unref(owned);
      }
      ok = reply == 1;  // the primary owner
    }
    // Made even after a failure, so that there is one way through the clean-up below.
    GMainLoop* loop = g_main_loop_new(context_, FALSE);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      state_ = ok ? 1 : 2;
      loop_ = loop;
    }
    ready_.notify_all();
    bool run = false;
    {
      // Looks again under the lock, since stop() may have come right after start() was woken.
      std::lock_guard<std::mutex> lock(mutex_);
      run = ok && !stopping_;
    }
    if (run) g_main_loop_run(loop);
    {
      // Cleared before the loop is released, so that a late stop() finds null and not a dead loop.
      std::lock_guard<std::mutex> lock(mutex_);
      loop_ = nullptr;
    }
    if (object) g_dbus_connection_unregister_object(bus, object);
    if (node) g_dbus_node_info_unref(node);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_loop_unref(loop);
    // Runs what is still queued on the context before it goes, without waiting for more.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::string address_;
  Mode mode_;
  uint32_t code_;
  std::vector<std::string> uris_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  // 0 until serve() knows the outcome, which is what start() waits on.
  int state_ = 0;  // 1 serving, 2 failed
  bool stopping_ = false;
  GMainLoop* loop_ = nullptr;
  GMainContext* context_ = nullptr;
  std::vector<Call> calls_;
};

}  // namespace services_test
