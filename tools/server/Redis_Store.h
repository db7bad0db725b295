// Redis_Store: the fleet's shared state in Redis or Valkey, through hiredis. Every command is
// bounded by a time-out; a store that fails is left alone for a moment (the instance serves from
// its own memory, said once in the log) and asked again, so that the instance rejoins the fleet
// when the store is back.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Shared_Store.h"

struct redisContext;
struct redisReply;

class Redis_Store : public Shared_Store {
 public:
  static constexpr double Timeout_Seconds = 0.5;  // connecting, and each command
  static constexpr double Retry_Seconds = 1;      // a lost store is asked again after this
  // A turn to call the upstream is held this long and renewed while its call runs, so that the
  // turn of an instance killed during its call ends within this time.
  static constexpr double Turn_Lease_Seconds = 2;

  // registration_limit: the registrations kept in all (a test's small fleet).
  explicit Redis_Store(Store_Url url, long registration_limit = Registration_Limit);
  ~Redis_Store() override;
  Redis_Store(const Redis_Store&) = delete;
  Redis_Store& operator=(const Redis_Store&) = delete;

  std::string Name() const override { return url_.Text(); }
  bool Answers() override;
  std::optional<Answer> Load(const std::string& shared_key) override;
  void Save(const std::string& shared_key, const Answer& a, std::int64_t keep_seconds) override;
  Turn Take_Turn(const std::string& shared_key, double longest_call,
                 const Landed_Check& landed) override;
  void End_Turn(const std::string& shared_key, const Turn& turn, bool failed) override;
  std::optional<bool> Take_Budget(std::int64_t now, long limit) override;
  std::optional<long> Budget_Used(std::int64_t now) override;
  bool Register(const std::string& serial, const std::string& record) override;
  bool Unregister(const std::string& serial) override;
  std::optional<std::vector<std::string>> Registrations() override;
  bool Clear_Registrations() override;

 private:
  struct Reply_Free {
    void operator()(redisReply* r) const;
  };
  using Reply = std::unique_ptr<redisReply, Reply_Free>;

  // One command; nullptr when the store did not answer (it is then marked lost).
  Reply Command(const std::vector<std::string>& args);
  redisContext* Acquire();
  void Release(redisContext* c);
  redisContext* Connect(std::string& error) const;
  void Lost(const std::string& why);
  void Renew_Turns();

  Store_Url url_;
  long registration_limit_;
  std::string token_prefix_;
  std::mutex mutex_;
  std::vector<redisContext*> idle_;
  std::atomic<bool> lost_{false};
  std::atomic<std::int64_t> retry_at_ms_{0};  // steady clock: a lost store is not asked before
  std::atomic<std::uint64_t> turns_{0};
  std::mutex turns_mutex_;
  std::condition_variable turns_wake_;
  bool stopping_ = false;
  std::map<std::string, std::string> held_;  // lock key: token, of the turns this instance holds
  std::thread renewer_;
};
