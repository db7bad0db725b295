// The documents folder and the file operations the data layer needs.
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/Config.h"

namespace platform {

namespace fs = std::filesystem;

std::optional<std::string> Files::cacheFolder() {
  // A relative or empty XDG_CACHE_HOME is passed over, since the XDG convention accepts absolute
  // paths only; "cache" falls through to HOME.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
    return std::string(xdg) + "/cirrodyne";
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return std::nullopt;
  return std::string(home) + "/.cache/cirrodyne";
}

std::optional<std::string> Files::documentsFolder() {
  std::string folder = config().data_dir;
  if (folder.empty()) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
      folder = std::string(xdg) + "/cirrodyne";
    } else {
      const char* home = std::getenv("HOME");
      if (!home || home[0] == '\0') return std::nullopt;
      folder = std::string(home) + "/.local/share/cirrodyne";
    }
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::error_code ec;
  // The folder is tested again after the attempt instead of trusting `ec`, so one that another
  // process made in the meantime still counts.
  if (!fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return std::nullopt;
  }
  return folder;
}

bool Files::writeCacheFile(const std::string& name, std::string_view bytes) {
  std::optional<std::string> folder = cacheFolder();
  if (!folder) return false;
  std::error_code ec;
  fs::create_directories(*folder, ec);
  return !ec && writeAtomically(*folder + "/" + name, bytes);
}

std::optional<std::string> Files::readBytes(const std::string& path, std::size_t limit) {
  // Opened without waiting: a named pipe in the file's place would hold the open until some
  // writer came. Only a regular file is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // The check is made on the open descriptor, not the path, so the file tested is the file read
  // even if the path is replaced in between.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string out;
  char buffer[65536];
  // Each read asks for no more than is still allowed: with a limit of 100000, at most 65536 bytes
  // and then the remaining 34464. A limit of 0 gives an empty string, not a failure.
  while (out.size() < limit) {
    ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

// "/a/b.txt" becomes "/a/.b.txt.writing". Staying in the same folder keeps the rename within one
// file system, and the fixed name lets the next write truncate a leftover.
std::string Files::temporaryPathFor(const std::string& path) {
  fs::path p(path);
  std::string name = ".";
  name += p.filename().string();
  name += ".writing";
  return (p.parent_path() / name).string();
}

namespace {

// A write may take only part of the bytes, so the view shrinks by what was accepted until nothing
// is left.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Makes a finished rename survive a power loss as well; a failure here does not undo the write.
void syncFolder(const std::string& path) {
  fs::path folder = fs::path(path).parent_path();
  // A bare file name has no parent path; its folder is the current one.
  if (folder.empty()) folder = fs::path(".");
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool Files::writeAtomically(const std::string& path, std::string_view bytes) {
  if (path.empty()) return false;
  std::string temporary = temporaryPathFor(path);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // The flush must come before the rename, or a power loss could leave the new name on incomplete
  // content.
  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  // The close stands first in the condition so that it runs even when writing failed.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  syncFolder(path);
  return true;
}

bool Files::remove(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return true;
  return errno == ENOENT;
}

bool Files::exists(const std::string& path) {
  struct stat st {};
  // Links are followed: a directory counts as existing, a dangling link does not.
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace platform
