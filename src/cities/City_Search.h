// The search results screen's table: the found cities, the chosen one in yellow, and its add and
// back buttons.
#pragma once

#include <memory>

#include "platform/TableView.h"

namespace platform {
class Button;
}

class City_Search : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  static constexpr const char* Cell_Id = "SourceCell_ID2";
  // The views of a row of the results table.
  static constexpr int Tag_Row_Text = 1001;
  static constexpr int Tag_Row_Flag = 1002;
  static constexpr int Tag_Row_Background = 1003;
  // The buttons of search_city_view.
  static constexpr int Tag_Back = 31;
  static constexpr int Tag_Add = 32;

  int tableViewNumberOfRowsInSection(platform::TableView* table, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
      platform::TableView* table, platform::IndexPath path) override;
  // The touched row becomes the chosen one.
  void tableViewDidSelectRowAtIndexPath(platform::TableView* table,
                                        platform::IndexPath path) override;
  // The add button (32) adds the chosen city; the back button (31) returns to the city list.
  void button_click(platform::Button* sender);
};
