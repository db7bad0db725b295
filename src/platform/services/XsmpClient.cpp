// The X session manager's client through libSM: a thread registers and waits for the manager's
// messages, which the loop's thread reads (and answers) so that the saving happens there.
#include "platform/services/XsmpClient.h"

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/Log.h"

namespace platform {

struct XsmpClient::State {
  std::function<void()> save;
  std::function<void()> end;
  std::shared_ptr<RunLoop::Waker> waker;
  std::atomic<bool> started{false};
  std::thread thread;
  int stop_pipe[2] = {-1, -1};
  std::mutex mutex;
  std::condition_variable changed;
  SmcConn connection = nullptr;
  // The manager has written: the loop's thread reads it and clears this.
  bool readable = false;
  bool stopping = false;
  // Registering, which waits for the manager as long as it takes to answer.
  bool connecting = false;

  ~State() {
    for (int fd : stop_pipe)
      if (fd >= 0) close(fd);
  }

  static void onSaveYourself(SmcConn c, SmPointer data, int, Bool, int, Bool) {
    auto* s = static_cast<State*>(data);
    if (s->save) s->save();
    SmcSaveYourselfDone(c, True);
  }
  static void onDie(SmcConn, SmPointer data) {
    auto* s = static_cast<State*>(data);
    if (s->end) s->end();
  }
  static void onNothing(SmcConn, SmPointer) {}

  // What the manager needs to know of its client; it is not asked to start the program again.
  void describe() {
    const char* user = getpwuid(getuid()) ? getpwuid(getuid())->pw_name : "";
    char program[] = "cirrodyne";
    char never = SmRestartNever;
    SmPropValue program_value{static_cast<int>(std::strlen(program)), program};
    SmPropValue user_value{static_cast<int>(std::strlen(user)), const_cast<char*>(user)};
    SmPropValue hint_value{1, &never};
    SmProp program_prop{const_cast<char*>(SmProgram), const_cast<char*>(SmARRAY8), 1,
                        &program_value};
    SmProp restart_prop{const_cast<char*>(SmRestartCommand), const_cast<char*>(SmLISTofARRAY8), 1,
                        &program_value};
    SmProp clone_prop{const_cast<char*>(SmCloneCommand), const_cast<char*>(SmLISTofARRAY8), 1,
                      &program_value};
    SmProp user_prop{const_cast<char*>(SmUserID), const_cast<char*>(SmARRAY8), 1, &user_value};
    SmProp hint_prop{const_cast<char*>(SmRestartStyleHint), const_cast<char*>(SmCARD8), 1,
                     &hint_value};
    SmProp* props[] = {&program_prop, &restart_prop, &clone_prop, &user_prop, &hint_prop};
    SmcSetProperties(connection, 5, props);
  }

  bool connect() {
    const char* address = std::getenv("SESSION_MANAGER");
    if (!address || !*address) return false;
    // ICE's own handlers end the process on a broken connection; here it only ends the client.
    IceSetIOErrorHandler([](IceConn) {});
    IceSetErrorHandler([](IceConn, Bool, int, unsigned long, int, int, IcePointer) {});
    SmcSetErrorHandler([](SmcConn, Bool, int, unsigned long, int, int, SmPointer) {});
    SmcCallbacks callbacks{};
    callbacks.save_yourself.callback = &State::onSaveYourself;
    callbacks.save_yourself.client_data = this;
    callbacks.die.callback = &State::onDie;
    callbacks.die.client_data = this;
    callbacks.save_complete.callback = &State::onNothing;
    callbacks.save_complete.client_data = this;
    callbacks.shutdown_cancelled.callback = &State::onNothing;
    callbacks.shutdown_cancelled.client_data = this;
    char error[256] = "";
    char* id = nullptr;
    SmcConn c = SmcOpenConnection(nullptr, this, SmProtoMajor, SmProtoMinor,
                                  SmcSaveYourselfProcMask | SmcDieProcMask |
                                      SmcSaveCompleteProcMask | SmcShutdownCancelledProcMask,
                                  &callbacks, nullptr, &id, sizeof error, error);
    if (!c) {
      log(std::string("XsmpClient: no session manager: ") + error);
      return false;
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      connection = c;
    }
    describe();
    log(std::string("XsmpClient registered as ") + (id ? id : ""));
    std::free(id);
    return true;
  }

  void watch() {
    bool connected = connect();
    {
      std::lock_guard<std::mutex> lock(mutex);
      connecting = false;
      // The program ended while the manager was slow to answer: it is told so here.
      if (stopping) {
        if (connection) SmcCloseConnection(connection, 0, nullptr);
        connection = nullptr;
        return;
      }
    }
    if (!connected) return;
    int fd = IceConnectionNumber(SmcGetIceConnection(connection));
    for (;;) {
      pollfd p[2] = {{fd, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (p[1].revents) return;
      if (!p[0].revents) continue;
      std::unique_lock<std::mutex> lock(mutex);
      readable = true;
      waker->wake();
      changed.wait(lock, [this] { return !readable || stopping; });
      if (stopping || !connection) return;
    }
  }
};

XsmpClient::XsmpClient(RunLoop& loop, std::function<void()> save, std::function<void()> end)
    : loop_(loop), state_(std::make_shared<State>()) {
  state_->save = std::move(save);
  state_->end = std::move(end);
  state_->waker = loop.waker();
  loop_.addSource(this);
}

XsmpClient::~XsmpClient() {
  loop_.removeSource(this);
  State& s = *state_;
  if (s.thread.joinable()) {
    bool connecting = false;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.stopping = true;
      connecting = s.connecting;
    }
    // A manager that has not answered the registration must not hold up the program's end: the
    // thread closes what it opens once the answer comes, or ends with the process.
    if (connecting) {
      s.thread.detach();
      return;
    }
    s.changed.notify_all();
    [[maybe_unused]] ssize_t n = write(s.stop_pipe[1], "x", 1);
    s.thread.join();
  }
  if (s.connection) SmcCloseConnection(s.connection, 0, nullptr);
}

void XsmpClient::start() {
  State& s = *state_;
  if (s.started.exchange(true)) return;
  if (!std::getenv("SESSION_MANAGER")) return;
  if (pipe2(s.stop_pipe, O_CLOEXEC) != 0) return;
  s.connecting = true;
  try {
    s.thread = std::thread([keep = state_] { keep->watch(); });
  } catch (const std::system_error&) {
    // No thread: the session's end still comes as a signal or as the display's end.
    s.connecting = false;
  }
}

bool XsmpClient::poll(double) {
  State& s = *state_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.readable) return false;
  }
  IceProcessMessagesStatus status =
      IceProcessMessages(SmcGetIceConnection(s.connection), nullptr, nullptr);
  std::lock_guard<std::mutex> lock(s.mutex);
  if (status != IceProcessMessagesSuccess) {
    log("XsmpClient: the session manager's connection has ended");
    // The manager has gone: there is no one left to answer.
    SmcCloseConnection(s.connection, 0, nullptr);
    s.connection = nullptr;
  }
  s.readable = false;
  s.changed.notify_all();
  return true;
}

}  // namespace platform
