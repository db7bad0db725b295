// End-to-end test harness: the real cirrodyne-server and cirrodyne --drive as child processes,
// talking over pipes and loopback.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace e2e {

using nlohmann::json;

// A child process with its standard input and output on pipes.
class Process {
 public:
  Process(const std::string& program, const std::vector<std::string>& args, bool pipes);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool running() const { return pid_ > 0; }
  int pid() const { return pid_; }
  // Kills the process at once (SIGKILL), as a crash or the out-of-memory killer would, and
  // collects it.
  void kill9();
  // Asks the process to end (SIGTERM).
  void terminate();
  void writeLine(const std::string& line);
  // One line of standard output; empty when the process ended or `timeout` seconds passed.
  std::string readLine(double timeout);
  // Waits for the process to end (killing it after `timeout` seconds); answers its exit status.
  int wait(double timeout);

 private:
  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// cirrodyne-server on a free loopback port.
class Server {
 public:
  explicit Server(std::vector<std::string> extra_args = {}, double clock = -1);
  ~Server();
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  // POSTs to the control endpoint; answers the body.
  std::string control(const std::string& path, const std::string& body);
  std::string get(const std::string& path);

 private:
  int port_;
  std::unique_ptr<Process> process_;
};

// cirrodyne --drive with a fresh documents folder.
class Driver {
 public:
  Driver(const Server* server, std::vector<std::string> extra_args = {}, std::string data_dir = "");
  ~Driver();
  json cmd(const std::string& line);
  const std::string& dataDir() const { return data_dir_; }
  // Ends the driver (quit) and waits for it.
  int quit();

 private:
  std::string data_dir_;
  std::unique_ptr<Process> process_;
};

std::string makeTempDir(const std::string& prefix);
// Marks the settings file in `data_dir` as one whose owner declined the tutorial, so that a later
// start goes straight to the forms.
void declineTutorial(const std::string& data_dir);
std::string binaryDir();

}  // namespace e2e
