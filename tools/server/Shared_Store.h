// Shared_Store: the state that the instances of a fleet share, in a store built for it: the
// upstream's answers, the day's upstream budget, the turn to call the upstream for a key, and
// the registrations. The default (`file:`) shares nothing: one process keeps its own memory and
// cache folder, as the application's own server and a household's do.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Kept_Store.h"

// Where the state is kept, from --store.
struct Store_Url {
  enum class Kind { File, Redis, Unix };
  Kind kind = Kind::File;
  std::string path;  // File: the cache folder (empty: the default one); Unix: the socket
  std::string host;  // Redis
  int port = 6379;
  int db = 0;

  // "file:", "file:DIR", "redis://HOST[:PORT][/DB]" or "unix:/SOCKET[?db=N]"; nullopt with the
  // reason in error otherwise.
  static std::optional<Store_Url> Parse(const std::string& text, std::string& error);
  // The form the log and the health answer show.
  std::string Text() const;
};

class Shared_Store {
 public:
  using Answer = Kept_Entry;
  // Who calls the upstream for a key: this instance alone (no store), this instance for the
  // fleet (Leader, ended with End_Turn), nobody because another instance's call landed
  // (Landed, with its answer), or nobody because another's call failed a moment ago (Failed).
  struct Turn {
    enum class Kind { Alone, Leader, Landed, Failed };
    Kind kind = Kind::Alone;
    std::optional<Answer> answer;
    std::string token;
  };
  using Landed_Check = std::function<bool(const Answer&)>;

  virtual ~Shared_Store() = default;

  virtual std::string Name() const = 0;
  // Whether the store answers now (asks it, bounded by the time-out).
  virtual bool Answers() = 0;

  // Answers are kept under the gateway's cache key (which names the upstream's base), for
  // keep_seconds.
  virtual std::optional<Answer> Load(const std::string& shared_key) = 0;
  virtual void Save(const std::string& shared_key, const Answer& a, std::int64_t keep_seconds) = 0;
  // Waits while another instance calls the upstream for the key (at most longest_call seconds, the
  // longest such a call can take); landed says whether what the store then holds is its answer.
  virtual Turn Take_Turn(const std::string& shared_key, double longest_call,
                         const Landed_Check& landed) = 0;
  virtual void End_Turn(const std::string& shared_key, const Turn& turn, bool failed) = 0;

  // The fleet's budget for the UTC day of now: true when a call may be made (and is counted),
  // false when the day's limit is reached, nullopt when the store does not answer.
  virtual std::optional<bool> Take_Budget(std::int64_t now, long limit) = 0;
  virtual std::optional<long> Budget_Used(std::int64_t now) = 0;

  // One record per serial (a JSON line), kept for Registration_Days, at most
  // Registration_Limit in all, the oldest dropped. false or nullopt: the store does not answer.
  virtual bool Register(const std::string& serial, const std::string& record) = 0;
  virtual bool Unregister(const std::string& serial) = 0;
  virtual std::optional<std::vector<std::string>> Registrations() = 0;
  virtual bool Clear_Registrations() = 0;

  static constexpr std::int64_t Registration_Days = 30;
  static constexpr long Registration_Limit = 100000;
  static constexpr std::size_t Record_Limit = 4096;  // bytes of one registration record
};

// The instances' clocks count whole seconds from their own starts, and those of several
// machines differ a little: another instance's answer stamped up to this far ahead is taken as
// fetched now. A stamp further ahead keeps its unknown age, and is not fresh.
constexpr std::int64_t Clock_Skew_Seconds = 5;
inline std::int64_t Fleet_Clock(std::int64_t fetched, std::int64_t now) {
  return fetched > now && fetched <= now + Clock_Skew_Seconds ? now : fetched;
}

// The store the URL names: nullptr for file: (nothing shared).
std::unique_ptr<Shared_Store> Open_Shared_Store(const Store_Url& url);
