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
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Config.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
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
using ViewField = std::shared_ptr<View> Interface::*;

// The view fields by the names the layout and the driver use.
const std::pair<const char*, ViewField> kViewFields[] = {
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

// How Localize_Interface sets an entry's text.
enum class Text_Kind { Label, Title, Placeholder };

struct Text_Entry {
  ViewField view;
  int tag;
  const char* text;
  Text_Kind kind;
};

constexpr Text_Kind L = Text_Kind::Label;
constexpr Text_Kind T = Text_Kind::Title;
constexpr Text_Kind P = Text_Kind::Placeholder;

// The texts of the forms, in the order they are set; the version text of about_view is built
// apart. Tag 43 of format_view carries a space on each side on purpose.
const Text_Entry kTexts[] = {
    {&Interface::main_view, 700, "Wind", L},
    {&Interface::main_view, 701, "Humidity", L},
    {&Interface::main_view, 702, "Dew Point", L},
    {&Interface::main_view, 703, "Pressure", L},
    {&Interface::main_view, 704, "Bar.Trend", L},
    {&Interface::main_view, 705, "Visibility", L},
    {&Interface::main_menu_view, 10, "City Manager", T},
    {&Interface::main_menu_view, 11, "Format Settings", T},
    {&Interface::main_menu_view, 12, "Main Options", T},
    {&Interface::main_menu_view, 13, "About App", T},
    {&Interface::main_menu_view, 15, "Satellite Options", T},
    {&Interface::main_menu_view, 14, "Back to Home Screen", T},
    {&Interface::format_view, 10, "Time", L},
    {&Interface::format_view, 12, "12 hours", L},
    {&Interface::format_view, 13, "24 hours", L},
    {&Interface::format_view, 20, "Date", L},
    {&Interface::format_view, 22, "Month/Day", L},
    {&Interface::format_view, 23, "Day/Month", L},
    {&Interface::format_view, 30, "Temp.", L},
    {&Interface::format_view, 40, "Distance", L},
    {&Interface::format_view, 42, "km", L},
    {&Interface::format_view, 43, " ml ", L},
    {&Interface::format_view, 50, "Speed", L},
    {&Interface::format_view, 55, "mph", L},
    {&Interface::format_view, 56, "km/h", L},
    {&Interface::format_view, 57, "m/s", L},
    {&Interface::format_view, 58, "knot", L},
    {&Interface::format_view, 60, "Pressure", L},
    {&Interface::format_view, 65, "mb", L},
    {&Interface::format_view, 67, "torr", L},
    {&Interface::format_view, 68, "kPa", L},
    {&Interface::format_view, 80, "Back to menu", T},
    {&Interface::city_select_view, 90, "Use GEO location", T},
    {&Interface::city_select_view, 20, "Enter City Name...", P},
    {&Interface::city_select_view, 21, "Search", T},
    {&Interface::city_select_view, 23, "Delete Selected", T},
    {&Interface::city_select_view, 24, "Done", T},
    {&Interface::search_city_view, 31, "Cancel", T},
    {&Interface::search_city_view, 32, "Done", T},
    {&Interface::about_view, Tag_About_Version, nullptr, L},
    {&Interface::about_view, 20, "Developed by Brightloom", L},
    {&Interface::about_view, 37, "Back to menu", T},
    {&Interface::about_view, 39, "Get More Apps!", L},
    {&Interface::options_view, 10, "Sounds", L},
    {&Interface::options_view, 12, "ON", L},
    {&Interface::options_view, 13, "OFF", L},
    {&Interface::options_view, 20, "Main Forecast", L},
    {&Interface::options_view, 22, "48 hours", L},
    {&Interface::options_view, 23, "15 days", L},
    {&Interface::options_view, 30, "Double-Tap", L},
    {&Interface::options_view, 32, "ON", L},
    {&Interface::options_view, 33, "OFF", L},
    {&Interface::options_view, 40, "Tutorial Mode", L},
    {&Interface::options_view, 42, "ON", L},
    {&Interface::options_view, 43, "OFF", L},
    {&Interface::options_view, 50, "Temperature on the icon", L},
    {&Interface::options_view, 52, "ON", L},
    {&Interface::options_view, 53, "OFF", L},
    {&Interface::options_view, 91, "Back to menu", T},
    {&Interface::satellite_options_view, 10, "Global sat.", L},
    {&Interface::satellite_options_view, 20, "Animation auto play", L},
    {&Interface::satellite_options_view, 12, "ON", L},
    {&Interface::satellite_options_view, 13, "OFF", L},
    {&Interface::satellite_options_view, 22, "ON", L},
    {&Interface::satellite_options_view, 23, "OFF", L},
    {&Interface::satellite_options_view, 52, "Back to menu", T},
    {&Interface::info_view, 400, "Local Time", L},
    {&Interface::info_view, 402, "Reporting Station", L},
    {&Interface::info_view, 404, "Sunrise Time", L},
    {&Interface::info_view, 406, "Sunset Time", L},
    {&Interface::info_view, 408, "Latitude", L},
    {&Interface::info_view, 410, "Longitude", L},
};
static_assert(std::size(kTexts) == 72);

// The languages whose users get the metric units and the 24-hour, day-first formats. The
// comparison is of whole codes: en-GB and pt-BR are not among them.
const char* const kMetricLanguages[] = {"ru", "es", "fr", "it", "de", "pt", "pt-PT", "pl"};

platform::Application* app() {
  return platform::Application::currentOrNull();
}

bool tallScreen() {
  platform::Application* a = app();
  return a && a->screenBounds().height == 568;
}

void putIn(View* container, const std::shared_ptr<View>& view) {
  if (container && view) container->addSubview(view);
}

void takeOut(const std::shared_ptr<View>& view) {
  if (view) view->removeFromSuperview();
}

platform::Value rectValue(const Settings_Rect& r) {
  return platform::Value(platform::Array{platform::Value(static_cast<double>(r.x)),
                                         platform::Value(static_cast<double>(r.y)),
                                         platform::Value(static_cast<double>(r.width)),
                                         platform::Value(static_cast<double>(r.height))});
}

platform::Value pointValue(const Settings_Point& p) {
  return platform::Value(platform::Array{platform::Value(static_cast<double>(p.x)),
                                         platform::Value(static_cast<double>(p.y))});
}

platform::Dict settingsState(const Settings& s) {
  using platform::Value;
  auto b = [](uint8_t v) { return Value(v != 0); };
  auto f = [](float v) { return Value(static_cast<double>(v)); };
  return {
      {"time_format", Value(s.time_format)},
      {"day_format", Value(s.day_format)},
      {"unit_format", Value(s.unit_format)},
      {"temp_format", Value(s.temp_format)},
      {"dist_format", Value(s.dist_format)},
      {"speed_format", Value(s.speed_format)},
      {"press_format", Value(s.press_format)},
      {"active_form", Value(s.active_form)},
      {"current_city", Value(s.current_city)},
      {"sounds", Value(s.sounds)},
      {"main_forecast", Value(s.main_forecast)},
      {"landscape_first_form", Value(s.landscape_first_form)},
      {"geo_button", Value(static_cast<int>(s.geo_button))},
      {"prev_form_id", Value(s.prev_form_id)},
      {"current_radar", Value(s.current_radar)},
      {"last_radar_updated_USA", Value(s.last_radar_updated_USA)},
      {"last_radar_updated_Canada", Value(s.last_radar_updated_Canada)},
      {"last_radar_updated_Australia", Value(s.last_radar_updated_Australia)},
      {"radar_USA_rect", rectValue(s.radar_USA_rect)},
      {"radar_Canada_rect", rectValue(s.radar_Canada_rect)},
      {"radar_Australia_rect", rectValue(s.radar_Australia_rect)},
      {"radar_quality", Value(s.radar_quality)},
      {"radar_USA_scale", f(s.radar_USA_scale)},
      {"radar_Canada_scale", f(s.radar_Canada_scale)},
      {"radar_Australia_scale", f(s.radar_Australia_scale)},
      {"scroll_USA_rect", rectValue(s.scroll_USA_rect)},
      {"scroll_Canada_rect", rectValue(s.scroll_Canada_rect)},
      {"scroll_Australia_rect", rectValue(s.scroll_Australia_rect)},
      {"scroll_USA_offset", pointValue(s.scroll_USA_offset)},
      {"scroll_Canada_offset", pointValue(s.scroll_Canada_offset)},
      {"scroll_Australia_offset", pointValue(s.scroll_Australia_offset)},
      {"last_satellite_preview", Value(s.last_satellite_preview)},
      {"satellite_global", b(s.satellite_global)},
      {"satellite_auto_play", b(s.satellite_auto_play)},
      {"satellite_mode", Value(s.satellite_mode)},
      {"double_tap", b(s.double_tap)},
      {"tap_info", b(s.tap_info)},
      {"show_tutorial", b(s.show_tutorial)},
      {"hint_step", Value(s.hint_step)},
      {"tap_reminder", b(s.tap_reminder)},
      {"show_tutorial_at_start", b(s.show_tutorial_at_start)},
      {"graphics_forecast_page", Value(s.graphics_forecast_page)},
      {"home_city", Value(s.home_city)},
      {"app_version", Value(s.app_version)},
      {"next_update", Value(s.next_update)},
  };
}

}  // namespace

Interface::Interface() {
  setName("interface");
}

// Every component is owned by a unique_ptr and released with the interface.
Interface::~Interface() = default;

void Interface::After(double seconds, std::function<void(Interface&)> call) {
  platform::Application* a = app();
  if (!a) return;
  std::weak_ptr<View> weak = weak_from_this();
  // An interface that is not owned by a shared_ptr (never the case in the program) runs nothing.
  if (weak.expired()) return;
  a->loop().after(seconds, [weak, call = std::move(call)] {
    if (auto self = weak.lock()) call(static_cast<Interface&>(*self));
  });
}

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
  // 1. No tutorial until start-up says so.
  allow_tutorial = false;
  need_confirm_after_geo = false;
  tutorial_mode = false;

  // 2. The components whose creation can fail, each on its own.
  if (!Guarded("geo", "init_geo", [this] {
        geo = std::make_unique<GEOlocation>();
        geo->Init_Geo();
      }))
    return *this;
  if (!Guarded("util", "init_util", [this] {
        util = std::make_unique<Util>();
        util->set_settings(&settings);
        util->set_text_lookup([](const std::string& key) { return Localized(key); });
        util->set_language_source([] { return platform::Device::preferredLocalization(); });
      }))
    return *this;
  if (!Guarded("alerts", "init_alerts", [this] { alerts = std::make_unique<Alerts>(); }))
    return *this;
  if (!Guarded("earth", "init_earth", [this] { earth = std::make_unique<Earth>(); })) return *this;
  if (!Guarded("satellite", "init_satellite",
               [this] { satellite = std::make_unique<Satellite>(); }))
    return *this;
  if (!Guarded("satellite_preview", "init_satellite_preview",
               [this] { satellite_preview = std::make_unique<Satellite_Preview>(); }))
    return *this;

  // 3.
  notifications = std::make_unique<Notifications>();

  // 4. Both connections together.
  if (!Guarded("connections", "init_connections", [this] {
        connection_update = std::make_unique<MyConnection>();
        connection_search = std::make_unique<MyConnection>();
        connection_update->Init_Connection();
        connection_search->Init_Connection();
      }))
    return *this;

  // 5.
  earth->Init();
  city_select = std::make_unique<City_Select>();
  city_search = std::make_unique<City_Search>();
  Connect_Tables();
  prefs = std::make_unique<Prefs>();
  if (city_select_view)
    if (auto* field = city_select_view->viewWithTag<platform::TextField>(Tag_Search_Field))
      field->setTextColor(platform::Color::white());

  // 6. The city list with the two default cities, and the carousel.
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

  // 7.
  Apply_Language_Defaults();

  // 8. The other defaults of a fresh record.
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
  settings.home_city = 65535;
  settings.graphics_forecast_page = 1;
  update_failed = false;
  sub_form = Sub_None;

  // 9.
  if (Hints* h = hints()) h->Init_Hint();
  satellite->Init_Satellite();
  satellite_preview->Init_Preview();
  orientation = 0;
  first_startup = true;

  // 10. The stored record and city list, when there are any.
  bool later_start = prefs->Load_Prefs();

  if (later_start) {
    // 11.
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
    After(1.0, [](Interface& self) { self.satellite_preview->Update_Preview(); });
    Make_Update();
  } else {
    // 12. A first start of the installation.
    notifications->Set_Badge_Number(0);
    bottom_panel->Attach_Flags_Bottom(settings.current_city, bottom_view.get());
    settings.active_form = Form_Home;
    tutorial_mode = true;
    settings.current_city = 0;
    settings.last_radar_updated_USA = 0.0;
    settings.last_radar_updated_Canada = 0.0;
    settings.last_radar_updated_Australia = 0.0;
    cities->Need_Update_All();
    putIn(context_view.get(), city_view);
    settings.landscape_first_form = 6;
    Goto_Form(settings.active_form, 0);
    // The question chain starts the first update once it is through.
    platform::AlertView::show(Localized("Sounds"),
                              Localized("Do you want to enable sound effects?"), this,
                              Localized("No"), {Localized("Yes")}, Tag_Sounds_Alert);
  }

  // 13.
  settings.app_version = App_Version;

  // 14.
  if (DetailedBox* box = the_detailed_box()) box->Init_Box();
  if (GraphicsBox* box = the_graphics_box()) box->Init_Box();

  // 15. Set_Format works on the interface's screens whichever object receives it.
  Options().Set_Format();
  Format_Settings().Set_Format();
  satellite->Set_Options();

  // 16.
  settings.prev_form_id = 0;

  // 17.
  main_form = std::make_unique<Main_Form>();
  main_form->Init_Main_Form();
  main_form->Draw_City();
  update = std::make_unique<Update>();

  // 18.
  if (city_select_view)
    if (auto* table = city_select_view->viewWithTag<platform::TableView>(Tag_City_Table))
      table->setEditing(true, true);

  // 19.
  std::string sounds = platform::config().resource_dir + "/sounds/";
  snd_click = std::make_unique<AudioFX>(sounds + "Click.aif");
  snd_bottom_bar_stop = std::make_unique<AudioFX>(sounds + "Bottom_Bar_Stop.aif");
  snd_earth_stop = std::make_unique<AudioFX>(sounds + "Earth_Stop.aif");
  snd_update_done = std::make_unique<AudioFX>(sounds + "Update_Done.aif");

  // 20.
  Localize_Interface();

  // 21.
  register_link = Store_Page_Link;

  // 22.
  home_scroll_block = 0;
  landscape_scroll_block = 0;
  orientation = 0;
  return *this;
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

void Interface::Connect_Views(const std::map<std::string, std::shared_ptr<View>>& views) {
  for (const auto& [name, field] : kViewFields) {
    auto it = views.find(name);
    if (it != views.end() && it->second) this->*field = it->second;
  }
  if (platform::Application* a = app()) {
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

void Interface::Goto_Form(int form, int direction) {
  // 1.
  platform::Rect frame = context_view ? context_view->frame() : platform::Rect{};
  char line[96];
  std::snprintf(line, sizeof line, "Context: %.02f, %.02f", frame.width, frame.height);
  platform::log(line);

  // 2. A push transition; touches wait for its end.
  if ((direction == Push_From_Left || direction == Push_From_Right) && context_view && app()) {
    // A transition still running is replaced: its end will not be reported, so balance it here.
    if (context_view->animations().count("anim")) animationDidStop(false);
    platform::Animation push;
    push.kind = platform::Animation::Kind::Push;
    push.timing = platform::Animation::Timing::EaseInEaseOut;
    push.duration = 0.5;
    push.push_from = direction == Push_From_Left ? 1 : -1;
    std::weak_ptr<View> weak = weak_from_this();
    push.did_stop = [weak](bool finished) {
      if (auto self = weak.lock()) static_cast<Interface&>(*self).animationDidStop(finished);
    };
    context_view->addAnimation("anim", std::move(push));
    app()->beginIgnoringInteractionEvents();
  }

  // 3-5.
  Leave_Form(settings.active_form);
  settings.prev_form_id = settings.active_form;
  settings.active_form = form;
  Enter_Form(form);

  // 6.
  Fit_Tall_Screen(form);
}

void Interface::Leave_Form(int form) {
  switch (form) {
    case Form_Home:
      if (Hints* h = hints()) h->Hide_Hint();
      if (map_view) map_view->setHidden(true);
      takeOut(city_view);
      if (empty_view) empty_view->setBackgroundColor(platform::Color::clear());
      break;
    case Form_Menu:
      takeOut(main_menu_view);
      break;
    case Form_Search_Results:
      takeOut(search_city_view);
      break;
    case Form_Format_Settings:
      takeOut(format_view);
      break;
    case Form_About:
      takeOut(about_view);
      break;
    case Form_Options:
      takeOut(options_view);
      break;
    case Form_Satellite_Options:
      takeOut(satellite_options_view);
      break;
    case Form_City_List:
      if (connection_update) connection_update->reset_busy();
      takeOut(city_select_view);
      break;
    case Form_Reserved:
      if (connection_update) connection_update->reset_busy();
      break;
    case Form_Update_Notice:
      takeOut(update_view);
      takeOut(update_view_landscape);
      break;
    default:
      break;
  }
}

void Interface::Enter_Form(int form) {
  View* container = context_view.get();
  switch (form) {
    case Form_Home: {
      if (DetailedBox* box = the_detailed_box(); box && city_view)
        box->Move_To_Block(city_view->viewWithTag<platform::ScrollView>(Tag_Detailed_Box),
                           home_scroll_block, false);
      if (bottom_panel) bottom_panel->Attach_Flags_Bottom(settings.current_city, bottom_view.get());
      Position_To_Current_City();
      if (map_view) map_view->setHidden(false);
      if (main_form) main_form->Draw_City();
      putIn(container, city_view);
      if (Hints* h = hints()) h->Show_Hint();
      int index = bottom_panel ? bottom_panel->Get_Current_Index() : Bottom_Panel::No_Index;
      Update_Progress(index, forecast.get(), true, true);
      break;
    }
    case Form_Menu:
      putIn(container, main_menu_view);
      break;
    case Form_City_List: {
      // The update cycle pauses while the list is edited.
      if (connection_update) {
        connection_update->Stop();
        connection_update->set_busy();
      }
      if (city_select_view)
        if (auto* table = city_select_view->viewWithTag<platform::TableView>(Tag_City_Table)) {
          if (const platform::IndexPath* selected = table->indexPathForSelectedRow())
            table->deselectRowAtIndexPath(*selected, false);
          table->reloadData();
          table->setHidden(!cities || cities->City_Count() == 0);
        }
      putIn(container, city_select_view);
      break;
    }
    case Form_Search_Results:
      if (search_city_view)
        if (auto* table = search_city_view->viewWithTag<platform::TableView>(Tag_Results_Table)) {
          if (const platform::IndexPath* selected = table->indexPathForSelectedRow())
            table->deselectRowAtIndexPath(*selected, false);
          table->reloadData();
        }
      putIn(container, search_city_view);
      break;
    case Form_Format_Settings:
      putIn(container, format_view);
      break;
    case Form_About:
      putIn(container, about_view);
      break;
    case Form_Satellite_Options:
      putIn(container, satellite_options_view);
      break;
    case Form_Graphs: {
      if (GraphicsBox* box = the_graphics_box()) box->Draw_Forecast();
      putIn(container, forecast);
      if (Hints* h = hints()) h->Show_Hint();
      int index = bottom_panel ? bottom_panel->Get_Current_Index() : Bottom_Panel::No_Index;
      Update_Progress(index, forecast.get(), false, true);
      break;
    }
    case Form_Options:
      if (auto* options = dynamic_cast<Options*>(options_view.get()))
        options->Set_Format();
      else
        Options().Set_Format();
      putIn(container, options_view);
      break;
    case Form_Update_Notice: {
      platform::Application* a = app();
      putIn(container, a && a->isLandscape() ? update_view_landscape : update_view);
      break;
    }
    default:
      break;
  }
}

void Interface::Fit_Tall_Screen(int form) {
  if (!tallScreen()) return;
  switch (form) {
    case Form_Home:
      if (city_view) city_view->setFrame({0, 0, 320, 568});
      if (Main_Form* home = city_form()) {
        if (home->back) home->back->setImageNamed("Back-568h@2x.png");
        if (home->detailed_box) home->detailed_box->setFrame({6, 210, 150, 258});
        if (home->shadow_bottom) home->shadow_bottom->setFrame({4, 448, 153, 23});
      }
      break;
    case Form_Menu:
      // The menu view is wider than the screen on purpose.
      if (main_menu_view) main_menu_view->setFrame({0, 0, 480, 568});
      break;
    case Form_City_List:
    case Form_Search_Results:
    case Form_Format_Settings:
    case Form_About:
    case Form_Options:
    case Form_Satellite_Options: {
      static const std::pair<int, ViewField> forms[] = {
          {Form_City_List, &Interface::city_select_view},
          {Form_Search_Results, &Interface::search_city_view},
          {Form_Format_Settings, &Interface::format_view},
          {Form_About, &Interface::about_view},
          {Form_Options, &Interface::options_view},
          {Form_Satellite_Options, &Interface::satellite_options_view}};
      for (const auto& [id, field] : forms)
        if (id == form && this->*field) (this->*field)->setFrame({0, 0, 320, 568});
      break;
    }
    case Form_Graphs:
      if (forecast) forecast->setFrame({0, 0, 568, 320});
      if (auto* back = dynamic_cast<platform::ImageView*>(graphics_back.get()))
        back->setImageNamed("Back_Landscape-568h@2x.png");
      if (graphics_back) graphics_back->setFrame({0, 0, 568, 320});
      break;
    default:
      break;
  }
}

void Interface::animationDidStop(bool) {
  if (platform::Application* a = app()) a->endIgnoringInteractionEvents();
}

void Interface::alertViewDidDismissWithButtonIndex(platform::AlertView* alert, int index) {
  if (!alert) return;
  switch (alert->tag()) {
    case Tag_Sounds_Alert:
      settings.sounds = index == 1 ? 0 : 1;
      Options().Set_Format();
      need_confirm_after_geo = true;
      After(0.1, [](Interface& self) {
        if (self.geo) self.geo->startUpdates();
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
      After(1.5, [](Interface& self) {
        if (self.satellite_preview) self.satellite_preview->Update_Preview();
      });
      After(0.5, [](Interface& self) { self.Make_Update(); });
      break;
    default:
      // The weather data provider's "Note".
      if (index == 1)
        if (platform::Application* a = app()) a->openURL(Provider_Site_Link);
      break;
  }
}

void Interface::Show_Tutorial_Confirmation() {
  if (tallScreen()) {
    settings.show_tutorial = 0;
    tutorial_mode = false;
    After(1.5, [](Interface& self) {
      if (self.satellite_preview) self.satellite_preview->Update_Preview();
    });
    After(0.5, [](Interface& self) { self.Make_Update(); });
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

namespace {

// The buttons of the forms that button_click serves, by the view they lie in. The tags of the
// first group are served wherever the button lies.
struct Button_Place {
  ViewField view;
  std::vector<int> tags;
};

const Button_Place kButtonPlaces[] = {
    {&Interface::city_view, {90, 92, 310, 320, 330, 1000}},
    {&Interface::main_menu_view, {10, 11, 12, 13, 14, 15}},
    {&Interface::city_select_view, {21, 23, 24, 90}},
    {&Interface::format_view, {80}},
    {&Interface::about_view, {37, 38}},
    {&Interface::options_view, {91}},
    {&Interface::forecast, {40, 1000}},
    {&Interface::update_view, {40, 41}},
    {&Interface::update_view_landscape, {40, 41}},
    {&Interface::satellite_options_view, {52}},
};

// Every button with the tag in the subtree (a tag may be used by another kind of view too).
void Collect_Buttons(View* view, int tag, std::vector<platform::Button*>& out) {
  if (!view) return;
  if (auto* button = dynamic_cast<platform::Button*>(view); button && button->tag() == tag)
    out.push_back(button);
  for (const auto& child : view->subviews()) Collect_Buttons(child.get(), tag, out);
}

}  // namespace

void Interface::Connect_Buttons() {
  std::weak_ptr<View> weak = weak_from_this();
  auto to_interface = [weak](platform::Button* sender) {
    if (auto self = weak.lock()) static_cast<Interface&>(*self).button_click(sender);
  };
  for (const Button_Place& place : kButtonPlaces)
    for (int tag : place.tags) {
      std::vector<platform::Button*> buttons;
      Collect_Buttons((this->*place.view).get(), tag, buttons);
      for (platform::Button* button : buttons) button->setAction(to_interface);
    }
  for (int tag : {City_Search::Tag_Back, City_Search::Tag_Add}) {
    std::vector<platform::Button*> buttons;
    Collect_Buttons(search_city_view.get(), tag, buttons);
    for (platform::Button* button : buttons)
      button->setAction([weak](platform::Button* sender) {
        if (auto self = weak.lock())
          if (auto& results = static_cast<Interface&>(*self).city_search)
            results->button_click(sender);
      });
  }
  if (city_select_view)
    if (auto* field = city_select_view->viewWithTag<platform::TextField>(Tag_Search_Field))
      field->setDelegate(this);
}

void Interface::Connect_Tables() {
  if (city_select_view)
    if (auto* table = city_select_view->viewWithTag<platform::TableView>(Tag_City_Table)) {
      table->setDataSource(city_select.get());
      table->setTableDelegate(city_select.get());
      table->setBackgroundColor(platform::Color::clear());
    }
  if (search_city_view)
    if (auto* table = search_city_view->viewWithTag<platform::TableView>(Tag_Results_Table)) {
      table->setDataSource(city_search.get());
      table->setTableDelegate(city_search.get());
      table->setBackgroundColor(platform::Color::clear());
    }
}

void Interface::button_click(platform::Button* sender) {
  if (!sender) return;
  auto in = [sender](const std::shared_ptr<View>& view, int tag) {
    return view && sender->tag() == tag && sender->isDescendantOfView(view.get());
  };
  switch (sender->tag()) {
    case 90:
      if (geo) geo->startUpdates();
      return;
    case 92:
      if (notifications && bottom_panel) {
        if (bottom_panel->Get_Current_Index() == settings.home_city)
          notifications->Switch_On_Off();
        else
          notifications->Register();
      }
      return;
    case 310:
      Send_Mail();
      return;
    case 320:
      Goto_Form(Form_Menu, Push_From_Right);
      return;
    case 330:
      Open_City_Info();
      return;
    default:
      break;
  }
  platform::Application* a = app();
  if (in(main_menu_view, 10)) {
    Goto_Form(Form_City_List, Push_From_Right);
  } else if (in(main_menu_view, 11)) {
    Goto_Form(Form_Format_Settings, Push_From_Right);
  } else if (in(main_menu_view, 12)) {
    Goto_Form(Form_Options, Push_From_Right);
  } else if (in(main_menu_view, 13)) {
    Goto_Form(Form_About, Push_From_Right);
  } else if (in(main_menu_view, 14)) {
    Goto_Form(Form_Home, Push_From_Left);
  } else if (in(main_menu_view, 15)) {
    Goto_Form(Form_Satellite_Options, Push_From_Right);
  } else if (in(city_select_view, 24)) {
    if (cities && cities->City_Count() >= 1)
      Goto_Form(Form_Menu, Push_From_Left);
    else if (alerts)
      alerts->Show(0);
  } else if (in(city_select_view, 21)) {
    if (city_select && city_select_view)
      if (auto* field = city_select_view->viewWithTag<platform::TextField>(Tag_Search_Field))
        city_select->Start_Searching(field->text());
  } else if (in(city_select_view, 23)) {
    if (city_select) city_select->Delete_Confirmation();
  } else if (in(format_view, 80) || in(about_view, 37) || in(options_view, 91) ||
             in(satellite_options_view, 52)) {
    Goto_Form(Form_Menu, Push_From_Left);
  } else if (in(about_view, 38)) {
    if (a) a->openURL(Maker_Store_Link);
  } else if (in(city_view, 1000) || in(forecast, 1000)) {
    platform::AlertView::show(
        Localized("Note"),
        Localized("Do you want to leave Cirrodyne application and visit ") + Provider_Site_Name,
        this, Localized("No"), {Localized("Yes")});
  } else if (in(update_view, 40) || in(update_view_landscape, 40)) {
    if (a) a->openURL(register_link);
  } else if (in(update_view, 41) || in(update_view_landscape, 41)) {
    Goto_Form(settings.prev_form_id, 0);
  } else if (in(forecast, 40)) {
    Send_Mail();
  }
}

void Interface::Open_City_Info() {
  if (!main_form) return;
  if (sub_form == Sub_Info_Box)
    main_form->Close_Info_Box();
  else
    main_form->Open_Info();
}

bool Interface::textFieldShouldBeginEditing(platform::TextField* field) {
  // While the search field is edited the backdrop lies over the list screen: a touch anywhere
  // closes the keyboard, and one on the search button also searches.
  if (field && empty_view && city_select_view && settings.active_form == Form_City_List &&
      field == city_select_view->viewWithTag(Tag_Search_Field)) {
    empty_view->setFrame(city_select_view->bounds());
    empty_view->setBackgroundColor(platform::Color::clear());
    city_select_view->addSubview(empty_view);
  }
  return true;
}

bool Interface::textFieldShouldReturn(platform::TextField* field) {
  Keyboard_Remove();
  if (field && city_select) city_select->Start_Searching(field->text());
  return true;
}

void Interface::Keyboard_Remove() {
  takeOut(empty_view);
  if (city_select_view)
    if (auto* field = city_select_view->viewWithTag<platform::TextField>(Tag_Search_Field))
      field->resignFirstResponder();
}

void Interface::Make_Update() {
  // A later start asks for the first pass before the update cycle's object is made; the pass then
  // comes at the loop's next turn, as every later one does.
  if (update)
    update->Make_Update();
  else
    After(0.2, [](Interface& self) { self.Make_Update(); });
}

void Interface::Update_Progress(int index, View* view, bool update_current, bool update_forecast) {
  if (update) update->Update_Progress(index, view, update_current, update_forecast);
}

std::string Interface::Version_Text() {
  char text[128];
  std::snprintf(text, sizeof text, "%s %.0f.%.0f.%.0f", Localized("Version").c_str(), 3.0, 2.0,
                6.0);
  return text;
}

void Interface::Localize_Interface() {
  for (const Text_Entry& entry : kTexts) {
    View* container = (this->*entry.view).get();
    if (!container) continue;
    View* view = container->viewWithTag(entry.tag);
    if (!view) continue;
    std::string text = entry.text ? Localized(entry.text) : Version_Text();
    switch (entry.kind) {
      case Text_Kind::Label:
        if (auto* label = dynamic_cast<platform::Label*>(view)) label->setText(text);
        break;
      case Text_Kind::Title:
        if (auto* button = dynamic_cast<platform::Button*>(view)) button->setTitle(text);
        break;
      case Text_Kind::Placeholder:
        if (auto* field = dynamic_cast<platform::TextField*>(view)) field->setPlaceholder(text);
        break;
    }
  }
}

platform::Dict Interface::state() {
  using platform::Value;
  platform::Dict out = settingsState(settings);
  out["sub_form"] = Value(sub_form);
  out["orientation"] = Value(orientation);
  out["first_startup"] = Value(first_startup);
  out["allow_tutorial"] = Value(allow_tutorial);
  out["tutorial_mode"] = Value(tutorial_mode);
  out["need_confirm_after_geo"] = Value(need_confirm_after_geo);
  out["background"] = Value(background);
  out["update_failed"] = Value(update_failed);
  out["need_update_sound"] = Value(need_update_sound);
  out["home_scroll_block"] = Value(home_scroll_block);
  out["landscape_scroll_block"] = Value(landscape_scroll_block);
  out["selected_cell"] = Value(selected_cell);
  out["animation"] = Value(animation);
  out["carousel_index"] =
      Value(bottom_panel ? bottom_panel->Get_Current_Index() : Bottom_Panel::No_Index);
  out["city_count"] = Value(cities ? cities->City_Count() : 0);
  out["connection_update_busy"] = Value(connection_update && connection_update->is_busy());
  out["connection_search_busy"] = Value(connection_search && connection_search->is_busy());
  platform::Application* a = app();
  out["badge"] = Value(a ? a->applicationIconBadgeNumber() : 0);
  return out;
}

platform::Value Interface::city(int index) {
  if (!cities) return {};
  const auto& list = cities->city();
  if (static_cast<unsigned>(index) >= list.size() || !list[static_cast<size_t>(index)]) return {};
  return *list[static_cast<size_t>(index)];
}

void Interface::Send_Mail() {
  platform::Application* app = platform::Application::currentOrNull();
  if (!app) return;
  // 1. The picture has the screen's shape in the current orientation.
  bool landscape = app->isLandscape();
  platform::Rect bounds = app->screenBounds();
  platform::Size size = landscape ? platform::Size{bounds.height, bounds.width}
                                  : platform::Size{bounds.width, bounds.height};
  // 2.-4. The whole current form with the watermark, through PNG and back.
  std::shared_ptr<platform::Image> picture =
      Make_Share_Picture(context_view.get(), size, landscape);
  // 5.-6. This platform always offers a share sheet, so the older sharing path is never taken.
  Share(picture);
  // 7. The picture goes with the last reference to it.
}

void Interface::Share(std::shared_ptr<platform::Image> picture) {
  platform::Application* app = platform::Application::currentOrNull();
  if (!app || !cities || !util || !bottom_panel) return;
  // 1.
  int i = bottom_panel->Get_Current_Index();
  platform::Value t = cities->Get_Param_Current(i, "temperature");
  if (t.isNil()) return;
  // 2.
  std::string date =
      util->Get_Date_String_Year(app->loop().now(), settings.day_format, settings.time_format);
  std::string text = Share_Text(date, cities->City_Name(i).value_or(""),
                                util->Get_Temp(t.asInt(), settings.temp_format),
                                util->Get_Temp_String(settings.temp_format));
  // 3.-5. The provider and the excluded services go with the sheet.
  Present_Share_Sheet(text, std::move(picture));
}
