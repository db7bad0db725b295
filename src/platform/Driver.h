// The automation driver: commands on standard input, one JSON answer line each on standard
// output, against an Application running on the virtual clock.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Value.h"

namespace platform {

// What the application itself tells the driver: its state and its records. The application's
// wiring installs one; until then `state` and `city` answer an error.
class DriverHost {
 public:
  virtual ~DriverHost() = default;
  // Every settings field by name, the navigation state, flags, badge, ...
  virtual Dict state() = 0;
  // City record `index` with typed values; a Nil value when out of range.
  virtual Value city(int index) = 0;
};

class Driver {
 public:
  explicit Driver(Application& app);

  void setHost(DriverHost* host) { host_ = host; }
  // Writes a PNG of the screen; installed by the renderer when there is one.
  using Screenshotter = bool (*)(Application&, const std::string& path, std::string& error);
  void setScreenshotter(Screenshotter s) { screenshot_ = s; }

  // Answers one command line with one line of JSON (no line break).
  std::string execute(const std::string& line);
  // The names of the commands execute knows, in the order the documentation lists them.
  static std::vector<std::string> commandNames();
  // Reads commands until end of input or "quit"; answers the process exit code.
  int run(std::istream& in, std::ostream& out);
  bool quitRequested() const { return quit_; }

 private:
  Application& app_;
  DriverHost* host_ = nullptr;
  Screenshotter screenshot_ = nullptr;
  bool quit_ = false;
};

// Turns a value into JSON text; shared by the driver and the tests.
std::string toJson(const Value& value);

}  // namespace platform
