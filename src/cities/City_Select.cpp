// The city list screen's table and the city search.
#include "cities/City_Select.h"

#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Localization.h"
#include "cities/City_Row.h"
#include "cities/GEOlocation.h"
#include "data/Alerts.h"
#include "data/Answer_Limits.h"
#include "data/Cities.h"
#include "format/Util.h"
#include "home/Bottom_Panel.h"
#include "home/Flag_Table.h"
#include "platform/Button.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "push/Notifications.h"
#include "satellite/Satellite.h"

namespace {

constexpr int Message_No_Cities_Found = 1;
constexpr int Message_No_City_Name = 2;
constexpr int Message_Short_City_Name = 8;

void Show_Message(int id) {
  if (Interface* iface = the_interface(); iface && iface->alerts) iface->alerts->Show(id);
}

float Scale() {
  Interface* iface = the_interface();
  return iface && iface->util ? iface->util->Scale_Factor() : 1.0f;
}

platform::Rect Scaled(double x, double y, double w, double h) {
  double s = Scale();
  return {x * s, y * s, w * s, h * s};
}

// A row's text runs from the flag to the reorder control, or to the deletion mark when the row
// shows it; a long one gets smaller down to this size before it is cut.
constexpr double Row_Text_Left = 72;
constexpr double Row_Text_Right = 284;
constexpr double Row_Text_Right_Marked = 242;
constexpr double Row_Text_Minimum_Size = 12;

std::string Text_Of(const std::optional<std::string>& text) {
  return text.value_or("");
}

}  // namespace

City_Select::~City_Select() {
  if (update_alert && update_alert->delegate() == this) update_alert->setDelegate(nullptr);
}

std::string City_Select::City_Text(const std::string& name, const std::string& state,
                                   const std::string& country) {
  if (state.empty()) return name + ", " + country + " ";
  return name + ", " + state + ", " + country + " ";
}

std::string City_Select::Encode_Search_Text(const std::string& text) {
  std::string encoded;
  for (char c : MyConnection::Percent_Encode(text)) {
    if (c == '.')
      encoded += "%2E";
    else
      encoded += c;
  }
  return encoded;
}

size_t City_Select::Character_Count(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

platform::TableView* City_Select::City_Table() const {
  Interface* iface = the_interface();
  if (!iface || !iface->city_select_view) return nullptr;
  return iface->city_select_view->viewWithTag<platform::TableView>(Tag_City_Table);
}

void City_Select::Restart_Carousel() {
  Interface* iface = the_interface();
  if (!iface) return;
  iface->settings.current_city = 0;
  if (iface->bottom_panel) iface->bottom_panel->Attach_Flags_Bottom(0, iface->bottom_view.get());
}

void City_Select::Start_Searching(const std::string& text) {
  Interface* iface = the_interface();
  if (!iface) return;
  // A name that is empty or too short is not searched for.
  if (text.empty()) {
    Show_Message(Message_No_City_Name);
    return;
  }
  if (Character_Count(text) < Min_Search_Length) {
    Show_Message(Message_Short_City_Name);
    return;
  }
  // A search still running is replaced; its alert goes.
  Stop_Searching();
  update_alert = Show_Search_Progress(this);
  // The text goes as typed, percent-encoded; a full stop is encoded too.
  if (iface->connection_search)
    iface->connection_search->Open_URL("search.php", "city=" + Encode_Search_Text(text), this, 0);
}

void City_Select::Stop_Searching() {
  if (!update_alert) return;
  std::shared_ptr<platform::AlertView> alert = update_alert;
  alert->dismissWithClickedButtonIndex(0, true);
  update_alert.reset();
}

void City_Select::Connection_Ready(const std::vector<uint8_t>* data) {
  // The progress alert goes.
  Stop_Searching();
  // A failure after three attempts has been shown through the update status.
  if (!data) return;
  Interface* iface = the_interface();
  if (!iface || !iface->cities) return;
  // The answer becomes the list of cities found.
  // A body that is not UTF-8 counts as an empty answer.
  std::string answer = Answer_Limits::Answer_Text(*data).value_or("");
  bool found = iface->cities->Get_Cities_From_Content(answer);
  // An answer whose cities were all cut off has nothing to choose from: it is reported like an
  // answer without cities instead of opening an empty results screen.
  if (found && iface->cities->Founded_Count() > 0) {
    // Found: the results screen opens on its first row.
    iface->selected_cell = 0;
    if (iface->search_city_view)
      if (auto* table =
              iface->search_city_view->viewWithTag<platform::TableView>(Tag_Results_Table))
        table->reloadData();
    iface->Goto_Form(Form_Search_Results, Push_From_Right);
  } else {
    // Nothing found: say so.
    Show_Message(Message_No_Cities_Found);
  }
}

int City_Select::tableViewNumberOfRowsInSection(platform::TableView*, int) {
  Interface* iface = the_interface();
  return iface && iface->cities ? iface->cities->City_Count() : 0;
}

std::shared_ptr<platform::TableViewCell> City_Select::tableViewCellForRowAtIndexPath(
    platform::TableView* table, platform::IndexPath path) {
  std::shared_ptr<platform::TableViewCell> cell =
      table ? table->dequeueReusableCellWithIdentifier(Cell_Id) : nullptr;
  if (!cell) {
    City_Row row{{0, -2, 320, 53},     {Row_Text_Left, -2, Row_Text_Right - Row_Text_Left, 53},
                 {35, 8, 34, 34},      Tag_Row_Background,
                 Tag_Row_Text,         Tag_Row_Flag,
                 Row_Text_Minimum_Size};
    cell = row.Make_Cell(Cell_Id, Scale());
    platform::View* content = cell->contentView();
    // The deletion mark goes before the flag among the row's views.
    auto mark = std::make_shared<platform::ImageView>(Scaled(244, 11, 23, 22));
    mark->setTag(Tag_Row_Mark);
    mark->setImageNamed("Check_Mark.png");
    content->insertSubviewAtIndex(mark, content->subviews().size() - 1);
    // Inside the row's rounded border, clear of the flag.
    auto remove = std::make_shared<platform::Button>(Scaled(7, 12, 24, 24));
    remove->setTag(Tag_Row_Delete);
    remove->setBackgroundImageNamed("Button_Delete.png");
    remove->setBackgroundColor(platform::Color::clear());
    remove->setAction([this](platform::Button* sender) { buttonClicked(sender); });
    content->addSubview(remove);
  }
  Interface* iface = the_interface();
  if (!iface || !iface->cities) return cell;
  Cities& cities = *iface->cities;
  int row = path.row;
  platform::View* content = cell->contentView();
  platform::Value selected = cities.Get_Param(row, "selected");
  bool marked = selected.isBoolean() && selected.asBool();
  if (auto* text = content->viewWithTag<platform::Label>(Tag_Row_Text)) {
    text->setText(City_Text(Text_Of(cities.City_Name(row)), Text_Of(cities.State(row)),
                            Text_Of(cities.Country(row))));
    text->setFrame(Scaled(Row_Text_Left, -2,
                          (marked ? Row_Text_Right_Marked : Row_Text_Right) - Row_Text_Left, 53));
  }
  if (auto* mark = content->viewWithTag<platform::ImageView>(Tag_Row_Mark))
    mark->setHidden(!marked);
  if (auto* flag = content->viewWithTag<platform::ImageView>(Tag_Row_Flag))
    flag->setImageNamed(Flag_Table::Country_To_Flag_Image(cities.Country(row)));
  return cell;
}

void City_Select::tableViewMoveRowAtIndexPath(platform::TableView*, platform::IndexPath from,
                                              platform::IndexPath to) {
  Interface* iface = the_interface();
  if (!iface || !iface->cities) return;
  iface->cities->Swap_Cities(from.row, to.row);
  if (iface->bottom_panel) iface->bottom_panel->Attach_Flags_Bottom(0, iface->bottom_view.get());
}

void City_Select::tableViewDidSelectRowAtIndexPath(platform::TableView* table,
                                                   platform::IndexPath path) {
  Interface* iface = the_interface();
  if (!iface || !iface->cities) return;
  if (std::shared_ptr<CityRecord> record = iface->cities->City_Pointer(path.row)) {
    const platform::Value& selected = (*record)["selected"];
    bool marked = selected.isBoolean() && selected.asBool();
    (*record)["selected"] = platform::Value(!marked);
  }
  // The mark shows the choice; the row does not stay highlighted.
  if (table) {
    table->deselectRowAtIndexPath(path, false);
    table->reloadData();
  }
}

void City_Select::buttonClicked(platform::Button* sender) {
  Interface* iface = the_interface();
  platform::TableView* table = City_Table();
  if (!iface || !iface->cities || !table) return;
  // The row of the pressed delete button.
  std::unique_ptr<platform::IndexPath> path = table->indexPathForCellContaining(sender);
  if (!path) return;
  int row = path->row;
  // The home city of the badge is remembered before the list changes...
  if (iface->notifications) iface->notifications->Push_City();
  // The city goes with its satellite pictures.
  if (iface->satellite) iface->satellite->Delete_Satellite(row);
  iface->cities->Delete_City_From_List(row);
  // The row goes from the table.
  table->deleteRowsAtIndexPaths({*path}, true);
  // The carousel starts again with the cities that are left.
  Restart_Carousel();
  // ...and found again afterwards (or replaced, when it was the one deleted).
  if (iface->notifications) iface->notifications->Pop_City();
}

void City_Select::Delete_Confirmation() {
  platform::AlertView::show(Localized("Delete confirmation"),
                            Localized("Remove selected cities. Are you sure?"), this,
                            Localized("Cancel"), {Localized("Ok")});
}

void City_Select::Delete_Selected() {
  Interface* iface = the_interface();
  if (!iface || !iface->cities) return;
  Cities& cities = *iface->cities;
  // The home city stays on the same city, as with a single deletion; when it goes itself, the
  // city the carousel shows afterwards takes its place.
  if (iface->notifications) iface->notifications->Push_City();
  auto marked = [&cities](int index) {
    platform::Value selected = cities.Get_Param(index, "selected");
    return selected.isBoolean() && selected.asBool();
  };
  std::vector<platform::IndexPath> rows;
  for (int i = 0; i < cities.City_Count(); ++i) {
    if (!marked(i)) continue;
    rows.push_back({0, i});
    if (iface->satellite) iface->satellite->Delete_Satellite(i);
  }
  for (int i = 0; i < cities.City_Count();) {
    if (marked(i))
      cities.Delete_City_From_List(i);
    else
      ++i;
  }
  Reset_Selected_Cities();
  if (platform::TableView* table = City_Table()) table->deleteRowsAtIndexPaths(rows, true);
  Restart_Carousel();
  if (iface->notifications) iface->notifications->Pop_City();
}

void City_Select::Reset_Selected_Cities() {
  Interface* iface = the_interface();
  if (!iface || !iface->cities) return;
  for (const auto& record : iface->cities->city())
    if (record && record->isDict()) record->dict().erase("selected");
}

void City_Select::Reload_City_List() {
  if (platform::TableView* table = City_Table()) table->reloadData();
}

void City_Select::alertViewClickedButtonAtIndex(platform::AlertView* alert, int index) {
  if (alert && alert == update_alert.get()) {
    // Cancel of the search: no answer is delivered.
    if (index == 0)
      if (Interface* iface = the_interface(); iface && iface->connection_search)
        iface->connection_search->Stop();
    return;
  }
  if (index == 1) Delete_Selected();
}

void City_Select::alertViewDidDismissWithButtonIndex(platform::AlertView* alert, int) {
  if (alert && alert == update_alert.get()) update_alert.reset();
}
