// The settings a run starts with.
#include "platform/Config.h"

#include <filesystem>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

std::string bundledResourceDir() {
  // An installed program finds its bundle beside itself (<prefix>/bin/../share/cirrodyne), so an
  // installed tree works wherever it is moved; a program in the build tree has none there and
  // uses the source tree's.
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path installed = (exe.parent_path() / CIRRODYNE_INSTALLED_RESOURCES).lexically_normal();
    if (fs::is_directory(installed / "layout", ec)) return installed.string();
  }
  return CIRRODYNE_RESOURCE_DIR;
}

Config& config() {
  static Config c = [] {
    Config d;
    d.resource_dir = bundledResourceDir();
    return d;
  }();
  return c;
}

}  // namespace platform
