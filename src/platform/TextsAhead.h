// The texts of a window's first frame, laid out on a thread while the start does what needs no
// text (reading the city list, starting the display): which they are, in which fonts and sizes
// and for which way of drawing, is remembered from the last start (a list in the cache folder).
// Laying a text out the first time is the costly part of drawing it (its fonts matched and
// loaded, its glyphs shaped and drawn); done ahead, the first frame finds the layouts made.
#pragma once

#include <string>
#include <vector>

#include "platform/render/PangoTextService.h"

namespace platform {

class TextsAhead {
 public:
  using LaidOut = PangoTextService::LaidOut;

  // From now on the text service notes what is laid out, for the next start, and lays out
  // what the last start remembered on a thread of its own until it is first used. Only a window
  // does; the driver's starts lay out as they go.
  static void start();
  // Ends the noting and remembers what this start laid out for the next one.
  static void rememberFirstFrame();

  // The list as a file holds it: one layout a line, fields between tabs, the text last with its
  // backslashes, tabs and line ends escaped.
  static std::string listText(const std::vector<LaidOut>& texts);
  // The layouts a list names; lines that do not describe a sensible one are passed over.
  static std::vector<LaidOut> parseList(const std::string& text);

  // The list's place: "first-frame-texts" in the cache folder ("" when there is none).
  static std::string listPath();
  // The most layouts a list names, and the longest text it keeps.
  static constexpr size_t kMaxTexts = 1024;
  static constexpr size_t kMaxTextBytes = 256;
};

}  // namespace platform
