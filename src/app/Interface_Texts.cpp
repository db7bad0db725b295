// The texts of the interface: every label and button title of the forms in the interface language.
#include <cstdio>
#include <iterator>
#include <span>
#include <string>

#include "app/Interface.h"
#include "app/Localization.h"
#include "platform/Button.h"
#include "platform/Label.h"
#include "platform/TextField.h"
#include "settings_screens/About.h"
#include "settings_screens/Format_Settings.h"
#include "settings_screens/Options.h"

namespace {

using platform::View;

// How Localize_Interface sets an entry's text.
enum class Text_Kind { Label, Title, Placeholder };

// One row names a form, a view within it, the text and the setter to use. Form and tag are needed
// together because tags repeat: tag 10 occurs in main_menu_view, format_view, options_view and
// satellite_options_view.
struct Text_Entry {
  // A pointer to a member, not to a view, so the tables can be constant and exist before any form
  // does. Localize_Interface resolves it on its own object at each call.
  Interface::ViewField view;
  int tag;
  // The key handed to Localized, not the final text. Null marks the row whose text comes from
  // Version_Text.
  const char* text;
  // Must agree with the real class of the view, since a row of the wrong kind sets nothing and
  // reports nothing.
  Text_Kind kind;
};

// One-letter names for the last column of the tables; each picks the setter used for its row.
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
    {&Interface::format_view, Format_Settings::Tag_Back, "Back to menu", T},
    {&Interface::city_select_view, 90, "Use GEO location", T},
    {&Interface::city_select_view, 20, "Enter City Name...", P},
    {&Interface::city_select_view, 21, "Search", T},
    {&Interface::city_select_view, 23, "Delete Selected", T},
    {&Interface::city_select_view, 24, "Done", T},
    {&Interface::search_city_view, 31, "Cancel", T},
    {&Interface::search_city_view, 32, "Done", T},
    {&Interface::about_view, About::Tag_Version, nullptr, L},
    {&Interface::about_view, About::Tag_Maker, "Developed by Brightloom", L},
    {&Interface::about_view, About::Tag_Back, "Back to menu", T},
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
    {&Interface::options_view, Options::Tag_Back, "Back to menu", T},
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
// Adding or dropping a row stops the build until this number is changed too, so a row cannot
// vanish unnoticed. The rows of kAddedTexts are not counted.
static_assert(std::size(kTexts) == 72);

// Texts of views the desktop adds to the forms, set the same way after the others.
const Text_Entry kAddedTexts[] = {
    {&Interface::about_view, About::Tag_Mail_Label, "Contact Support", L},
};

}  // namespace

// The number is split by integer arithmetic: for 326, 326 / 100 is 3, 326 / 10 % 10 is 2 and 326 %
// 10 is 6. The first part may grow past one digit, as 1204 gives 12.0.4; the other two are one
// digit each.
std::string Interface::Version_Text() {
  // snprintf writes at most 127 bytes and a closing zero, so a very long translation of the word
  // shortens the result instead of running past the buffer.
  char text[128];
  // Each digit of the version stands apart: 3.26 is shown as 3.2.6.
  std::snprintf(text, sizeof text, "%s %d.%d.%d", Localized("Version").c_str(), App_Version / 100,
                App_Version / 10 % 10, App_Version % 10);
  return text;
}

// Texts are derived from the keys in the tables and not from what the views show at the moment, so
// the method can run again and replaces the earlier texts. Anything else written to these views is
// overwritten by it.
void Interface::Localize_Interface() {
  using Texts = std::span<const Text_Entry>;
  // The two tables are arrays of different lengths, hence different types; the spans let one loop
  // walk both, kAddedTexts last.
  for (Texts texts : {Texts(kTexts), Texts(kAddedTexts)}) {
    for (const Text_Entry& entry : texts) {
      // Reads the form's pointer from this object. A form that was never connected is null and its
      // rows are passed over, so a layout lacking some forms still gets the rest of its texts.
      View* container = (this->*entry.view).get();
      if (!container) continue;
      // The search starts at the form and not at the whole interface; with repeated tags a wider
      // search could find a view of another form.
      View* view = container->viewWithTag(entry.tag);
      if (!view) continue;
      // The null test has to come before Localized, which would otherwise be given a null key for
      // the version row.
      std::string text = entry.text ? Localized(entry.text) : Version_Text();
      switch (entry.kind) {
        case Text_Kind::Label:
          // The cast guards against a tag that belongs to another class of view in the layout:
          // such a view keeps its text. The two cases below work the same way.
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
}
