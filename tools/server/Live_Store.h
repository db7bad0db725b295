// Live_Store: what the gateway keeps of the upstream's answers, in memory and in a lasting store
// (the disk) per key,
// with freshness times; many clients asking the same thing at once cause one upstream call; when
// the upstream fails, the last good answer is served while it is younger than a stated age.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "Gateway_Limits.h"
#include "Kept_Store.h"
#include "Shared_Store.h"
#include "Upstream.h"

// The entries used most recently, within a limit in bytes: the one used longest ago goes first.
// Not locked: its owner locks.
class Memory_Cache {
 public:
  explicit Memory_Cache(std::size_t limit_bytes) : limit_(limit_bytes) {}
  std::optional<Kept_Entry> Get(const std::string& key);
  void Put(const std::string& key, const Kept_Entry& e);
  std::size_t Bytes() const { return bytes_; }
  // What an entry counts against the limit: its key, its body and the bookkeeping around them.
  static std::size_t Cost(const std::string& key, const Kept_Entry& e);

 private:
  using Item = std::pair<std::string, Kept_Entry>;
  void Remove(std::list<Item>::iterator it);
  std::size_t limit_;
  std::size_t bytes_ = 0;
  std::list<Item> recent_;  // most recent first
  std::unordered_map<std::string, std::list<Item>::iterator> index_;
};

class Live_Store {
 public:
  using Entry = Kept_Entry;
  struct Rule {
    std::int64_t fresh_seconds;  // younger than this: no upstream call
    std::int64_t stale_seconds;  // younger than this: served when the upstream fails
    Upstream::Priority priority = Upstream::Priority::Weather;
  };
  // What is kept of an upstream body (what the answers are made of); nullopt when the body is no
  // usable answer (a 200 with garbage is not kept).
  using Keep = std::function<std::optional<std::string>(const std::string& body)>;

  // lasting keeps what memory_bytes of memory do not (a Disk_Cache); now() is the server's
  // clock.
  Live_Store(Upstream& upstream, std::function<std::int64_t()> now,
             std::unique_ptr<Kept_Store> lasting,
             std::size_t memory_bytes = Gateway_Limits::Memory_Cache_Bytes);

  // key is "kind/name" of letters, digits, '-', '_' and '.'. An entry stamped later than now has
  // no known age: it is neither fresh nor served stale.
  std::optional<Entry> Get(const std::string& key, const std::string& url, Rule rule,
                           const Keep& keep);

  // Upstream calls made so far (tests and the log).
  long Calls() const { return calls_; }
  // Bytes held in memory and in the lasting store.
  std::size_t Memory_Bytes();
  std::size_t Disk_Bytes() const { return lasting_->Bytes(); }
  // The fleet's store, for one upstream call per key in the whole fleet, set before the store
  // serves and kept for its life (nullptr: this process alone). The lasting store is then the
  // fleet's answers (Fleet_Answers).
  void Share(Shared_Store* shared) { shared_ = shared; }

 private:
  struct Flight {
    bool done = false;
    std::optional<Entry> result;
  };
  std::optional<Entry> Cached(const std::string& key);
  // The upstream call (Live_Store_Fleet.cpp), made once for the whole fleet when there is one:
  // kept is what the answer keeps, stamped at, and already in the lasting store.
  struct Fetched {
    Upstream::Result result;
    std::optional<std::string> kept;
    std::int64_t at = 0;
  };
  Fetched Fetch(const std::string& key, const std::string& url, Rule rule, const Keep& keep);
  // A newer answer that another instance fetched, in place of cached; true when it is fresh.
  bool From_Fleet(const std::string& key, std::int64_t now, Rule rule,
                  std::optional<Entry>& cached);

  Upstream& upstream_;
  std::function<std::int64_t()> now_;
  std::mutex mutex_;
  std::condition_variable landed_;
  Memory_Cache memory_;
  std::unique_ptr<Kept_Store> lasting_;
  std::map<std::string, std::shared_ptr<Flight>> flights_;
  std::atomic<long> calls_{0};
  Shared_Store* shared_ = nullptr;
};

// The cache folder when none is given: $XDG_CACHE_HOME/cirrodyne-server, else
// ~/.cache/cirrodyne-server; empty when neither is known.
std::string Default_Cache_Dir();
