// Upstream: HTTP GETs to the outside sources, as a good citizen: one User-Agent naming the
// project, time-outs, retries with backoff on 429 and 5xx, a daily request budget, and one log
// line per call.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "Shared_Store.h"

struct Upstream_Options {
  double timeout_seconds = 5;    // per attempt, connecting included
  int retries = 2;               // further attempts after a 429, a 5xx or a failed transfer
  double backoff_seconds = 0.5;  // before the first retry; doubled for each further one
  long daily_budget = 5000;      // calls per UTC day, all sources together
  std::size_t max_body = 8 << 20;
  bool log = true;
};

class Upstream {
 public:
  struct Result {
    bool ok = false;  // status 200 with a complete body
    long status = 0;  // the last HTTP status, 0 when none arrived
    std::string body;
    std::string error;  // why it failed, for the log
  };

  // now() gives the server's clock (seconds since 1970), which the budget's day follows.
  Upstream(Upstream_Options options, std::function<std::int64_t()> now);

  // One call with its retries; what names the request in the log ("detailed 24384").
  Result Get(const std::string& url, const std::string& what);
  // Calls left today.
  long Budget_Left();
  // Changed only before the server serves (the start-up probe asks once and briefly).
  const Upstream_Options& Options() const { return options_; }
  void Set_Options(const Upstream_Options& options) { options_ = options; }

  static std::string User_Agent();

  // The budget is the fleet's while the store answers (nullptr: this process's own).
  void Share_Budget(Shared_Store* shared) { shared_ = shared; }
  // The last call's outcome, for the health answer.
  struct Last_Call {
    bool made = false;
    bool ok = false;
    std::string error;
  };
  Last_Call Last();

 private:
  Result Attempt(const std::string& url) const;
  bool Take_Budget();

  Upstream_Options options_;
  std::function<std::int64_t()> now_;
  std::mutex mutex_;
  std::int64_t budget_day_ = -1;
  long used_today_ = 0;
  Shared_Store* shared_ = nullptr;
  Last_Call last_;
};
