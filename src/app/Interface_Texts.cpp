// The texts of the interface: every label and button title of the forms in the interface language.
#include <cstdio>
#include <iterator>
#include <span>
#include <string>

#include "app/Interface.h"
#include "app/Localization.h"
#include "cities/City_Search.h"
#include "home/Main_Form.h"
#include "platform/Button.h"
#include "platform/Label.h"
#include "platform/TextField.h"
#include "satellite/Satellite.h"
#include "settings_screens/About.h"
#include "settings_screens/Format_Settings.h"
#include "settings_screens/Options.h"
#include "settings_screens/Screen_Controls.h"

namespace {

using platform::View;

// How Localize_Interface sets an entry's text.
enum class Text_Kind { Label, Title, Placeholder };

// One row of the text tables: where a control is found, what it says and how the text is set. Rows
// hold no pointer to a live view, so the tables can be constant and Localize_Interface finds the
// controls afresh on each call.
struct Text_Entry {
  // A pointer to a member of Interface: it tells which field holds the form, not the form itself,
  // and gives a view only once applied to an Interface object.
  Interface::ViewField view;
  // Searched for inside that form only, so a tag has to be unique within its own form, not across
  // the whole interface.
  int tag;
  // The key handed to Localized, so changing the wording here also changes which entry is looked
  // up. A null pointer marks the row whose text comes from Version_Text.
  const char* text;
  // Has to match the class of the control: a button's row marked Label fails the cast in
  // Localize_Interface and the button silently keeps its old title.
  Text_Kind kind;
};

// Short names for the last column of the tables. The unnamed namespace keeps them inside this
// source file.
constexpr Text_Kind L = Text_Kind::Label;
constexpr Text_Kind T = Text_Kind::Title;
constexpr Text_Kind P = Text_Kind::Placeholder;

using FS = Format_Settings;

// The texts of the forms, in the order they are set; the version text of about_view is built
// apart. The miles caption carries a space on each side on purpose.
const Text_Entry kTexts[] = {
    {&Interface::main_view, Main_Form::Tag_Wind_Title, "Wind", L},
    {&Interface::main_view, Main_Form::Tag_Humidity_Title, "Humidity", L},
    {&Interface::main_view, Main_Form::Tag_Dew_Point_Title, "Dew Point", L},
    {&Interface::main_view, Main_Form::Tag_Pressure_Title, "Pressure", L},
    {&Interface::main_view, Main_Form::Tag_Trend_Title, "Bar.Trend", L},
    {&Interface::main_view, Main_Form::Tag_Visibility_Title, "Visibility", L},
    {&Interface::main_menu_view, Tag_Menu_City_Manager, "City Manager", T},
    {&Interface::main_menu_view, Tag_Menu_Format_Settings, "Format Settings", T},
    {&Interface::main_menu_view, Tag_Menu_Options, "Main Options", T},
    {&Interface::main_menu_view, Tag_Menu_About, "About App", T},
    {&Interface::main_menu_view, Tag_Menu_Satellite_Options, "Satellite Options", T},
    {&Interface::main_menu_view, Tag_Menu_Back, "Back to Home Screen", T},
    {&Interface::format_view, FS::Tag_Time_Title, "Time", L},
    {&Interface::format_view, Switch_Caption(FS::Tag_Time_Switch, 0), "12 hours", L},
    {&Interface::format_view, Switch_Caption(FS::Tag_Time_Switch, 1), "24 hours", L},
    {&Interface::format_view, FS::Tag_Date_Title, "Date", L},
    {&Interface::format_view, Switch_Caption(FS::Tag_Date_Switch, 0), "Month/Day", L},
    {&Interface::format_view, Switch_Caption(FS::Tag_Date_Switch, 1), "Day/Month", L},
    {&Interface::format_view, FS::Tag_Temp_Title, "Temp.", L},
    {&Interface::format_view, FS::Tag_Distance_Title, "Distance", L},
    {&Interface::format_view, Switch_Caption(FS::Tag_Distance_Switch, 0), "km", L},
    {&Interface::format_view, Switch_Caption(FS::Tag_Distance_Switch, 1), " ml ", L},
    {&Interface::format_view, FS::Tag_Speed_Title, "Speed", L},
    {&Interface::format_view, FS::Segment_Caption(FS::Tag_Speed_First_Segment, 0), "mph", L},
    {&Interface::format_view, FS::Segment_Caption(FS::Tag_Speed_First_Segment, 1), "km/h", L},
    {&Interface::format_view, FS::Segment_Caption(FS::Tag_Speed_First_Segment, 2), "m/s", L},
    {&Interface::format_view, FS::Segment_Caption(FS::Tag_Speed_First_Segment, 3), "knot", L},
    {&Interface::format_view, FS::Tag_Pressure_Title, "Pressure", L},
    {&Interface::format_view, FS::Segment_Caption(FS::Tag_Pressure_First_Segment, 0), "mb", L},
    {&Interface::format_view, FS::Segment_Caption(FS::Tag_Pressure_First_Segment, 2), "torr", L},
    {&Interface::format_view, FS::Segment_Caption(FS::Tag_Pressure_First_Segment, 3), "kPa", L},
    {&Interface::format_view, FS::Tag_Back, "Back to menu", T},
    {&Interface::city_select_view, Tag_Geo_Location, "Use GEO location", T},
    {&Interface::city_select_view, Tag_Search_Field, "Enter City Name...", P},
    {&Interface::city_select_view, Tag_City_Search, "Search", T},
    {&Interface::city_select_view, Tag_City_Delete, "Delete Selected", T},
    {&Interface::city_select_view, Tag_City_List_Done, "Done", T},
    {&Interface::search_city_view, City_Search::Tag_Back, "Cancel", T},
    {&Interface::search_city_view, City_Search::Tag_Add, "Done", T},
    {&Interface::about_view, About::Tag_Version, nullptr, L},
    {&Interface::about_view, About::Tag_Maker, "Developed by Brightloom", L},
    {&Interface::about_view, About::Tag_Back, "Back to menu", T},
    {&Interface::about_view, About::Tag_More_Apps_Label, "Get More Apps!", L},
    {&Interface::options_view, Options::Tag_Sounds_Title, "Sounds", L},
    {&Interface::options_view, Switch_Caption(Options::Tag_Sounds_Switch, 0), "ON", L},
    {&Interface::options_view, Switch_Caption(Options::Tag_Sounds_Switch, 1), "OFF", L},
    {&Interface::options_view, Options::Tag_Main_Forecast_Title, "Main Forecast", L},
    {&Interface::options_view, Switch_Caption(Options::Tag_Main_Forecast_Switch, 0), "48 hours", L},
    {&Interface::options_view, Switch_Caption(Options::Tag_Main_Forecast_Switch, 1), "15 days", L},
    {&Interface::options_view, Options::Tag_Double_Tap_Title, "Double-Tap", L},
    {&Interface::options_view, Switch_Caption(Options::Tag_Double_Tap_Switch, 0), "ON", L},
    {&Interface::options_view, Switch_Caption(Options::Tag_Double_Tap_Switch, 1), "OFF", L},
    {&Interface::options_view, Options::Tag_Tutorial_Title, "Tutorial Mode", L},
    {&Interface::options_view, Switch_Caption(Options::Tag_Tutorial_Switch, 0), "ON", L},
    {&Interface::options_view, Switch_Caption(Options::Tag_Tutorial_Switch, 1), "OFF", L},
    {&Interface::options_view, Options::Tag_Icon_Temperature_Title, "Temperature on the icon", L},
    {&Interface::options_view, Switch_Caption(Options::Tag_Icon_Temperature_Switch, 0), "ON", L},
    {&Interface::options_view, Switch_Caption(Options::Tag_Icon_Temperature_Switch, 1), "OFF", L},
    {&Interface::options_view, Options::Tag_Back, "Back to menu", T},
    {&Interface::satellite_options_view, Satellite::Tag_Global_Title, "Global sat.", L},
    {&Interface::satellite_options_view, Satellite::Tag_Auto_Play_Title, "Animation auto play", L},
    {&Interface::satellite_options_view, Satellite::Tag_Global_On, "ON", L},
    {&Interface::satellite_options_view, Satellite::Tag_Global_Off, "OFF", L},
    {&Interface::satellite_options_view, Satellite::Tag_Auto_Play_On, "ON", L},
    {&Interface::satellite_options_view, Satellite::Tag_Auto_Play_Off, "OFF", L},
    {&Interface::satellite_options_view, Satellite::Tag_Options_Back, "Back to menu", T},
    {&Interface::info_view, Main_Form::Title_Of(Main_Form::Tag_Local_Time), "Local Time", L},
    {&Interface::info_view, Main_Form::Title_Of(Main_Form::Tag_Station), "Reporting Station", L},
    {&Interface::info_view, Main_Form::Title_Of(Main_Form::Tag_Sunrise), "Sunrise Time", L},
    {&Interface::info_view, Main_Form::Title_Of(Main_Form::Tag_Sunset), "Sunset Time", L},
    {&Interface::info_view, Main_Form::Title_Of(Main_Form::Tag_Latitude), "Latitude", L},
    {&Interface::info_view, Main_Form::Title_Of(Main_Form::Tag_Longitude), "Longitude", L},
};
// Adding or dropping a row stops the build until this number is changed as well, so a row cannot
// get lost unnoticed. The rows of kAddedTexts are not counted.
static_assert(std::size(kTexts) == 72);

// Texts of views the desktop adds to the forms, set the same way after the others.
const Text_Entry kAddedTexts[] = {
    {&Interface::about_view, About::Tag_Mail_Label, "Contact Support", L},
};

}  // namespace

// Splits App_Version by integer division: 326 gives 326 / 100 = 3, then 32 % 10 = 2, then 326 % 10
// = 6. The first number is not cut to one digit, so 1005 would give 10.0.5.
std::string Interface::Version_Text() {
  // snprintf is given the array's size, so a very long translation of the word is cut at 127
  // characters, losing the digits at the end first, and the result is still terminated.
  char text[128];
  // Each digit of the version stands apart: 3.26 is shown as 3.2.6.
  std::snprintf(text, sizeof text, "%s %d.%d.%d", Localized("Version").c_str(), App_Version / 100,
                App_Version / 10 % 10, App_Version % 10);
  // The return type makes a std::string of the array, so nothing points into this local buffer
  // after the call.
  return text;
}

// Finish_Start calls this once the forms are connected. Each text is made from its key and not
// from what the control shows, so running it again starts from the same keys and does not
// translate a translation.
void Interface::Localize_Interface() {
  using Texts = std::span<const Text_Entry>;
  // The two tables have different lengths and so different types; spans let one loop go through
  // both. Should both name the same control, the text from kAddedTexts would stay, being set last.
  for (Texts texts : {Texts(kTexts), Texts(kAddedTexts)}) {
    for (const Text_Entry& entry : texts) {
      // Applies the row's member pointer to this object. The raw pointer is only borrowed for this
      // pass; the interface's field goes on holding the view.
      View* container = (this->*entry.view).get();
      // A form that was not connected costs only its own rows; the loop goes on with the others.
      if (!container) continue;
      View* view = container->viewWithTag(entry.tag);
      // In the same way, a tag the form does not contain skips just this row, so a mistyped tag
      // shows up as an untranslated control and not as an error.
      if (!view) continue;
      // The null test has to come before the lookup, since a null pointer is no key. In the tables
      // above only the row of About::Tag_Version takes the second branch.
      std::string text = entry.text ? Localized(entry.text) : Version_Text();
      // Every kind has its case and there is no default, which lets a compiler warn when a new
      // Text_Kind is not handled here.
      switch (entry.kind) {
        case Text_Kind::Label:
          // The tag lookup gives a plain View, so the cast checks that it really is a label before
          // its text is set.
          if (auto* label = dynamic_cast<platform::Label*>(view)) label->setText(text);
          break;
        case Text_Kind::Title:
          // Buttons take their text through setTitle, which is why their rows need a kind of their
          // own.
          if (auto* button = dynamic_cast<platform::Button*>(view)) button->setTitle(text);
          break;
        case Text_Kind::Placeholder:
          // Used by one row so far, the search field of city_select_view; its hint is set here,
          // while its text colour is set in Create_Components.
          if (auto* field = dynamic_cast<platform::TextField*>(view)) field->setPlaceholder(text);
          break;
      }
    }
  }
}
