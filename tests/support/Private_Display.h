// An X server of a test's own (Xvfb), stopped when the test ends. The server picks a free display
// number itself and reports it on its standard output, so tests running side by side never share
// one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/Child_Process.h"

namespace test_support {

class Private_Display {
 public:
  // `screen` is Xvfb's screen geometry, "WIDTHxHEIGHTxDEPTH"; `more` are further arguments
  // (such as "-extension NAME", which leaves an extension out).
  bool start(const std::string& screen = "1024x768x24", const std::vector<std::string>& more = {}) {
    std::string xvfb = Find_Program("Xvfb");
    if (xvfb.empty()) return false;
    std::vector<std::string> args{"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"};
    args.insert(args.end(), more.begin(), more.end());
    process_ = std::make_unique<Child_Process>(xvfb, args, Child_Process::Options{false, true, ""});
    // A loaded machine takes its time to start a server.
    std::string number = process_->readLine(30);
    if (number.empty()) {
      stop();
      return false;
    }
    display_ = ":" + number;
    return true;
  }
  void stop() {
    if (process_) process_->terminate();
    process_.reset();
  }
  ~Private_Display() { stop(); }
  const std::string& name() const { return display_; }

 private:
  std::unique_ptr<Child_Process> process_;
  std::string display_;
};

}  // namespace test_support
