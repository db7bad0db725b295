// A D-Bus daemon of the test's own in the place of the system bus, and on it, when asked, the
// stand-in GeoClue2 service of geoclue_mock.py. While the object lives, DBUS_SYSTEM_BUS_ADDRESS
// names the private bus, so GeoClue requests of this process and of programs it starts go there
// and never to the machine's own bus. Both programs end with the object.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/Child_Process.h"
#include "support/Private_Bus.h"
#include "support/Temp_Folder.h"

namespace test_support {

class Private_GeoClue {
 public:
  // The stand-in needs Debian's Python with its GObject bindings, whatever python3 PATH finds.
  static constexpr const char* Python = "/usr/bin/python3";

  // What is missing to run a private bus with the stand-in service, or "" when nothing is.
  static std::string Missing_Tools() {
    if (Find_Program("dbus-daemon").empty()) return "dbus-daemon is not installed";
    if (access(Python, X_OK) != 0) return std::string(Python) + " is not installed";
    std::string check = std::string(Python) + " -c 'from gi.repository import Gio' 2>/dev/null";
    if (std::system(check.c_str()) != 0) return "python3-gi is not installed";
    return "";
  }

  Private_GeoClue() {
    const char* before = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    had_address_ = before != nullptr;
    if (before) old_address_ = before;
  }

  ~Private_GeoClue() {
    stopService();
    bus_.stop();
    if (had_address_)
      setenv("DBUS_SYSTEM_BUS_ADDRESS", old_address_.c_str(), 1);
    else
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  Private_GeoClue(const Private_GeoClue&) = delete;
  Private_GeoClue& operator=(const Private_GeoClue&) = delete;

  // Starts the bus; answers whether it runs.
  bool start() {
    folder_ = Make_Temp_Folder("cirrodyne-geoclue");
    if (folder_.empty() || !bus_.start()) return false;
    address_ = bus_.address();
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    return true;
  }

  // Starts the stand-in service in MODE ("fix", "deny-client", "deny-start" or "silent", see
  // geoclue_mock.py); answers once it owns its name on the bus.
  bool startService(const std::string& mode, double latitude = 0, double longitude = 0) {
    stopService();
    std::string script = std::string(CIRRODYNE_TEST_DATA) + "/../support/geoclue_mock.py";
    service_ = std::make_unique<Child_Process>(
        Python,
        std::vector<std::string>{script, mode, callLog(), std::to_string(latitude),
                                 std::to_string(longitude)},
        Child_Process::Options{false, true, folder_ + "/service.log"});
    // A loaded machine takes its time to start Python.
    return service_->running() && service_->readLine(30) == "ready";
  }

  void stopService() {
    if (service_) service_->terminate();
    service_.reset();
  }

  // The calls the service got, one line each ("GetClient", "set DesktopId ...", "Start", ...).
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::ifstream in(callLog());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  const std::string& address() const { return address_; }

 private:
  std::string callLog() const { return folder_ + "/calls.log"; }

  std::string folder_;
  std::string address_;
  std::string old_address_;
  bool had_address_ = false;
  Private_Bus bus_;
  std::unique_ptr<Child_Process> service_;
};

}  // namespace test_support
