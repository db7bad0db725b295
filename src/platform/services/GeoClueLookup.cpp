// One position lookup through GeoClue2, with the Manager, Client and Location proxies of
// libgeoclue-2.
#include "platform/services/GeoClueLookup.h"

#include <geoclue.h>
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/Application.h"
#include "platform/Log.h"

namespace platform {

namespace {

constexpr const char* Bus_Name = "org.freedesktop.GeoClue2";
constexpr const char* Manager_Path = "/org/freedesktop/GeoClue2/Manager";

// The one GLib context on which every lookup's replies and signals are dispatched. GLib's global
// default context is run by nobody here; this one is run by the loop while a lookup is open.
GMainContext* lookupContext() {
  static GMainContext* context = g_main_context_new();
  return context;
}

// While GLib is called, the lookups' context is the thread's default, so that what GLib starts
// reports back on it.
class ContextScope {
 public:
  ContextScope() { g_main_context_push_thread_default(lookupContext()); }
  ~ContextScope() { g_main_context_pop_thread_default(lookupContext()); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;
};

// The time-out is a wait on the service, like a network time-out: real seconds whatever clock
// the loop runs on.
double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Waits up to `seconds` for the context's sources and dispatches what is ready.
void iterateContext(double seconds) {
  GMainContext* context = lookupContext();
  ContextScope scope;
  gint priority = 0;
  g_main_context_prepare(context, &priority);
  std::vector<GPollFD> fds(8);
  gint timeout_ms = -1;
  gint count = 0;
  for (;;) {
    count = g_main_context_query(context, priority, &timeout_ms, fds.data(),
                                 static_cast<gint>(fds.size()));
    if (count <= static_cast<gint>(fds.size())) break;
    fds.resize(static_cast<size_t>(count));
  }
  int wait = static_cast<int>(std::ceil(std::clamp(seconds, 0.0, 3600.0) * 1000));
  if (timeout_ms >= 0) wait = std::min(wait, static_cast<int>(timeout_ms));
  g_poll(fds.data(), static_cast<guint>(count), wait);
  g_main_context_check(context, priority, fds.data(), count);
  g_main_context_dispatch(context);
}

bool isCancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

std::string describe(const GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  // The remote error's name is kept in the message; the log is clearer without it.
  if (text.rfind("GDBus.Error:", 0) == 0) {
    size_t colon = text.find(": ");
    if (colon != std::string::npos) text = text.substr(colon + 2);
  }
  return text;
}

bool cachedDouble(GDBusProxy* proxy, const char* name, double& out) {
  GVariant* value = g_dbus_proxy_get_cached_property(proxy, name);
  if (!value) return false;
  bool ok = g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE);
  if (ok) out = g_variant_get_double(value);
  g_variant_unref(value);
  return ok && std::isfinite(out);
}

}  // namespace

struct GeoClueLookup::Request : std::enable_shared_from_this<GeoClueLookup::Request> {
  GCancellable* cancellable = g_cancellable_new();
  GDBusConnection* bus = nullptr;
  GClueManager* manager = nullptr;
  std::string client_path;
  GClueClient* client = nullptr;
  gulong updated_handler = 0;
  bool fetching = false;
  bool finished = false;
  double timeout = DefaultTimeout;
  double deadline = -1;  // steady seconds; negative until the service has accepted the request
  Result result;

  ~Request() {
    release();
    g_object_unref(cancellable);
  }

  // A reference that a pending GLib call holds, so the request outlives what it waits for.
  gpointer hold() { return new std::shared_ptr<Request>(shared_from_this()); }
  static std::shared_ptr<Request> take(gpointer held) {
    std::unique_ptr<std::shared_ptr<Request>> owned(static_cast<std::shared_ptr<Request>*>(held));
    return *owned;
  }

  void finish(Result r) {
    if (finished) return;
    finished = true;
    result = std::move(r);
    g_cancellable_cancel(cancellable);
    release();
  }

  void fail(const GError* error, const char* step) {
    Result r;
    // The service answers a refusal (by its configuration or by the person at the permission
    // prompt) with D-Bus's access-denied error; anything else means it could not be asked.
    r.outcome = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED) ? Outcome::Denied
                                                                                 : Outcome::Unavailable;
    r.detail = std::string(step) + ": " + describe(error);
    finish(std::move(r));
  }

  // Tells the service that this client is done (Stop, then DeleteClient, neither waiting for an
  // answer) and closes the connection after them. Had they not arrived, the service would still
  // forget the client when its connection goes.
  void release() {
    ContextScope scope;
    if (client) {
      if (updated_handler) g_signal_handler_disconnect(client, updated_handler);
      updated_handler = 0;
      gclue_client_call_stop(client, nullptr, nullptr, nullptr);
      g_clear_object(&client);
    }
    if (manager && !client_path.empty())
      gclue_manager_call_delete_client(manager, client_path.c_str(), nullptr, nullptr, nullptr);
    client_path.clear();
    g_clear_object(&manager);
    if (bus) {
      // Closing drops what is still queued, so the few short messages are written out first:
      // a write to the local bus's socket, which does not wait for the service.
      if (!g_dbus_connection_is_closed(bus)) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
      g_clear_object(&bus);
    }
  }

  // A connection of the lookup's own to the system bus rather than GLib's shared one: the shared
  // one ends the process when the bus goes away, and once closed it is handed out again closed.
  void start() {
    ContextScope scope;
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!address) {
      fail(error, "system bus");
      g_error_free(error);
      return;
    }
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, &Request::busReady, hold());
    g_free(address);
  }

  static void busReady(GObject*, GAsyncResult* res, gpointer held) {
    std::shared_ptr<Request> r = take(held);
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_finish(res, &error);
    if (!bus) {
      if (!isCancelled(error)) r->fail(error, "system bus");
      g_error_free(error);
      return;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    r->bus = bus;
    if (r->finished) {
      r->release();
      return;
    }
    // The manager's properties are not needed; its first call starts the service if it is
    // started on demand.
    gclue_manager_proxy_new(bus,
                            static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES |
                                                         G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS),
                            Bus_Name, Manager_Path, r->cancellable, &Request::managerReady,
                            r->hold());
  }

  static void managerReady(GObject*, GAsyncResult* res, gpointer held) {
    std::shared_ptr<Request> r = take(held);
    GError* error = nullptr;
    GClueManager* manager = gclue_manager_proxy_new_finish(res, &error);
    if (!manager) {
      if (!isCancelled(error)) r->fail(error, "manager");
      g_error_free(error);
      return;
    }
    r->manager = manager;
    if (r->finished) {
      r->release();
      return;
    }
    gclue_manager_call_get_client(manager, r->cancellable, &Request::gotClient, r->hold());
  }

  static void gotClient(GObject* source, GAsyncResult* res, gpointer held) {
    std::shared_ptr<Request> r = take(held);
    GError* error = nullptr;
    gchar* path = nullptr;
    if (!gclue_manager_call_get_client_finish(GCLUE_MANAGER(source), &path, res, &error)) {
      if (!isCancelled(error)) r->fail(error, "client");
      g_error_free(error);
      return;
    }
    r->client_path = path;
    g_free(path);
    if (r->finished) {
      r->release();
      return;
    }
    gclue_client_proxy_new(r->bus, G_DBUS_PROXY_FLAGS_NONE, Bus_Name, r->client_path.c_str(),
                           r->cancellable, &Request::clientReady, r->hold());
  }

  static void clientReady(GObject*, GAsyncResult* res, gpointer held) {
    std::shared_ptr<Request> r = take(held);
    GError* error = nullptr;
    GClueClient* client = gclue_client_proxy_new_finish(res, &error);
    if (!client) {
      if (!isCancelled(error)) r->fail(error, "client");
      g_error_free(error);
      return;
    }
    r->client = client;
    if (r->finished) {
      r->release();
      return;
    }
    // The service and the desktop's permission prompt know the application by its desktop
    // entry; a city is all it needs. Both are set before Start, which asks for permission.
    gclue_client_set_desktop_id(client, DesktopId);
    gclue_client_set_requested_accuracy_level(client, GCLUE_ACCURACY_LEVEL_CITY);
    // Hooked up before Start, as the service asks, so that no update is missed.
    r->updated_handler = g_signal_connect(client, "location-updated",
                                          G_CALLBACK(&Request::locationUpdated), r.get());
    gclue_client_call_start(client, r->cancellable, &Request::started, r->hold());
  }

  static void started(GObject* source, GAsyncResult* res, gpointer held) {
    std::shared_ptr<Request> r = take(held);
    GError* error = nullptr;
    if (!gclue_client_call_start_finish(GCLUE_CLIENT(source), res, &error)) {
      if (!isCancelled(error)) r->fail(error, "start");
      g_error_free(error);
      return;
    }
    if (r->finished) return;
    r->deadline = steadySeconds() + r->timeout;
    // The service may know the position already.
    if (r->client) r->fetch(gclue_client_get_location(r->client));
  }

  static void locationUpdated(GClueClient*, const char*, const char* now, gpointer self) {
    static_cast<Request*>(self)->fetch(now);
  }

  void fetch(const char* path) {
    if (finished || fetching || !bus || !path || std::strcmp(path, "/") == 0) return;
    if (!g_variant_is_object_path(path)) return;
    fetching = true;
    gclue_location_proxy_new(bus, G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS, Bus_Name, path,
                             cancellable, &Request::locationReady, hold());
  }

  static void locationReady(GObject*, GAsyncResult* res, gpointer held) {
    std::shared_ptr<Request> r = take(held);
    GError* error = nullptr;
    GClueLocation* location = gclue_location_proxy_new_finish(res, &error);
    if (!location) {
      if (!isCancelled(error)) r->fail(error, "location");
      g_error_free(error);
      return;
    }
    Result found;
    found.outcome = Outcome::Found;
    GDBusProxy* proxy = G_DBUS_PROXY(location);
    bool ok = cachedDouble(proxy, "Latitude", found.latitude) &&
              cachedDouble(proxy, "Longitude", found.longitude) && found.latitude >= -90 &&
              found.latitude <= 90 && found.longitude >= -180 && found.longitude <= 180;
    if (!cachedDouble(proxy, "Accuracy", found.accuracy) || found.accuracy < 0) found.accuracy = -1;
    g_object_unref(location);
    if (!ok) {
      // A position that is missing or off the globe is no position.
      Result bad;
      bad.outcome = Outcome::Unavailable;
      bad.detail = "location: the service gave no usable position";
      r->finish(std::move(bad));
      return;
    }
    r->finish(std::move(found));
  }
};

GeoClueLookup::GeoClueLookup(Application& app, double timeout, Done done)
    : app_(&app), done_(std::move(done)), request_(std::make_shared<Request>()) {
  request_->timeout = timeout > 0 ? timeout : DefaultTimeout;
  app.loop().addSource(this);
  request_->start();
}

GeoClueLookup::~GeoClueLookup() {
  *alive_ = false;
  if (Application::currentOrNull() == app_) app_->loop().removeSource(this);
  if (!request_->finished) {
    Result abandoned;
    abandoned.detail = "stopped";
    request_->finish(std::move(abandoned));
  }
  // What is ready already (the cancelled calls) is settled now; later answers wait for the next
  // lookup.
  iterateContext(0);
}

bool GeoClueLookup::finished() const {
  return request_->finished;
}

bool GeoClueLookup::busy() const {
  return !request_->finished;
}

bool GeoClueLookup::poll(double seconds) {
  std::shared_ptr<Request> r = request_;
  if (r->finished) {
    iterateContext(0);
    return deliverIfDone();
  }
  double wait = std::max(0.0, seconds);
  if (r->deadline >= 0) wait = std::min(wait, std::max(0.0, r->deadline - steadySeconds()));
  iterateContext(wait);
  if (!r->finished && r->deadline >= 0 && steadySeconds() >= r->deadline) {
    Result late;
    late.outcome = Outcome::TimedOut;
    late.detail = "no position within " + std::to_string(static_cast<int>(r->timeout)) + " s";
    r->finish(std::move(late));
  }
  return deliverIfDone();
}

bool GeoClueLookup::deliverIfDone() {
  if (!request_->finished || delivered_) return false;
  delivered_ = true;
  if (Application::currentOrNull() == app_) app_->loop().removeSource(this);
  const Result& r = request_->result;
  switch (r.outcome) {
    case Outcome::Found:
      log("GeoClue: position found");
      break;
    case Outcome::Denied:
      log("GeoClue: the request was refused (" + r.detail + ")");
      break;
    case Outcome::Unavailable:
      log("GeoClue: the location service is not available (" + r.detail + ")");
      break;
    case Outcome::TimedOut:
      log("GeoClue: " + r.detail);
      break;
  }
  std::weak_ptr<bool> alive = alive_;
  Done done = done_;
  Result result = r;
  app_->loop().after(0, [alive, done, result] {
    std::shared_ptr<bool> still = alive.lock();
    if (still && *still && done) done(result);
  });
  return true;
}

}  // namespace platform
