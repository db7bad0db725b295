// Helper programs without a shell.
#include "platform/services/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/Application.h"
#include "platform/RunLoop.h"

extern char** environ;

namespace platform {

namespace {

constexpr size_t kMaxOutput = 64 * 1024;
// Where the system cannot watch a program's end for us, how often it is looked for.
constexpr int kEndCheckMs = 50;

struct Running {
  pid_t pid = -1;
  int out = -1;
  int pidfd = -1;
  ChildResult result;
  std::function<void(const ChildResult&)> done;
  // Set, under the watcher's lock, by the thread that waited for the program once it has ended
  // and its output has been read; from then on the result is the loop's.
  bool ended = false;
  bool watched = false;  // a thread waits for it
};

void drain(Running& r) {
  if (r.out < 0) return;
  char buf[4096];
  for (;;) {
    ssize_t n = read(r.out, buf, sizeof buf);
    if (n > 0) {
      size_t room = kMaxOutput - std::min(kMaxOutput, r.result.output.size());
      r.result.output.append(buf, std::min(room, static_cast<size_t>(n)));
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      close(r.out);
      r.out = -1;
    }
    return;
  }
}

// Whether the program has ended; then its status is in the result.
bool ended(Running& r, bool wait) {
  int status = 0;
  pid_t got = waitpid(r.pid, &status, wait ? 0 : WNOHANG);
  if (got == 0) return false;
  if (got == r.pid) r.result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

void finish(const std::shared_ptr<Running>& r) {
  drain(*r);
  // A program that left a helper of its own behind (a clipboard keeper) still holds the pipe;
  // what it wrote before it ended is all there is.
  if (r->out >= 0) close(r->out);
  r->out = -1;
  if (r->done) r->done(r->result);
}

// What the waiting threads and the loop share: the lock over each program's `ended`, and word
// that one has ended.
struct Ends {
  std::mutex mutex;
  std::condition_variable changed;
};

// A thread's wait for one program: it reads what the program writes (so that a full pipe never
// stops it) and sleeps in the kernel until the program ends, then tells the loop.
void waitFor(std::shared_ptr<Running> r, std::shared_ptr<Ends> ends,
             std::shared_ptr<RunLoop::Waker> waker) {
  for (;;) {
    pollfd fds[2];
    nfds_t n = 0;
    if (r->out >= 0) fds[n++] = {r->out, POLLIN, 0};
    if (r->pidfd >= 0) fds[n++] = {r->pidfd, POLLIN, 0};
    ::poll(fds, n, r->pidfd >= 0 ? -1 : kEndCheckMs);
    drain(*r);
    if (ended(*r, false)) break;
  }
  drain(*r);
  if (r->pidfd >= 0) close(r->pidfd);
  r->pidfd = -1;
  {
    std::lock_guard<std::mutex> lock(ends->mutex);
    r->ended = true;
  }
  ends->changed.notify_all();
  waker->wake();
}

// The running programs as a source of the run loop. Under a virtual clock, or where nothing
// can end the loop's wait, it is busy while any runs, so that the loop waits for them as for an
// answer from the network; in the window a program's end wakes the loop, which sleeps meanwhile.
class Watcher : public EventSource {
 public:
  static Watcher& shared() {
    static Watcher* w = new Watcher();
    return *w;
  }
  void add(std::shared_ptr<Running> r) {
    Application* app = Application::currentOrNull();
    if (!app) {
      ended(*r, true);
      finish(r);
      return;
    }
    // A new application may be made where one that ended was: the serial tells them apart.
    if (app != app_ || app->serial() != serial_) {
      // Programs of an application that has gone are no one's business any more; their threads
      // end with them and wake a loop that is no more, which does nothing.
      running_.clear();
      app_ = nullptr;
    }
    if (!app_) {
      app_ = app;
      serial_ = app->serial();
      app->loop().addSource(this);
    }
    r->pidfd = static_cast<int>(syscall(SYS_pidfd_open, r->pid, 0));
    try {
      std::thread(waitFor, r, ends_, app->loop().waker()).detach();
      r->watched = true;
    } catch (const std::system_error&) {
      // No thread to spare: the loop looks for the program's end itself.
      if (r->pidfd >= 0) close(r->pidfd);
      r->pidfd = -1;
    }
    running_.push_back(std::move(r));
  }
  bool busy() const override {
    if (running_.empty()) return false;
    if (!app_ || !app_->loop().hasWaker()) return true;
    return std::any_of(running_.begin(), running_.end(),
                       [](const std::shared_ptr<Running>& r) { return !r->watched; });
  }
  bool poll(double seconds) override {
    bool delivered = check();
    if (delivered || running_.empty() || seconds <= 0 || !busy()) return delivered;
    bool all_watched = std::all_of(running_.begin(), running_.end(),
                                   [](const std::shared_ptr<Running>& r) { return r->watched; });
    if (all_watched) {
      std::unique_lock<std::mutex> lock(ends_->mutex);
      ends_->changed.wait_for(lock, std::chrono::duration<double>(seconds), [this] {
        return std::any_of(running_.begin(), running_.end(),
                           [](const std::shared_ptr<Running>& r) { return r->ended; });
      });
    } else {
      // A program no thread waits for is looked at again in a moment.
      std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, 0.002)));
    }
    return check();
  }

 private:
  bool check() {
    std::vector<std::shared_ptr<Running>> done;
    {
      std::lock_guard<std::mutex> lock(ends_->mutex);
      std::erase_if(running_, [&](const std::shared_ptr<Running>& r) {
        if (r->watched ? !r->ended : (drain(*r), !ended(*r, false))) return false;
        done.push_back(r);
        return true;
      });
    }
    if (running_.empty() && app_) {
      app_->loop().removeSource(this);
      app_ = nullptr;
    }
    for (auto& r : done) finish(r);
    return !done.empty();
  }
  std::vector<std::shared_ptr<Running>> running_;
  std::shared_ptr<Ends> ends_ = std::make_shared<Ends>();
  Application* app_ = nullptr;
  uint64_t serial_ = 0;
};

void later(const std::shared_ptr<Running>& r) {
  Application* app = Application::currentOrNull();
  if (app)
    app->loop().after(0, [r] { finish(r); });
  else
    finish(r);
}

}  // namespace

std::string findOnPath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return "";
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

void runChild(const std::vector<std::string>& argv, const std::string& input_path,
              std::function<void(const ChildResult&)> done) {
  auto r = std::make_shared<Running>();
  r->done = std::move(done);
  std::string program = argv.empty() ? "" : findOnPath(argv[0]);
  int pipe_fds[2] = {-1, -1};
  if (program.empty() || pipe2(pipe_fds, O_CLOEXEC) != 0) {
    later(r);
    return;
  }
  std::vector<std::string> args = argv;
  std::vector<char*> cargv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(
      &actions, 0, input_path.empty() ? "/dev/null" : input_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  pid_t pid = -1;
  int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (error != 0) {
    close(pipe_fds[0]);
    later(r);
    return;
  }
  fcntl(pipe_fds[0], F_SETFL, fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);
  r->pid = pid;
  r->out = pipe_fds[0];
  r->result.started = true;
  Watcher::shared().add(std::move(r));
}

}  // namespace platform
