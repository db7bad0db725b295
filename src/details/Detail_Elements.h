// Helpers shared by the detailed box's drawings: the screen, the home form's box, elements reused
// by tag, and the value texts of the rows and blocks.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Geometry.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/ScrollView.h"
#include "platform/Value.h"

class Util;

namespace details {

// Colours of the rows and blocks.
inline const platform::Color Gold = platform::Color::rgba(1.0, 0.83, 0.0);
inline const platform::Color Light_Blue = platform::Color::rgba(0.78, 0.97, 1.0);
inline const platform::Color Weekend_Pink = platform::Color::rgba(1.0, 0.58, 0.58);
inline const platform::Color White = platform::Color::white();

constexpr const char* Bold = "Helvetica-Bold";
constexpr const char* Regular = "Helvetica";

// The small box of the home form (tag 90 of city_view), or nullptr.
platform::ScrollView* Home_Box();
// Content size of the small box showing page 0 (48 hours) or another page (15 days).
platform::Size Small_Content_Size(int page);

// The image element of the container under `tag`: created with `default_image` (or empty) when
// missing, then given the frame and tag and added when it has no superview.
platform::ImageView* Image_Element(platform::View* container, int tag, platform::Rect frame,
                                   const char* default_image);
// The label element of the container under `tag`, reused the same way.
platform::Label* Label_Element(platform::View* container, int tag, platform::Rect frame);
// Removes the container's element under `tag`, if any.
void Remove_Element(platform::View* container, int tag);
// Removes every element of the container whose tag is above `tag`.
void Remove_Elements_Above(platform::View* container, int tag);
// The header of a small-box page: the header picture and its two-line title.
void Page_Header(platform::View* page, int image_tag, int label_tag, const std::string& title);
// Shows the weather picture of an icon index: index − 1 when it exists (else the picture stays),
// the picture of index 1 when there is none.
void Set_Weather_Image(platform::ImageView* view, const platform::Value& image, const Util& util);

// Block `index` of the enlarged view: its tags, its reference point (portrait or landscape) and
// the labels its rows are made of.
struct Big_Block {
  Big_Block(platform::View* blocks, int index, bool portrait, bool tall);
  // A rectangle relative to the block's reference point.
  platform::Rect at(double dx, double dy, double w, double h) const;
  // A right-aligned regular caption with a looked-up text.
  platform::Label* caption(int offset, platform::Rect frame, const char* text) const;
  // A left-aligned bold value.
  platform::Label* field(int offset, platform::Rect frame, const std::string& text) const;

  platform::View* blocks;
  int tag;
  double x0;
  double y0;
};

// "%d°%@" in the user's unit, or `absent`.
std::string Temp_Text(const platform::Value& v, const Util& util, int temp_format,
                      const std::string& absent);
// "%d%%", or "N/A".
std::string Percent_Text(const platform::Value& v);
// "%d %@ %@": speed, unit and direction text; "N/A" without a speed.
std::string Wind_Text(const platform::Value& speed, const platform::Value& direction,
                      const Util& util, int speed_format);
// What a screen reader says of a block, in the interface language; empty parts and absent values
// are left out. `more` is the block's other captions with the values beside them (the enlarged
// block's), read after the rest. A day part: "December 6, Saturday, Morning, 50 degrees, 30%
// chance of precipitation, Fog".
using Spoken_Lines = std::vector<std::pair<std::string, std::string>>;
std::string Spoken_Part(const std::string& date, const std::string& part_name,
                        std::optional<int> temperature, std::optional<int> precip,
                        const std::string& condition, const Spoken_Lines& more = {});
// A day: "January 4, Monday: high 44, low 35 degrees, 0% chance of precipitation, Sunny".
std::string Spoken_Day(const std::string& date, std::optional<int> high, std::optional<int> low,
                       std::optional<int> precip, const std::string& condition,
                       const Spoken_Lines& more = {});
// Captions with their values, "Wind: 10 mph NW, Humidity: 80%"; a line without a value is left
// out. Also what the city information box says.
std::string Spoken_Captions(const Spoken_Lines& lines);
// The date of a block as it is said, or "" without one.
std::string Spoken_Date(const platform::Value& date_time, const Util& util, int day_format);
// A stored whole number, or nothing; a temperature in the user's unit, or nothing.
std::optional<int> Number(const platform::Value& v);
std::optional<int> Temp_Number(const platform::Value& v, const Util& util, int temp_format);

// A stored value shown as it is: text unchanged, a number in its shortest form; "N/A" when absent.
std::string Plain_Text(const platform::Value& v);

}  // namespace details
