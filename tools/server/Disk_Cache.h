// Disk_Cache: what the gateway keeps of the upstream's answers, one file per key under a folder,
// within a limit in bytes: the entry written longest ago goes first. Partial files a killed
// server left behind are removed when the cache is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "Kept_Store.h"

class Disk_Cache : public Kept_Store {
 public:
  // dir may be empty: nothing is kept.
  Disk_Cache(std::string dir, std::size_t limit_bytes);

  // key is a relative path of safe names (the caller checks it).
  std::optional<Kept_Entry> Load(const std::string& key) const override;
  // Entries go only for the limit in bytes, not for their time.
  void Save(const std::string& key, const Kept_Entry& e, std::int64_t keep_seconds) override;
  // Bytes the kept files count (each at least a block).
  std::size_t Bytes() const override;

  // What a file of this many bytes counts against the limit.
  static std::size_t Cost(std::size_t file_bytes);

 private:
  struct File {
    std::uint64_t order;  // larger is newer
    std::size_t cost;
  };
  void Index(const std::string& key, std::size_t file_bytes, std::uint64_t order);
  void Evict_Over_Limit();

  std::string dir_;
  std::size_t limit_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, File> files_;
  std::map<std::uint64_t, std::string> by_age_;
  std::uint64_t next_order_ = 0;
  std::size_t bytes_ = 0;
};
