// A D-Bus session bus of a test's own (dbus-daemon on a socket in a temporary folder), stopped
// when the test ends, so that a test never reaches the desktop's bus and the services it fakes
// are the only ones there. Nothing is started on demand on it.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/Child_Process.h"
#include "support/Temp_Folder.h"

namespace test_support {

class Private_Bus {
 public:
  // `daemon` is the dbus-daemon program (found on PATH when not given).
  bool start(std::string daemon = "") {
    if (daemon.empty()) daemon = Find_Program("dbus-daemon");
    folder_ = Make_Temp_Folder("cirrodyne-bus");
    if (daemon.empty() || folder_.empty()) return false;
    std::string config = folder_ + "/bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:dir="
                          << folder_
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    // Its notes (a root daemon cannot raise its file limit) go to a file beside the socket.
    process_ = std::make_unique<Child_Process>(
        daemon,
        std::vector<std::string>{"--config-file=" + config, "--nofork", "--nopidfile",
                                 "--print-address=1"},
        Child_Process::Options{false, true, folder_ + "/daemon.log"});
    // A loaded machine takes its time to start a daemon.
    address_ = process_->readLine(30);
    if (address_.empty()) {
      stop();
      return false;
    }
    return true;
  }
  void stop() {
    if (process_) process_->terminate();
    process_.reset();
    if (!folder_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(folder_, ec);
    }
    folder_.clear();
  }
  ~Private_Bus() { stop(); }
  // The address to connect to, as DBUS_SESSION_BUS_ADDRESS takes it.
  const std::string& address() const { return address_; }

 private:
  std::unique_ptr<Child_Process> process_;
  std::string folder_;
  std::string address_;
};

}  // namespace test_support
