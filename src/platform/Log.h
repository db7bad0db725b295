// Diagnostics: one log line per call, to standard error, and the record of outward events that
// the automation driver reports.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Writes one diagnostic line to standard error and keeps it for the driver's event list.
void log(const std::string& line);

// Outward effects a person would notice (a sound, an opened address, a badge change, a mail),
// recorded in order so that the driver can report what happened since it last asked.
struct Event {
  std::string kind;    // "sound", "open", "badge", "push", "share", "mail", "log"
  std::string detail;  // the sound name, the address, the badge number, ...
};

class EventLog {
 public:
  static EventLog& shared();
  void record(std::string kind, std::string detail);
  // Answers the events recorded since the last call and forgets them.
  std::vector<Event> take();
  void setQuiet(bool quiet) { quiet_ = quiet; }
  bool quiet() const { return quiet_; }

 private:
  std::vector<Event> events_;
  bool quiet_ = false;
};

}  // namespace platform
