// End-to-end test harness: the real server and the driver as child processes.
#include "Harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

namespace {
double seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

std::string binaryDir() {
  return CIRRODYNE_BINARY_DIR;
}

std::string makeTempDir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  return buf.data();
}

void declineTutorial(const std::string& data_dir) {
  std::string path = data_dir + "/Settings8.tmp";
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!f) throw std::runtime_error("no settings file in " + data_dir);
  f.seekp(238);  // show_tutorial
  f.put('\0');
}

Process::Process(const std::string& program, const std::vector<std::string>& args, bool pipes) {
  // A child that died must fail the test that talks to it, not kill the test program.
  signal(SIGPIPE, SIG_IGN);
  int to_child[2] = {-1, -1}, from_child[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipes) {
    if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  pid_ = pid;
  if (pipes) {
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
  }
}

Process::~Process() {
  if (in_ >= 0) close(in_);
  if (pid_ > 0) wait(5);
  if (out_ >= 0) close(out_);
}

void Process::terminate() {
  if (pid_ > 0) kill(pid_, SIGTERM);
}

void Process::kill9() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void Process::writeLine(const std::string& line) {
  std::string l = line + "\n";
  size_t done = 0;
  while (done < l.size()) {
    ssize_t n = ::write(in_, l.data() + done, l.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string Process::readLine(double timeout) {
  double end = seconds() + timeout;
  for (;;) {
    size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    double left = end - seconds();
    if (left <= 0) return "";
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
    char buf[65536];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return "";
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

int Process::wait(double timeout) {
  if (pid_ <= 0) return -1;
  double end = seconds() + timeout;
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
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

Server::Server(std::vector<std::string> extra, double clock) : port_(0) {
  // The server picks its own free port and names it, so parallel tests never race for one.
  std::vector<std::string> args{"--port", "0"};
  if (clock >= 0) {
    args.push_back("--clock");
    args.push_back(std::to_string(static_cast<long long>(clock)));
  }
  args.insert(args.end(), extra.begin(), extra.end());
  process_ = std::make_unique<Process>(binaryDir() + "/tools/server/cirrodyne-server", args, true);
  // Generous: a sanitizer build on a loaded machine takes its time to read the city table.
  std::string line = process_->readLine(120);
  const std::string marker = "listening on http://127.0.0.1:";
  size_t at = line.find(marker);
  if (at == std::string::npos) throw std::runtime_error("cirrodyne-server did not start: " + line);
  port_ = std::atoi(line.c_str() + at + marker.size());
  httplib::Client c("127.0.0.1", port_);
  c.set_connection_timeout(1, 0);
  for (int i = 0; i < 400; ++i) {
    if (auto r = c.Get("/health"); r && r->status == 200) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  throw std::runtime_error("cirrodyne-server does not answer on port " + std::to_string(port_));
}

Server::~Server() {
  process_->terminate();
}

std::string Server::control(const std::string& path, const std::string& body) {
  httplib::Client c("127.0.0.1", port_);
  auto r = c.Post(path, body, "application/json");
  return r ? r->body : std::string();
}

std::string Server::get(const std::string& path) {
  httplib::Client c("127.0.0.1", port_);
  auto r = c.Get(path);
  return r ? r->body : std::string();
}

Driver::Driver(const Server* server, std::vector<std::string> extra, std::string data_dir)
    : data_dir_(data_dir.empty() ? makeTempDir("cirrodyne-e2e") : std::move(data_dir)) {
  std::vector<std::string> args{"--drive", "--data-dir", data_dir_};
  if (server) {
    args.insert(args.end(), {"--server", server->base(), "--sat-server", server->base() + "/sat/",
                             "--radar-server", server->base() + "/radar/"});
  }
  args.insert(args.end(), extra.begin(), extra.end());
  process_ = std::make_unique<Process>(binaryDir() + "/src/cirrodyne", args, true);
}

Driver::~Driver() {
  if (process_ && process_->running()) quit();
}

json Driver::cmd(const std::string& line) {
  process_->writeLine(line);
  std::string answer = process_->readLine(120);
  if (answer.empty()) return json{{"ok", false}, {"error", "no answer to: " + line}};
  json j = json::parse(answer, nullptr, false);
  if (j.is_discarded()) return json{{"ok", false}, {"error", "not JSON: " + answer}};
  return j;
}

int Driver::quit() {
  process_->writeLine("quit");
  process_->readLine(30);
  return process_->wait(30);
}

}  // namespace e2e
