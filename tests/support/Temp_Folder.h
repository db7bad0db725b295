// A new, empty folder of a test's own under the system's temporary folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace test_support {

// Its path, or "" when none could be made; `prefix` names the tests that use it.
inline std::string Make_Temp_Folder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace test_support
