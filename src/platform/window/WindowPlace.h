// Where the window was and how it was shown when the program last ended: its size, position,
// scale and full-screen state, kept in the cache folder (never in the settings record, whose
// bytes are the phone's), so that the next start opens it there again.
#pragma once

#include <optional>
#include <string>

namespace platform {

struct WindowPlace {
  int width = 0, height = 0;  // in window coordinates
  bool positioned = false;    // the window manager told where the window was
  int x = 0, y = 0;
  double scale = 1;  // the screen's scale in the window when it was kept
  bool fullscreen = false;
  bool maximized = false;

  // Sides outside [kMinSide, kMaxSide], positions beyond ±kMaxPosition and scales outside
  // (0, kMaxScale] make a kept place unusable.
  static constexpr int kMinSide = 100;
  static constexpr int kMaxSide = 16384;
  static constexpr int kMaxPosition = 65536;
  static constexpr double kMaxScale = 16;

  // The file's text, one "name value…" line each; and read back, with nothing when a line is
  // unreadable or out of bounds.
  std::string text() const;
  static std::optional<WindowPlace> parse(const std::string& text);

  // The place kept in the cache folder, and keeping one there.
  static std::optional<WindowPlace> load();
  bool save() const;
};

// The largest whole scale at which a screen `points_height` high fits 80 % of a display
// `display_height` high (window coordinates); 1 at least.
int firstWindowScale(double points_height, int display_height);

}  // namespace platform
