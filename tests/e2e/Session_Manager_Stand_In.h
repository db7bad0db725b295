// An X session manager of the test's own, through libSM's manager side, listening only on a
// local ICE socket: it registers clients, asks them to save and to end, and notes their answers.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace e2e {

class Session_Manager_Stand_In {
 public:
  Session_Manager_Stand_In();
  ~Session_Manager_Stand_In();
  Session_Manager_Stand_In(const Session_Manager_Stand_In&) = delete;
  Session_Manager_Stand_In& operator=(const Session_Manager_Stand_In&) = delete;

  // Listens; the address is what SESSION_MANAGER says to clients ("local/host:/tmp/.ICE-unix/N").
  bool start();
  const std::string& address() const { return address_; }

  // Serves the connections on the calling thread until `done` holds or `seconds` have passed.
  bool serveUntil(const std::function<bool()>& done, double seconds);

  // To the registered client.
  void askToSave();
  void askToDie();

  // What happened, in order: "registered", "properties Program=cirrodyne", "saved True",
  // "closed".
  const std::vector<std::string>& heard() const;
  bool heardThat(const std::string& what) const;

  struct State;

 private:
  State* state_;
  std::string address_;
};

}  // namespace e2e
