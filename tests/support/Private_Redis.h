// A redis-server of the test's own: on a unix socket in a folder of its own (or on a free
// loopback port), with no persistence, stopped at the end; never the machine's service.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/Child_Process.h"
#include "support/Needed_Program.h"
#include "support/Temp_Folder.h"

namespace test_support {

// A program started through setpriv, so that it ends with the test program however that ends (a
// crash, ctest's time-out): the parent-death signal `ending` (KILL also ends a stopped process,
// TERM lets nginx stop its workers); alone where setpriv is missing.
inline std::unique_ptr<Child_Process> Start_Tied(const std::string& program,
                                                 std::vector<std::string> args,
                                                 const std::string& ending,
                                                 const std::string& error_file = "") {
  std::string setpriv = Find_Program("setpriv");
  Child_Process::Options options{false, false, error_file};
  if (setpriv.empty()) return std::make_unique<Child_Process>(program, args, options);
  args.insert(args.begin(), {"--pdeathsig", ending, program});
  return std::make_unique<Child_Process>(setpriv, args, options);
}

// A loopback port that was free a moment ago (Redis cannot pick one itself).
inline int Free_Port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// Whether something accepts connections on the loopback port.
inline bool Loopback_Accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  int r = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  close(fd);
  return r == 0;
}

class Private_Redis {
 public:
  enum class Listen { Unix_Socket, Tcp };

  explicit Private_Redis(Listen how = Listen::Unix_Socket) : how_(how) {
    program_ = Find_Program("redis-server");
    if (program_.empty()) {
      error_ = "redis-server is not installed (scripts/install-deps installs it)";
      return;
    }
    dir_ = Make_Temp_Folder("cirrodyne-redis");
    if (how_ == Listen::Tcp) port_ = Free_Port();
    Start();
  }
  ~Private_Redis() {
    Stop();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  Private_Redis(const Private_Redis&) = delete;
  Private_Redis& operator=(const Private_Redis&) = delete;

  bool Running() const { return process_ != nullptr; }
  // Why it is not running.
  const std::string& Error() const { return error_; }
  std::string Url() const {
    return how_ == Listen::Tcp ? "redis://127.0.0.1:" + std::to_string(port_) + "/0"
                               : "unix:" + Socket();
  }

  // Starts it (again, on the same address; it comes back empty, as it does without persistence).
  bool Start() {
    if (process_ || program_.empty()) return Running();
    // The shipped settings, with the test's own address and folder.
    std::vector<std::string> args = {
        std::string(CIRRODYNE_TEST_DATA) + "/../../packaging/fleet/redis.conf",
        "--save",
        "",
        "--appendonly",
        "no",
        "--dir",
        dir_,
        "--logfile",
        dir_ + "/redis.log",
        "--daemonize",
        "no",
        "--port",
        std::to_string(port_),
        "--bind",
        "127.0.0.1"};
    if (how_ == Listen::Unix_Socket)
      args.insert(args.end(), {"--unixsocket", Socket(), "--unixsocketperm", "700"});
    process_ = Start_Tied(program_, args, "KILL");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (Accepts()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    error_ = "redis-server did not start; see " + dir_ + "/redis.log";
    process_.reset();
    return false;
  }
  void Stop() {
    if (!process_) return;
    Thaw();
    process_->terminate();
    process_.reset();
  }
  // A store that stops answering without closing its connections: every command times out.
  void Freeze() {
    if (process_) kill(process_->pid(), SIGSTOP);
  }
  void Thaw() {
    if (process_) kill(process_->pid(), SIGCONT);
  }

  // What redis-cli prints for a command, its lines joined by "\n".
  std::string Cli(const std::vector<std::string>& command) const {
    std::vector<std::string> args;
    if (how_ == Listen::Tcp)
      args = {"-h", "127.0.0.1", "-p", std::to_string(port_)};
    else
      args = {"-s", Socket()};
    args.insert(args.end(), command.begin(), command.end());
    Child_Process cli(Find_Program("redis-cli"), args, Child_Process::Options{false, true, ""});
    std::string out;
    for (std::string line = cli.readLine(10); !line.empty(); line = cli.readLine(10))
      out += (out.empty() ? "" : "\n") + line;
    return out;
  }
  // How many keys match a pattern.
  int Keys(const std::string& pattern) const {
    return std::atoi(Cli({"EVAL", "return #redis.call('KEYS', ARGV[1])", "0", pattern}).c_str());
  }

 private:
  std::string Socket() const { return dir_ + "/redis.sock"; }
  bool Accepts() const {
    if (how_ == Listen::Tcp) return Loopback_Accepts(port_);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string path = Socket();
    if (path.size() >= sizeof a.sun_path) return false;
    std::copy(path.begin(), path.end(), a.sun_path);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    int r = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    close(fd);
    return r == 0;
  }

  Listen how_;
  std::string program_, dir_, error_;
  int port_ = 0;  // 0: no TCP port, the unix socket only
  std::unique_ptr<Child_Process> process_;
};

}  // namespace test_support
