// The main run loop: delayed calls in due order on one thread, driven by a real or virtual clock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

// Seconds since 1970 as a double. The real clock follows the wall clock; the virtual clock only
// moves when the loop moves it, so a test or the automation driver runs deterministically.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() const = 0;
  virtual bool isVirtual() const = 0;
};

class RealClock : public Clock {
 public:
  double now() const override;
  bool isVirtual() const override { return false; }
};

class VirtualClock : public Clock {
 public:
  explicit VirtualClock(double start) : now_(start) {}
  double now() const override { return now_; }
  bool isVirtual() const override { return true; }
  void set(double t) { now_ = t; }

 private:
  double now_;
};

// Something outside the loop that delivers events on it: the network, input, audio completions.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // True while work is in flight that will later produce an event (a request awaiting its
  // answer). A busy source holds the virtual clock until it has delivered something.
  virtual bool busy() const = 0;
  // Waits up to `seconds` of real time for events and delivers them; answers whether any was
  // delivered. A zero wait only delivers what is already there.
  virtual bool poll(double seconds) = 0;
  // Whether its poll waits for its own events even when it is not busy (the window's input, a
  // pipe's lines). Only such sources, and busy ones, share the loop's wait: one that waits for
  // nothing (its news comes through the loop's waker) must not cut the others' waits short.
  virtual bool waitsWhenIdle() const { return false; }
};

class RunLoop {
 public:
  using Callback = std::function<void()>;

  explicit RunLoop(std::unique_ptr<Clock> clock);
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  double now() const { return clock_->now(); }
  const Clock& clock() const { return *clock_; }
  bool isVirtual() const { return clock_->isVirtual(); }

  // Queues `callback` to run `seconds` from now on this loop. Calls are never cancelled; calls
  // due at the same moment run in the order they were queued. A call with a `tolerance` may run
  // up to that much later on the real clock, with whatever else wakes the loop in that time, so
  // that a regular poll adds no wake-ups of its own beside an animation; on the virtual clock it
  // runs when due, as any call.
  void after(double seconds, Callback callback, double tolerance = 0);

  void addSource(EventSource* source);
  void removeSource(EventSource* source);

  // Runs due calls and delivers events until `seconds` have passed on the loop's clock. With the
  // virtual clock this jumps from one due call to the next, holding still while a source is
  // busy; with the real clock it waits.
  void runFor(double seconds);
  // Runs whatever is due now and delivers pending events, without letting time pass.
  void runPending();
  // Runs until `stop()` is called (the window's main loop).
  void run();
  void stop() { stopped_ = true; }

  // Work done on another thread ends the loop's wait through `wake`, which any thread may call.
  // The source that does the long waits (the window) says how to end its wait; without one,
  // such work keeps its source busy so that the loop looks often.
  void setWaker(std::function<void()> waker);
  bool hasWaker() const;
  void wake() const;
  // The same for another thread to keep: once the loop has gone, waking it does nothing.
  class Waker {
   public:
    void set(std::function<void()> waker);
    bool has() const;
    void wake() const;

   private:
    mutable std::mutex mutex_;
    std::function<void()> waker_;
  };
  std::shared_ptr<Waker> waker() const { return waker_; }

  // How long the real-clock loop may sleep between polls while a source is busy, so that its
  // events (a request's answer) are delivered promptly.
  void setMaxWait(double seconds) { max_wait_ = seconds; }
  // The longest the loop sleeps when nothing is in flight and nothing is due.
  static constexpr double kLongestWait = 3600;
  size_t pendingCalls() const { return calls_.size() + tolerant_.size(); }
  // The latest moment by which the loop must run a queued call (a tolerant call's due time and
  // tolerance), or a negative value when none is queued.
  double nextDue() const;

 private:
  bool runDueCalls();
  bool pollSources(double wait);
  bool anySourceBusy() const;

  std::unique_ptr<Clock> clock_;
  using Order = std::pair<double, uint64_t>;  // due time, then the order of queueing
  std::multimap<Order, Callback> calls_;
  struct Tolerant {
    Order order;
    Callback callback;
  };
  std::multimap<double, Tolerant> tolerant_;  // by the latest moment each may run
  uint64_t sequence_ = 0;
  std::vector<EventSource*> sources_;
  bool stopped_ = false;
  double max_wait_ = 0.01;
  std::shared_ptr<Waker> waker_ = std::make_shared<Waker>();
};

}  // namespace platform
