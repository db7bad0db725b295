// Text in tests is set in the pinned fonts only: the copies of the URW fonts in the build folder,
// checked against the fonts the stored pictures were made with, whatever else the machine has.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/TextService.h"
#include "platform/render/PangoTextService.h"

namespace test_support {

// "pinned", "changed" (the installed fonts differ from those of the stored pictures) or
// "missing" (fonts-urw-base35 is not installed).
inline std::string Pinned_Fonts_State() {
  return CIRRODYNE_TEST_FONTS_STATE;
}

// The folder of the pinned fonts, "" when they are missing.
inline std::string Pinned_Font_Folder() {
  return Pinned_Fonts_State() == "missing" ? std::string() : std::string(CIRRODYNE_TEST_FONTS);
}

// The configuration file that gives a program the tests start the pinned fonts only, through
// FONTCONFIG_FILE; "" when they are missing.
inline std::string Pinned_Fonts_Config() {
  std::string folder = Pinned_Font_Folder();
  return folder.empty() ? folder : folder + "/fonts.conf";
}

// The shared text service, Pango in the pinned fonts (the machine's own when they are missing),
// installed again when a test put another in its place.
inline platform::PangoTextService& Pinned_Text() {
  static platform::PangoTextService* pinned = nullptr;
  if (!pinned || platform::PangoTextService::installed() != pinned) {
    auto service = std::make_unique<platform::PangoTextService>(Pinned_Font_Folder());
    pinned = service.get();
    platform::TextService::install(std::move(service));
  }
  return *pinned;
}

// For a test that compares pictures of text: false when the fonts are missing (the test skips);
// a failure when they are not the fonts the stored pictures were made with.
inline bool Use_Pinned_Fonts() {
  if (Pinned_Fonts_State() == "missing") return false;
  if (Pinned_Fonts_State() == "changed")
    ADD_FAILURE() << "the fonts in " << CIRRODYNE_TEST_FONTS
                  << " differ from those the stored pictures were made with "
                     "(tests/data/fonts/SHA256SUMS): look at the pictures renewed with "
                     "CIRRODYNE_RENEW=1 and record the new sums";
  Pinned_Text();
  return true;
}

}  // namespace test_support
