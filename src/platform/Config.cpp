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

namespace {

std::function<void()>& resolver() {
  static std::function<void()> r;
  return r;
}

}  // namespace

void setServerResolver(std::function<void()> resolve) {
  resolver() = std::move(resolve);
}

void resolveServers() {
  // Taken out before it runs: it runs once, and a base it reads itself is read as it stands.
  std::function<void()> resolve = std::move(resolver());
  resolver() = nullptr;
  if (resolve) resolve();
}

const std::string& serverBase() {
  resolveServers();
  return config().server;
}

const std::string& satelliteServerBase() {
  resolveServers();
  return config().sat_server;
}

const std::string& radarServerBase() {
  resolveServers();
  return config().radar_server;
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
