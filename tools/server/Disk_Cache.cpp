// Disk_Cache: a file per key ("<fetched epoch>\n" then the body), written atomically through a
// partial file named after the writing process.
#include "Disk_Cache.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "Gateway_Limits.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* Part_Marker = ".part";

// The process a partial file names (file.part<pid>), 0 when it is no partial file.
long Writer_Of(const std::string& name) {
  std::size_t at = name.rfind(Part_Marker);
  if (at == std::string::npos) return 0;
  std::string digits = name.substr(at + std::char_traits<char>::length(Part_Marker));
  if (digits.empty() || digits.size() > 10 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::strtol(digits.c_str(), nullptr, 10);
}

// Another server sharing the folder may be writing its partial file right now.
bool Running_Elsewhere(long pid) {
  if (pid <= 0 || pid == static_cast<long>(getpid())) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

std::size_t Disk_Cache::Cost(std::size_t file_bytes) {
  constexpr std::size_t block = Gateway_Limits::Disk_Block_Bytes;
  return std::max<std::size_t>(1, (file_bytes + block - 1) / block) * block;
}

Disk_Cache::Disk_Cache(std::string dir, std::size_t limit_bytes)
    : dir_(std::move(dir)), limit_(limit_bytes) {
  if (dir_.empty()) return;
  std::error_code ec;
  struct Found {
    fs::file_time_type time;
    std::string key;
    std::size_t bytes;
  };
  std::vector<Found> found;
  for (auto it = fs::recursive_directory_iterator(dir_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code e;
    if (!it->is_regular_file(e)) continue;
    std::string name = it->path().filename().string();
    if (long pid = Writer_Of(name)) {
      if (!Running_Elsewhere(pid)) fs::remove(it->path(), e);
      continue;
    }
    std::size_t bytes = static_cast<std::size_t>(it->file_size(e));
    if (e) continue;
    found.push_back({it->last_write_time(e), fs::relative(it->path(), dir_, e).string(), bytes});
  }
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.time < b.time; });
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Found& f : found) Index(f.key, f.bytes, next_order_++);
  Evict_Over_Limit();
}

void Disk_Cache::Index(const std::string& key, std::size_t file_bytes, std::uint64_t order) {
  if (auto it = files_.find(key); it != files_.end()) {
    bytes_ -= it->second.cost;
    by_age_.erase(it->second.order);
  }
  File f{order, Cost(file_bytes)};
  files_[key] = f;
  by_age_[order] = key;
  bytes_ += f.cost;
}

void Disk_Cache::Evict_Over_Limit() {
  while (bytes_ > limit_ && !by_age_.empty()) {
    auto oldest = by_age_.begin();
    auto it = files_.find(oldest->second);
    std::error_code ec;
    fs::remove(dir_ + "/" + oldest->second, ec);
    bytes_ -= it->second.cost;
    files_.erase(it);
    by_age_.erase(oldest);
  }
}

std::size_t Disk_Cache::Bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

std::optional<Kept_Entry> Disk_Cache::Load(const std::string& key) const {
  if (dir_.empty()) return std::nullopt;
  std::string path = dir_ + "/" + key;
  std::error_code ec;
  // Nothing the gateway writes is larger; a larger file is not one of its entries.
  if (fs::file_size(path, ec) > Gateway_Limits::Upstream_Body_Bytes + 32 || ec) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Kept_Entry e;
  std::string first;
  if (!std::getline(in, first)) return std::nullopt;
  char* end = nullptr;
  e.fetched = std::strtoll(first.c_str(), &end, 10);
  if (end == first.c_str() || *end != '\0') return std::nullopt;
  std::stringstream rest;
  rest << in.rdbuf();
  e.body = rest.str();
  return e;
}

void Disk_Cache::Save(const std::string& key, const Kept_Entry& e, std::int64_t) {
  if (dir_.empty()) return;
  std::string path = dir_ + "/" + key;
  std::string head = std::to_string(e.fetched) + "\n";
  std::size_t bytes = head.size() + e.body.size();
  if (Cost(bytes) > limit_) return;
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::string temp = path + Part_Marker + std::to_string(getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << head;
    out.write(e.body.data(), static_cast<std::streamsize>(e.body.size()));
    if (!out) {
      out.close();
      fs::remove(temp, ec);
      return;
    }
  }
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  Index(key, bytes, next_order_++);
  Evict_Over_Limit();
}
