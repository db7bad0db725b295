// An nginx of the test's own in front of the given instances: the shipped site
// (packaging/fleet/nginx-site.conf) on a free loopback port, with its pid, log and temporary
// files in a folder of its own; never the machine's service.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Child_Process.h"
#include "support/Private_Redis.h"
#include "support/Temp_Folder.h"

namespace test_support {

// The constructor does all the work: it adapts the site's text, wraps it in a full configuration,
// starts the program and waits until the port accepts a connection. A step that fails there sets
// the error text and leaves no process, so a test asks Running() first and reads Error() when that
// is false. The destructor ends the process before it removes the folder the process writes to.
class Private_Nginx {
 public:
  Private_Nginx(const std::vector<int>& instance_ports, int workers = 2) {
    std::string program = Find_Program("nginx");
    if (program.empty() && std::filesystem::exists("/usr/sbin/nginx")) program = "/usr/sbin/nginx";
    if (program.empty()) {
      error_ = "nginx is not installed (scripts/install-deps installs it)";
      return;
    }
    std::ifstream in(std::string(CIRRODYNE_TEST_DATA) + "/../../packaging/fleet/nginx-site.conf");
    std::stringstream text;
    text << in.rdbuf();
    std::string site = text.str();
    // A file that cannot be opened also yields empty text, so both cases end here, before a folder
    // is made.
    if (site.empty()) {
      error_ = "packaging/fleet/nginx-site.conf is missing";
      return;
    }
    dir_ = Make_Temp_Folder("cirrodyne-nginx");
    port_ = Free_Port();
    // The shipped site with the test's addresses: its instances, and loopback only.
    Replace(site, "    listen [::]:80;\n", "");
    Replace(site, "listen 80;", "listen 127.0.0.1:" + std::to_string(port_) + ";");
    std::string servers;
    for (int p : instance_ports)
      servers += "    server 127.0.0.1:" + std::to_string(p) + " max_fails=1 fail_timeout=10s;\n";
    std::size_t first = site.find("    server 127.0.0.1:8418");
    std::size_t last = site.find("    server 127.0.0.1:8420");
    if (first == std::string::npos || last == std::string::npos) {
      error_ = "the shipped site has no instance lines to replace";
      return;
    }
    // The cut runs from the start of the 8418 line through the newline ending the 8420 line,
    // taking whatever stands between; ports {9001, 9002} put two server lines there.
    site.replace(first, site.find('\n', last) + 1 - first, servers);
    std::string conf;
    // nginx started as root hands its workers to `user`; the workers only proxy.
    if (geteuid() == 0) conf += "user root;\n";
    // In the foreground the started process stays the nginx master, so terminate() reaches it.
    conf += "daemon off;\nworker_processes " + std::to_string(workers) + ";\npid " + dir_ +
            "/nginx.pid;\nerror_log " + dir_ +
            "/error.log;\nevents { worker_connections 4096; }\n" + "http {\n  access_log off;\n";
    // The built-in paths may lie where an ordinary user cannot write.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
      conf += std::string("  ") + temp + "_temp_path " + dir_ + "/" + temp + ";\n";
    conf += site + "}\n";
    std::ofstream(dir_ + "/nginx.conf") << conf;
    // -e covers errors met before the configuration's own error_log takes effect.
    process_ =
        Start_Tied(program, {"-p", dir_, "-c", dir_ + "/nginx.conf", "-e", dir_ + "/error.log"},
                   "TERM", dir_ + "/stderr.log");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (Loopback_Accepts(port_)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    error_ = "nginx did not start; see " + dir_ + "/error.log";
    // This makes Running() false; the folder stays until destruction, so the log named in the
    // error can still be read.
    process_.reset();
  }
  ~Private_Nginx() {
    if (process_) {
      process_->terminate();
      process_.reset();
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  Private_Nginx(const Private_Nginx&) = delete;
  Private_Nginx& operator=(const Private_Nginx&) = delete;

  bool Running() const { return process_ != nullptr; }
  const std::string& Error() const { return error_; }
  int Port() const { return port_; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  // Changes the first occurrence only; without a match the text stays as it is.
  static void Replace(std::string& text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }

  std::string dir_, error_;
  int port_ = 0;
  std::unique_ptr<Child_Process> process_;
};

}  // namespace test_support
