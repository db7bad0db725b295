// Questions about a running window, on standard input: the automation driver's read-only
// commands (state, alert, view, tree, views, city, events, screenshot), answered one JSON line
// each on standard output. Everything that moves the application (touches, keys, time) is left
// to the window, so a test that drives the window from outside can still wait on conditions.
#pragma once

#include <string>

#include "platform/Driver.h"
#include "platform/RunLoop.h"

namespace platform {

class Inspector : public EventSource {
 public:
  Inspector(Application& app, DriverHost* host, int input_fd = 0);

  bool busy() const override { return false; }
  bool poll(double seconds) override;

  // The answer to one line: the driver's for a question, an error for anything else.
  std::string answer(const std::string& line);
  static bool isQuestion(const std::string& command);

 private:
  Driver driver_;
  int fd_;
  bool closed_ = false;
  std::string buffer_;
};

}  // namespace platform
