// ShadowCache: the blurred shadows of what was drawn lately, kept by the pixels they were made
// from, so that a picture drawn again with the same contents (a graph page shown again, the same
// texts) paints its shadows without blurring them again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

#include "platform/render/ShadowMask.h"

namespace platform {

class ShadowCache {
 public:
  // Most bytes of masks kept; the shadows used longest ago go first. The 15-day graph page takes
  // some 160 KB of it.
  static constexpr std::size_t Max_Bytes = 2u << 20;

  // What a shadow depends on: the drawn layer's pixels, its size, the blur, and where the
  // picture's edges cut the mask its place and the picture's size (all 0 where they do not).
  struct Key {
    std::uint64_t pixels = 0;
    int width = 0, height = 0, left = 0, top = 0, picture_width = 0, picture_height = 0;
    double sigma = 0;
    bool operator==(const Key&) const = default;
  };
  static std::uint64_t hashPixels(const unsigned char* data, int width, int height, int stride);

  ShadowCache() = default;
  ~ShadowCache();
  ShadowCache(const ShadowCache&) = delete;
  ShadowCache& operator=(const ShadowCache&) = delete;

  // The mask kept for `key`, nullptr when there is none; valid until the next keep().
  const ShadowMask* find(const Key& key);
  // Keeps `mask` and returns it.
  const ShadowMask& keep(const Key& key, ShadowMask mask);
  std::size_t bytes() const { return bytes_; }
  void clear();

 private:
  struct Entry {
    Key key;
    ShadowMask mask;
    std::size_t bytes = 0;
  };
  struct Hash {
    std::size_t operator()(const Key& k) const { return static_cast<std::size_t>(k.pixels); }
  };
  std::list<Entry> entries_;  // the most recently used first
  std::unordered_map<Key, std::list<Entry>::iterator, Hash> index_;
  std::size_t bytes_ = 0;
};

// The drawing thread's cache (drawing happens on the main thread).
ShadowCache& shadowCache();

}  // namespace platform
