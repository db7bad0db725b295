// A D-Bus daemon of the test's own in the place of the system bus, and on it, when asked, the
// stand-in GeoClue2 service of geoclue_mock.py. While the object lives, DBUS_SYSTEM_BUS_ADDRESS
// names the private bus, so GeoClue requests of this process and of programs it starts go there
// and never to the machine's own bus. Both programs end with the object.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/Private_Display.h"

extern char** environ;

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
    end(daemon_);
    if (had_address_)
      setenv("DBUS_SYSTEM_BUS_ADDRESS", old_address_.c_str(), 1);
    else
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  Private_GeoClue(const Private_GeoClue&) = delete;
  Private_GeoClue& operator=(const Private_GeoClue&) = delete;

  // Starts the bus; answers whether it runs. Its address is reported through a pipe, so no
  // fixed path or name is shared with other tests.
  bool start() {
    char pattern[] = "/tmp/cirrodyne-bus-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    folder_ = pattern;
    std::ofstream(folder_ + "/bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <listen>unix:path="
        << folder_ << "/bus</listen>\n"
        << "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow user=\"*\"/>\n"
           "    <allow own=\"*\"/>\n"
           "    <allow send_destination=\"*\"/>\n"
           "    <allow receive_sender=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
    std::string line;
    daemon_ = spawn(Find_Program("dbus-daemon"),
                    {"--config-file=" + folder_ + "/bus.conf", "--nofork", "--print-address=1"},
                    folder_ + "/bus.log", line);
    if (daemon_ <= 0 || line.rfind("unix:", 0) != 0) return false;
    address_ = line;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    return true;
  }

  // Starts the stand-in service in MODE ("fix", "deny-client", "deny-start" or "silent", see
  // geoclue_mock.py); answers once it owns its name on the bus.
  bool startService(const std::string& mode, double latitude = 0, double longitude = 0) {
    stopService();
    std::string script = std::string(CIRRODYNE_TEST_DATA) + "/../support/geoclue_mock.py";
    std::string line;
    service_ = spawn(Python,
                     {script, mode, callLog(), std::to_string(latitude), std::to_string(longitude)},
                     folder_ + "/service.log", line);
    return service_ > 0 && line == "ready";
  }

  void stopService() { end(service_); }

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

  // Starts a program with its standard output on a pipe and waits (30 s at most, for a loaded
  // machine) for the first line it writes there.
  static pid_t spawn(const std::string& program, const std::vector<std::string>& args,
                     const std::string& errors, std::string& first_line) {
    int out[2];
    if (program.empty() || pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    first_line.clear();
    while (pid > 0) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) break;
      char c;
      if (read(out[0], &c, 1) != 1 || c == '\n') break;
      first_line += c;
    }
    close(out[0]);
    return pid;
  }

  static void end(pid_t& pid) {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }

  std::string folder_;
  std::string address_;
  std::string old_address_;
  bool had_address_ = false;
  pid_t daemon_ = -1;
  pid_t service_ = -1;
};

}  // namespace test_support
