// The search results screen's table.
#include "cities/City_Search.h"

#include "app/Globals.h"
#include "app/Interface.h"
#include "cities/City_Select.h"
#include "data/Cities.h"
#include "format/Util.h"
#include "home/Flag_Table.h"
#include "platform/Button.h"
#include "platform/ImageView.h"
#include "platform/Label.h"

namespace {

// Converts a rectangle laid out for a 320-wide screen to the current one: with a factor of 2, (42,
// 0, 268, 48) becomes (84, 0, 536, 96). Without an interface or its util the factor is 1.
platform::Rect Scaled(double x, double y, double w, double h) {
  Interface* iface = the_interface();
  double s = iface && iface->util ? iface->util->Scale_Factor() : 1.0;
  return {x * s, y * s, w * s, h * s};
}

}  // namespace

int City_Search::tableViewNumberOfRowsInSection(platform::TableView*, int) {
  Interface* iface = the_interface();
  return iface && iface->cities ? iface->cities->Founded_Count() : 0;
}

// The views are built once per cell, while text, flag and background are set on every call,
// because a reused cell still shows the row it served before.
std::shared_ptr<platform::TableViewCell> City_Search::tableViewCellForRowAtIndexPath(
    platform::TableView* table, platform::IndexPath path) {
  std::shared_ptr<platform::TableViewCell> cell =
      table ? table->dequeueReusableCellWithIdentifier(Cell_Id) : nullptr;
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(Cell_Id);
    // The row's own views carry its content; the cell's built-in label would cover them.
    cell->textLabel()->setHidden(true);
    cell->setSelectionStyle(0);
    cell->setBackgroundColor(platform::Color::clear());
    platform::View* content = cell->contentView();
    auto background = std::make_shared<platform::ImageView>(Scaled(0, -2, 320, 53));
    // The background goes in first so that the text and the flag, added later, lie above it. The
    // tags are how the refill below finds each view again.
    background->setTag(Tag_Row_Background);
    content->addSubview(background);
    // The text runs to the row's right border and gets smaller before it is cut.
    auto text = std::make_shared<platform::Label>(Scaled(42, 0, 268, 48));
    text->setTag(Tag_Row_Text);
    Interface* iface = the_interface();
    double scale = iface && iface->util ? iface->util->Scale_Factor() : 1.0;
    // Font sizes need the same factor as the frames, or the text would no longer fit its label.
    text->setFont("Helvetica-Bold", 19 * scale);
    text->setAdjustsFontSizeToFitWidth(true);
    text->setMinimumFontSize(12 * scale);
    text->setTextColor(platform::Color::white());
    text->setBackgroundColor(platform::Color::clear());
    text->setShadowColor(platform::Color::black());
    text->setShadowOffset({1, 1});
    content->addSubview(text);
    // Inside the row's rounded border.
    auto flag = std::make_shared<platform::ImageView>(Scaled(10, 12, 26, 26));
    flag->setTag(Tag_Row_Flag);
    content->addSubview(flag);
  }
  Interface* iface = the_interface();
  // Without the city data a new cell stays blank and a reused one keeps its earlier content.
  if (!iface || !iface->cities) return cell;
  Cities& cities = *iface->cities;
  int row = path.row;
  platform::View* content = cell->contentView();
  if (auto* background = content->viewWithTag<platform::ImageView>(Tag_Row_Background))
    background->setImageNamed(row == iface->selected_cell ? "String_Yellow.png"
                                                          : "String_Gray.png");
  // Missing fields become empty strings, and City_Text leaves an empty state out, giving "name,
  // country ".
  if (auto* text = content->viewWithTag<platform::Label>(Tag_Row_Text))
    text->setText(City_Select::City_Text(cities.Founded_City_Name(row).value_or(""),
                                         cities.Founded_State(row).value_or(""),
                                         cities.Founded_Country(row).value_or("")));
  if (auto* flag = content->viewWithTag<platform::ImageView>(Tag_Row_Flag))
    flag->setImageNamed(Flag_Table::Country_To_Flag_Image(cities.Founded_Country(row)));
  return cell;
}

void City_Search::tableViewDidSelectRowAtIndexPath(platform::TableView* table,
                                                   platform::IndexPath path) {
  Interface* iface = the_interface();
  if (!iface) return;
  // The choice is kept in the interface, where a new search resets it to 0 and the add button
  // reads it. The reload is needed because row colours are set only when cells are filled: it
  // greys the old row and turns the new one yellow.
  iface->selected_cell = path.row;
  if (table) table->reloadData();
}

void City_Search::button_click(platform::Button* sender) {
  Interface* iface = the_interface();
  if (!sender || !iface) return;
  if (sender->tag() == Tag_Add) {
    // The city list is reloaded only when Add_City reports success.
    if (!iface->cities) return;
    // Duplicate and limit checks, and the way back to the list, are the list's own.
    if (iface->cities->Add_City(iface->selected_cell) && iface->city_select)
      iface->city_select->Reload_City_List();
  } else if (sender->tag() == Tag_Back) {
    iface->Goto_Form(Form_City_List, Push_From_Left);
  }
}
