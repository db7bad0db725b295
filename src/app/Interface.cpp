// The central controller and root view.
#include "app/Interface.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "app/AudioFX.h"
#include "app/Globals.h"
#include "app/Hints.h"
#include "app/Localization.h"
#include "app/Prefs.h"
#include "cities/City_Search.h"
#include "cities/City_Select.h"
#include "cities/GEOlocation.h"
#include "data/Alerts.h"
#include "data/Cities.h"
#include "data/MyConnection.h"
#include "data/Update.h"
#include "details/DetailedBox.h"
#include "format/Util.h"
#include "graphs/GraphicsBox.h"
#include "home/Bottom_Panel.h"
#include "home/Main_Form.h"
#include "home/Update_Status.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Config.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Later.h"
#include "platform/Log.h"
#include "platform/TableView.h"
#include "platform/TextField.h"
#include "platform/services/Device.h"
#include "push/Notifications.h"
#include "satellite/Earth.h"
#include "satellite/Satellite.h"
#include "satellite/Satellite_Preview.h"
#include "settings_screens/Format_Settings.h"
#include "settings_screens/Options.h"
#include "sharing/Share_Picture.h"

namespace {

using platform::View;

// The view fields by the names the layout and the driver use.
const std::pair<const char*, Interface::ViewField> kViewFields[] = {
    {"context_view", &Interface::context_view},
    {"city_view", &Interface::city_view},
    {"main_view", &Interface::main_view},
    {"map_view", &Interface::map_view},
    {"bottom_view", &Interface::bottom_view},
    {"left_view", &Interface::left_view},
    {"main_menu_view", &Interface::main_menu_view},
    {"city_select_view", &Interface::city_select_view},
    {"search_city_view", &Interface::search_city_view},
    {"format_view", &Interface::format_view},
    {"options_view", &Interface::options_view},
    {"satellite_options_view", &Interface::satellite_options_view},
    {"about_view", &Interface::about_view},
    {"forecast", &Interface::forecast},
    {"update_view", &Interface::update_view},
    {"update_view_landscape", &Interface::update_view_landscape},
    {"empty_view", &Interface::empty_view},
    {"hints_view", &Interface::hints_view},
    {"info_view", &Interface::info_view},
    {"satellite_view", &Interface::satellite_view},
    {"graphics_back", &Interface::graphics_back},
    {"tool_bar", &Interface::tool_bar},
    {"tool_bar_landscape", &Interface::tool_bar_landscape},
};

}  // namespace

Interface::Interface() {
  setName("interface");
}

// Every component is owned by a unique_ptr and released with the interface.
Interface::~Interface() = default;

void Interface::Connect_Views(const std::map<std::string, std::shared_ptr<View>>& views) {
  for (const auto& [name, field] : kViewFields) {
    auto it = views.find(name);
    if (it != views.end() && it->second) this->*field = it->second;
  }
  if (platform::Application* a = platform::Application::currentOrNull()) {
    setFrame(a->screenBounds());
    for (const auto& [name, field] : kViewFields)
      if (this->*field) a->registerNamedView(name, this->*field);
    if (!weak_from_this().expired()) a->registerNamedView("interface", shared());
  }
  // The interface is the root view: the form container lives in it.
  if (context_view && !context_view->superview()) addSubview(context_view);
  if (Main_Form* form = city_form()) form->Connect_Outlets();
  Connect_Buttons();
}

std::shared_ptr<View> Interface::View_Field(const std::string& name) const {
  for (const auto& [field_name, field] : kViewFields)
    if (name == field_name) return this->*field;
  return nullptr;
}

Hints* Interface::hints() const {
  return dynamic_cast<Hints*>(hints_view.get());
}

Main_Form* Interface::city_form() const {
  return dynamic_cast<Main_Form*>(city_view.get());
}

void Interface::alertViewDidDismissWithButtonIndex(platform::AlertView* alert, int index) {
  if (!alert) return;
  switch (alert->tag()) {
    case Tag_Sounds_Alert:
      settings.sounds = index == 1 ? 0 : 1;
      Options().Set_Format();
      need_confirm_after_geo = true;
      platform::later(0.1, weak_from_this(), [this] {
        if (geo) geo->startUpdates();
      });
      break;
    case Tag_Tutorial_Alert:
      if (index == 1) {
        settings.show_tutorial = 1;
        if (Hints* h = hints()) h->Show_Hint();
      } else {
        settings.show_tutorial = 0;
        tutorial_mode = false;
      }
      platform::later(1.5, weak_from_this(), [this] {
        if (satellite_preview) satellite_preview->Update_Preview();
      });
      platform::later(0.5, weak_from_this(), [this] { Make_Update(); });
      break;
    default:
      // The weather data provider's "Note".
      if (index == 1 && update && !update->provider.Site_Link().empty())
        if (platform::Application* a = platform::Application::currentOrNull())
          a->openURL(update->provider.Site_Link());
      break;
  }
}

void Interface::Show_Tutorial_Confirmation() {
  if (platform::Application::tallScreen()) {
    settings.show_tutorial = 0;
    tutorial_mode = false;
    platform::later(1.5, weak_from_this(), [this] {
      if (satellite_preview) satellite_preview->Update_Preview();
    });
    platform::later(0.5, weak_from_this(), [this] { Make_Update(); });
    return;
  }
  allow_tutorial = true;
  platform::AlertView::show(Localized("Tutorial"), Localized("Do you want to see quick tutorial?"),
                            this, Localized("No"), {Localized("Yes")}, Tag_Tutorial_Alert);
}

void Interface::Position_To_Current_City() {
  if (!bottom_panel) return;
  int i = bottom_panel->Get_Current_Index();
  if (util && cities && earth) {
    platform::Point p = util->LatLon_To_XY(cities->Get_Latitude(i), cities->Get_Longitude(i));
    earth->Set_Position(static_cast<int>(250.0 - p.x));
  }
  if (main_form) main_form->Draw_Point();
  settings.current_city = i;
}

void Interface::Open_City_Info() {
  if (!main_form) return;
  if (sub_form == Sub_Info_Box)
    main_form->Close_Info_Box();
  else
    main_form->Open_Info();
}

void Interface::Make_Update() {
  // A later start asks for the first pass before the update cycle's object is made; the pass then
  // comes at the loop's next turn (in the window, once the first frame is out), not a pass's
  // interval later: a city without stored weather would wait that long for its first answer.
  if (update)
    update->Make_Update();
  else
    platform::later(0, weak_from_this(), [this] { Make_Update(); });
}

void Interface::Update_Progress(int index, View* view, bool update_current, bool update_forecast) {
  Update_Status::Update_Progress(index, view, update_current, update_forecast);
}

void Interface::Send_Mail() {
  platform::Application* app = platform::Application::currentOrNull();
  if (!app) return;
  // The picture has the screen's shape in the current orientation.
  bool landscape = app->isLandscape();
  platform::Rect bounds = app->screenBounds();
  platform::Size size = landscape ? platform::Size{bounds.height, bounds.width}
                                  : platform::Size{bounds.width, bounds.height};
  // The whole current form with the watermark, through PNG and back.
  std::shared_ptr<platform::Image> picture =
      Make_Share_Picture(context_view.get(), size, landscape);
  // This platform always offers a share sheet, so the older sharing path is never taken.
  Share(picture);
  // The picture goes with the last reference to it.
}

void Interface::Share(std::shared_ptr<platform::Image> picture) {
  platform::Application* app = platform::Application::currentOrNull();
  if (!app || !cities || !util || !bottom_panel) return;
  // Only a city with a temperature is shared.
  int i = bottom_panel->Get_Current_Index();
  platform::Value t = cities->Get_Param_Current(i, "temperature");
  if (t.isNil()) return;
  // The line of text: the date, the city and its temperature.
  std::string date =
      util->Get_Date_String_Year(app->loop().now(), settings.day_format, settings.time_format);
  std::string text = Share_Text(date, cities->City_Name(i).value_or(""),
                                util->Get_Temp(t.asInt(), settings.temp_format),
                                util->Get_Temp_String(settings.temp_format));
  // The provider and the excluded services go with the sheet.
  Present_Share_Sheet(text, std::move(picture));
}
