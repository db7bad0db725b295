// Live_Store: what the gateway keeps of the upstream's answers, in memory and on disk per key,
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

#include "Disk_Cache.h"
#include "Gateway_Limits.h"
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

// How much a Live_Store keeps (the operator may choose less or more).
struct Live_Store_Limits {
  std::size_t memory_bytes = Gateway_Limits::Memory_Cache_Bytes;
  std::size_t disk_bytes = Gateway_Limits::Disk_Cache_Bytes;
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

  // cache_dir may be empty (memory only); now() is the server's clock.
  Live_Store(std::string cache_dir, Upstream& upstream, std::function<std::int64_t()> now,
             Live_Store_Limits limits = {});

  // key is "kind/name" of letters, digits, '-', '_' and '.'. An entry stamped later than now has
  // no known age: it is neither fresh nor served stale.
  std::optional<Entry> Get(const std::string& key, const std::string& url, Rule rule,
                           const Keep& keep);

  // Upstream calls made so far (tests and the log).
  long Calls() const { return calls_; }
  // Bytes held in memory and on disk.
  std::size_t Memory_Bytes();
  std::size_t Disk_Bytes() const { return disk_.Bytes(); }

 private:
  struct Flight {
    bool done = false;
    std::optional<Entry> result;
  };
  std::optional<Entry> Cached(const std::string& key);

  Upstream& upstream_;
  std::function<std::int64_t()> now_;
  std::mutex mutex_;
  std::condition_variable landed_;
  Memory_Cache memory_;
  Disk_Cache disk_;
  std::map<std::string, std::shared_ptr<Flight>> flights_;
  std::atomic<long> calls_{0};
};

// The cache folder when none is given: $XDG_CACHE_HOME/cirrodyne-server, else
// ~/.cache/cirrodyne-server; empty when neither is known.
std::string Default_Cache_Dir();
