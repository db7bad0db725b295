// What the libraries loaded at run time (libcurl, libevent) share: their functions looked up by
// name, and one loading, begun ahead on a thread of its own or by the first caller.
#pragma once

#include <dlfcn.h>

#include <future>
#include <mutex>
#include <system_error>

#include "platform/Log.h"

namespace platform {

template <typename F>
bool findSymbol(void* handle, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(handle, name));
  return out != nullptr;
}

template <typename Library>
class LoadingOnce {
 public:
  using Load = const Library* (*)();
  explicit LoadingOnce(Load load) : load_(load) {}

  // Begins the loading on a thread of its own unless it has begun.
  void ahead() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (result_.valid()) return;
    try {
      result_ = std::async(std::launch::async, load_).share();
    } catch (const std::system_error&) {
      // No thread to spare: the first caller loads it.
    }
  }

  // The library, waited for if its loading is under way, loaded here if it has not begun.
  const Library* get() {
    std::shared_future<const Library*> result;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!result_.valid()) result_ = std::async(std::launch::deferred, load_).share();
      result = result_;
    }
    return result.get();
  }

 private:
  Load load_;
  std::mutex mutex_;
  std::shared_future<const Library*> result_;
};

}  // namespace platform
