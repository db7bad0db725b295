// The cirrodyne-server a run starts for itself when no server is named: a child process on a free
// loopback port that ends with the program, however the program ends.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {

class BundledServer {
 public:
  BundledServer() = default;
  // Ends the server and waits for it.
  ~BundledServer();
  BundledServer(const BundledServer&) = delete;
  BundledServer& operator=(const BundledServer&) = delete;

  // Starts `program` with `args` on a free loopback port and waits at most `timeout` seconds
  // for the line that names its address. On failure `error` says why and nothing is left running.
  bool start(const std::string& program, const std::vector<std::string>& args, double timeout,
             std::string& error);
  // The two halves of start, so that the server reads its city table while this program makes
  // its own start: spawn returns at once, awaitAddress waits for the line.
  bool spawn(const std::string& program, const std::vector<std::string>& args, std::string& error);
  bool awaitAddress(double timeout, std::string& error);
  // Asks the server to end and waits for it (killing it when it does not end in time).
  void stop();

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The base of its three services, "http://127.0.0.1:PORT".
  const std::string& base() const { return base_; }
  // True when its weather is made up rather than fetched (its first line says which).
  bool synthetic() const { return synthetic_; }

  // What the server's first line says: the base it listens on and whether its weather is
  // synthetic. False when the line is not that line.
  static bool parseFirstLine(const std::string& line, std::string& base, bool& synthetic);

 private:
  pid_t pid_ = -1;
  int watch_ = -1;  // the pipe's write end: the server ends when it closes
  int out_ = -1;    // its standard output until the first line is read
  std::string program_;
  std::string base_;
  bool synthetic_ = true;
};

// Asks a server what kind of weather it gives (cirrodyne-server answers GET /source with
// "synthetic" or "live"); `heard` hears the answer on the run loop. Any other server, or none,
// says nothing.
void askServerSource(const std::string& server, std::function<void(const std::string&)> heard);

// The cirrodyne-server that belongs to this program: beside it in an installed tree
// (<prefix>/bin), else the one built with it. Empty when there is none.
std::string bundledServerProgram();

}  // namespace platform
