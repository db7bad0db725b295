// Start-up milestones for a measuring tool (bench/desktop): when the environment variable
// CIRRODYNE_TRACE_FD names a descriptor the program inherited, each milestone is written there
// once, as "NAME SECONDS\n" with the seconds of the system's monotonic clock, which the tool
// that started the program reads too. Without the variable nothing is written and each call
// costs a flag test.
#pragma once

namespace platform {

class StartupTrace {
 public:
  static StartupTrace& shared();

  // The screen drew a city's weather as the application has it stored; the next frame shown
  // carries it.
  void weatherDrawn();
  // The window showed a frame: "frame" the first time, "weather-frame" the first time after
  // weatherDrawn.
  void frameShown();
  // A step of the start reached ("main", "display", "window", "launched", "pictures"), written
  // until the first frame with weather is shown, so that a measuring tool can tell where the
  // start's time goes.
  void mark(const char* name);

 private:
  StartupTrace();
  void write(const char* name);

  int fd_ = -1;
  bool frame_written_ = false;
  bool weather_drawn_ = false;
  bool weather_written_ = false;
};

}  // namespace platform
