// The program's own cirrodyne-server as a child process.
#include "platform/services/BundledServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/net/UrlConnection.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

double seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The descriptor the server watches: its end of a pipe whose other end only this program holds.
constexpr int Watch_Fd = 3;

// In the child between fork and exec: only calls that are safe there. The child asks the kernel
// for SIGTERM when its parent dies, and checks that the parent did not die before it asked.
[[noreturn]] void execChild(pid_t parent, const char* program, char* const* argv, int out,
                            int watch) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);
  // The parent's signal mask and ignored signals would otherwise carry over into the server.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGTERM, &dfl, nullptr);
  sigaction(SIGINT, &dfl, nullptr);
  sigaction(SIGPIPE, &dfl, nullptr);
  // Moved out of the way first, so that none of them is overwritten by another's new number.
  int o = fcntl(out, F_DUPFD, 10);
  int w = fcntl(watch, F_DUPFD, 10);
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (o < 0 || w < 0 || in < 0) _exit(127);
  if (dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(w, Watch_Fd) < 0) _exit(127);
  close(o);
  close(w);
  execv(program, argv);
  _exit(127);
}

}  // namespace

bool BundledServer::parseFirstLine(const std::string& line, std::string& base, bool& synthetic) {
  const std::string marker = "listening on ";
  size_t at = line.find(marker);
  if (at == std::string::npos) return false;
  size_t start = at + marker.size();
  size_t end = line.find(' ', start);
  std::string url = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (url.rfind("http://", 0) != 0) return false;
  size_t colon = url.rfind(':');
  if (colon == std::string::npos || colon + 1 >= url.size() || colon < 7) return false;
  for (size_t i = colon + 1; i < url.size(); ++i)
    if (url[i] < '0' || url[i] > '9') return false;
  base = url;
  synthetic = line.find("live weather", start) == std::string::npos;
  return true;
}

bool BundledServer::start(const std::string& program, const std::vector<std::string>& args,
                          double timeout, std::string& error) {
  return spawn(program, args, error) && awaitAddress(timeout, error);
}

bool BundledServer::spawn(const std::string& program, const std::vector<std::string>& args,
                          std::string& error) {
  stop();
  if (access(program.c_str(), X_OK) != 0) {
    error = "cannot start " + program + ": " + std::strerror(errno);
    return false;
  }
  // No test controls: another local program must not script what this one is shown. One
  // program asks a few things at a time, so a few threads serve it (idle kept-alive connections
  // hold one each for a while).
  std::vector<std::string> all{
      program,         "--port",    "0",  "--listen",   "127.0.0.1",
      "--no-controls", "--threads", "16", "--watch-fd", std::to_string(Watch_Fd)};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Every end this program keeps is closed on exec, so that no other program it starts holds the
  // watched pipe open after this one has ended.
  int out[2] = {-1, -1}, watch[2] = {-1, -1};
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(watch, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    for (int fd : {out[0], out[1], watch[0], watch[1]})
      if (fd >= 0) close(fd);
    return false;
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) execChild(parent, program.c_str(), argv.data(), out[1], watch[0]);
  close(out[1]);
  close(watch[0]);
  if (pid < 0) {
    error = std::string("cannot start ") + program + ": " + std::strerror(errno);
    close(out[0]);
    close(watch[1]);
    return false;
  }
  pid_ = pid;
  watch_ = watch[1];
  out_ = out[0];
  program_ = program;
  return true;
}

bool BundledServer::awaitAddress(double timeout, std::string& error) {
  if (pid_ <= 0 || out_ < 0) {
    error = "no server was started";
    return false;
  }
  const std::string& program = program_;
  // The first line names the port; the server writes it once it accepts connections.
  std::string line;
  bool complete = false, closed = false;
  double end = seconds() + timeout;
  while (!complete) {
    double left = end - seconds();
    if (left <= 0) break;
    pollfd p{out_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left * 1000) + 1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    char buf[512];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      closed = true;
      break;
    }
    line.append(buf, static_cast<size_t>(n));
    size_t nl = line.find('\n');
    if (nl != std::string::npos) {
      line.resize(nl);
      complete = true;
    } else if (line.size() > 4096) {
      break;
    }
  }
  // The server writes nothing more there; a later write of its own meets a closed pipe, which it
  // ignores.
  close(out_);
  out_ = -1;
  std::string base;
  bool synthetic = true;
  if (!complete || !parseFirstLine(line, base, synthetic)) {
    // A closed output without the line is a server that stopped (it says why on standard error).
    error = closed     ? program + " stopped before it listened"
            : complete ? program + " said \"" + line + "\" instead of its address"
                       : program + " did not name its address within " +
                             std::to_string(static_cast<int>(timeout)) + " seconds";
    stop();
    return false;
  }
  base_ = base;
  synthetic_ = synthetic;
  return true;
}

void BundledServer::stop() {
  // Closing the watched pipe is enough for the server to end cleanly; SIGTERM says it too, and
  // a server that does neither in time is killed.
  if (watch_ >= 0) close(watch_);
  watch_ = -1;
  if (out_ >= 0) close(out_);
  out_ = -1;
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  double end = seconds() + 5;
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno != EINTR)) break;
    if (seconds() > end) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  base_.clear();
}

BundledServer::~BundledServer() {
  stop();
}

namespace {

// One question, kept until its answer: it owns its connection and ends itself.
class Source_Question : public UrlConnectionDelegate {
 public:
  static constexpr std::size_t Largest_Answer = 64;

  Source_Question(const std::string& server, std::function<void(const std::string&)> heard)
      : heard_(std::move(heard)) {
    UrlRequest request = UrlRequest::get(server + "/source", 10);
    request.max_body = Largest_Answer;
    connection_ = std::make_unique<UrlConnection>(std::move(request), this);
  }
  void connectionDidReceiveData(UrlConnection&, std::span<const uint8_t> data) override {
    body_.append(reinterpret_cast<const char*>(data.data()), data.size());
  }
  void connectionDidFinishLoading(UrlConnection& c) override {
    while (!body_.empty() && (body_.back() == '\n' || body_.back() == '\r')) body_.pop_back();
    if (c.statusCode() == 200 && (body_ == "synthetic" || body_ == "live") && heard_) heard_(body_);
    delete this;
  }
  void connectionDidFailWithError(UrlConnection&, const std::string&) override { delete this; }

 private:
  std::function<void(const std::string&)> heard_;
  std::string body_;
  std::unique_ptr<UrlConnection> connection_;
};

}  // namespace

void askServerSource(const std::string& server, std::function<void(const std::string&)> heard) {
  try {
    new Source_Question(server, std::move(heard));
  } catch (const std::exception&) {
    // Without a run loop or a transfer there is no one to ask; the title says nothing then.
  }
}

std::string bundledServerProgram() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path beside = exe.parent_path() / "cirrodyne-server";
    if (access(beside.c_str(), X_OK) == 0) return beside.string();
  }
#ifdef CIRRODYNE_BUILT_SERVER
  if (access(CIRRODYNE_BUILT_SERVER, X_OK) == 0) return CIRRODYNE_BUILT_SERVER;
#endif
  return "";
}

}  // namespace platform
