// PicturesAhead: a remembered list, a few decoding threads and a table of what they decoded.
#include "platform/PicturesAhead.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/Config.h"
#include "platform/Files.h"
#include "platform/Image.h"

namespace platform {

namespace {

constexpr unsigned kThreads = 4;
constexpr const char* kListName = "first-frame-pictures";
constexpr size_t kMaxListBytes = 64 * 1024;

struct Ahead {
  std::mutex mutex;
  std::map<std::string, std::shared_future<cairo_surface_t*>> pictures;
  std::vector<std::thread> threads;
  std::optional<std::string> listed;  // the list as start() read it
};

Ahead& ahead() {
  static Ahead* a = new Ahead();  // never destroyed: its threads may outlive main's end
  return *a;
}

std::string pictureFolder() {
  return config().resource_dir + "/pictures/";
}

// A name the list may hold: a file right in the picture folder, nothing that climbs out of it.
bool plainPictureName(const std::string& name) {
  if (name.empty() || name.size() > 128 || name[0] == '.') return false;
  if (name.size() < 5 || name.compare(name.size() - 4, 4, ".png") != 0) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == '@';
  });
}

}  // namespace

std::string PicturesAhead::listPath() {
  std::optional<std::string> cache = Files::cacheFolder();
  return cache ? *cache + "/" + kListName : "";
}

void PicturesAhead::start() {
  // The driver's pictures are decoded as they are drawn; only a window remembers its first frame.
  if (config().drive) return;
  std::string list = listPath();
  if (list.empty()) return;
  std::optional<std::string> text = Files::readBytes(list, kMaxListBytes);
  if (!text) return;
  std::vector<std::string> paths;
  std::istringstream lines(*text);
  std::string name;
  while (std::getline(lines, name) && paths.size() < kMaxPictures) {
    if (!plainPictureName(name)) continue;
    std::string path = pictureFolder() + name;
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  }
  Ahead& a = ahead();
  std::lock_guard<std::mutex> lock(a.mutex);
  if (!a.pictures.empty() || !a.threads.empty()) return;
  a.listed = std::move(text);
  if (paths.empty()) return;
  // Each picture is a promise its thread keeps; take() waits on the one it needs.
  auto promises = std::make_shared<std::vector<std::promise<cairo_surface_t*>>>(paths.size());
  for (size_t i = 0; i < paths.size(); ++i)
    a.pictures[paths[i]] = (*promises)[i].get_future().share();
  auto next = std::make_shared<std::atomic<size_t>>(0);
  auto work = [paths, promises, next] {
    for (size_t i = (*next)++; i < paths.size(); i = (*next)++)
      (*promises)[i].set_value(Image::decodePngFile(paths[i]));
  };
  unsigned n = std::min<unsigned>(kThreads, static_cast<unsigned>(paths.size()));
  for (unsigned t = 0; t < n; ++t) {
    try {
      a.threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (a.threads.empty()) work();  // no thread to spare: decoded here, before the window
}

cairo_surface_t* PicturesAhead::take(const std::string& path) {
  if (path.empty()) return nullptr;
  std::shared_future<cairo_surface_t*> picture;
  {
    Ahead& a = ahead();
    std::lock_guard<std::mutex> lock(a.mutex);
    auto it = a.pictures.find(path);
    if (it == a.pictures.end()) return nullptr;
    picture = std::move(it->second);
    a.pictures.erase(it);
  }
  return picture.get();
}

bool PicturesAhead::holds(const std::string& path) {
  Ahead& a = ahead();
  std::lock_guard<std::mutex> lock(a.mutex);
  return a.pictures.count(path) > 0;
}

void PicturesAhead::rememberFirstFrame(const std::vector<std::string>& files) {
  Ahead& a = ahead();
  std::vector<std::thread> threads;
  std::map<std::string, std::shared_future<cairo_surface_t*>> left;
  std::optional<std::string> listed;
  {
    std::lock_guard<std::mutex> lock(a.mutex);
    threads.swap(a.threads);
    left.swap(a.pictures);
    listed.swap(a.listed);
  }
  for (std::thread& t : threads) t.join();
  for (auto& [path, picture] : left)
    if (cairo_surface_t* s = picture.get()) cairo_surface_destroy(s);

  std::string folder = pictureFolder();
  std::string text;
  size_t count = 0;
  for (const std::string& file : files) {
    if (file.compare(0, folder.size(), folder) != 0) continue;
    std::string name = file.substr(folder.size());
    if (!plainPictureName(name) || ++count > kMaxPictures) continue;
    text += name + "\n";
  }
  // Written only when this start showed other pictures first than the last one.
  if (listed == text) return;
  Files::writeCacheFile(kListName, text);
}

}  // namespace platform
