// The current-location lookup.
#include "cities/GEOlocation.h"

#include <cstdio>
#include <string_view>

#include "app/Exception_Alert.h"
#include "app/Globals.h"
#include "app/Hints.h"
#include "app/Interface.h"
#include "app/Localization.h"
#include "cities/City_Select.h"
#include "data/Alerts.h"
#include "data/Answer_Limits.h"
#include "data/Cities.h"
#include "home/Bottom_Panel.h"
#include "home/Main_Form.h"
#include "platform/ActivityIndicator.h"
#include "platform/Application.h"

namespace {

constexpr int Message_Bad_Answer = 7;
constexpr int Message_City_Exists = 3;
constexpr int Message_Limit = 4;
constexpr int Message_Location_Disabled = 9;

std::vector<std::string_view> Split_Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  if (text.empty()) return fields;
  for (;;) {
    size_t at = text.find("\r\n");
    fields.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 2);
  }
  return fields;
}

// The integer a text starts with, as the platform reads one ("12abc" is 12, "abc" is 0).
long Leading_Number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value > 100000000) break;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

}  // namespace

std::shared_ptr<platform::AlertView> Show_Search_Progress(platform::AlertViewDelegate* delegate) {
  auto alert =
      std::make_shared<platform::AlertView>("", Localized("Search city...\r\n"), delegate, "",
                                            std::vector<std::string>{Localized("Cancel")});
  auto wheel = std::make_shared<platform::ActivityIndicator>(platform::Rect{130, 50, 20, 20});
  wheel->setColor(platform::Color::white());
  alert->addSubview(wheel);
  wheel->startAnimating();
  alert->show();
  return alert;
}

GEOlocation::~GEOlocation() {
  if (locationManager) locationManager->setDelegate(nullptr);
  for (auto* alert : {geo_alert.get(), add_alert.get()})
    if (alert && alert->delegate() == this) alert->setDelegate(nullptr);
}

GEOlocation& GEOlocation::Init_Geo() {
  city_name.clear();
  city_state.clear();
  city_country.clear();
  city_code.clear();
  city_latitude.clear();
  city_longitude.clear();
  return *this;
}

void GEOlocation::Show_Hint() {
  if (Interface* iface = the_interface())
    if (Hints* hints = iface->hints()) hints->Show_Hint();
}

void GEOlocation::Release_Manager() {
  if (!locationManager) return;
  locationManager->stopUpdatingLocation();
  locationManager->setDelegate(nullptr);
  locationManager.reset();
}

void GEOlocation::Show_Final_Message(int id) {
  Interface* iface = the_interface();
  if (iface && iface->alerts)
    iface->alerts->Show(id, this);
  else
    Need_Update_Weather();
}

void GEOlocation::startUpdates() {
  // A location manager of our own, and no kept answer from an earlier lookup.
  if (!locationManager) locationManager = std::make_unique<platform::LocationManager>();
  content.reset();
  // We hear the fixes; a city needs no better than a kilometre.
  locationManager->setDelegate(this);
  locationManager->setDesiredAccuracy(platform::LocationManager::AccuracyKilometer);
  if (platform::LocationManager::locationServicesEnabled()) {
    // A lookup still running is replaced; its progress alert goes.
    if (geo_alert) geo_alert->dismissWithClickedButtonIndex(0, false);
    locationManager->startUpdatingLocation();
    geo_alert = Show_Search_Progress(this);
    alert_at_screen = true;
  } else {
    // Location services are off: say so, and the lookup ends.
    Show_Final_Message(Message_Location_Disabled);
    Release_Manager();
    Stop_Searching();
  }
}

void GEOlocation::locationManagerDidUpdateToLocation(platform::LocationManager& manager,
                                                     const platform::Location& location,
                                                     const platform::Location*) {
  manager.stopUpdatingLocation();
  Interface* iface = the_interface();
  if (!iface || !iface->connection_search) return;
  // Six decimals with "." whatever the locale: the classic "C" formatting of snprintf.
  char params[96];
  std::snprintf(params, sizeof params, "lat=%.6f&long=%.6f", location.latitude, location.longitude);
  iface->connection_search->Open_URL("geo_search.php", params, this, 0);
}

void GEOlocation::locationManagerDidFailWithError(platform::LocationManager& manager,
                                                  const std::string&) {
  manager.stopUpdatingLocation();
  Stop_Searching();
  Show_Final_Message(Message_Location_Disabled);
}

void GEOlocation::Connection_Ready(const std::vector<uint8_t>* data) {
  // The user cancelled: the lookup has ended already.
  if (!alert_at_screen) return;
  // The progress alert goes.
  Stop_Searching();
  // A request that failed three times has shown "Update failed"; the lookup ends here.
  if (!data) {
    Need_Update_Weather();
    return;
  }
  // A body that is not UTF-8 counts as an empty answer.
  content = Answer_Limits::Answer_Text(*data).value_or("");
  platform::later(Read_Delay, lifetime_, [this] { Read_Kept_Answer(); });
}

void GEOlocation::Read_Kept_Answer() {
  // An answer without a city (or a bad one, once its message is closed) ends the lookup too.
  message_pending_ = false;
  bool asked = Get_City_From_Content();
  if (!asked && !message_pending_) Need_Update_Weather();
}

bool GEOlocation::Get_City_From_Content() {
  // Nothing kept: nothing to ask about.
  if (!content) return false;
  // An answer that is not ours gives the bad-answer message.
  std::vector<std::string_view> fields = Split_Fields(*content);
  if (fields.empty() || fields[0] != "[START]" || !Answer_Limits::Fields_Fit(fields)) {
    content.reset();
    message_pending_ = true;
    Show_Final_Message(Message_Bad_Answer);
    return false;
  }
  // No city found at the place: the lookup ends quietly.
  if (fields.size() < 2 || Leading_Number(fields[1]) <= 0) {
    content.reset();
    return false;
  }
  // A city line without all of its fields is a fault of the server.
  if (fields.size() < 8) {
    Exception_Alert("Add_Default_Cities(setString): the answer ends after field " +
                    std::to_string(fields.size() - 1));
    content.reset();
    return false;
  }
  city_name = fields[2];
  city_state = fields[3];
  city_country = fields[4];
  city_code = fields[5];
  city_latitude = fields[6];
  city_longitude = fields[7];
  content.reset();

  Interface* iface = the_interface();
  if (!iface || !iface->cities) return false;
  // Is the city in the list already?
  int k = iface->cities->City_At_List(city_name, city_state, city_country);
  // It is: go to it (or say so on the list screen) instead of asking.
  if (k >= 0) {
    if (iface->settings.active_form == Form_City_List) {
      message_pending_ = true;
      Show_Final_Message(Message_City_Exists);
    } else {
      Turn_Carousel_To(k, Found_Settle_Delay);
      Need_Update_Weather();
    }
    return true;
  }
  // A new city: ask whether to add it.
  std::string message = Localized("Do you want to add city") + "\n\"" +
                        Question_City(city_name, city_state, city_country) + "\"?";
  add_alert = platform::AlertView::show(Localized("New city"), message, this, Localized("No"),
                                        {Localized("Yes")});
  return true;
}

std::string GEOlocation::Question_City(const std::string& name, const std::string& state,
                                       const std::string& country) {
  if (state.empty()) return name + ", " + country;
  return name + ", " + state + ", " + country;
}

void GEOlocation::Turn_Carousel_To(int index, double delay) {
  Interface* iface = the_interface();
  if (!iface || !iface->bottom_panel) return;
  if (iface->settings.active_form == Form_Home)
    iface->bottom_panel->Attach_Flags_Bottom(index, iface->bottom_view.get());
  else
    iface->bottom_panel->Attach_Flags_Left(index, iface->left_view.get());
  platform::later(delay, lifetime_, [this] { Carousel_Settled(); });
}

void GEOlocation::Carousel_Settled() {
  Interface* iface = the_interface();
  if (iface && iface->bottom_panel) iface->bottom_panel->Rotation_Done();
}

void GEOlocation::Stop_Searching() {
  if (geo_alert) {
    std::shared_ptr<platform::AlertView> alert = geo_alert;
    alert->dismissWithClickedButtonIndex(0, true);
  }
  geo_alert.reset();
  alert_at_screen = false;
  Show_Hint();
}

void GEOlocation::Need_Update_Weather() {
  Interface* iface = the_interface();
  if (!iface || !iface->need_confirm_after_geo) return;
  iface->need_confirm_after_geo = false;
  iface->Show_Tutorial_Confirmation();
}

void GEOlocation::alertViewClickedButtonAtIndex(platform::AlertView* alert, int index) {
  Interface* iface = the_interface();
  if (alert && alert == add_alert.get()) {
    if (index == 1 && iface && iface->cities) {
      Cities& cities = *iface->cities;
      bool home = iface->settings.active_form == Form_Home;
      int k = cities.City_At_List(city_name, city_state, city_country);
      if (k >= 0) {
        // Added meanwhile (by a search, say): turn to it.
        Turn_Carousel_To(k, home ? Found_Settle_Delay : Found_Settle_Delay_Left);
      } else if (cities.City_Count() >= Cities::Max_Cities_From_Search) {
        // The carousel has a flag for 100 cities: a full list answers as the search does.
        if (iface->alerts) iface->alerts->Show(Message_Limit);
      } else {
        int added = cities.Add_New_City(city_name, city_state, city_country, city_code,
                                        city_latitude, city_longitude, false);
        if (cities.City_Count() > 0) cities.Swap_Cities(added, 0);
        if (iface->settings.active_form == Form_City_List) {
          if (iface->city_select) iface->city_select->Reload_City_List();
        } else {
          Turn_Carousel_To(0, Added_Settle_Delay);
        }
      }
    }
    Show_Hint();
    Need_Update_Weather();
    return;
  }
  if (alert && alert == geo_alert.get()) {
    // Cancel of the search progress alert.
    alert_at_screen = false;
    if (iface && iface->connection_search) iface->connection_search->Stop();
    Release_Manager();
    Show_Hint();
    Need_Update_Weather();
  }
}

void GEOlocation::alertViewDidDismissWithButtonIndex(platform::AlertView* alert, int) {
  if (!alert) return;
  if (alert == add_alert.get()) {
    add_alert.reset();
    return;
  }
  if (alert == geo_alert.get()) {
    geo_alert.reset();
    return;
  }
  // Any other alert of the lookup is one of its closing messages.
  message_pending_ = false;
  Need_Update_Weather();
}
