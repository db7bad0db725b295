// Kept_Store: where the gateway keeps what it made of the upstream's answers beyond its memory,
// by key (a relative path of safe names); Disk_Cache keeps them in a folder. Implementations
// bound what they hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct Kept_Entry {
  std::string body;
  std::int64_t fetched = 0;  // server clock, seconds since 1970
};

class Kept_Store {
 public:
  virtual ~Kept_Store() = default;
  virtual std::optional<Kept_Entry> Load(const std::string& key) const = 0;
  // keep_seconds: how long the entry may stand in for a failing upstream; a store may drop it
  // after that.
  virtual void Save(const std::string& key, const Kept_Entry& e, std::int64_t keep_seconds) = 0;
  // Bytes held, as they count against the store's limit.
  virtual std::size_t Bytes() const = 0;
};
