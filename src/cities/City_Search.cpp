// The search results screen's table.
#include "cities/City_Search.h"

#include "app/Globals.h"
#include "app/Interface.h"
#include "cities/City_Row.h"
#include "cities/City_Select.h"
#include "data/Cities.h"
#include "format/Util.h"
#include "home/Flag_Table.h"
#include "platform/Button.h"
#include "platform/ImageView.h"
#include "platform/Label.h"

namespace {

// Falls back to 1.0 while there is no interface or util, so a row can still be built at its
// unscaled size.
double Scale() {
  Interface* iface = the_interface();
  return iface && iface->util ? iface->util->Scale_Factor() : 1.0;
}

}  // namespace

int City_Search::tableViewNumberOfRowsInSection(platform::TableView*, int) {
  Interface* iface = the_interface();
  return iface && iface->cities ? iface->cities->Founded_Count() : 0;
}

std::shared_ptr<platform::TableViewCell> City_Search::tableViewCellForRowAtIndexPath(
    platform::TableView* table, platform::IndexPath path) {
  std::shared_ptr<platform::TableViewCell> cell =
      table ? table->dequeueReusableCellWithIdentifier(Cell_Id) : nullptr;
  // Only a new cell gets its views and frames here. A reused one still shows its former row, so
  // everything that depends on the row is set again below.
  if (!cell) {
    // The text runs to the row's right border; the flag lies inside the row's rounded border.
    City_Row row{{0, -2, 320, 53},   {42, 0, 268, 48}, {10, 12, 26, 26},
                 Tag_Row_Background, Tag_Row_Text,     Tag_Row_Flag};
    cell = row.Make_Cell(Cell_Id, Scale());
    cell->setSelectionStyle(0);
  }
  Interface* iface = the_interface();
  if (!iface || !iface->cities) return cell;
  Cities& cities = *iface->cities;
  int row = path.row;
  platform::View* content = cell->contentView();
  // Both cases set a picture, because a reused cell may still be yellow from the row that was
  // chosen before.
  if (auto* background = content->viewWithTag<platform::ImageView>(Tag_Row_Background))
    background->setImageNamed(row == iface->selected_cell ? "String_Yellow.png"
                                                          : "String_Gray.png");
  // A missing part becomes an empty text, and City_Text leaves out an empty state: "Paris", "" and
  // "France" give "Paris, France ".
  if (auto* text = content->viewWithTag<platform::Label>(Tag_Row_Text))
    text->setText(City_Select::City_Text(cities.Founded_City_Name(row).value_or(""),
                                         cities.Founded_State(row).value_or(""),
                                         cities.Founded_Country(row).value_or("")));
  if (auto* flag = content->viewWithTag<platform::ImageView>(Tag_Row_Flag))
    flag->setImageNamed(Flag_Table::Country_To_Flag_Image(cities.Founded_Country(row)));
  return cell;
}

// The choice is kept only as a row number in selected_cell, which the cell builder compares with
// each row and the add button passes on. City_Select sets it back to 0 when a new answer opens the
// results.
void City_Search::tableViewDidSelectRowAtIndexPath(platform::TableView* table,
                                                   platform::IndexPath path) {
  Interface* iface = the_interface();
  if (!iface) return;
  iface->selected_cell = path.row;
  // Two rows change at once, the old choice to gray and the new one to yellow, so the whole table
  // is reloaded.
  if (table) table->reloadData();
}

// The sender's tag decides the action; other tags do nothing. Adding uses the row last chosen, or
// the first row if none was touched since the results opened.
void City_Search::button_click(platform::Button* sender) {
  Interface* iface = the_interface();
  if (!sender || !iface) return;
  if (sender->tag() == Tag_Add) {
    // The city list is reloaded only when Add_City reports success; a refused city leaves that
    // table as it was.
    if (!iface->cities) return;
    // Duplicate and limit checks, and the way back to the list, are the list's own.
    if (iface->cities->Add_City(iface->selected_cell) && iface->city_select)
      iface->city_select->Reload_City_List();
  } else if (sender->tag() == Tag_Back) {
    iface->Goto_Form(Form_City_List, Push_From_Left);
  }
}
