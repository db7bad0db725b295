// The program as a client of the X session manager (the X session management protocol over ICE,
// which KDE's and Xfce's session managers speak; GNOME's is reached on D-Bus instead): the
// manager asks its clients to save what they must, and later tells them to end.
#pragma once

#include <functional>
#include <memory>

#include "platform/RunLoop.h"

namespace platform {

class XsmpClient : public EventSource {
 public:
  // `save` is called on the loop's thread when the manager asks for a save, and returns once it
  // is written; `end` when the manager tells the program to end. Nothing starts before start().
  XsmpClient(RunLoop& loop, std::function<void()> save, std::function<void()> end);
  ~XsmpClient() override;
  XsmpClient(const XsmpClient&) = delete;
  XsmpClient& operator=(const XsmpClient&) = delete;

  // Registers with the manager that SESSION_MANAGER names, when it is set, on a thread of its
  // own that then watches the connection. From any thread; only the first call counts.
  void start();

  bool busy() const override { return false; }
  // The manager's messages, read on the loop's thread once the watching thread has seen them.
  bool poll(double seconds) override;

  struct State;

 private:
  RunLoop& loop_;
  std::shared_ptr<State> state_;
};

}  // namespace platform
