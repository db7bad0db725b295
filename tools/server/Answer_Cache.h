// Answer_Cache: the weather answers of the present minute per city, request kind and language,
// so that a burst of clients costs one computation per city a minute.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

class Answer_Cache {
 public:
  // The answer of the key for the minute; made by make when missing or of an older minute. An
  // answer make returns as nullopt is not kept (the next request tries again).
  std::optional<std::string> Get(const std::string& key, std::int64_t minute,
                                 const std::function<std::optional<std::string>()>& make);
  void Clear();
  // Bytes held over all shards, as they count against the limit.
  std::size_t Bytes();

 private:
  struct Entry {
    std::int64_t minute;
    std::shared_ptr<const std::string> answer;
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, Entry> entries;
    std::size_t bytes = 0;
  };
  static constexpr std::size_t Shards = 16;
  // Within its share of Gateway_Limits::Answer_Cache_Bytes, a full shard forgets the answers of
  // older minutes first, then as many of the present minute's as a new one needs.
  static std::size_t Cost(const std::string& key, const std::string& answer);
  std::array<Shard, Shards> shards_;
};
