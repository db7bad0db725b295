// Live_Store: the memory in front of the lasting store, and the one upstream call per key.
#include "Live_Store.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

// The map node, the list node and the key's second copy in the index.
constexpr std::size_t Entry_Overhead = 128;

// "weather/a.b" passes, while "a/../b", "/a" and an empty key do not, so no part of a key can name
// a parent folder or start an absolute path.
bool Safe_Key(const std::string& key) {
  if (key.empty() || key.size() > 200 || key.find("..") != std::string::npos) return false;
  for (char c : key)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' &&
        c != '/')
      return false;
  return key.front() != '/';
}

// The age of an entry; nullopt when it is stamped in the future (a clock that was set back, or
// a file from elsewhere), whose age nobody knows.
std::optional<std::int64_t> Age(const Kept_Entry& e, std::int64_t now) {
  if (e.fetched > now) return std::nullopt;
  return now - e.fetched;
}

}  // namespace

// The key counts twice because the list item and the index each hold a copy: a key of 20 bytes
// with a body of 1000 costs 40 + 1000 + 128 = 1168.
std::size_t Memory_Cache::Cost(const std::string& key, const Kept_Entry& e) {
  return 2 * key.size() + e.body.size() + Entry_Overhead;
}

// The list node goes last, since the cost and the index lookup still read the key and the entry in
// it.
void Memory_Cache::Remove(std::list<Item>::iterator it) {
  bytes_ -= Cost(it->first, it->second);
  index_.erase(it->first);
  recent_.erase(it);
}

std::optional<Kept_Entry> Memory_Cache::Get(const std::string& key) {
  auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  recent_.splice(recent_.begin(), recent_, it->second);
  return it->second->second;
}

void Memory_Cache::Put(const std::string& key, const Kept_Entry& e) {
  // The old entry leaves before the size check, so a replacement too large for the limit does not
  // leave the outdated body behind.
  if (auto it = index_.find(key); it != index_.end()) Remove(it->second);
  std::size_t cost = Cost(key, e);
  if (cost > limit_) return;
  while (bytes_ + cost > limit_) Remove(std::prev(recent_.end()));
  recent_.emplace_front(key, e);
  index_[key] = recent_.begin();
  bytes_ += cost;
}

std::string Default_Cache_Dir() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
    return std::string(xdg) + "/cirrodyne-server";
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return std::string(home) + "/.cache/cirrodyne-server";
  return {};
}

Live_Store::Live_Store(Upstream& upstream, std::function<std::int64_t()> now,
                       std::unique_ptr<Kept_Store> lasting, std::size_t memory_bytes)
    : upstream_(upstream),
      now_(std::move(now)),
      memory_(memory_bytes),
      lasting_(std::move(lasting)) {}

std::size_t Live_Store::Memory_Bytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return memory_.Bytes();
}

std::optional<Live_Store::Entry> Live_Store::Cached(const std::string& key) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto e = memory_.Get(key)) return e;
  }
  // The lasting store is read without the lock, so that a slow load does not hold up requests for
  // other keys.
  auto e = lasting_->Load(key);
  if (!e) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  memory_.Put(key, *e);
  return e;
}

std::optional<Live_Store::Entry> Live_Store::Get(const std::string& key, const std::string& url,
                                                 Rule rule, const Keep& keep) {
  if (!Safe_Key(key)) return std::nullopt;
  std::int64_t now = now_();
  std::optional<Entry> cached = Cached(key);
  std::optional<std::int64_t> age = cached ? Age(*cached, now) : std::nullopt;
  // With fresh_seconds 600 and stale_seconds 10800, an entry 700 s old is passed over here and
  // serves only if the call fails.
  if (age && *age < rule.fresh_seconds) {
    std::fprintf(stderr, "cirrodyne-server: upstream %s: cache answered (age %lld s)\n",
                 key.c_str(), static_cast<long long>(*age));
    return cached;
  }
  if (From_Fleet(key, now, rule, cached)) return cached;
  // From_Fleet may have put a newer entry in cached that is still not fresh; the fallback below
  // must judge that entry's age, not the old one's.
  if (cached) age = Age(*cached, now);

  // One call for every client that asks for the key while it is under way.
  std::shared_ptr<Flight> flight;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = flights_.find(key);
    if (it != flights_.end()) {
      // The shared pointer keeps the flight alive for this waiter after the calling thread has
      // erased it from the map.
      flight = it->second;
      landed_.wait(lock, [&] { return flight->done; });
      return flight->result;
    }
    flight = std::make_shared<Flight>();
    flights_.emplace(key, flight);
  }
  std::optional<Entry> result;
  Fetched f = Fetch(key, url, rule, keep);
  // Fetch has already saved the answer in the lasting store, so only memory is filled here, before
  // the flight is erased: a later caller then finds it.
  if (f.kept) {
    Entry e{std::move(*f.kept), f.at};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      memory_.Put(key, e);
    }
    result = std::move(e);
  } else if (age && *age < rule.stale_seconds) {
    std::fprintf(stderr, "cirrodyne-server: upstream %s: failed, the cache answered (age %lld s)\n",
                 key.c_str(), static_cast<long long>(*age));
    result = cached;
  } else if (f.result.ok) {
    std::fprintf(stderr, "cirrodyne-server: upstream %s: the answer is unusable\n", key.c_str());
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    flight->result = result;
    flight->done = true;
    flights_.erase(key);
  }
  // landed_ serves the flights of every key, so all waiters wake and each tests its own done.
  landed_.notify_all();
  return result;
}
