// One flag of the city carousel.
#include "home/Flag.h"

#include "home/Flag_Table.h"

// The superview holds these shared views too, so releasing the pointers alone would leave them on
// screen.
Flag::~Flag() {
  if (image_view) image_view->removeFromSuperview();
  if (label) label->removeFromSuperview();
}

Flag& Flag::Add(int picture_index, const std::string& city, int position) {
  position_x = position;
  // The position is stored first, so a flag without a picture still holds its place in the row.
  if (picture_index < 0 || picture_index >= Flag_Table::Picture_Count) return *this;
  image_view = std::make_shared<platform::ImageView>();
  image_view->setImageNamed(Flag_Table::Flag_Index_To_Image(picture_index));
  platform::Size size = image_view->image() ? image_view->image()->size() : platform::Size{};
  // Only a starting frame; the carousel resizes it. A picture that fails to load gives an empty
  // one.
  image_view->setFrame({0, 0, size.width, size.height});
  image_view->setName("flag");
  label = std::make_shared<platform::Label>(platform::Rect{0, 0, 60, 12});
  label->setText(city);
  label->setTextColor(platform::Color::white());
  label->setBackgroundColor(platform::Color::clear());
  label->setTextAlignment(1);
  label->setShadowColor(platform::Color::black());
  label->setShadowOffset({1, 1});
  return *this;
}
