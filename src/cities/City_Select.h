// The city list screen's table and its search: rows, reordering, deletion and the search request.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/MyConnection.h"
#include "platform/AlertView.h"
#include "platform/TableView.h"

namespace platform {
class Button;
}

class City_Select : public platform::TableViewDataSource,
                    public platform::TableViewDelegate,
                    public platform::AlertViewDelegate,
                    public Connection_Requester {
 public:
  static constexpr const char* Cell_Id = "SourceCell_ID";
  // The views of a row of the city table.
  static constexpr int Tag_Row_Text = 1000;
  static constexpr int Tag_Row_Background = 1001;
  static constexpr int Tag_Row_Mark = 1002;
  static constexpr int Tag_Row_Flag = 1003;
  static constexpr int Tag_Row_Delete = 1004;
  // Search texts shorter than this are refused.
  static constexpr size_t Min_Search_Length = 3;

  City_Select() = default;
  ~City_Select() override;
  City_Select(const City_Select&) = delete;
  City_Select& operator=(const City_Select&) = delete;

  // Starts a search for a city name or US zip code.
  void Start_Searching(const std::string& text);
  // Reads a search answer.
  void Connection_Ready(const std::vector<uint8_t>* data) override;
  // Closes the search progress alert, if any.
  void Stop_Searching();

  // The city table (tag 22 of city_select_view).
  int tableViewNumberOfRowsInSection(platform::TableView* table, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
      platform::TableView* table, platform::IndexPath path) override;
  bool tableViewCanMoveRowAtIndexPath(platform::TableView*, platform::IndexPath) override {
    return true;
  }
  void tableViewMoveRowAtIndexPath(platform::TableView* table, platform::IndexPath from,
                                   platform::IndexPath to) override;
  // A tap marks the city for deletion, or takes the mark off.
  void tableViewDidSelectRowAtIndexPath(platform::TableView* table,
                                        platform::IndexPath path) override;

  // The delete button of a row: deletes that city at once.
  void buttonClicked(platform::Button* sender);
  // Asks before deleting the marked cities.
  void Delete_Confirmation();
  // Deletes every marked city.
  void Delete_Selected();
  // Takes the mark off every city.
  void Reset_Selected_Cities();
  // Reloads the city table, if there is one.
  void Reload_City_List();

  void alertViewClickedButtonAtIndex(platform::AlertView* alert, int index) override;
  void alertViewDidDismissWithButtonIndex(platform::AlertView* alert, int index) override;

  // "%@, %@, %@ " with name, state and country, or "%@, %@ " when the state is "".
  static std::string City_Text(const std::string& name, const std::string& state,
                               const std::string& country);
  // The search text as the request sends it: percent-encoded like every form value, and the full
  // stop as well.
  static std::string Encode_Search_Text(const std::string& text);
  // Number of characters (not bytes) of a UTF-8 text.
  static size_t Character_Count(const std::string& text);

  std::shared_ptr<platform::AlertView> update_alert;

 private:
  platform::TableView* City_Table() const;
  // The carousel starts again at the first city.
  void Restart_Carousel();
};
