// Worker_Pool: the threads that run requests, started as requests come and ended when idle, so
// that a server with one client holds one or two of them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

class Worker_Pool {
 public:
  // At most max_threads at once; beyond the first, a thread idle for idle_seconds ends.
  Worker_Pool(int max_threads, int idle_seconds);
  ~Worker_Pool();
  Worker_Pool(const Worker_Pool&) = delete;
  Worker_Pool& operator=(const Worker_Pool&) = delete;

  void Post(std::function<void()> task);
  // Runs what is queued, then waits until every thread has ended.
  void Stop();
  int Threads() const;

 private:
  void Work();

  const int max_threads_;
  const int idle_seconds_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, ended_;
  std::deque<std::function<void()>> tasks_;
  int threads_ = 0;
  int idle_ = 0;
  bool stopping_ = false;
};
