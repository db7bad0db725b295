// Answer_Cache: sharded by key so that parallel clients of different cities do not wait on
// each other.
#include "Answer_Cache.h"

#include <memory>

// Looks the key up in the shard its hash selects and returns the stored text only if its minute
// matches. Otherwise it runs make and stores the result. Clear locks and empties one shard at a
// time.
std::optional<std::string> Answer_Cache::Get(
    const std::string& key, std::int64_t minute,
    const std::function<std::optional<std::string>()>& make) {
  Shard& shard = shards_[std::hash<std::string>{}(key) % Shards];
  {
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto it = shard.entries.find(key);
    if (it != shard.entries.end() && it->second.minute == minute) return *it->second.answer;
  }
  // Runs with the shard's mutex released, so a slow make does not block the shard's other keys.
  // Two callers that miss together both compute, and the later one overwrites the entry.
  std::optional<std::string> made = make();
  if (!made) return made;
  std::lock_guard<std::mutex> lock(shard.mutex);
  if (shard.entries.size() >= Max_Per_Shard) shard.entries.clear();
  shard.entries[key] = Entry{minute, std::make_shared<const std::string>(*made)};
  return made;
}

void Answer_Cache::Clear() {
  for (Shard& s : shards_) {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.entries.clear();
  }
}
