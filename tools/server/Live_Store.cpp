// Live_Store: a file per key ("<fetched epoch>\n" then the body), written atomically.
#include "Live_Store.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr std::size_t Memory_Entries = 4000;

bool Safe_Key(const std::string& key) {
  if (key.empty() || key.size() > 200 || key.find("..") != std::string::npos) return false;
  for (char c : key)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' &&
        c != '/')
      return false;
  return key.front() != '/';
}

}  // namespace

std::string Default_Cache_Dir() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
    return std::string(xdg) + "/cirrodyne-server";
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return std::string(home) + "/.cache/cirrodyne-server";
  return {};
}

Live_Store::Live_Store(std::string cache_dir, Upstream& upstream, std::function<std::int64_t()> now)
    : dir_(std::move(cache_dir)), upstream_(upstream), now_(std::move(now)) {}

std::string Live_Store::Path_Of(const std::string& key) const {
  return dir_.empty() ? std::string() : dir_ + "/" + key;
}

std::optional<Live_Store::Entry> Live_Store::Cached(const std::string& key) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = memory_.find(key); it != memory_.end()) return it->second;
  }
  std::string path = Path_Of(key);
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Entry e;
  std::string first;
  if (!std::getline(in, first)) return std::nullopt;
  char* end = nullptr;
  e.fetched = std::strtoll(first.c_str(), &end, 10);
  if (end == first.c_str() || *end != '\0') return std::nullopt;
  std::stringstream rest;
  rest << in.rdbuf();
  e.body = rest.str();
  std::lock_guard<std::mutex> lock(mutex_);
  memory_.emplace(key, e);
  return e;
}

void Live_Store::Keep(const std::string& key, const Entry& e) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (memory_.size() >= Memory_Entries) memory_.clear();  // the disk keeps them
    memory_[key] = e;
  }
  std::string path = Path_Of(key);
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string temp = path + ".part" + std::to_string(getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << e.fetched << '\n';
    out.write(e.body.data(), static_cast<std::streamsize>(e.body.size()));
    if (!out) {
      out.close();
      std::filesystem::remove(temp, ec);
      return;
    }
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) std::filesystem::remove(temp, ec);
}

std::optional<Live_Store::Entry> Live_Store::Get(const std::string& key, const std::string& url,
                                                 Rule rule, const Check& check) {
  if (!Safe_Key(key)) return std::nullopt;
  std::int64_t now = now_();
  std::optional<Entry> cached = Cached(key);
  if (cached && now - cached->fetched < rule.fresh_seconds && now >= cached->fetched) {
    std::fprintf(stderr, "cirrodyne-server: upstream %s: cache answered (age %lld s)\n",
                 key.c_str(), static_cast<long long>(now - cached->fetched));
    return cached;
  }
  if (From_Fleet(key, url, now, rule, cached)) return cached;

  // One call for every client that asks for the key while it is under way.
  std::shared_ptr<Flight> flight;
  bool leader = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = flights_.find(key);
    if (it == flights_.end()) {
      flight = std::make_shared<Flight>();
      flights_.emplace(key, flight);
      leader = true;
    } else {
      flight = it->second;
      landed_.wait(lock, [&] { return flight->done; });
      return flight->result;
    }
  }
  std::optional<Entry> result;
  if (leader) {
    Fetched f = Fetch(key, url, rule, check);
    Upstream::Result& r = f.result;
    if (f.usable) {
      Entry e{std::move(r.body), f.at};
      Keep(key, e);
      result = e;
    } else if (cached && now - cached->fetched < rule.stale_seconds) {
      std::fprintf(stderr,
                   "cirrodyne-server: upstream %s: failed, the cache answered (age %lld s)\n",
                   key.c_str(), static_cast<long long>(now - cached->fetched));
      result = cached;
    } else if (r.ok) {
      std::fprintf(stderr, "cirrodyne-server: upstream %s: the answer is unusable\n", key.c_str());
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    flight->result = result;
    flight->done = true;
    flights_.erase(key);
  }
  landed_.notify_all();
  return result;
}
