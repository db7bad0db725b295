// Helpers shared by the detailed box's drawings: elements reused by tag and the value texts.
#include "details/Detail_Elements.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Localization.h"
#include "details/DetailedBox.h"
#include "format/Util.h"
#include "platform/Application.h"
#include "platform/Image.h"

namespace details {

namespace {

// Finds or creates tagged child views in a container, so that repeated drawings update the same
// labels and pictures, and turns stored values into shown and spoken texts. Image_Element and
// Label_Element look an element up by tag and finish in Place, which sets its frame on each call;
// Page_Header and Big_Block build on them. The tag is the only link between one drawing and the
// next, so two elements in a container must not share one. The text helpers check for a nil value
// before they read it.
platform::View* Child_With_Tag(platform::View* container, int tag) {
  for (const auto& child : container->subviews())
    if (child->tag() == tag) return child.get();
  return nullptr;
}

// The element under `tag` when it is of class T; one of another class is taken away so that a
// fresh one can take its place.
template <class T>
T* Existing(platform::View* container, int tag) {
  platform::View* found = Child_With_Tag(container, tag);
  if (!found) return nullptr;
  // A tag can be held by an element of another class; it is removed here, since otherwise the
  // lookup would keep finding it before the new one.
  if (T* typed = dynamic_cast<T*>(found)) return typed;
  found->removeFromSuperview();
  return nullptr;
}

// Frame and tag are set on reused elements too, so a changed layout moves them. The container
// takes shared ownership of a new element through shared().
void Place(platform::View* container, platform::View* element, int tag, platform::Rect frame) {
  element->setFrame(frame);
  element->setTag(tag);
  if (!element->superview()) container->addSubview(element->shared());
}

}  // namespace

// Looked up afresh on each call; callers must be ready for nullptr while the interface or its city
// view does not exist.
platform::ScrollView* Home_Box() {
  Interface* iface = the_interface();
  if (!iface || !iface->city_view) return nullptr;
  return iface->city_view->viewWithTag<platform::ScrollView>(Tag_Detailed_Box);
}

platform::Size Small_Content_Size(int page) {
  bool tall = platform::Application::tallScreen();
  // Both pages are 300 wide, two pages of 150. The 15-day page is 490 taller, its seven extra rows
  // at a pitch of 70.
  if (page != 0) return {300, tall ? 1168.0 : 1163.0};
  return {300, tall ? 678.0 : 673.0};
}

platform::ImageView* Image_Element(platform::View* container, int tag, platform::Rect frame,
                                   const char* default_image) {
  platform::ImageView* view = Existing<platform::ImageView>(container, tag);
  // Owns a new view until Place hands it to the container; after that the container keeps the
  // returned raw pointer valid.
  std::shared_ptr<platform::ImageView> made;
  if (!view) {
    made = std::make_shared<platform::ImageView>(frame);
    // Set on creation only, so a reused element keeps the picture that a later call gave it.
    if (default_image) made->setImageNamed(default_image);
    view = made.get();
  }
  Place(container, view, tag, frame);
  return view;
}

platform::Label* Label_Element(platform::View* container, int tag, platform::Rect frame) {
  platform::Label* label = Existing<platform::Label>(container, tag);
  std::shared_ptr<platform::Label> made;
  if (!label) {
    made = std::make_shared<platform::Label>(frame);
    label = made.get();
  }
  Place(container, label, tag, frame);
  return label;
}

void Remove_Element(platform::View* container, int tag) {
  if (platform::View* found = Child_With_Tag(container, tag)) found->removeFromSuperview();
}

void Remove_Elements_Above(platform::View* container, int tag) {
  // A copy of the list, because each removal changes the container's own list during the loop.
  std::vector<std::shared_ptr<platform::View>> children = container->subviews();
  for (const auto& child : children)
    if (child->tag() > tag) child->removeFromSuperview();
}

void Set_Weather_Image(platform::ImageView* view, const platform::Value& image, const Util& util) {
  if (!view) return;
  if (image.isNil()) {
    view->setImageNamed(util.Index_To_Big_Image(1));
    return;
  }
  // A stored 5 asks for picture 4. The nil case above passes 1 directly, which is the picture of a
  // stored 2.
  std::string name = util.Index_To_Big_Image(image.asInt() - 1);
  if (platform::Image::named(name)) view->setImageNamed(name);
}

std::string Temp_Text(const platform::Value& v, const Util& util, int temp_format,
                      const std::string& absent) {
  if (v.isNil()) return absent;
  return Format("%d°%s", util.Get_Temp(v.asInt(), temp_format),
                util.Get_Temp_String(temp_format).c_str());
}

std::string Percent_Text(const platform::Value& v) {
  if (v.isNil()) return Localized("N/A");
  return Format("%d%%", v.asInt());
}

std::string Wind_Text(const platform::Value& speed, const platform::Value& direction,
                      const Util& util, int speed_format) {
  if (speed.isNil()) return Localized("N/A");
  // A missing direction is tested here because Plain_Text would turn it into "N/A" beside a valid
  // speed. The temporary strings last until Format returns.
  return Format("%d %s %s", util.Get_Speed(speed.asInt(), speed_format),
                util.Get_Speed_String(speed_format).c_str(),
                direction.isNil() ? "" : Plain_Text(direction).c_str());
}

std::string Plain_Text(const platform::Value& v) {
  if (v.isNil()) return Localized("N/A");
  if (v.isString()) return v.asString();
  // Integers are tested before other numbers, because %g keeps six significant digits and would
  // show 1234567 as 1.23457e+06. A value that is neither text nor number gives an empty string.
  if (v.isInteger()) return std::to_string(v.asInteger());
  if (v.isNumber()) return Format("%g", v.asDouble());
  return {};
}

namespace {

// Appends a part of a spoken text after a comma; an empty part adds nothing.
void Add_Spoken(std::string& out, const std::string& part) {
  if (part.empty()) return;
  if (!out.empty()) out += ", ";
  out += part;
}

std::string Spoken_Rest(std::optional<int> precip, const std::string& condition,
                        const Spoken_Lines& more) {
  std::string out;
  // Tests whether a value is there, not its size, so a chance of 0 is still spoken.
  if (precip) Add_Spoken(out, Format(Localized("%d%% chance of precipitation").c_str(), *precip));
  Add_Spoken(out, condition);
  Add_Spoken(out, Spoken_Captions(more));
  return out;
}

}  // namespace

// A line with an empty caption is read as its value alone, without the colon.
std::string Spoken_Captions(const Spoken_Lines& lines) {
  std::string out;
  for (const auto& [caption, value] : lines)
    if (!value.empty()) Add_Spoken(out, caption.empty() ? value : caption + ": " + value);
  return out;
}

std::string Spoken_Part(const std::string& date, const std::string& part_name,
                        std::optional<int> temperature, std::optional<int> precip,
                        const std::string& condition, const Spoken_Lines& more) {
  // The date starts the text as it is; when it is empty, the next part that is not empty starts it
  // without a comma.
  std::string out = date;
  Add_Spoken(out, part_name);
  if (temperature) Add_Spoken(out, Format(Localized("%d degrees").c_str(), *temperature));
  Add_Spoken(out, Spoken_Rest(precip, condition, more));
  return out;
}

std::string Spoken_Day(const std::string& date, std::optional<int> high, std::optional<int> low,
                       std::optional<int> precip, const std::string& condition,
                       const Spoken_Lines& more) {
  std::string rest;
  // One known temperature is still spoken alone; with neither, the text goes straight on to the
  // precipitation and the condition.
  if (high && low)
    rest = Format(Localized("high %d, low %d degrees").c_str(), *high, *low);
  else if (high)
    rest = Format(Localized("high %d degrees").c_str(), *high);
  else if (low)
    rest = Format(Localized("low %d degrees").c_str(), *low);
  Add_Spoken(rest, Spoken_Rest(precip, condition, more));
  // The colon is written only between two parts that are there, so a date alone ends without one.
  if (date.empty() || rest.empty()) return date + rest;
  return date + ": " + rest;
}

std::string Spoken_Date(const platform::Value& date_time, const Util& util, int day_format) {
  if (date_time.isNil()) return "";
  return util.DateToString(date_time.asDouble(), day_format != 0
                                                     ? Util::Pattern_Spoken_Day_First
                                                     : Util::Pattern_Spoken_Month_First);
}

std::optional<int> Number(const platform::Value& v) {
  if (v.isNil()) return std::nullopt;
  return v.asInt();
}

std::optional<int> Temp_Number(const platform::Value& v, const Util& util, int temp_format) {
  if (v.isNil()) return std::nullopt;
  // Converts as Temp_Text does, so the spoken number agrees with the shown one.
  return util.Get_Temp(v.asInt(), temp_format);
}

void Page_Header(platform::View* page, int image_tag, int label_tag, const std::string& title) {
  // Comes before the label, so that on a first drawing the label is added later and lies over the
  // picture.
  Image_Element(page, image_tag, {0, -7, 147, 65}, "Home_Back_Small.png");
  platform::Label* label = Label_Element(page, label_tag, {6, 4, 136, 50});
  DetailedBox::Label_Std_Properties(label, 16, White, 1, Bold);
  label->setAlpha(0.8);
  label->setNumberOfLines(2);
  label->setText(title);
}

// In portrait the blocks run down, in landscape to the right. Block 2 gets tag 1100 + 600 = 1700;
// its reference point is (0, 647) in portrait and (814, 207) in landscape on a tall screen.
// Element offsets must stay below 300, or they run into the next block's tags.
Big_Block::Big_Block(platform::View* blocks_, int index, bool portrait, bool tall)
    : blocks(blocks_),
      tag(Tag_First_Row + Tag_Block_Step * index),
      x0(portrait ? 0 : (tall ? 124 : 80) + Detailed_Big_Pitch_Landscape * index),
      y0(portrait ? 287 + Detailed_Big_Pitch_Portrait * index : 207) {}

platform::Rect Big_Block::at(double dx, double dy, double w, double h) const {
  return {x0 + dx, y0 + dy, w, h};
}

// The frame is used as given, in the container's coordinates, so a position relative to the block
// must go through at() first.
platform::Label* Big_Block::caption(int offset, platform::Rect frame, const char* text) const {
  platform::Label* label = Label_Element(blocks, tag + offset, frame);
  DetailedBox::Label_Std_Properties(label, 15, White, 2, Regular);
  label->setText(Localized(text));
  return label;
}

// Unlike a caption, the text is shown as passed, without a look-up; the caller localizes it.
platform::Label* Big_Block::field(int offset, platform::Rect frame, const std::string& text) const {
  platform::Label* label = Label_Element(blocks, tag + offset, frame);
  DetailedBox::Label_Std_Properties(label, 15, White, 0, Bold);
  label->setText(text);
  return label;
}

}  // namespace details
