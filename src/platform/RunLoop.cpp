// The main run loop: delayed calls in due order on one thread, driven by a real or virtual clock.
#include "platform/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {

double RealClock::now() const {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

RunLoop::RunLoop(std::unique_ptr<Clock> clock) : clock_(std::move(clock)) {}

void RunLoop::after(double seconds, Callback callback, double tolerance) {
  if (!(seconds > 0)) seconds = 0;  // also catches NaN
  Order order{now() + seconds, sequence_++};
  if (tolerance > 0 && !isVirtual())
    tolerant_.emplace(order.first + tolerance, Tolerant{order, std::move(callback)});
  else
    calls_.emplace(order, std::move(callback));
}

void RunLoop::addSource(EventSource* source) {
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
    sources_.push_back(source);
}

void RunLoop::removeSource(EventSource* source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

RunLoop::~RunLoop() {
  waker_->set(nullptr);
}

void RunLoop::Waker::set(std::function<void()> waker) {
  std::lock_guard<std::mutex> lock(mutex_);
  waker_ = std::move(waker);
}

bool RunLoop::Waker::has() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<bool>(waker_);
}

void RunLoop::Waker::wake() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (waker_) waker_();
}

void RunLoop::setWaker(std::function<void()> waker) {
  waker_->set(std::move(waker));
}

bool RunLoop::hasWaker() const {
  return waker_->has();
}

void RunLoop::wake() const {
  waker_->wake();
}

double RunLoop::nextDue() const {
  double due = calls_.empty() ? -1 : calls_.begin()->first.first;
  if (!tolerant_.empty() && (due < 0 || tolerant_.begin()->first < due))
    due = tolerant_.begin()->first;
  return due;
}

bool RunLoop::runDueCalls() {
  bool ran = false;
  // Calls queued while this runs with a zero delay are due now too and run in this pass, after
  // the ones already queued, as their sequence numbers say.
  for (;;) {
    const double t = now();
    // The tolerant call due earliest: the loop is awake, so every one that is due runs now.
    auto tolerant = tolerant_.end();
    for (auto it = tolerant_.begin(); it != tolerant_.end(); ++it)
      if (it->second.order.first <= t &&
          (tolerant == tolerant_.end() || it->second.order < tolerant->second.order))
        tolerant = it;
    bool strict = !calls_.empty() && calls_.begin()->first.first <= t;
    if (tolerant != tolerant_.end() &&
        (!strict || tolerant->second.order < calls_.begin()->first)) {
      auto node = tolerant_.extract(tolerant);
      node.mapped().callback();
    } else if (strict) {
      auto node = calls_.extract(calls_.begin());
      node.mapped()();
    } else {
      break;
    }
    ran = true;
  }
  return ran;
}

bool RunLoop::pollSources(double wait) {
  bool delivered = false;
  if (sources_.empty()) {
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    return false;
  }
  // Each source that waits gets a share of the wait; copies guard against sources removed while
  // polling.
  std::vector<EventSource*> sources = sources_;
  size_t waiting =
      static_cast<size_t>(std::count_if(sources.begin(), sources.end(), [](EventSource* s) {
        return s->busy() || s->waitsWhenIdle();
      }));
  double share = wait / static_cast<double>(std::max<size_t>(1, waiting));
  for (EventSource* s : sources) {
    if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) continue;
    delivered |= s->poll(share);
  }
  return delivered;
}

bool RunLoop::anySourceBusy() const {
  return std::any_of(sources_.begin(), sources_.end(), [](EventSource* s) { return s->busy(); });
}

void RunLoop::runPending() {
  pollSources(0);
  runDueCalls();
}

void RunLoop::runFor(double seconds) {
  const double end = now() + std::max(0.0, seconds);
  stopped_ = false;
  if (clock_->isVirtual()) {
    auto* clock = static_cast<VirtualClock*>(clock_.get());
    for (;;) {
      pollSources(0);
      runDueCalls();
      if (stopped_) return;
      if (anySourceBusy()) {
        // Time stands still while a request is in flight: wait for real until it answers.
        pollSources(0.005);
        continue;
      }
      double due = nextDue();
      if (due < 0 || due > end) break;
      clock->set(std::max(due, now()));
    }
    if (now() < end) clock->set(end);
    runDueCalls();
    return;
  }
  while (!stopped_) {
    runDueCalls();
    double left = end - now();
    if (left <= 0) break;
    double due = nextDue();
    double wait = std::min(left, max_wait_);
    if (due >= 0) wait = std::min(wait, std::max(0.0, due - now()));
    pollSources(wait);
  }
}

void RunLoop::run() {
  stopped_ = false;
  while (!stopped_) {
    runDueCalls();
    if (stopped_) break;
    // Idle means asleep: with nothing in flight the sources wait for their events (the window
    // for input, or until it wants its next frame) up to the next due call. A request in flight
    // is looked at often, so its answer is not held up behind the window's wait.
    double due = nextDue();
    double wait = anySourceBusy() ? max_wait_ : kLongestWait;
    if (due >= 0) wait = std::min(wait, std::max(0.0, due - now()));
    pollSources(wait);
  }
}

}  // namespace platform
