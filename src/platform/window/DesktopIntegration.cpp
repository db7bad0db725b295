// The window's exchanges with the desktop around it.
#include "platform/window/DesktopIntegration.h"

#include <SDL.h>
#include <cairo.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "platform/Files.h"
#include "platform/Image.h"

// Last: with X11 it brings Xlib, whose macros (None, Bool, Status) would rename what other
// headers declare.
#include <SDL_syswm.h>

namespace platform {

// The text must not be null. A leading line break gives an empty result, and a tab is dropped, not
// replaced: "a", tab, "b" becomes "ab".
std::string pastedLine(const char* text) {
  std::string out;
  for (const char* p = text; *p && *p != '\n' && *p != '\r'; ++p) {
    // Where char is signed, UTF-8 bytes above 0x7F would be negative and fall to the control test
    // below.
    auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) continue;
    out += static_cast<char>(c);
  }
  if (out.size() > kMaxPaste) {
    // out[cut] is the first byte dropped; while it continues a character, the cut moves back. A
    // two-byte letter at 199 and 200 leaves 199 bytes.
    size_t cut = kMaxPaste;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

std::string keepComposeTableCached() {
  if (const char* set = std::getenv("XCOMPOSECACHE"); set && *set) return set;
  const char* home = std::getenv("HOME");
  std::error_code ec;
  if (home && *home == '/') {
    std::string own = std::string(home) + "/.compose-cache";
    if (std::filesystem::is_directory(own, ec)) return own;
  }
  std::optional<std::string> cache = Files::cacheFolder();
  if (!cache) return "";
  std::string folder = *cache + "/compose";
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) return "";
  // What Xlib keeps there is the user's own business.
  chmod(folder.c_str(), 0700);
  setenv("XCOMPOSECACHE", folder.c_str(), 1);
  return folder;
}

namespace {

constexpr std::time_t Day = 24 * 60 * 60;

// The file's status, or nothing where it has none. Xlib reads a compose file through its links;
// the caches it writes are plain files, so a link there is no cache of its.
std::optional<struct stat> statusOf(const std::string& path, bool through_links) {
  struct stat st {};
  if ((through_links ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0)
    return std::nullopt;
  return st;
}

// The entries of a folder; none where it cannot be read, and no exception midway.
std::vector<std::filesystem::path> entriesOf(const std::string& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path());
  return out;
}

}  // namespace

int refreshComposeCache(const std::string& folder, const std::vector<std::string>& compose_files,
                        std::time_t now) {
  if (folder.empty()) return 0;
  std::time_t newest = 0;
  for (const std::string& file : compose_files)
    if (auto st = statusOf(file, true); st && S_ISREG(st->st_mode))
      newest = std::max(newest, st->st_mtime);
  // Without a compose file Xlib makes no cache: what lies there is none of its.
  if (newest == 0) return 0;
  int refreshed = 0;
  for (const std::filesystem::path& entry : entriesOf(folder)) {
    auto st = statusOf(entry.string(), false);
    // Xlib's own conditions for using a user's cache, and half a day gone of the day it lasts.
    if (!st || !S_ISREG(st->st_mode) || st->st_uid != geteuid() || (st->st_mode & 022) != 0)
      continue;
    std::time_t age = now - st->st_mtime;
    if (st->st_mtime <= newest || age < Day / 2 || age > Day) continue;
    const timespec times[2] = {{now, 0}, {now, 0}};
    if (utimensat(AT_FDCWD, entry.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0) ++refreshed;
  }
  return refreshed;
}

void refreshComposeCacheInUse() {
  const char* folder = std::getenv("XCOMPOSECACHE");
  if (geteuid() == 0 || !folder || *folder != '/') return;
  std::vector<std::string> compose;
  if (const char* file = std::getenv("XCOMPOSEFILE"); file && *file) compose.push_back(file);
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    compose.push_back(std::string(home) + "/.XCompose");
  const char* locales = std::getenv("XLOCALEDIR");
  for (const std::filesystem::path& locale :
       entriesOf(locales && *locales == '/' ? locales : "/usr/share/X11/locale"))
    compose.push_back((locale / "Compose").string());
  // Xlib's "cachedir=name" form names the table too; the folder is what comes before it.
  std::string in_use = folder;
  refreshComposeCache(in_use.substr(0, in_use.find('=')), compose, std::time(nullptr));
}

// Each early return leaves the window's icon as it was.
void setWindowIcon(SDL_Window* window) {
  std::shared_ptr<Image> icon = Image::named("Icon.png");
  if (!icon || !icon->surface()) return;
  cairo_surface_t* s = icon->surface();
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  if (!data || cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) return;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return;
  // Cairo keeps colours multiplied by their alpha; SDL takes them as they are.
  for (int y = 0; y < h; ++y) {
    // Rows are addressed separately because Cairo's stride and SDL's pitch may differ.
    const auto* from = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    auto* to = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(out->pixels) +
                                           static_cast<ptrdiff_t>(y) * out->pitch);
    for (int x = 0; x < w; ++x) {
      uint32_t p = from[x], a = p >> 24;
      // Alpha 0 would divide by zero, and at 255 the colours are already plain.
      if (a == 0 || a == 255) {
        to[x] = a == 0 ? 0 : p;
        continue;
      }
      // Rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. The cap keeps a channel
      // within its byte.
      auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
      to[x] = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
    }
  }
  SDL_SetWindowIcon(window, out);
  SDL_FreeSurface(out);
}

std::string portalWindowName(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL refuses the query unless the version is filled in first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return "";
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) {
    char name[32];
    std::snprintf(name, sizeof name, "x11:%lx", static_cast<unsigned long>(info.info.x11.window));
    return name;
  }
#endif
  return "";
}

}  // namespace platform
