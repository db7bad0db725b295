// One position lookup through the desktop's location service, GeoClue2 on the system bus, at city
// accuracy: the client is created, started, its first position read, then stopped and deleted.
// The D-Bus conversation runs on a GLib worker thread that sleeps until the bus or the time-out
// has something; the outcome is handed to the run loop's thread, waking the loop's wait (the
// window's) when it can be woken, and nothing wakes when no lookup runs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Later.h"
#include "platform/RunLoop.h"

namespace platform {

class Application;

class GeoClueLookup : public EventSource {
 public:
  // The name GeoClue and the desktop's permission prompt know the application by: the file name
  // of its desktop entry without ".desktop".
  static constexpr const char* DesktopId = "org.cirrodyne.Cirrodyne";
  // Seconds a started lookup waits for its first position when no other time-out is given.
  static constexpr double DefaultTimeout = 30;

  enum class Outcome { Found, Denied, Unavailable, TimedOut };
  struct Result {
    Outcome outcome = Outcome::Unavailable;
    double latitude = 0;
    double longitude = 0;
    double accuracy = -1;  // metres; negative when unknown
    std::string detail;    // what went wrong, for the log
  };
  using Done = std::function<void(const Result&)>;

  // Starts asking. `done` is called once, from a call queued on the application's loop, unless
  // the lookup is destroyed first. `timeout` counts real seconds from the moment the service has
  // accepted the request (a permission prompt may come before that).
  GeoClueLookup(Application& app, double timeout, Done done);
  // Stops the request if it is still open; the service is told to stop and forget the client.
  ~GeoClueLookup() override;
  GeoClueLookup(const GeoClueLookup&) = delete;
  GeoClueLookup& operator=(const GeoClueLookup&) = delete;

  // EventSource: busy until the outcome is in while the loop runs a virtual clock (which then
  // waits for the service) or cannot be woken from another thread.
  bool busy() const override;
  bool poll(double seconds) override;

  struct Mailbox;
  struct Request;

 private:
  void deliver(const Result& result);

  Application* app_;
  Done done_;
  std::shared_ptr<Mailbox> mailbox_;
  std::shared_ptr<Request> request_;
  // The outcome is handed on only while the lookup exists.
  Lifetime lifetime_;
  bool delivered_ = false;
};

}  // namespace platform
