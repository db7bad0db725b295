// The real cirrodyne-server as a child process on a port of its own choosing, for the tests that
// talk to it over loopback.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/Child_Process.h"

namespace test_support {

inline std::string Server_Binary() {
  return CIRRODYNE_BINARY_DIR "/tools/server/cirrodyne-server";
}

class Server_Process {
 public:
  // extra: more options for the server; clock: its start time in seconds since 1970 (negative:
  // the wall clock); log_path: a file for its log lines (empty: the test's own standard error).
  explicit Server_Process(std::vector<std::string> extra = {}, double clock = -1,
                          const std::string& log_path = "") {
    // The server picks a free port and names it, so parallel tests never race for one.
    std::vector<std::string> args{"--port", "0"};
    if (clock >= 0) {
      args.push_back("--clock");
      args.push_back(std::to_string(static_cast<long long>(clock)));
    }
    args.insert(args.end(), extra.begin(), extra.end());
    // The server watches its standard input, a pipe only this test holds: a test program that
    // crashes or is killed leaves no server behind.
    args.insert(args.end(), {"--watch-fd", "0"});
    process_ = std::make_unique<Child_Process>(Server_Binary(), args,
                                               Child_Process::Options{true, true, log_path});
    // It prints "... listening on http://127.0.0.1:PORT ..." once it accepts requests; generous,
    // because a sanitizer build on a loaded machine takes its time to read the city table.
    first_line_ = process_->readLine(120);
    const std::string marker = "127.0.0.1:";
    size_t at = first_line_.find(marker);
    if (at != std::string::npos) port_ = std::atoi(first_line_.c_str() + at + marker.size());
  }
  Server_Process(std::vector<std::string> extra, const std::string& log_path)
      : Server_Process(std::move(extra), -1, log_path) {}
  ~Server_Process() { process_->terminate(); }
  Server_Process(const Server_Process&) = delete;
  Server_Process& operator=(const Server_Process&) = delete;

  // 0 when the server did not start; First_Line() then tells why.
  int Port() const { return port_; }
  pid_t Pid() const { return process_->pid(); }
  const std::string& First_Line() const { return first_line_; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Kills it at once, as a crash or the out-of-memory killer would.
  void Kill() { process_->kill9(); }

 private:
  std::unique_ptr<Child_Process> process_;
  int port_ = 0;
  std::string first_line_;
};

}  // namespace test_support
