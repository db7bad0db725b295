// Questions about a running window, on standard input: the automation driver's read-only
// commands (state, alert, view, tree, views, city, events, screenshot) and `window` (its size,
// the screen's place in it, its title, full screen, the key list, frames shown), answered one
// JSON line each on standard output. Everything that moves the application (touches, keys, time) is
// left to the window, so a test that drives the window from outside can still wait on conditions.
#pragma once

#include <string>

#include "platform/Driver.h"
#include "platform/RunLoop.h"

namespace platform {

class DesktopWindow;

class WindowQuestions : public EventSource {
 public:
  WindowQuestions(Application& app, DriverHost* host, int input_fd = 0);

  void setWindow(const DesktopWindow* window) { window_ = window; }

  bool busy() const override { return false; }
  bool waitsWhenIdle() const override { return true; }
  bool poll(double seconds) override;

  // The answer to one line: the driver's for a question, an error for anything else.
  std::string answer(const std::string& line);
  static bool isQuestion(const std::string& command);

 private:
  std::string windowFacts() const;

  Driver driver_;
  const DesktopWindow* window_ = nullptr;
  int fd_;
  bool closed_ = false;
  std::string buffer_;
};

}  // namespace platform
