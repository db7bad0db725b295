// The city tables' row.
#include "cities/City_Row.h"

#include "platform/ImageView.h"
#include "platform/Label.h"

namespace {

// Position and size are both multiplied, so the layout keeps its proportions: the flag frame {10,
// 12, 26, 26} at scale 2 becomes {20, 24, 52, 52}.
platform::Rect Scaled(const platform::Rect& r, double scale) {
  return {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}

}  // namespace

// Builds only what all rows share. The text and the flag picture stay unset; the table finds the
// views again by their tags, so the three tags must differ within a row.
std::shared_ptr<platform::TableViewCell> City_Row::Make_Cell(const char* cell_id,
                                                             double scale) const {
  auto cell = std::make_shared<platform::TableViewCell>(cell_id);
  // The row's own views carry its content; the cell's built-in label would cover them.
  cell->textLabel()->setHidden(true);
  cell->setBackgroundColor(platform::Color::clear());
  platform::View* content = cell->contentView();
  auto back = std::make_shared<platform::ImageView>(Scaled(background, scale));
  back->setTag(background_tag);
  back->setImageNamed("String_Gray.png");
  content->addSubview(back);
  auto label = std::make_shared<platform::Label>(Scaled(text, scale));
  label->setTag(text_tag);
  label->setFont("Helvetica-Bold", 19 * scale);
  label->setAdjustsFontSizeToFitWidth(true);
  // The limit is scaled like the font, so the text can shrink by the same share on every screen:
  // from 19 to 12 at scale 1, from 38 to 24 at scale 2.
  label->setMinimumFontSize(text_minimum_size * scale);
  label->setTextColor(platform::Color::white());
  label->setBackgroundColor(platform::Color::clear());
  label->setShadowColor(platform::Color::black());
  label->setShadowOffset({1, 1});
  content->addSubview(label);
  auto picture = std::make_shared<platform::ImageView>(Scaled(flag, scale));
  picture->setTag(flag_tag);
  // The flag has to be the last view added: City_Select inserts its mark at the view count minus
  // one, which puts it just before the flag.
  content->addSubview(picture);
  return cell;
}
