// Live_Store's part in a fleet: answers that another instance fetched, and one upstream call per
// key for all instances, through the shared store. Without one, the process calls alone.
#include <cstdio>

#include "Live_Store.h"

namespace {

// The instances' clocks count whole seconds from their own starts, and those of several
// machines differ a little: another instance's answer stamped up to this far ahead is taken as
// fetched now. A stamp further ahead keeps its unknown age, and is not fresh.
constexpr std::int64_t Clock_Skew_Seconds = 5;

std::int64_t Own_Clock(std::int64_t fetched, std::int64_t now) {
  return fetched > now && fetched <= now + Clock_Skew_Seconds ? now : fetched;
}

bool Fresh(std::int64_t fetched, Live_Store::Rule rule, std::int64_t now) {
  return now - fetched < rule.fresh_seconds && now >= fetched;
}

// The longest an upstream call with its retries can take: no instance waits longer than this
// for another's call.
double Turn_Seconds(const Upstream_Options& o) {
  double seconds = o.timeout_seconds * (o.retries + 1), backoff = o.backoff_seconds;
  for (int i = 0; i < o.retries; ++i, backoff *= 2) seconds += backoff;
  return seconds + 1;
}

}  // namespace

bool Live_Store::From_Fleet(const std::string& key, const std::string& url, std::int64_t now,
                            Rule rule, std::optional<Entry>& cached) {
  if (!shared_) return false;
  auto shared = shared_->Load(Answer_Key(key, url));
  if (!shared) return false;
  shared->fetched = Own_Clock(shared->fetched, now);
  if (cached && shared->fetched <= cached->fetched) return false;
  cached = Entry{std::move(shared->body), shared->fetched};
  Keep(key, *cached);
  if (!Fresh(cached->fetched, rule, now)) return false;
  std::fprintf(stderr, "cirrodyne-server: upstream %s: the fleet's store answered (age %lld s)\n",
               key.c_str(), static_cast<long long>(now - cached->fetched));
  return true;
}

Live_Store::Fetched Live_Store::Fetch(const std::string& key, const std::string& url, Rule rule,
                                      const Check& check) {
  Fetched f;
  Shared_Store::Turn turn;
  const std::string shared_key = shared_ ? Answer_Key(key, url) : std::string();
  if (shared_)
    turn = shared_->Take_Turn(shared_key, Turn_Seconds(upstream_.Options()),
                              [&](const Shared_Store::Answer& a) {
                                std::int64_t now = now_();
                                return Fresh(Own_Clock(a.fetched, now), rule, now);
                              });
  if (turn.kind == Shared_Store::Turn::Kind::Landed) {
    std::fprintf(stderr, "cirrodyne-server: upstream %s: another instance's call answered\n",
                 key.c_str());
    f.result.ok = f.usable = true;
    f.result.body = std::move(turn.answer->body);
    f.at = Own_Clock(turn.answer->fetched, now_());
    return f;
  }
  if (turn.kind == Shared_Store::Turn::Kind::Failed) {
    f.result.error = "another instance's call failed a moment ago";
    return f;
  }
  ++calls_;
  f.result = upstream_.Get(url, key);
  f.usable = f.result.ok && check(f.result.body);
  f.at = now_();
  if (shared_) {
    if (f.usable) shared_->Save(shared_key, {f.result.body, f.at}, rule.stale_seconds);
    shared_->End_Turn(shared_key, turn, !f.usable);
  }
  return f;
}
