// Diagnostics: one log line per call, to standard error, and the record of outward events.
#include "platform/Log.h"

#include <cstdio>

namespace platform {

void log(const std::string& line) {
  if (!EventLog::shared().quiet()) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
  EventLog::shared().record("log", line);
}

EventLog& EventLog::shared() {
  static EventLog log;
  return log;
}

void EventLog::record(std::string kind, std::string detail) {
  // Bounded so a long window session that never asks does not grow without end.
  if (events_.size() >= 10000) events_.erase(events_.begin(), events_.begin() + 5000);
  events_.push_back({std::move(kind), std::move(detail)});
}

std::vector<Event> EventLog::take() {
  std::vector<Event> out;
  out.swap(events_);
  return out;
}

}  // namespace platform
