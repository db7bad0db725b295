// What the fuzz targets share: the fixed configuration they run the application's code in (English,
// UTC, no location, no server that answers, a documents folder of their own) and a way to stop
// on a broken promise that the sanitizers would not see.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Log.h"
#include "platform/render/PangoTextService.h"

namespace fuzz_support {

// The documents folder of this run, made and configured on first use and removed at exit.
inline const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cirrodyne-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    platform::Config& c = platform::config();
    c.data_dir = pattern;
    c.resource_dir = CIRRODYNE_RESOURCE_DIR;
    c.lang = "en";
    c.tz = "UTC";
    c.location = "off";
    c.server = "http://127.0.0.1:1";
    platform::EventLog::shared().setQuiet(true);
    platform::PangoTextService::ensureInstalled();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(platform::config().data_dir, ec);
    });
    return pattern;
  }();
  return folder;
}

// An application without its interface, for the code that shows alerts or makes views.
inline platform::Application& App() {
  Folder();
  static auto* app =
      new platform::Application(std::make_unique<platform::VirtualClock>(1765000000), 480, 1);
  return *app;
}

// A promise of the code under test that does not hold: reported, then the run stops as on a
// crash, so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                             \
  do {                                                                                    \
    if (!(condition)) {                                                                   \
      std::fprintf(stderr, "%s:%d: does not hold: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)

}  // namespace fuzz_support
