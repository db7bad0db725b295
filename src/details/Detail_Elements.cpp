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

// Only direct children are searched, and the first match in subview order wins. An element nested
// deeper under the same tag is not found.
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
  if (T* typed = dynamic_cast<T*>(found)) return typed;
  // `found` is not touched after this line, since the container's reference to it is gone.
  found->removeFromSuperview();
  return nullptr;
}

// Serves reused and fresh elements alike: a reused one already has a superview and only gets its
// new frame, so repeated drawing does not add it twice.
void Place(platform::View* container, platform::View* element, int tag, platform::Rect frame) {
  element->setFrame(frame);
  element->setTag(tag);
  if (!element->superview()) container->addSubview(element->shared());
}

}  // namespace

// Null while there is no interface or no city view, so callers have to check the result.
platform::ScrollView* Home_Box() {
  Interface* iface = the_interface();
  if (!iface || !iface->city_view) return nullptr;
  return iface->city_view->viewWithTag<platform::ScrollView>(Tag_Detailed_Box);
}

// Page 0 is the shorter one; every other page number gets the tall size. A tall screen adds 5
// points to either, as in 678 against 673.
platform::Size Small_Content_Size(int page) {
  bool tall = platform::Application::tallScreen();
  if (page != 0) return {300, tall ? 1168.0 : 1163.0};
  return {300, tall ? 678.0 : 673.0};
}

// `default_image` is applied only when the view is made; a reused view keeps the picture it
// already shows.
platform::ImageView* Image_Element(platform::View* container, int tag, platform::Rect frame,
                                   const char* default_image) {
  platform::ImageView* view = Existing<platform::ImageView>(container, tag);
  // Keeps a fresh view alive until Place has added it to the container; the raw pointer returned
  // does not own it.
  std::shared_ptr<platform::ImageView> made;
  if (!view) {
    made = std::make_shared<platform::ImageView>(frame);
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

// The comparison is strict, so the element tagged `tag` itself stays.
void Remove_Elements_Above(platform::View* container, int tag) {
  // A copy of the list, because removing a child changes the container's own list during the loop.
  std::vector<std::shared_ptr<platform::View>> children = container->subviews();
  for (const auto& child : children)
    if (child->tag() > tag) child->removeFromSuperview();
}

// Records count images from 1 and the name lookup from 0, so image 5 asks for index 4. A nil value
// takes the fixed index 1 instead.
void Set_Weather_Image(platform::ImageView* view, const platform::Value& image, const Util& util) {
  if (!view) return;
  if (image.isNil()) {
    view->setImageNamed(util.Index_To_Big_Image(1));
    return;
  }
  std::string name = util.Index_To_Big_Image(image.asInt() - 1);
  // A name without a loadable image leaves the view's present picture in place.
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

// Without a speed the whole text is "N/A", even when a direction is known. Without a direction
// only that last part is empty.
std::string Wind_Text(const platform::Value& speed, const platform::Value& direction,
                      const Util& util, int speed_format) {
  if (speed.isNil()) return Localized("N/A");
  return Format("%d %s %s", util.Get_Speed(speed.asInt(), speed_format),
                util.Get_Speed_String(speed_format).c_str(),
                direction.isNil() ? "" : Plain_Text(direction).c_str());
}

// Integers are tested before other numbers so that they keep all their digits: "%g" rounds to six
// significant ones, turning 1234567.5 into "1.23457e+06". A value of any other kind gives an empty
// text.
std::string Plain_Text(const platform::Value& v) {
  if (v.isNil()) return Localized("N/A");
  if (v.isString()) return v.asString();
  if (v.isInteger()) return std::to_string(v.asInteger());
  if (v.isNumber()) return Format("%g", v.asDouble());
  return {};
}

void Page_Header(platform::View* page, int image_tag, int label_tag, const std::string& title) {
  Image_Element(page, image_tag, {0, -7, 147, 65}, "Home_Back_Small.png");
  platform::Label* label = Label_Element(page, label_tag, {6, 4, 136, 50});
  DetailedBox::Label_Std_Properties(label, 16, White, 1, Bold);
  label->setAlpha(0.8);
  label->setNumberOfLines(2);
  label->setText(title);
}

// Blocks run downwards in portrait and sideways in landscape: index 2 starts at x 0, y 287 plus
// two pitches in portrait, and at y 207, x 124 or 80 plus two pitches in landscape. Tags advance
// by Tag_Block_Step, so an offset must stay below that step or it reaches into the next block's
// tags.
Big_Block::Big_Block(platform::View* blocks_, int index, bool portrait, bool tall)
    : blocks(blocks_),
      tag(Tag_First_Row + Tag_Block_Step * index),
      x0(portrait ? 0 : (tall ? 124 : 80) + Detailed_Big_Pitch_Landscape * index),
      y0(portrait ? 287 + Detailed_Big_Pitch_Portrait * index : 207) {}

platform::Rect Big_Block::at(double dx, double dy, double w, double h) const {
  return {x0 + dx, y0 + dy, w, h};
}

// `text` is a localization key here, whereas field takes finished text. Both draw on the same
// offsets, so using one offset for both would restyle a single label.
platform::Label* Big_Block::caption(int offset, platform::Rect frame, const char* text) const {
  platform::Label* label = Label_Element(blocks, tag + offset, frame);
  DetailedBox::Label_Std_Properties(label, 15, White, 2, Regular);
  label->setText(Localized(text));
  return label;
}

platform::Label* Big_Block::field(int offset, platform::Rect frame, const std::string& text) const {
  platform::Label* label = Label_Element(blocks, tag + offset, frame);
  DetailedBox::Label_Std_Properties(label, 15, White, 0, Bold);
  label->setText(text);
  return label;
}

}  // namespace details
