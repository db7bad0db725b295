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

 private:
  struct Entry {
    std::int64_t minute;
    std::shared_ptr<const std::string> answer;
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, Entry> entries;
  };
  static constexpr std::size_t Shards = 16;
  static constexpr std::size_t Max_Per_Shard = 4096;
  std::array<Shard, Shards> shards_;
};
