// Live_Store's upstream call, and its part in a fleet: answers that another instance fetched,
// and one upstream call per key for all instances, through the shared store. Without one, the
// process calls alone.
#include <cstdio>

#include "Live_Store.h"

namespace {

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

bool Live_Store::From_Fleet(const std::string& key, std::int64_t now, Rule rule,
                            std::optional<Entry>& cached) {
  if (!shared_) return false;
  // The lasting store is the fleet's: it may hold a newer answer than this process's memory.
  auto shared = lasting_->Load(key);
  if (!shared) return false;
  if (cached && shared->fetched <= cached->fetched) return false;
  cached = std::move(shared);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    memory_.Put(key, *cached);
  }
  if (!Fresh(cached->fetched, rule, now)) return false;
  std::fprintf(stderr, "cirrodyne-server: upstream %s: the fleet's store answered (age %lld s)\n",
               key.c_str(), static_cast<long long>(now - cached->fetched));
  return true;
}

Live_Store::Fetched Live_Store::Fetch(const std::string& key, const std::string& url, Rule rule,
                                      const Keep& keep) {
  Fetched f;
  Shared_Store::Turn turn;
  if (shared_)
    turn = shared_->Take_Turn(key, Turn_Seconds(upstream_.Options()),
                              [&](const Shared_Store::Answer& a) {
                                std::int64_t now = now_();
                                return Fresh(Fleet_Clock(a.fetched, now), rule, now);
                              });
  if (turn.kind == Shared_Store::Turn::Kind::Landed) {
    std::fprintf(stderr, "cirrodyne-server: upstream %s: another instance's call answered\n",
                 key.c_str());
    f.result.ok = true;
    f.kept = std::move(turn.answer->body);
    f.at = Fleet_Clock(turn.answer->fetched, now_());
    return f;
  }
  if (turn.kind == Shared_Store::Turn::Kind::Failed) {
    f.result.error = "another instance's call failed a moment ago";
    return f;
  }
  ++calls_;
  f.result = upstream_.Get(url, key, rule.priority);
  if (f.result.ok) f.kept = keep(f.result.body);
  f.at = now_();
  // Saved before the turn ends, so that the instances waiting for it find the answer.
  if (f.kept) lasting_->Save(key, {*f.kept, f.at}, rule.stale_seconds);
  if (shared_) shared_->End_Turn(key, turn, !f.kept);
  return f;
}
