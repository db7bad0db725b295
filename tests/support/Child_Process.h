// A program a test starts as a child process, its standard input and output on pipes, stopped
// when the test is done with it: the servers, the driver and the desktop tools the tests talk to.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/ChildProcess.h"

extern char** environ;

namespace test_support {

// The full path of a program on PATH, or "".
inline std::string Find_Program(const std::string& name) {
  return platform::findOnPath(name);
}

class Child_Process {
 public:
  struct Options {
    bool input = true;       // standard input on a pipe the test writes to (else /dev/null)
    bool output = true;      // standard output on a pipe the test reads
    std::string error_file;  // standard error into this file (empty: the test's own)
  };

  Child_Process(const std::string& program, const std::vector<std::string>& args,
                const Options& options) {
    // A child that died must fail the test that talks to it, not kill the test program.
    signal(SIGPIPE, SIG_IGN);
    int to_child[2] = {-1, -1}, from_child[2] = {-1, -1};
    // The test's ends are closed on exec, so that no other child holds a pipe of this one open.
    if ((options.input && pipe2(to_child, O_CLOEXEC) != 0) ||
        (options.output && pipe2(from_child, O_CLOEXEC) != 0))
      throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input) {
      posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
      posix_spawn_file_actions_addclose(&actions, to_child[1]);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (options.output) {
      posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
      posix_spawn_file_actions_addclose(&actions, from_child[0]);
    }
    if (!options.error_file.empty())
      posix_spawn_file_actions_addopen(&actions, 2, options.error_file.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    pid_ = pid;
    if (options.input) {
      close(to_child[0]);
      in_ = to_child[1];
    }
    if (options.output) {
      close(from_child[1]);
      out_ = from_child[0];
    }
  }
  // `pipes`: both standard input and output on pipes, or neither.
  Child_Process(const std::string& program, const std::vector<std::string>& args, bool pipes)
      : Child_Process(program, args, Options{pipes, pipes, ""}) {}

  // Closing its input lets a well-behaved child end by itself; one that does not is killed.
  ~Child_Process() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0) wait(5);
    if (out_ >= 0) close(out_);
  }
  Child_Process(const Child_Process&) = delete;
  Child_Process& operator=(const Child_Process&) = delete;

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Asks the process to end (SIGTERM).
  void terminate() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }

  // Kills the process at once (SIGKILL), as a crash or the out-of-memory killer would, and
  // collects it.
  void kill9() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  void writeLine(const std::string& line) {
    std::string l = line + "\n";
    size_t done = 0;
    while (in_ >= 0 && done < l.size()) {
      ssize_t n = ::write(in_, l.data() + done, l.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // One line of standard output; empty when the process ended or `timeout` seconds passed.
  std::string readLine(double timeout) {
    double end = seconds() + timeout;
    for (;;) {
      size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      double left = end - seconds();
      if (left <= 0 || out_ < 0) return "";
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
      char buf[65536];
      ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) return "";
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }

  // Waits for the process to end (killing it after `timeout` seconds); answers its exit status,
  // -1 when it did not exit by itself.
  int wait(double timeout) {
    if (pid_ <= 0) return -1;
    double end = seconds() + timeout;
    int status = 0;
    for (;;) {
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (r < 0) {
        pid_ = -1;
        return -1;
      }
      if (seconds() > end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  static double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

}  // namespace test_support
