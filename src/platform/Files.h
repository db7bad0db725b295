// The documents folder and the file operations the data layer needs: raw reads, atomic writes,
// removal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Files {
 public:
  // The user's documents folder: config().data_dir when set, else $XDG_DATA_HOME/cirrodyne, else
  // ~/.local/share/cirrodyne. It is created (with its parents) when missing. Answers nothing when
  // no folder can be named or made.
  static std::optional<std::string> documentsFolder();

  // The program's cache folder, for what it may lose at any time: $XDG_CACHE_HOME/cirrodyne, else
  // ~/.cache/cirrodyne. Not created here. Answers nothing when no folder can be named.
  static std::optional<std::string> cacheFolder();
  // Writes `bytes` as cacheFolder()/`name` (as writeAtomically does), making the folder when it
  // is missing. Answers false when there is no cache folder or the file cannot be written.
  static bool writeCacheFile(const std::string& name, std::string_view bytes);

  // The content of the file (its first `limit` bytes at most), or nothing when it is missing or
  // cannot be read.
  static std::optional<std::string> readBytes(const std::string& path,
                                              std::size_t limit = SIZE_MAX);

  // Writes the bytes to a temporary file in the same folder, flushes it to the disk and renames it
  // over `path`, so a reader (or a crash) sees the old content or the new one, never a mix.
  // Answers false, and leaves the old file as it was, when any step fails.
  static bool writeAtomically(const std::string& path, std::string_view bytes);

  // Removes the file; answers whether it is gone (a missing file counts as removed).
  static bool remove(const std::string& path);

  // Whether something exists at the path.
  static bool exists(const std::string& path);

  // The name of the temporary file writeAtomically uses for `path` (exposed for tests that
  // simulate a write cut short).
  static std::string temporaryPathFor(const std::string& path);
};

}  // namespace platform
