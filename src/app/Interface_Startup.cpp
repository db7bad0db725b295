// Start-up of the interface: the components in their order, the defaults of a fresh record and
// the first form.
#include <exception>
#include <string>
#include <vector>

#include "app/AudioFX.h"
#include "app/Globals.h"
#include "app/Hints.h"
#include "app/Interface.h"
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
#include "platform/Config.h"
#include "platform/Later.h"
#include "platform/PicturesAhead.h"
#include "platform/TableView.h"
#include "platform/TextField.h"
#include "platform/services/Device.h"
#include "push/Notifications.h"
#include "satellite/Earth.h"
#include "satellite/Satellite.h"
#include "satellite/Satellite_Preview.h"
#include "settings_screens/Format_Settings.h"
#include "settings_screens/Options.h"

namespace {

// The languages whose users get the metric units and the 24-hour, day-first formats. The
// comparison is of whole codes: en-GB and pt-BR are not among them.
const char* const kMetricLanguages[] = {"ru", "es", "fr", "it", "de", "pt", "pt-PT", "pl"};

}  // namespace

bool Interface::Guarded(const char* component, const char* message,
                        const std::function<void()>& create) {
  std::string reason;
  try {
    if (creation_check) creation_check(component);
    create();
    return true;
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
    reason = "unknown exception";
  }
  platform::AlertView::show("Init_Interface", std::string(message) + ": " + reason, nullptr, "OK");
  return false;
}

Interface& Interface::Init_Interface() {
  // No tutorial until start-up says so.
  allow_tutorial = false;
  need_confirm_after_geo = false;
  tutorial_mode = false;

  if (!Create_Components()) return *this;

  // Units and formats by the first preferred language.
  Apply_Language_Defaults();
  Apply_Record_Defaults();

  // The hints and the satellite screens start from their first state.
  if (Hints* h = hints()) h->Init_Hint();
  satellite->Init_Satellite();
  satellite_preview->Init_Preview();
  orientation = 0;
  first_startup = true;

  // The stored record and city list, when there are any.
  if (prefs->Load_Prefs()) {
    // In a window the pictures the last start showed first are decoded while the screens are
    // built; not sooner, so that their memory does not come on top of the city list's.
    platform::PicturesAhead::start();
    Resume_Later_Start();
  } else {
    Begin_First_Start();
  }
  Finish_Start();
  return *this;
}

bool Interface::Create_Components() {
  // The components whose creation can fail, each on its own.
  if (!Guarded("geo", "init_geo", [this] {
        geo = std::make_unique<GEOlocation>();
        geo->Init_Geo();
      }))
    return false;
  if (!Guarded("util", "init_util", [this] {
        util = std::make_unique<Util>();
        util->set_settings(&settings);
        util->set_text_lookup([](const std::string& key) { return Localized(key); });
        util->set_language_source([] { return platform::Device::preferredLocalization(); });
      }))
    return false;
  if (!Guarded("alerts", "init_alerts", [this] { alerts = std::make_unique<Alerts>(); }))
    return false;
  if (!Guarded("earth", "init_earth", [this] { earth = std::make_unique<Earth>(); })) return false;
  if (!Guarded("satellite", "init_satellite",
               [this] { satellite = std::make_unique<Satellite>(); }))
    return false;
  if (!Guarded("satellite_preview", "init_satellite_preview",
               [this] { satellite_preview = std::make_unique<Satellite_Preview>(); }))
    return false;

  // The push registration, which cannot fail.
  notifications = std::make_unique<Notifications>();

  // Both connections together.
  if (!Guarded("connections", "init_connections", [this] {
        connection_update = std::make_unique<MyConnection>();
        connection_search = std::make_unique<MyConnection>();
        connection_update->Init_Connection();
        connection_search->Init_Connection();
      }))
    return false;

  // The globe, the two city screens with their tables, and the stored record's keeper.
  earth->Init();
  city_select = std::make_unique<City_Select>();
  city_search = std::make_unique<City_Search>();
  Connect_Tables();
  prefs = std::make_unique<Prefs>();
  if (city_select_view)
    if (auto* field = city_select_view->viewWithTag<platform::TextField>(Tag_Search_Field))
      field->setTextColor(platform::Color::white());

  // The city list with the two default cities, and the carousel.
  cities = std::make_unique<Cities>();
  cities->Init_Cities();
  cities->hooks.show_message = [this](int number) {
    if (alerts) alerts->Show(number);
  };
  cities->hooks.goto_form = [this](int form, int direction) { Goto_Form(form, direction); };
  cities->hooks.set_need_update_sound = [this] { need_update_sound = true; };
  cities->hooks.attach_flags_bottom = [this](int index) {
    if (bottom_panel) bottom_panel->Attach_Flags_Bottom(index, bottom_view.get());
  };
  cities->hooks.push_city = [this] {
    if (notifications) notifications->Push_City();
  };
  cities->hooks.pop_city = [this] {
    if (notifications) notifications->Pop_City();
  };
  cities->Add_Default_Cities();
  prefs->Attach(settings, *cities);
  bottom_panel = std::make_unique<Bottom_Panel>();
  bottom_panel->destination_index = -1;
  return true;
}

void Interface::Apply_Record_Defaults() {
  // The other defaults of a fresh record.
  settings.sounds = 0;
  settings.main_forecast = 1;
  settings.double_tap = 0;
  settings.geo_button = 1;
  settings.last_satellite_preview = -1.0;
  settings.satellite_global = 1;
  settings.satellite_auto_play = 0;
  settings.satellite_mode = 0;
  settings.tap_info = 0;
  settings.show_tutorial = 1;
  settings.hint_step = 0;
  settings.tap_reminder = 1;
  settings.home_city = Cities::No_Index;
  settings.graphics_forecast_page = 1;
  update_failed = false;
  sub_form = Sub_None;
}

void Interface::Resume_Later_Start() {
  // A later start: back to the stored form, with every city due for an update.
  allow_tutorial = true;
  first_startup = false;
  bottom_panel->Attach_Flags_Bottom(settings.current_city, bottom_view.get());
  cities->Need_Update_All();
  Goto_Form(settings.active_form, 0);
  if (settings.landscape_first_form == 0) settings.landscape_first_form = 6;
  if (settings.show_tutorial_at_start) {
    settings.show_tutorial = 1;
    settings.show_tutorial_at_start = 0;
    if (Hints* h = hints()) h->Show_Hint();
  }
  platform::later(1.0, weak_from_this(), [this] { satellite_preview->Update_Preview(); });
  Make_Update();
}

void Interface::Begin_First_Start() {
  // A first start of the installation.
  notifications->Set_Badge_Number(0);
  bottom_panel->Attach_Flags_Bottom(settings.current_city, bottom_view.get());
  settings.active_form = Form_Home;
  tutorial_mode = true;
  settings.current_city = 0;
  settings.last_radar_updated_USA = 0.0;
  settings.last_radar_updated_Canada = 0.0;
  settings.last_radar_updated_Australia = 0.0;
  radar_Germany.last_radar_updated = 0.0;
  cities->Need_Update_All();
  if (context_view && city_view) context_view->addSubview(city_view);
  settings.landscape_first_form = 6;
  Goto_Form(settings.active_form, 0);
  // The question chain starts the first update once it is through.
  platform::AlertView::show(Localized("Sounds"), Localized("Do you want to enable sound effects?"),
                            this, Localized("No"), {Localized("Yes")}, Tag_Sounds_Alert);
}

void Interface::Finish_Start() {
  // The record is now of this version.
  settings.app_version = App_Version;

  // The detailed box and the graphs lay out their blocks.
  if (DetailedBox* box = the_detailed_box()) box->Init_Box();
  if (GraphicsBox* box = the_graphics_box()) box->Init_Box();

  // The settings screens show the record's values; Set_Format works on the interface's screens
  // whichever object receives it.
  Options().Set_Format();
  Format_Settings().Set_Format();
  satellite->Set_Options();

  // Start-up leaves no form to go back to.
  settings.prev_form_id = 0;

  // The home form draws the current city, and the update cycle is made.
  main_form = std::make_unique<Main_Form>();
  main_form->Init_Main_Form();
  main_form->Draw_City();
  update = std::make_unique<Update>(std::make_unique<Update_Status>());

  // The city list is always in editing mode, so its rows can be marked for deletion.
  if (city_select_view)
    if (auto* table = city_select_view->viewWithTag<platform::TableView>(Tag_City_Table))
      table->setEditing(true, true);

  // The sounds of the buttons, the carousel, the globe and a finished update.
  std::string sounds = platform::config().resource_dir + "/sounds/";
  snd_click = std::make_unique<AudioFX>(sounds + "Click.aif");
  snd_bottom_bar_stop = std::make_unique<AudioFX>(sounds + "Bottom_Bar_Stop.aif");
  snd_earth_stop = std::make_unique<AudioFX>(sounds + "Earth_Stop.aif");
  snd_update_done = std::make_unique<AudioFX>(sounds + "Update_Done.aif");

  // The texts in the interface language.
  Localize_Interface();

  // Where the update notice sends the user.
  register_link = Store_Page_Link;

  // The home and landscape views start at their first block, in portrait.
  home_scroll_block = 0;
  landscape_scroll_block = 0;
  orientation = 0;
}

void Interface::Apply_Language_Defaults() {
  std::vector<std::string> languages = platform::Device::preferredLanguages();
  std::string first = languages.empty() ? std::string() : languages.front();
  bool metric = false;
  for (const char* code : kMetricLanguages)
    if (first == code) metric = true;
  if (metric) {
    settings.time_format = 1;
    settings.day_format = 1;
    settings.unit_format = 1;
    settings.temp_format = 0;
    settings.dist_format = 0;
    settings.speed_format = 1;
    settings.press_format = 0;
  } else {
    settings.time_format = 0;
    settings.day_format = 0;
    settings.unit_format = 0;
    settings.temp_format = 1;
    settings.dist_format = 1;
    settings.speed_format = 0;
    settings.press_format = 1;
  }
}
