// The drawing steps the settings screens share: a switch or segment picture and a marked caption.
#pragma once

#include <string>

#include "platform/Geometry.h"

namespace platform {
class View;
}

// The caption beside a two-way switch: side 0 is the left one, 1 the right one.
constexpr int Switch_Caption(int switch_tag, int side) {
  return switch_tag + 1 + side;
}

// Gives the control its picture: an image view shows it, a button takes it as its background.
// Nothing happens when the view is missing.
void Set_Control_Picture(platform::View* control, const std::string& picture);

// Marks a caption as chosen (setting = value) or not, through the interface's util.
void Mark_Caption(platform::View* caption, int setting, int value);

// The first of `count` rectangles (from the 480- or the 568-point set) that holds `point`, or -1.
int Find_Rect(const platform::Rect* small, const platform::Rect* tall, int count,
              platform::Point point, bool tall_screen);
