// Answer_Cache: sharded by key so that parallel clients of different cities do not wait on
// each other.
#include "Answer_Cache.h"

#include <memory>

#include "Gateway_Limits.h"

std::size_t Answer_Cache::Cost(const std::string& key, const std::string& answer) {
  return key.size() + answer.size() + 96;  // the node and the shared answer's block
}

std::optional<std::string> Answer_Cache::Get(
    const std::string& key, std::int64_t minute,
    const std::function<std::optional<std::string>()>& make) {
  Shard& shard = shards_[std::hash<std::string>{}(key) % Shards];
  {
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto it = shard.entries.find(key);
    if (it != shard.entries.end() && it->second.minute == minute) return *it->second.answer;
  }
  std::optional<std::string> made = make();
  if (!made) return made;
  constexpr std::size_t limit = Gateway_Limits::Answer_Cache_Bytes / Shards;
  std::size_t cost = Cost(key, *made);
  std::lock_guard<std::mutex> lock(shard.mutex);
  if (auto it = shard.entries.find(key); it != shard.entries.end()) {
    shard.bytes -= Cost(key, *it->second.answer);
    shard.entries.erase(it);
  }
  if (shard.bytes + cost > limit) {
    std::erase_if(shard.entries, [&](const auto& kv) {
      bool older = kv.second.minute < minute;
      if (older) shard.bytes -= Cost(kv.first, *kv.second.answer);
      return older;
    });
  }
  // Then answers of the present minute, any of them: each costs one mapping to make again.
  while (shard.bytes + cost > limit && !shard.entries.empty()) {
    auto any = shard.entries.begin();
    shard.bytes -= Cost(any->first, *any->second.answer);
    shard.entries.erase(any);
  }
  if (cost > limit) return made;
  shard.entries[key] = Entry{minute, std::make_shared<const std::string>(*made)};
  shard.bytes += cost;
  return made;
}

void Answer_Cache::Clear() {
  for (Shard& s : shards_) {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.entries.clear();
    s.bytes = 0;
  }
}

std::size_t Answer_Cache::Bytes() {
  std::size_t total = 0;
  for (Shard& s : shards_) {
    std::lock_guard<std::mutex> lock(s.mutex);
    total += s.bytes;
  }
  return total;
}
