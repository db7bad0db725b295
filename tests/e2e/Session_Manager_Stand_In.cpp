/*
 * Plays the session manager's side of X11 session management inside the calling process, on top of
 * libSM and libICE. Once start has opened the listeners and composed the address, serveUntil is
 * the pump that accepts a connection and dispatches its messages. The callbacks it triggers append
 * short texts to a shared list, which heard and heardThat read. askToSave and askToDie just send a
 * request, so serveUntil has to run afterwards for the client's reaction to be noted.
 */
#include "e2e/Session_Manager_Stand_In.h"

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

// Turns off ICE's TCP listeners, as desktop session managers do for a local-only session.
extern "C" int _IceTransNoListen(const char* protocol);

namespace e2e {

// A pointer to this goes to SmsInitialize and from there into each callback as its data, so it
// must stay at one address while a connection can still deliver messages.
struct Session_Manager_Stand_In::State {
  IceListenObj* listeners = nullptr;
  int listener_count = 0;
  IceConn ice = nullptr;
  SmsConn client = nullptr;
  std::vector<std::string> heard;

  // The previous ID belongs to the callback and may be null. It is not resumed: a fresh ID is
  // generated either way, with a fixed one as fallback. Returning 1 accepts the registration.
  static Status onRegister(SmsConn c, SmPointer data, char* previous) {
    std::free(previous);
    char* id = SmsGenerateClientID(c);
    SmsRegisterClientReply(c, id ? id : const_cast<char*>("1stand-in"));
    std::free(id);
    static_cast<State*>(data)->heard.push_back("registered");
    return 1;
  }
  static void onProperties(SmsConn, SmPointer data, int count, SmProp** props) {
    auto* s = static_cast<State*>(data);
    for (int i = 0; i < count; ++i) {
      // The value carries a length and need not end in a zero byte, hence the explicit size. A
      // Program of "xterm" is noted as "properties Program=xterm".
      if (std::strcmp(props[i]->name, SmProgram) == 0 && props[i]->num_vals == 1)
        s->heard.push_back(std::string("properties Program=") +
                           std::string(static_cast<const char*>(props[i]->vals[0].value),
                                       static_cast<size_t>(props[i]->vals[0].length)));
      SmFreeProperty(props[i]);
    }
    std::free(props);
  }
  static void onSaved(SmsConn, SmPointer data, Bool success) {
    static_cast<State*>(data)->heard.push_back(success ? "saved True" : "saved False");
  }
  static void onClose(SmsConn c, SmPointer data, int count, char** reasons) {
    auto* s = static_cast<State*>(data);
    SmFreeReasons(count, reasons);
    s->heard.push_back("closed");
    // SmsCleanUp frees the connection object, so the pointer is cleared to keep askToSave and
    // askToDie from using it.
    SmsCleanUp(c);
    s->client = nullptr;
  }
  static void ignoreInteract(SmsConn, SmPointer, int) {}
  static void ignoreInteractDone(SmsConn, SmPointer, Bool) {}
  static void ignoreSaveRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
  static void ignorePhase2(SmsConn, SmPointer) {}
  static void ignoreDelete(SmsConn, SmPointer, int, char** names) { std::free(names); }
  // The client waits for a reply to this request, so it gets an empty list rather than silence.
  static void answerNoProperties(SmsConn c, SmPointer) { SmsReturnProperties(c, 0, nullptr); }

  static Status onNewClient(SmsConn c, SmPointer data, unsigned long* mask, SmsCallbacks* cb,
                            char**) {
    auto* s = static_cast<State*>(data);
    s->client = c;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    *cb = {};
    cb->register_client = {&State::onRegister, data};
    cb->interact_request = {&State::ignoreInteract, data};
    cb->interact_done = {&State::ignoreInteractDone, data};
    cb->save_yourself_request = {&State::ignoreSaveRequest, data};
    cb->save_yourself_phase2_request = {&State::ignorePhase2, data};
    cb->save_yourself_done = {&State::onSaved, data};
    cb->close_connection = {&State::onClose, data};
    cb->set_properties = {&State::onProperties, data};
    cb->delete_properties = {&State::ignoreDelete, data};
    cb->get_properties = {&State::answerNoProperties, data};
    return 1;
  }
};

Session_Manager_Stand_In::Session_Manager_Stand_In() : state_(new State) {}

Session_Manager_Stand_In::~Session_Manager_Stand_In() {
  if (state_->ice) IceCloseConnection(state_->ice);
  if (state_->listeners) IceFreeListenObjs(state_->listener_count, state_->listeners);
  delete state_;
}

// SmsInitialize must come before listening, as it registers the protocol and onNewClient with ICE.
// Both host checks answer True, one for the protocol and one for the connection, so a client needs
// no shared cookie. An empty address counts as failure.
bool Session_Manager_Stand_In::start() {
  _IceTransNoListen("tcp");
  // A client gone is noted, not the end of the test (ICE's own handler would end the process).
  IceSetIOErrorHandler([](IceConn) {});
  char error[256] = "";
  if (!SmsInitialize(
          "cirrodyne-test", "1", &State::onNewClient, state_, [](char*) -> Bool { return True; },
          sizeof error, error))
    return false;
  if (!IceListenForConnections(&state_->listener_count, &state_->listeners, sizeof error, error))
    return false;
  for (int i = 0; i < state_->listener_count; ++i)
    IceSetHostBasedAuthProc(state_->listeners[i], [](char*) -> Bool { return True; });
  char* ids = IceComposeNetworkIdList(state_->listener_count, state_->listeners);
  address_ = ids ? ids : "";
  std::free(ids);
  return !address_.empty();
}

// The condition is tested before the clock, so one that already holds gives true even with zero
// seconds. Each poll lasts at most 50 ms, which keeps both tests recurring while no messages come.
bool Session_Manager_Stand_In::serveUntil(const std::function<bool()>& done, double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::vector<pollfd> fds;
    for (int i = 0; i < state_->listener_count; ++i)
      fds.push_back({IceGetListenConnectionNumber(state_->listeners[i]), POLLIN, 0});
    if (state_->ice) fds.push_back({IceConnectionNumber(state_->ice), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
    for (int i = 0; i < state_->listener_count; ++i) {
      // One connection is served at a time; further ones wait until the current one is gone.
      if (!fds[static_cast<size_t>(i)].revents || state_->ice) continue;
      IceAcceptStatus status;
      state_->ice = IceAcceptConnection(state_->listeners[i], &status);
    }
    // A connection accepted in this round has no poll entry yet. With one listener the list then
    // holds 1 entry, and the last is the listener's; from the next round it holds 2.
    if (state_->ice && fds.size() > static_cast<size_t>(state_->listener_count) &&
        fds.back().revents) {
      if (IceProcessMessages(state_->ice, nullptr, nullptr) != IceProcessMessagesSuccess) {
        IceSetShutdownNegotiation(state_->ice, False);
        IceCloseConnection(state_->ice);
        state_->ice = nullptr;
        // An orderly close has already been noted by onClose, which cleared the client, so
        // "closed" is added here just for a client that vanished without one.
        if (state_->client) state_->heard.push_back("closed");
        state_->client = nullptr;
      }
    }
  }
  return true;
}

// Asks for a save without shutdown or user interaction, and does nothing while no client is
// connected. The outcome arrives through onSaved.
void Session_Manager_Stand_In::askToSave() {
  if (state_->client)
    SmsSaveYourself(state_->client, SmSaveBoth, False, SmInteractStyleNone, False);
}

void Session_Manager_Stand_In::askToDie() {
  if (state_->client) SmsDie(state_->client);
}

const std::vector<std::string>& Session_Manager_Stand_In::heard() const {
  return state_->heard;
}

// Compares whole entries, so "saved" does not match "saved True". Earlier entries stay in the
// list, so a repeated event has to be counted through heard.
bool Session_Manager_Stand_In::heardThat(const std::string& what) const {
  return std::find(state_->heard.begin(), state_->heard.end(), what) != state_->heard.end();
}

}  // namespace e2e
