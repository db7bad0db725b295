// The shared picture of the current form (with the watermark), its text, and the share sheet that
// is on screen.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Image.h"

namespace platform {
class View;
class ShareSheet;
}  // namespace platform

// The hash word of the short-message text.
constexpr const char* Share_Hash_Word = "cirrodyne";
constexpr const char* Watermark_Picture = "Watermark.png";
// Where the watermark goes, in the flipped (y up) coordinates of the picture.
constexpr platform::Rect Watermark_Rect = {0, 0, 136, 25};

// The picture of `context` (drawn with its top-left corner at the origin) on a picture of `size`
// at one pixel per point, with the watermark at (0, 455) in portrait and (0, 295) in landscape,
// measured from the top-left corner, whatever the screen height. The picture has gone through
// PNG and back, as the share sheet gets it. Null when no picture can be made.
std::shared_ptr<platform::Image> Make_Share_Picture(const platform::View* context,
                                                    platform::Size size, bool landscape);

// "<date> <city> <temperature> <unit>".
std::string Share_Text(const std::string& date, const std::string& city, int temperature,
                       const std::string& unit);

// Shows the share sheet with the text (adapted to the chosen service) and, when given, the
// picture; the sheet leaves out the services that make no sense for a forecast. It replaces a
// sheet still on screen. When nothing could be shared, the "Exception" alert says so.
void Present_Share_Sheet(const std::string& text, std::shared_ptr<platform::Image> picture);

// The sheet presented last (null before the first), for the driver and the tests.
platform::ShareSheet* Current_Share_Sheet();
