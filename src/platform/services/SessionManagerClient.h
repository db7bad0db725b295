// The program as a client of the desktop's session manager (org.gnome.SessionManager on the
// session bus, which GNOME and the desktops built on it run): when the session is about to end
// it asks its clients whether they may end and then tells them to, and a client answers once it
// has saved what it must.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

class SessionManagerClient {
 public:
  // Registers `app_id` with the session manager, when one runs, on a thread of its own.
  // `end` is called on that thread when the session ends (and again when the manager stops the
  // client); the client then waits for `saved()` before it tells the manager it is done.
  // `absent` is called on that thread when no such session manager answers.
  SessionManagerClient(std::string app_id, std::function<void()> end,
                       std::function<void()> absent = nullptr);
  ~SessionManagerClient();
  SessionManagerClient(const SessionManagerClient&) = delete;
  SessionManagerClient& operator=(const SessionManagerClient&) = delete;

  // What the session's end asked for has been saved.
  void saved();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform
