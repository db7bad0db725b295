// The window's own panels: the list of keys in the interface's language, fitted to the window.
#include <gtest/gtest.h>

#include <cairo.h>

#include <set>
#include <string>

#include "platform/window/ChromePanels.h"
#include "platform/window/Shortcuts.h"
#include "render/RenderSupport.h"

namespace {

using namespace platform;

TEST(ChromePanels, TheListOfKeysIsTranslatedAndFitsTheWindow) {
  // Without the font folder the test still runs, since it checks upper limits and not exact sizes.
  if (!rendertest::nimbusFolder().empty()) rendertest::pinnedText();
  std::set<std::string> asked;
  // Notes each English string it is asked for and returns it with a mark on both sides, so the
  // panel has to fit text longer than the English.
  Translator translate = [&](const std::string& english) {
    asked.insert(english);
    return "\xC2\xAB" + english + "\xC2\xBB";
  };
  const struct { int width, height; } windows[] = {{320, 480}, {640, 960}, {200, 300}};
  for (const auto& win : windows) {
    SCOPED_TRACE(std::to_string(win.width) + "x" + std::to_string(win.height));
    // Strings asked for at one window size must not count for the next.
    asked.clear();
    int w = 0, h = 0;
    cairo_surface_t* panel = keysPanel(win.width, win.height, 1, 1, w, h, translate);
    ASSERT_NE(panel, nullptr);
    EXPECT_LE(w, win.width);
    EXPECT_LE(h, win.height);
    // The surface belongs to the caller. It can go before the checks below, which read just the
    // recorded strings.
    cairo_surface_destroy(panel);
    int count = 0;
    const Shortcut* list = desktopShortcuts(count);
    for (int i = 0; i < count; ++i) {
      EXPECT_TRUE(asked.count(list[i].keys)) << list[i].keys;
      EXPECT_TRUE(asked.count(list[i].what)) << list[i].what;
    }
    EXPECT_TRUE(asked.count("Keys and pointer"));
    EXPECT_TRUE(asked.count("F1 or Escape closes this list."));
  }
}

}  // namespace
