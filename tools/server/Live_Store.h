// Live_Store: the upstream's answers kept in memory and on disk per request kind and city, with
// freshness times; many clients asking the same thing at once cause one upstream call; when the
// upstream fails, the last good answer is served while it is younger than a stated age.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Shared_Store.h"
#include "Upstream.h"

class Live_Store {
 public:
  struct Entry {
    std::string body;
    std::int64_t fetched = 0;  // server clock, seconds since 1970
  };
  struct Rule {
    std::int64_t fresh_seconds;  // younger than this: no upstream call
    std::int64_t stale_seconds;  // younger than this: served when the upstream fails
  };
  using Check = std::function<bool(const std::string& body)>;

  // cache_dir may be empty (memory only); now() is the server's clock.
  Live_Store(std::string cache_dir, Upstream& upstream, std::function<std::int64_t()> now);

  // key is "kind/name" of letters, digits, '-', '_' and '.'; check says whether a body is a
  // usable answer (a 200 with garbage is not kept).
  std::optional<Entry> Get(const std::string& key, const std::string& url, Rule rule,
                           const Check& check);

  // Upstream calls made so far (tests and the log).
  long Calls() const { return calls_; }
  // The fleet's store, kept for the life of the store (nullptr: this process alone).
  void Share(Shared_Store* shared) { shared_ = shared; }

 private:
  struct Flight {
    bool done = false;
    std::optional<Entry> result;
  };
  std::optional<Entry> Cached(const std::string& key);
  void Keep(const std::string& key, const Entry& e);
  std::string Path_Of(const std::string& key) const;
  // The fleet's part (Live_Store_Fleet.cpp): a newer answer that another instance fetched, and
  // the upstream call made once for the whole fleet.
  struct Fetched {
    Upstream::Result result;
    bool usable = false;
    std::int64_t at = 0;
  };
  bool From_Fleet(const std::string& key, const std::string& url, std::int64_t now, Rule rule,
                  std::optional<Entry>& cached);
  Fetched Fetch(const std::string& key, const std::string& url, Rule rule, const Check& check);

  std::string dir_;
  Upstream& upstream_;
  std::function<std::int64_t()> now_;
  std::mutex mutex_;
  std::condition_variable landed_;
  std::map<std::string, Entry> memory_;
  std::map<std::string, std::shared_ptr<Flight>> flights_;
  std::atomic<long> calls_{0};
  Shared_Store* shared_ = nullptr;
};

// The cache folder when none is given: $XDG_CACHE_HOME/cirrodyne-server, else
// ~/.cache/cirrodyne-server; empty when neither is known.
std::string Default_Cache_Dir();
