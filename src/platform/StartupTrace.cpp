// StartupTrace: milestones written to an inherited descriptor.
#include "platform/StartupTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform {

StartupTrace& StartupTrace::shared() {
  static StartupTrace trace;
  return trace;
}

StartupTrace::StartupTrace() {
  const char* env = std::getenv("CIRRODYNE_TRACE_FD");
  if (!env || !*env) return;
  char* end = nullptr;
  errno = 0;
  long fd = std::strtol(env, &end, 10);
  // Only a descriptor that is open, and not one of the standard three, is written to.
  if (errno != 0 || *end != '\0' || fd < 3 || fd > 1 << 20) return;
  if (fcntl(static_cast<int>(fd), F_GETFD) < 0) return;
  fd_ = static_cast<int>(fd);
  // Programs this one starts (its server, helpers) do not inherit the descriptor.
  fcntl(fd_, F_SETFD, FD_CLOEXEC);
}

void StartupTrace::weatherDrawn() {
  weather_drawn_ = true;
}

void StartupTrace::frameShown() {
  if (fd_ < 0) return;
  if (!frame_written_) {
    frame_written_ = true;
    write("frame");
  }
  if (weather_drawn_ && !weather_written_) {
    weather_written_ = true;
    write("weather-frame");
  }
}

void StartupTrace::mark(const char* name) {
  if (fd_ >= 0 && !weather_written_) write(name);
}

void StartupTrace::write(const char* name) {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  char line[96];
  int n = std::snprintf(line, sizeof line, "%s %lld.%09ld\n", name,
                        static_cast<long long>(t.tv_sec), t.tv_nsec);
  if (n <= 0) return;
  // A reader that went away must not stop the program: the write is tried once and forgotten.
  ssize_t r = ::write(fd_, line, static_cast<std::size_t>(n));
  (void)r;
}

}  // namespace platform
