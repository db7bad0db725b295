// ShadowCache: blurred shadow masks kept by the pixels they were made from.
#include "platform/render/ShadowCache.h"

#include <cstring>

namespace platform {

namespace {

std::uint64_t mixed(std::uint64_t lane, std::uint64_t word) {
  lane ^= word;
  lane = (lane << 27) | (lane >> 37);
  return lane * 0x9E3779B97F4A7C15ull;
}

}  // namespace

std::uint64_t ShadowCache::hashPixels(const unsigned char* data, int width, int height,
                                      int stride) {
  // Four running values that do not wait for each other, eight bytes a step.
  std::uint64_t lanes[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                            0x082EFA98EC4E6C89ull};
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = data + static_cast<std::size_t>(y) * stride;
    std::size_t i = 0;
    for (; i + 32 <= row_bytes; i += 32)
      for (int k = 0; k < 4; ++k) {
        std::uint64_t word;
        std::memcpy(&word, row + i + 8 * k, 8);
        lanes[k] = mixed(lanes[k], word);
      }
    for (; i + 4 <= row_bytes; i += 4) {
      std::uint32_t pixel;
      std::memcpy(&pixel, row + i, 4);
      lanes[0] = mixed(lanes[0], pixel);
    }
    lanes[1] = mixed(lanes[1], static_cast<std::uint64_t>(y));
  }
  std::uint64_t h = 0;
  for (std::uint64_t lane : lanes) h = mixed(h, lane);
  return h ^ (h >> 31);
}

ShadowCache::~ShadowCache() {
  clear();
}

const ShadowMask* ShadowCache::find(const Key& key) {
  auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  entries_.splice(entries_.begin(), entries_, it->second);
  return &it->second->mask;
}

const ShadowMask& ShadowCache::keep(const Key& key, ShadowMask mask) {
  std::size_t bytes = sizeof(Entry) + mask.bytes();
  if (auto old = index_.find(key); old != index_.end()) {
    bytes_ -= old->second->bytes;
    entries_.erase(old->second);
    index_.erase(old);
  }
  entries_.push_front(Entry{key, std::move(mask), bytes});
  index_[key] = entries_.begin();
  bytes_ += bytes;
  // The newest stays even when it alone is over the limit: it is about to be painted.
  while (bytes_ > Max_Bytes && entries_.size() > 1) {
    Entry& last = entries_.back();
    bytes_ -= last.bytes;
    index_.erase(last.key);
    entries_.pop_back();
  }
  return entries_.front().mask;
}

void ShadowCache::clear() {
  entries_.clear();
  index_.clear();
  bytes_ = 0;
}

ShadowCache& shadowCache() {
  thread_local ShadowCache cache;
  return cache;
}

}  // namespace platform
