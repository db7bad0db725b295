// Upstream: HTTP GETs to the outside sources, as a good citizen: one User-Agent naming the
// project, time-outs, retries with backoff on 429 and 5xx, every attempt taken from the daily
// budget, a 429's Retry-After honoured, a source that cannot be reached left alone for a growing
// while, and one log line per call.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "Daily_Budget.h"
#include "Gateway_Limits.h"

struct Upstream_Options {
  double timeout_seconds = 5;    // per attempt, connecting included
  int retries = 2;               // further attempts after a 429, a 5xx or a failed transfer
  double backoff_seconds = 0.5;  // before the first retry; doubled for each further one
  std::size_t max_body = Gateway_Limits::Upstream_Body_Bytes;
  bool log = true;
};

class Upstream {
 public:
  using Priority = Upstream_Priority;
  struct Result {
    bool ok = false;  // status 200 with a complete body
    long status = 0;  // the last HTTP status, 0 when none arrived
    std::string body;
    std::string error;  // why it failed, for the log
  };

  // now() gives the server's clock (seconds since 1970), which the budget's day, the backoff of
  // an unreachable source and a Retry-After follow.
  Upstream(Upstream_Options options, Daily_Budget& budget, std::function<std::int64_t()> now);

  // One call with its retries; what names the request in the log ("detailed 24384"). A source
  // that could not be reached, or asked to wait, is not asked again before its time: the call
  // fails at once.
  Result Get(const std::string& url, const std::string& what,
             Priority priority = Priority::Weather);
  // Changed only before the server serves (the start-up probe asks once and briefly).
  const Upstream_Options& Options() const { return options_; }
  void Set_Options(const Upstream_Options& options) { options_ = options; }

  static std::string User_Agent();

  // The last call's outcome, for the health answer.
  struct Last_Call {
    bool made = false;
    bool ok = false;
    std::string error;
  };
  Last_Call Last();

 private:
  struct Attempt_Result : Result {
    bool no_connection = false;     // out of reach: a retry at once would fail alike
    std::int64_t retry_after = -1;  // seconds a 429 asked to wait, -1 when it said nothing
  };
  // When a source is next asked (server clock), and the backoff after it stays silent again.
  struct Source_State {
    std::int64_t not_before = 0;
    std::int64_t backoff = 0;
  };
  Attempt_Result Attempt(const std::string& url) const;
  void Answered(const std::string& source, const Attempt_Result& r);

  Upstream_Options options_;
  Daily_Budget& budget_;
  std::function<std::int64_t()> now_;
  std::mutex mutex_;
  std::map<std::string, Source_State> sources_;  // by scheme and authority of the address
  Last_Call last_;
};
