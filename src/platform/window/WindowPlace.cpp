// The window's kept place as a few lines of text in the cache folder.
#include "platform/window/WindowPlace.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "platform/Files.h"

namespace platform {

namespace {

// Turns a window's place into short text lines and back, and keeps that text in one cache file.
// Saving writes the text as it stands; loading passes the file through the parser, which checks
// each line it knows and gives a whole place or none. A missing folder or file also gives none.
// Apart from that, the scale for a first window is worked out from the display's height.
constexpr const char* kFileName = "window";
// The file is a few dozen bytes; anything much longer is not one of ours.
constexpr size_t kMaxFile = 1024;

bool side(int v) {
  return v >= WindowPlace::kMinSide && v <= WindowPlace::kMaxSide;
}

bool position(int v) {
  return v >= -WindowPlace::kMaxPosition && v <= WindowPlace::kMaxPosition;
}

}  // namespace

std::string WindowPlace::text() const {
  char line[64];
  std::string out;
  std::snprintf(line, sizeof line, "size %d %d\n", width, height);
  out += line;
  // An unknown position is left out rather than written as 0 0, so reading the text back leaves
  // `positioned` false.
  if (positioned) {
    std::snprintf(line, sizeof line, "position %d %d\n", x, y);
    out += line;
  }
  std::snprintf(line, sizeof line, "scale %.4g\n", scale);
  out += line;
  out += std::string("fullscreen ") + (fullscreen ? "1" : "0") + "\n";
  out += std::string("maximized ") + (maximized ? "1" : "0") + "\n";
  return out;
}

std::optional<WindowPlace> WindowPlace::parse(const std::string& text) {
  if (text.size() > kMaxFile) return std::nullopt;
  WindowPlace p;
  bool sized = false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name;
    if (!(words >> name)) continue;
    bool ok = true;
    if (name == "size") {
      ok = static_cast<bool>(words >> p.width >> p.height) && side(p.width) && side(p.height);
      // A later size line replaces an earlier one; a bad one ends the parse below, so `sized`
      // never outlives a failed check.
      sized = ok;
    } else if (name == "position") {
      ok = static_cast<bool>(words >> p.x >> p.y) && position(p.x) && position(p.y);
      p.positioned = ok;
    } else if (name == "scale") {
      ok = static_cast<bool>(words >> p.scale) && std::isfinite(p.scale) && p.scale > 0 &&
           p.scale <= kMaxScale;
    } else if (name == "fullscreen" || name == "maximized") {
      // A missing or unreadable flag does not pass as 0 or 1, so the line is refused.
      int flag = -1;
      ok = static_cast<bool>(words >> flag) && (flag == 0 || flag == 1);
      (name == "fullscreen" ? p.fullscreen : p.maximized) = flag == 1;
    } else {
      continue;  // a name a later version writes
    }
    std::string more;
    // A word left over refuses the whole text too: "size 400 800 7" gives nothing, though both
    // sides are in range.
    if (!ok || words >> more) return std::nullopt;
  }
  // Only the size is required; other names that are absent keep the struct's defaults.
  if (!sized) return std::nullopt;
  return p;
}

std::optional<WindowPlace> WindowPlace::load() {
  std::optional<std::string> folder = Files::cacheFolder();
  if (!folder) return std::nullopt;
  std::optional<std::string> bytes = Files::readBytes(*folder + "/" + kFileName, kMaxFile + 1);
  if (!bytes) return std::nullopt;
  return parse(*bytes);
}

bool WindowPlace::save() const {
  return Files::writeCacheFile(kFileName, text());
}

int firstWindowScale(double points_height, int display_height) {
  if (points_height <= 0 || display_height <= 0) return 1;
  // For a screen 844 high, a display of 2160 gives 1728 / 844 = 2.05, so 2; one of 768 gives 0.73,
  // floored to 0 and raised to 1 below. The small addition keeps an exact fit from dropping a step
  // through rounding.
  int scale = static_cast<int>(std::floor(display_height * 0.8 / points_height + 1e-9));
  return scale < 1 ? 1 : scale;
}

}  // namespace platform
