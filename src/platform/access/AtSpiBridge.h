// The accessibility tree served to assistive technologies over AT-SPI2 (D-Bus, through GDBus):
// the application registers with the desktop's accessibility registry, answers what a screen
// reader asks of each node from the latest snapshot, and sends the events of what changed.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/access/AccessibleTree.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace platform {

class AtSpiBridge {
 public:
  // What an assistive technology asked for, done on the loop's thread.
  struct Request {
    enum Kind { Action, Focus } kind;
    uint64_t id;
    int index;
  };

  // Looks for the accessibility bus (AT_SPI_BUS_ADDRESS, else the session bus's org.a11y.Bus)
  // on a thread of its own and registers there; `wake` ends the loop's wait when the bridge has
  // news. Without a bus (no desktop session, or NO_AT_BRIDGE=1) it stays idle.
  explicit AtSpiBridge(std::shared_ptr<RunLoop::Waker> wake);
  ~AtSpiBridge();
  AtSpiBridge(const AtSpiBridge&) = delete;
  AtSpiBridge& operator=(const AtSpiBridge&) = delete;

  // Whether the bridge is on the accessibility bus, so that snapshots are wanted.
  bool connected() const { return connected_; }
  // The tree as it stands now; the events of what changed since the last one are sent, and the
  // first registers the application with the registry.
  void publish(std::shared_ptr<const AccessibleSnapshot> snapshot);
  // What was asked since the last call, in order.
  std::vector<Request> takeRequests();

  // The D-Bus side, reached from GDBus's callbacks on the bridge's thread.
  struct Service;

 private:
  void run();
  void emitChanges(const AccessibleSnapshot& before, const AccessibleSnapshot& after);

  std::shared_ptr<RunLoop::Waker> wake_;
  std::atomic<bool> connected_{false};
  std::atomic<bool> embedded_{false};
  std::unique_ptr<Service> service_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::shared_ptr<const AccessibleSnapshot> shown_;
};

}  // namespace platform
