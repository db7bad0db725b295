// The session manager's client over GDBus, on a main context and thread of its own.
#include "platform/services/SessionManagerClient.h"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/Log.h"
#include "platform/services/SessionBus.h"

namespace platform {

namespace {

constexpr const char* kManager = "org.gnome.SessionManager";
constexpr const char* kManagerPath = "/org/gnome/SessionManager";
constexpr const char* kClientPrivate = "org.gnome.SessionManager.ClientPrivate";
// How long the answer to the session's end may wait for the save.
constexpr auto kSaveWait = std::chrono::seconds(10);

}  // namespace

struct SessionManagerClient::State {
  std::string app_id;
  std::function<void()> end;
  std::function<void()> absent;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* bus = nullptr;
  std::string client_path;
  std::mutex mutex;
  std::condition_variable changed;
  bool saved = false;
  bool ending = false;
  std::thread thread;

  void respond(bool ok) {
    GVariant* r =
        g_dbus_connection_call_sync(bus, kManager, client_path.c_str(), kClientPrivate,
                                    "EndSessionResponse", g_variant_new("(bs)", ok, ""), nullptr,
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr);
    if (r) g_variant_unref(r);
  }

  static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* name, GVariant*, gpointer data) {
    auto* s = static_cast<State*>(data);
    std::string signal = name ? name : "";
    if (signal == "QueryEndSession") {
      // Nothing is lost by ending: everything is saved on the way out.
      s->respond(true);
    } else if (signal == "EndSession") {
      {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->ending = true;
      }
      if (s->end) s->end();
      std::unique_lock<std::mutex> lock(s->mutex);
      s->changed.wait_for(lock, kSaveWait, [s] { return s->saved; });
      lock.unlock();
      s->respond(true);
    } else if (signal == "Stop") {
      if (s->end) s->end();
    }
  }

  void run() {
    g_main_context_push_thread_default(context);
    if (connect())
      g_main_loop_run(loop);
    else if (absent)
      absent();
    g_main_context_pop_thread_default(context);
  }

  bool connect() {
    std::string address = sessionBusAddress();
    if (address.empty()) return false;
    bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!bus) return false;
    const char* startup = std::getenv("DESKTOP_AUTOSTART_ID");
    GError* error = nullptr;
    GVariant* r = g_dbus_connection_call_sync(
        bus, kManager, kManagerPath, kManager, "RegisterClient",
        g_variant_new("(ss)", app_id.c_str(), startup ? startup : ""), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &error);
    // No session manager on this bus: the session's end comes as a signal or the display's end.
    if (!r) {
      if (error) g_error_free(error);
      return false;
    }
    const gchar* path = nullptr;
    g_variant_get(r, "(&o)", &path);
    client_path = path ? path : "";
    g_variant_unref(r);
    // The client's own id is handed on no further: a program it starts is not this client.
    unsetenv("DESKTOP_AUTOSTART_ID");
    g_dbus_connection_signal_subscribe(bus, kManager, kClientPrivate, nullptr, client_path.c_str(),
                                       nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &State::onSignal, this,
                                       nullptr);
    log("SessionManagerClient registered as " + client_path);
    return true;
  }
};

SessionManagerClient::SessionManagerClient(std::string app_id, std::function<void()> end,
                                           std::function<void()> absent)
    : state_(std::make_shared<State>()) {
  state_->app_id = std::move(app_id);
  state_->end = std::move(end);
  state_->absent = std::move(absent);
  state_->context = g_main_context_new();
  state_->loop = g_main_loop_new(state_->context, FALSE);
  try {
    state_->thread = std::thread([s = state_] { s->run(); });
  } catch (const std::system_error&) {
    // No thread: the session's end still comes as a signal or as the display's end.
  }
}

SessionManagerClient::~SessionManagerClient() {
  if (state_->thread.joinable()) {
    g_main_loop_quit(state_->loop);
    // The loop may not have started yet: it is asked again from inside once it turns.
    g_main_context_invoke(
        state_->context,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        state_->loop);
    saved();
    state_->thread.join();
  }
  if (state_->bus) {
    if (!state_->client_path.empty() && !state_->ending) {
      GVariant* r = g_dbus_connection_call_sync(
          state_->bus, kManager, kManagerPath, kManager, "UnregisterClient",
          g_variant_new("(o)", state_->client_path.c_str()), nullptr,
          G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
      if (r) g_variant_unref(r);
    }
    g_object_unref(state_->bus);
  }
  g_main_loop_unref(state_->loop);
  g_main_context_unref(state_->context);
}

void SessionManagerClient::saved() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->saved = true;
  state_->changed.notify_all();
}

}  // namespace platform
