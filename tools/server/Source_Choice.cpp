// Source_Choice: one probe at a time, on a thread that sleeps until a request wants one.
#include "Source_Choice.h"

#include <cstdio>

#include "Gateway_Limits.h"

Source_Choice::Source_Choice(std::function<bool()> probe, std::function<void(bool live)> use,
                             std::function<std::int64_t()> now)
    : probe_(std::move(probe)), use_(std::move(use)), now_(std::move(now)) {}

// The flag is set under the mutex so that the worker cannot miss it between testing its condition
// and going to sleep. The join waits for a probe already under way to return.
Source_Choice::~Source_Choice() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void Source_Choice::Started(bool live) {
  std::lock_guard<std::mutex> lock(mutex_);
  live_ = live;
  last_probe_ = now_();
}

void Source_Choice::Poll() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (live_ || wanted_ || stopping_) return;
  std::int64_t now = now_();
  // A clock set back counts as due, as does one that moved past the period.
  if (now >= last_probe_ && now - last_probe_ < Gateway_Limits::Auto_Probe_Seconds) return;
  // Stamped when the probe is asked for, not when it ends, so the period counts from the request
  // that started it.
  last_probe_ = now;
  wanted_ = true;
  if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
  wake_.notify_all();
}

void Source_Choice::Lost() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!live_) return;
    live_ = false;
    last_probe_ = now_();
  }
  std::fprintf(stderr,
               "cirrodyne-server: the weather upstream stopped answering: synthetic weather\n");
  use_(false);
}

void Source_Choice::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return wanted_ || stopping_; });
    if (stopping_) return;
    // The probe runs without the mutex, so requests calling Poll() or Lost() do not wait for the
    // network. wanted_ stays true meanwhile, which keeps Poll() from asking for a second probe.
    lock.unlock();
    bool answers = probe_();
    lock.lock();
    wanted_ = false;
    if (answers && !live_ && !stopping_) {
      live_ = true;
      std::fprintf(stderr, "cirrodyne-server: the weather upstream answers: live weather\n");
      // Called with the mutex held, so use_ must not call back into this object.
      use_(true);
    }
  }
}
