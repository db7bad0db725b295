// The central controller and root view: creates every component once, in a fixed order, holds the
// settings record, the view of every form and the shared state flags, and switches forms.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/Settings.h"
#include "app/Version.h"
#include "platform/AlertView.h"
#include "platform/Driver.h"
#include "platform/TextField.h"
#include "platform/View.h"

class GEOlocation;
class Util;
class Alerts;
class Earth;
class Satellite;
class Satellite_Preview;
class Notifications;
class MyConnection;
class City_Select;
class City_Search;
class Prefs;
class Cities;
class Bottom_Panel;
class Main_Form;
class Update;
class AudioFX;
class Hints;
class RootViewController;
class MailComposerViewController;

// Forms: the values of active_form and prev_form_id.
constexpr int Form_Home = 0;
constexpr int Form_Menu = 1;
constexpr int Form_City_List = 2;
constexpr int Form_Search_Results = 3;
constexpr int Form_Format_Settings = 4;
constexpr int Form_About = 5;
constexpr int Form_Graphs = 6;
constexpr int Form_Options = 10;
constexpr int Form_Reserved = 12;
constexpr int Form_Satellite_Options = 13;
constexpr int Form_Update_Notice = 14;

// What is open over the home form: the values of sub_form.
constexpr int Sub_None = 0;
constexpr int Sub_Satellite = 2;
constexpr int Sub_Detail_Enlarged = 3;
constexpr int Sub_Info_Box = 4;

// Transitions of Goto_Form; any other direction switches without animation.
constexpr int Push_From_Left = 2;
constexpr int Push_From_Right = 3;

// Alerts whose delegate is the interface.
constexpr int Tag_Sounds_Alert = 100;
constexpr int Tag_Tutorial_Alert = 200;

// Views found by tag inside the forms.
constexpr int Tag_Search_Field = 20;   // city_select_view: the city name field
constexpr int Tag_City_Table = 22;     // city_select_view: the city list table
constexpr int Tag_Results_Table = 30;  // search_city_view: the search results table
constexpr int Tag_Detailed_Box = 90;   // city_view: the small detailed box

// The buttons of the forms without a controller of their own, and the city list's buttons.
// main_menu_view:
constexpr int Tag_Menu_City_Manager = 10;
constexpr int Tag_Menu_Format_Settings = 11;
constexpr int Tag_Menu_Options = 12;
constexpr int Tag_Menu_About = 13;
constexpr int Tag_Menu_Back = 14;  // "Back to Home Screen"
constexpr int Tag_Menu_Satellite_Options = 15;
// city_select_view (the location button of city_view has Tag_Geo_Location too):
constexpr int Tag_Geo_Location = 90;
constexpr int Tag_City_Search = 21;
constexpr int Tag_City_Delete = 23;
constexpr int Tag_City_List_Done = 24;
// city_view and forecast:
constexpr int Tag_Menu_Button = 320;     // city_view: opens the menu
constexpr int Tag_Forecast_Mail = 40;    // forecast: sends the forecast by mail
constexpr int Tag_Provider_Link = 1000;  // both: asks to visit the weather provider's site
// update_view and update_view_landscape, the update notice:
constexpr int Tag_Notice_Download = 40;
constexpr int Tag_Notice_Close = 41;

// Addresses opened from the forms.
constexpr const char* Store_Page_Link = "https://apps.cirrodyne.example/cirrodyne";
// The maker's page in the store, with all of its applications ("Get More Apps!").
constexpr const char* Maker_Store_Link = "https://apps.cirrodyne.example/developer/brightloom";

// Where the support mail goes.
constexpr const char* Support_Address = "support@cirrodyne.example";

namespace platform {
class Button;
class Image;
}  // namespace platform

class Interface : public platform::View,
                  public platform::AlertViewDelegate,
                  public platform::TextFieldDelegate,
                  public platform::DriverHost {
 public:
  Interface();
  ~Interface() override;
  const char* className() const override { return "Interface"; }

  // A view field, for the tables that name the form a text or a button lies in.
  using ViewField = std::shared_ptr<platform::View> Interface::*;

  // Start-up: creates the components in their order, applies the defaults, loads the stored
  // record and city list, shows the first form and starts the update cycle (or, on a first start,
  // the question chain). A guarded creation that throws ends it with an "Init_Interface" alert.
  Interface& Init_Interface();

  // Takes the views the layout made, by field name, and makes them known to the driver.
  void Connect_Views(const std::map<std::string, std::shared_ptr<platform::View>>& views);
  // The view field of that name ("city_view", ...), or nullptr.
  std::shared_ptr<platform::View> View_Field(const std::string& name) const;

  // The only way to change active_form.
  void Goto_Form(int form, int direction);
  // The end of a push transition: touches are accepted again.
  void animationDidStop(bool finished);
  void alertViewDidDismissWithButtonIndex(platform::AlertView* alert, int index) override;
  // The tutorial question once the first location lookup has finished.
  void Show_Tutorial_Confirmation();
  // Turns the globe to the current city and stores the index in current_city.
  void Position_To_Current_City();
  // The buttons of every form: by the sender's tag first, then by the form it lies in.
  void button_click(platform::Button* sender);
  // Shares the current forecast picture.
  void Send_Mail();
  // Presents the share sheet with the current city's line of text and `picture` (may be null);
  // nothing when the city has no temperature.
  void Share(std::shared_ptr<platform::Image> picture);
  // Opens or closes the city information box of the home form.
  void Open_City_Info();
  // The search field of the city list: editing is always allowed, and the return key closes the
  // keyboard and searches for the field's text.
  bool textFieldShouldBeginEditing(platform::TextField* field) override;
  bool textFieldShouldReturn(platform::TextField* field) override;
  // Closes the keyboard: the backdrop goes and the search field gives the keyboard up.
  void Keyboard_Remove();

  // The update cycle's pass and status display (their work lives in Update and Update_Status).
  void Make_Update();
  void Update_Progress(int index, platform::View* view, bool update_current, bool update_forecast);

  // Sets the texts of the forms' labels and buttons in the interface language.
  void Localize_Interface();
  // "Version 3.2.6" in the interface language.
  static std::string Version_Text();

  // The views with their classes, or nullptr when the layout made something else.
  Hints* hints() const;
  Main_Form* city_form() const;

  // DriverHost.
  platform::Dict state() override;
  platform::Value city(int index) override;

  // Tests set this to make a guarded creation fail: it is called with the component's name
  // ("geo", "util", "alerts", "earth", "satellite", "satellite_preview", "connections") just
  // before that creation, and an exception it throws is handled as the creation's own.
  static inline std::function<void(const std::string& component)> creation_check;

  // Views of the layout.
  std::shared_ptr<platform::View> context_view;
  std::shared_ptr<platform::View> city_view;
  std::shared_ptr<platform::View> main_view;
  std::shared_ptr<platform::View> map_view;
  std::shared_ptr<platform::View> bottom_view;
  std::shared_ptr<platform::View> left_view;
  std::shared_ptr<platform::View> main_menu_view;
  std::shared_ptr<platform::View> city_select_view;
  std::shared_ptr<platform::View> search_city_view;
  std::shared_ptr<platform::View> format_view;
  std::shared_ptr<platform::View> options_view;
  std::shared_ptr<platform::View> satellite_options_view;
  std::shared_ptr<platform::View> about_view;
  std::shared_ptr<platform::View> forecast;
  std::shared_ptr<platform::View> update_view;
  std::shared_ptr<platform::View> update_view_landscape;
  std::shared_ptr<platform::View> empty_view;
  std::shared_ptr<platform::View> hints_view;
  std::shared_ptr<platform::View> info_view;
  std::shared_ptr<platform::View> satellite_view;
  std::shared_ptr<platform::View> graphics_back;
  std::shared_ptr<platform::View> tool_bar;
  std::shared_ptr<platform::View> tool_bar_landscape;
  MailComposerViewController* send_mail = nullptr;
  RootViewController* view_controller = nullptr;

  // Components, created by Init_Interface and kept for the life of the process.
  std::unique_ptr<GEOlocation> geo;
  std::unique_ptr<Util> util;
  std::unique_ptr<Alerts> alerts;
  std::unique_ptr<Earth> earth;
  std::unique_ptr<Satellite> satellite;
  std::unique_ptr<Satellite_Preview> satellite_preview;
  std::unique_ptr<Notifications> notifications;
  std::unique_ptr<MyConnection> connection_update;
  std::unique_ptr<MyConnection> connection_search;
  std::unique_ptr<City_Select> city_select;
  // The search results table; it works with city_select, so it is made and kept beside it.
  std::unique_ptr<City_Search> city_search;
  std::unique_ptr<Prefs> prefs;
  std::unique_ptr<Cities> cities;
  std::unique_ptr<Bottom_Panel> bottom_panel;
  std::unique_ptr<Main_Form> main_form;
  std::unique_ptr<Update> update;
  std::unique_ptr<AudioFX> snd_click;
  std::unique_ptr<AudioFX> snd_bottom_bar_stop;
  std::unique_ptr<AudioFX> snd_earth_stop;
  std::unique_ptr<AudioFX> snd_update_done;
  std::string register_link;

  // State shared by the components.
  Settings settings;
  Radar_Region_State radar_Germany;  // beside the record, which holds the other regions'
  int sub_form = Sub_None;
  int orientation = 0;
  bool first_startup = false;
  bool allow_tutorial = false;
  bool tutorial_mode = false;
  bool need_confirm_after_geo = false;
  bool background = false;
  bool update_failed = false;
  bool need_update_sound = false;
  int home_scroll_block = 0;
  int landscape_scroll_block = 0;
  int selected_cell = 0;
  bool animation = false;

 private:
  bool Guarded(const char* component, const char* message, const std::function<void()>& create);
  // The parts of Init_Interface, in their order. Create_Components answers false when a guarded
  // creation failed, which ends the start-up.
  bool Create_Components();
  void Apply_Language_Defaults();
  void Apply_Record_Defaults();
  void Resume_Later_Start();
  void Begin_First_Start();
  void Finish_Start();
  void Leave_Form(int form);
  void Enter_Form(int form);
  void Fit_Tall_Screen(int form);
  // Sends the buttons of the button tables to button_click, the results screen's buttons to
  // city_search, and the search field's events here.
  void Connect_Buttons();
  // Makes city_select and city_search serve their tables.
  void Connect_Tables();
};
