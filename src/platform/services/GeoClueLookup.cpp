// One position lookup through GeoClue2, with the Manager, Client and Location proxies of
// libgeoclue-2.
#include "platform/services/GeoClueLookup.h"

#include <geoclue.h>
#include <gio/gio.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/Application.h"
#include "platform/Later.h"
#include "platform/Log.h"

namespace platform {

namespace {

constexpr const char* Bus_Name = "org.freedesktop.GeoClue2";
constexpr const char* Manager_Path = "/org/freedesktop/GeoClue2/Manager";

// The thread on which every lookup's D-Bus work runs, around a GLib main context of its own
// that is its default: replies, signals and the time-out are dispatched there, and the thread
// sleeps in poll while nothing is under way. Made on first use and kept for the process.
class GlibWorker {
 public:
  static GlibWorker& shared() {
    static GlibWorker* worker = new GlibWorker();
    return *worker;
  }
  GMainContext* context() const { return context_; }

  // Runs `work` on the worker thread, after what was handed over before it.
  void invoke(std::function<void()> work) {
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

 private:
  GlibWorker() : context_(g_main_context_new()) {
    GMainLoop* loop = g_main_loop_new(context_, FALSE);
    std::thread([this, loop] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop);
    }).detach();
  }
  GMainContext* context_;
};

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

// Where the worker leaves the outcome for the loop's thread.
struct GeoClueLookup::Mailbox {
  std::mutex mutex;
  std::condition_variable posted;
  bool ready = false;
  Result result;
  std::shared_ptr<RunLoop::Waker> waker;  // the loop's; cleared when the lookup goes

  void post(const Result& r) {
    std::lock_guard<std::mutex> lock(mutex);
    if (ready) return;
    ready = true;
    result = r;
    posted.notify_all();
    if (waker) waker->wake();
  }
};

// The lookup's D-Bus conversation; it lives on the worker thread, which alone touches it.
struct GeoClueLookup::Request : std::enable_shared_from_this<GeoClueLookup::Request> {
  Request(std::shared_ptr<Mailbox> box, double seconds, int start_ms)
      : mailbox(std::move(box)), timeout(seconds), start_timeout_ms(start_ms) {}

  std::shared_ptr<Mailbox> mailbox;
  GCancellable* cancellable = g_cancellable_new();
  GDBusConnection* bus = nullptr;
  GClueManager* manager = nullptr;
  std::string client_path;
  GClueClient* client = nullptr;
  gulong updated_handler = 0;
  GSource* timer = nullptr;
  bool fetching = false;
  bool finished = false;
  double timeout;
  int start_timeout_ms;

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

  void finish(const Result& r) {
    if (finished) return;
    finished = true;
    g_cancellable_cancel(cancellable);
    release();
    mailbox->post(r);
  }

  void fail(const GError* error, const char* step) {
    Result r;
    // The service answers a refusal (by its configuration or by the person at the permission
    // prompt) with D-Bus's access-denied error; anything else means it could not be asked.
    r.outcome = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED)
                    ? Outcome::Denied
                    : Outcome::Unavailable;
    r.detail = std::string(step) + ": " + describe(error);
    finish(r);
  }

  // Tells the service that this client is done (Stop, then DeleteClient, neither waiting for an
  // answer) and closes the connection after them. Had they not arrived, the service would still
  // forget the client when its connection goes.
  void release() {
    if (timer) {
      g_source_destroy(timer);
      g_source_unref(timer);
      timer = nullptr;
    }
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
      // Closing drops what is still queued, so the few short messages are written out first.
      if (!g_dbus_connection_is_closed(bus)) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
      g_clear_object(&bus);
    }
  }

  // A connection of the lookup's own to the system bus rather than GLib's shared one: the shared
  // one ends the process when the bus goes away, and once closed it is handed out again closed.
  void start() {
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
    g_dbus_proxy_call(G_DBUS_PROXY(client), "Start", nullptr, G_DBUS_CALL_FLAGS_NONE,
                      r->start_timeout_ms, r->cancellable, &Request::started, r->hold());
  }

  static void started(GObject* source, GAsyncResult* res, gpointer held) {
    std::shared_ptr<Request> r = take(held);
    GError* error = nullptr;
    GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), res, &error);
    if (reply) g_variant_unref(reply);
    if (!reply) {
      if (!isCancelled(error)) r->fail(error, "start");
      g_error_free(error);
      return;
    }
    if (r->finished) return;
    r->timer = g_timeout_source_new(static_cast<guint>(std::ceil(r->timeout * 1000)));
    g_source_set_callback(r->timer, &Request::timedOut, r.get(), nullptr);
    g_source_attach(r->timer, g_main_context_get_thread_default());
    // The service may know the position already.
    if (r->client) r->fetch(gclue_client_get_location(r->client));
  }

  // The timer goes with the request's release, so it never outlives the request.
  static gboolean timedOut(gpointer self) {
    Request* r = static_cast<Request*>(self);
    Result late;
    late.outcome = Outcome::TimedOut;
    late.detail = "no position within " + std::to_string(static_cast<int>(r->timeout)) + " s";
    r->finish(late);
    return G_SOURCE_REMOVE;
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
      r->finish(bad);
      return;
    }
    r->finish(found);
  }
};

GeoClueLookup::GeoClueLookup(Application& app, double timeout, Done done)
    : app_(&app), done_(std::move(done)), mailbox_(std::make_shared<Mailbox>()) {
  mailbox_->waker = app.loop().waker();
  // Start returns once the desktop's permission prompt, if any, has been answered, which may take
  // the person longer than D-Bus's usual 25 seconds: in the window the search alert's Cancel ends
  // that wait whenever they like. A driven run, which holds its clock meanwhile, keeps the bound.
  int start_ms = app.loop().isVirtual() ? -1 : G_MAXINT;
  request_ = std::make_shared<Request>(mailbox_, timeout > 0 ? timeout : DefaultTimeout, start_ms);
  app.loop().addSource(this);
  GlibWorker::shared().invoke([r = request_] { r->start(); });
}

GeoClueLookup::~GeoClueLookup() {
  {
    std::lock_guard<std::mutex> lock(mailbox_->mutex);
    mailbox_->waker.reset();
  }
  if (Application::currentOrNull() == app_) app_->loop().removeSource(this);
  // Ends the conversation on the worker; its outcome goes nowhere.
  GlibWorker::shared().invoke([r = std::move(request_)] {
    Result stopped;
    stopped.detail = "stopped";
    r->finish(stopped);
  });
}

bool GeoClueLookup::busy() const {
  if (delivered_) return false;
  // A loop that can be woken from the worker need not look often; a virtual clock must stand
  // still until the outcome is in.
  return app_->loop().isVirtual() || !app_->loop().hasWaker();
}

bool GeoClueLookup::poll(double seconds) {
  if (delivered_) return false;
  std::unique_lock<std::mutex> lock(mailbox_->mutex);
  if (!mailbox_->ready && seconds > 0 && busy())
    mailbox_->posted.wait_for(lock, std::chrono::duration<double>(seconds));
  if (!mailbox_->ready) return false;
  Result result = mailbox_->result;
  lock.unlock();
  deliver(result);
  return true;
}

void GeoClueLookup::deliver(const Result& r) {
  delivered_ = true;
  app_->loop().removeSource(this);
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
  Done done = done_;
  later(0, lifetime_, [done, r] {
    if (done) done(r);
  });
}

}  // namespace platform
