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
  // (such as "-extension NAME", which leaves an extension out). A test run by root may have the
  // server run as the user `as_user` (a user id; through setpriv).
  bool start(const std::string& screen = "1024x768x24", const std::vector<std::string>& more = {},
             int as_user = -1) {
    std::string xvfb = Find_Program("Xvfb");
    if (xvfb.empty()) return false;
    std::string program = xvfb;
    std::vector<std::string> args;
    if (as_user >= 0) {
      program = Find_Program("setpriv");
      if (program.empty()) return false;
      args = {"--reuid=" + std::to_string(as_user), "--regid=" + std::to_string(as_user),
              "--clear-groups", xvfb};
    }
    // -noreset: by default the server starts over when its last client leaves, and a window
    // started while it does finds no display (a test's windows come one after another).
    args.insert(args.end(),
                {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
    args.insert(args.end(), more.begin(), more.end());
    process_ =
        std::make_unique<Child_Process>(program, args, Child_Process::Options{false, true, ""});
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
