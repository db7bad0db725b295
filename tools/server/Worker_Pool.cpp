// Worker_Pool: a queue of tasks and threads started on demand.
#include "Worker_Pool.h"

#include <chrono>
#include <thread>

Worker_Pool::Worker_Pool(int max_threads, int idle_seconds)
    : max_threads_(max_threads < 1 ? 1 : max_threads), idle_seconds_(idle_seconds) {}

Worker_Pool::~Worker_Pool() {
  Stop();
}

void Worker_Pool::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(std::move(task));
  // A new thread only when every thread is busy: the queue is taken by the idle ones first.
  if (idle_ < static_cast<int>(tasks_.size()) && threads_ < max_threads_ && !stopping_) {
    ++threads_;
    std::thread([this] { Work(); }).detach();
  } else {
    wake_.notify_one();
  }
}

void Worker_Pool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    if (tasks_.empty()) {
      if (stopping_) break;
      ++idle_;
      bool woke = wake_.wait_for(lock, std::chrono::seconds(idle_seconds_),
                                 [this] { return !tasks_.empty() || stopping_; });
      --idle_;
      if (!woke && threads_ > 1) break;
      continue;
    }
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
  --threads_;
  // Notified under the lock: Stop cannot return, and the pool go, before this thread lets go.
  ended_.notify_all();
}

void Worker_Pool::Stop() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  ended_.wait(lock, [this] { return threads_ == 0; });
}

int Worker_Pool::Threads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_;
}
