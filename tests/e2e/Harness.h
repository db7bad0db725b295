// End-to-end test harness: the real cirrodyne-server and cirrodyne --drive as child processes,
// talking over pipes and loopback.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/Child_Process.h"
#include "support/Server_Process.h"

namespace e2e {

using nlohmann::json;

using Process = test_support::Child_Process;

// cirrodyne-server on a free loopback port, answering its health check.
class Server : public test_support::Server_Process {
 public:
  explicit Server(std::vector<std::string> extra_args = {}, double clock = -1);
  std::string base() const { return Base(); }
  int port() const { return Port(); }
  // POSTs to the control endpoint; answers the body.
  std::string control(const std::string& path, const std::string& body);
  std::string get(const std::string& path);
};

// cirrodyne --drive with a fresh documents folder.
class Driver {
 public:
  Driver(const Server* server, std::vector<std::string> extra_args = {}, std::string data_dir = "");
  ~Driver();
  json cmd(const std::string& line);
  const std::string& dataDir() const { return data_dir_; }
  int pid() const { return process_ ? process_->pid() : -1; }
  // Ends the driver (quit) and waits for it.
  int quit();

 private:
  std::string data_dir_;
  std::unique_ptr<Process> process_;
};

// Long enough for a loaded two-core machine running the sanitizer build.
constexpr double Patience = 60;

// Asks `done` every few milliseconds until it holds or `seconds` of real time have passed, for
// what another process does in its own time; answers its last answer.
bool waitFor(const std::function<bool()>& done, double seconds = Patience);
// Asks a program that answers on its standard input (`--inspect`, `--drive`) one question and
// gives the answer's field of that name ("state", "window"), null when no JSON came back.
json ask(Process& app, const std::string& question, double seconds = Patience);

std::string makeTempDir(const std::string& prefix);
// Marks the settings file in `data_dir` as one whose owner declined the tutorial, so that a later
// start goes straight to the forms.
void declineTutorial(const std::string& data_dir);
// A documents folder after a first start (on `server`, or the driver's own without one) whose
// questions were answered "No": the next start goes straight to the home form.
std::string firstStartDocuments(const Server* server, const std::string& data_dir = "");
std::string binaryDir();
// Runs xdotool with `args` on the display the environment names; answers its first line of output.
std::string xdotool(const std::vector<std::string>& args);

}  // namespace e2e
