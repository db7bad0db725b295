// The file chooser portal over GDBus, on a main context of its own that the run loop turns while
// a request is open.
#include "platform/services/DesktopPortal.h"

#include <gio/gio.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "platform/services/ServiceSupport.h"
#include "platform/services/SessionBus.h"

namespace platform {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kFileChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
// The portal may be started for the call, so it may take a while to take it; the dialog itself
// stays open as long as the person likes.
constexpr int kCallTimeoutMs = 20000;
// A bus that does not accept the connection by then is not going to.
constexpr double kConnectTimeout = 5;

GMainContext* portalContext() {
  static GMainContext* context = g_main_context_new();
  return context;
}

// GLib calls made while one of these lives answer on the portal's context.
class OnPortalContext {
 public:
  OnPortalContext() { g_main_context_push_thread_default(portalContext()); }
  ~OnPortalContext() { g_main_context_pop_thread_default(portalContext()); }
  OnPortalContext(const OnPortalContext&) = delete;
  OnPortalContext& operator=(const OnPortalContext&) = delete;
};

struct Request {
  std::function<void(PortalOutcome, const std::string&)> done;
  std::string title, name, folder, parent;
  GDBusConnection* bus = nullptr;
  GCancellable* cancel = nullptr;
  guint response_watch = 0;
  guint owner_watch = 0;
  std::string handle;
  bool answered = false;  // the portal took the call: a dialog is open
  bool finished = false;
  double started = 0;

  Request() = default;
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  ~Request() {
    if (bus) g_object_unref(bus);
    if (cancel) g_object_unref(cancel);
  }
};
using Held = std::shared_ptr<Request>;

// A GLib callback's hold on its request, so that the request outlives every callback it waits
// for, however the request ended.
gpointer hold(const Held& r) {
  return new Held(r);
}
Held& held(gpointer data) {
  return *static_cast<Held*>(data);
}
void release(gpointer data) {
  delete static_cast<Held*>(data);
}

void finish(const Held& r, PortalOutcome outcome, const std::string& path = "") {
  if (r->finished) return;
  r->finished = true;
  if (r->cancel) g_cancellable_cancel(r->cancel);
  if (r->bus) {
    if (r->response_watch) g_dbus_connection_signal_unsubscribe(r->bus, r->response_watch);
    if (r->owner_watch) g_dbus_connection_signal_unsubscribe(r->bus, r->owner_watch);
    r->response_watch = r->owner_watch = 0;
    OnPortalContext on;
    g_dbus_connection_close(r->bus, nullptr, nullptr, nullptr);
  }
  auto done = std::move(r->done);
  if (!done) return;
  Application* app = Application::currentOrNull();
  if (app)
    app->loop().after(0, [done, outcome, path] { done(outcome, path); });
  else
    done(outcome, path);
}

// In the window the loop sleeps while a request is open: a thread waits on what the portal's
// context waits on (the descriptors GLib gives, its time-out) and wakes the loop when one is
// ready; the loop turns the context and then gives the thread what to wait on next. Between the
// two the thread waits for nothing, so that a descriptor left ready does not wake the loop again
// and again.
class Portal_Sleeper {
 public:
  Portal_Sleeper() : interrupt_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  Portal_Sleeper(const Portal_Sleeper&) = delete;
  Portal_Sleeper& operator=(const Portal_Sleeper&) = delete;

  // Whether it waits; where it cannot (no thread to spare), the loop looks at the context itself.
  bool arm(std::vector<GPollFD> fds, int timeout_ms, std::shared_ptr<RunLoop::Waker> waker) {
    if (interrupt_ < 0) return false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Already waiting on just that, with no time to keep (the loop turns with every frame of an
      // animation while a dialog is open): the wait goes on undisturbed.
      if (waiting_ && timeout_ms < 0 && timeout_ms_ < 0 && waker == waker_ && sameFds(fds))
        return true;
      if (!started_) {
        try {
          // Never joined: it waits until the process ends, as the context does.
          std::thread([this] { run(); }).detach();
        } catch (const std::system_error&) {
          return false;
        }
        started_ = true;
      }
      fds_ = std::move(fds);
      timeout_ms_ = timeout_ms;
      waker_ = std::move(waker);
      armed_ = true;
    }
    changed_.notify_all();
    interrupt();
    return true;
  }
  // Nothing more to wait for: the thread sleeps until it is armed again.
  void disarm() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      armed_ = false;
      waker_.reset();
    }
    interrupt();
  }

 private:
  bool sameFds(const std::vector<GPollFD>& fds) const {
    return std::equal(
        fds.begin(), fds.end(), fds_.begin(), fds_.end(),
        [](const GPollFD& a, const GPollFD& b) { return a.fd == b.fd && a.events == b.events; });
  }
  // A wait under way ends, to begin again on what holds now.
  void interrupt() {
    uint64_t one = 1;
    ssize_t w = write(interrupt_, &one, sizeof one);
    (void)w;
  }
  void run() {
    for (;;) {
      // What woke the last wait is taken first: a later arming wakes the next one.
      uint64_t count = 0;
      ssize_t r = read(interrupt_, &count, sizeof count);
      (void)r;
      std::vector<pollfd> wait;
      int timeout = -1;
      std::shared_ptr<RunLoop::Waker> waker;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return armed_; });
        armed_ = false;
        for (const GPollFD& f : fds_) wait.push_back({f.fd, static_cast<short>(f.events), 0});
        timeout = timeout_ms_;
        waker = waker_;
        waiting_ = true;
      }
      wait.push_back({interrupt_, POLLIN, 0});
      ::poll(wait.data(), static_cast<nfds_t>(wait.size()), timeout);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_ = false;
      }
      // Armed anew while waiting: the next round takes what was given.
      if (wait.back().revents & POLLIN) continue;
      if (waker) waker->wake();
    }
  }

  int interrupt_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<GPollFD> fds_;
  int timeout_ms_ = -1;
  std::shared_ptr<RunLoop::Waker> waker_;
  bool armed_ = false;
  // On the descriptors of fds_, until the wait ends.
  bool waiting_ = false;
  bool started_ = false;
};

// The open requests as a source of the run loop. Under a virtual clock, or where nothing can end
// the loop's wait, it is busy while any is open, so that the loop waits for the portal as for an
// answer from the network; in the window the sleeper's thread wakes the loop when the portal's
// context has something to do.
class Portal_Watcher : public EventSource {
 public:
  static Portal_Watcher& shared() {
    static Portal_Watcher* w = new Portal_Watcher();
    return *w;
  }
  void add(Held r) {
    Application* app = Application::currentOrNull();
    if (!app) return;
    if (app->serial() != serial_) {
      // Requests of an application that has gone (with its loop) are no one's business any
      // more: they end without an answer.
      for (auto& old : open_) {
        old->done = nullptr;
        finish(old, PortalOutcome::Cancelled);
      }
      open_.clear();
      app_ = nullptr;
    }
    if (!app_) {
      app_ = app;
      serial_ = app->serial();
      app_->loop().addSource(this);
    }
    open_.push_back(std::move(r));
    // The loop may be asleep already: the sleeper wakes it when the request has news.
    sleepUntilNeeded();
  }
  bool busy() const override { return !open_.empty() && !sleeping_; }
  bool poll(double seconds) override {
    bool delivered = turn();
    if (!open_.empty() && sleepUntilNeeded()) return delivered;
    double waited = 0;
    while (!delivered && !open_.empty() && waited < seconds) {
      usleep(2000);
      waited += 0.002;
      delivered = turn();
    }
    return delivered;
  }

 private:
  // Hands the sleeper what the context waits on now; false where the loop cannot be woken.
  bool sleepUntilNeeded() {
    sleeping_ = false;
    if (open_.empty() || !app_ || !app_->loop().hasWaker()) return false;
    GMainContext* context = portalContext();
    if (!g_main_context_acquire(context)) return false;
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    std::vector<GPollFD> fds(8);
    gint timeout = -1;
    gint n = g_main_context_query(context, priority, &timeout, fds.data(),
                                  static_cast<gint>(fds.size()));
    if (n > static_cast<gint>(fds.size())) {
      fds.resize(static_cast<size_t>(n));
      n = g_main_context_query(context, priority, &timeout, fds.data(), n);
    }
    g_main_context_release(context);
    fds.resize(static_cast<size_t>(std::max(0, n)));
    // A request still connecting is looked at again when its time is up.
    double now = serviceNow();
    for (const auto& r : open_) {
      if (r->bus || r->finished) continue;
      double left = std::max(0.0, r->started + kConnectTimeout - now);
      int ms = static_cast<int>(std::ceil(left * 1000)) + 1;
      timeout = timeout < 0 ? ms : std::min(timeout, ms);
    }
    sleeping_ = sleeper_.arm(std::move(fds), timeout, app_->loop().waker());
    return sleeping_;
  }

  bool turn() {
    bool any = false;
    while (g_main_context_iteration(portalContext(), FALSE)) any = true;
    double now = serviceNow();
    for (auto& r : open_)
      if (!r->bus && !r->finished && now - r->started > kConnectTimeout) {
        log("Portal: the session bus did not answer");
        finish(r, PortalOutcome::Unavailable);
      }
    size_t before = open_.size();
    std::erase_if(open_, [](const Held& r) { return r->finished; });
    if (open_.empty() && app_) {
      app_->loop().removeSource(this);
      app_ = nullptr;
    }
    if (open_.empty()) {
      sleeper_.disarm();
      sleeping_ = false;
    }
    return any || open_.size() != before;
  }
  std::vector<Held> open_;
  Application* app_ = nullptr;
  uint64_t serial_ = 0;
  bool sleeping_ = false;
  Portal_Sleeper sleeper_;
};

// The object path of a request's handle: the caller's unique name without its colon and with
// its dots as underscores, then the token.
std::string requestPath(const std::string& unique_name, const std::string& token) {
  std::string sender = unique_name.substr(unique_name.rfind(':', 0) == 0 ? 1 : 0);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

void onResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* parameters, gpointer data) {
  Held r = held(data);
  if (r->finished || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
  guint32 code = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &code, &results);
  std::string path;
  const gchar** uris = nullptr;
  if (code == 0 && g_variant_lookup(results, "uris", "^a&s", &uris) && uris && uris[0]) {
    gchar* file = g_filename_from_uri(uris[0], nullptr, nullptr);
    if (file && file[0] == '/') path = file;
    g_free(file);
  }
  g_free(uris);
  g_variant_unref(results);
  if (code == 0 && path.empty()) log("Portal: the chosen place is not a local file");
  finish(r, path.empty() ? PortalOutcome::Cancelled : PortalOutcome::Chosen, path);
}

// A portal that goes away while its dialog is open will not answer any more.
void onOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                    GVariant* parameters, gpointer data) {
  Held r = held(data);
  const gchar *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
  g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
  if (r->answered && new_owner && !*new_owner) finish(r, PortalOutcome::Cancelled);
}

void watchResponse(const Held& r) {
  OnPortalContext on;
  if (r->response_watch) g_dbus_connection_signal_unsubscribe(r->bus, r->response_watch);
  r->response_watch = g_dbus_connection_signal_subscribe(
      r->bus, kPortal, kRequest, "Response", r->handle.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      onResponse, hold(r), release);
}

void onSaveFileAnswer(GObject* source, GAsyncResult* result, gpointer data) {
  Held r = held(data);
  release(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    if (!r->finished) log(std::string("Portal: no file chooser (") + error->message + ")");
    g_error_free(error);
    finish(r, PortalOutcome::Unavailable);
    return;
  }
  const gchar* handle = nullptr;
  g_variant_get(reply, "(&o)", &handle);
  // Older portals name the request themselves; the answer then comes on their path.
  if (!r->finished && handle && r->handle != handle) {
    r->handle = handle;
    watchResponse(r);
  }
  r->answered = true;
  g_variant_unref(reply);
}

void onConnected(GObject*, GAsyncResult* result, gpointer data) {
  Held r = held(data);
  release(data);
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
  if (!bus) {
    if (!r->finished) log(std::string("Portal: no session bus (") + error->message + ")");
    g_error_free(error);
    finish(r, PortalOutcome::Unavailable);
    return;
  }
  r->bus = bus;
  if (r->finished) {
    OnPortalContext on;
    g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
    return;
  }
  std::string token = "cirrodyne_" + hexString(randomBytes(8));
  const gchar* unique = g_dbus_connection_get_unique_name(bus);
  r->handle = requestPath(unique ? unique : "", token);
  // The answer may come as soon as the call is made, so it is listened for first.
  watchResponse(r);
  OnPortalContext on;
  r->owner_watch = g_dbus_connection_signal_subscribe(
      bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
      "/org/freedesktop/DBus", kPortal, G_DBUS_SIGNAL_FLAGS_NONE, onOwnerChanged, hold(r), release);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string(r->name.c_str()));
  if (!r->folder.empty())
    g_variant_builder_add(&options, "{sv}", "current_folder",
                          g_variant_new_bytestring(r->folder.c_str()));
  g_variant_builder_add(&options, "{sv}", "filters",
                        g_variant_new_parsed("[(%s, [(uint32 0, %s)])]", "PNG", "*.png"));
  g_dbus_connection_call(bus, kPortal, kPortalPath, kFileChooser, "SaveFile",
                         g_variant_new("(ssa{sv})", r->parent.c_str(), r->title.c_str(), &options),
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, r->cancel,
                         onSaveFileAnswer, hold(r));
}

}  // namespace

void portalSaveFile(const std::string& title, const std::string& suggested_name,
                    const std::string& folder, const std::string& parent_window,
                    std::function<void(PortalOutcome, const std::string&)> done) {
  auto r = std::make_shared<Request>();
  r->done = std::move(done);
  r->title = title;
  r->name = suggested_name;
  r->folder = folder;
  r->parent = parent_window;
  r->started = serviceNow();
  std::string address = sessionBusAddress();
  // Texts on the bus must be UTF-8; a folder is bytes and may be anything.
  bool texts = g_utf8_validate(title.c_str(), -1, nullptr) &&
               g_utf8_validate(suggested_name.c_str(), -1, nullptr) &&
               g_utf8_validate(parent_window.c_str(), -1, nullptr) &&
               title.find('\0') == std::string::npos && folder.find('\0') == std::string::npos;
  if (address.empty() || !texts || !Application::currentOrNull() ||
      !g_dbus_is_address(address.c_str())) {
    finish(r, PortalOutcome::Unavailable);
    return;
  }
  r->cancel = g_cancellable_new();
  Portal_Watcher::shared().add(r);
  OnPortalContext on;
  g_dbus_connection_new_for_address(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, r->cancel, onConnected, hold(r));
}

}  // namespace platform
