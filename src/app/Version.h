// The application's name and version, each written once: the about screen, the stored record, the
// server's request parameters and the support mail all take them from here. The version is the
// build's project version (3.26).
#pragma once

#include <cstdio>
#include <string>

// The name the server and the support mail are given.
constexpr const char* App_Display_Name = "Cirrodyne-HD";

// The version as app_version stores it: 326 for 3.26.
constexpr int App_Version = CIRRODYNE_VERSION_MAJOR * 100 + CIRRODYNE_VERSION_MINOR;
static_assert(CIRRODYNE_VERSION_MINOR >= 10 && CIRRODYNE_VERSION_MINOR < 100,
              "the minor version has two digits: app_version and the about text depend on it");

// "3.26", as the server and the support mail are told.
inline std::string App_Version_Number() {
  char text[16];
  std::snprintf(text, sizeof text, "%d.%02d", App_Version / 100, App_Version % 100);
  return text;
}
