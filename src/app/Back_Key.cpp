// Escape as the screen's back or close button.
#include "app/Back_Key.h"

#include "app/Globals.h"
#include "app/Interface.h"
#include "cities/City_Search.h"
#include "details/DetailedBox.h"
#include "home/Main_Form.h"
#include "platform/Application.h"
#include "satellite/Satellite.h"
#include "settings_screens/About.h"
#include "settings_screens/Format_Settings.h"
#include "settings_screens/Options.h"

namespace {

// A person's tap on the middle of `view`, through the same touch path as the mouse, so that the
// button sounds, highlights and acts as when clicked; nothing when the view is not on screen or
// something covers its middle.
bool Tap(platform::View* view) {
  platform::Application* app = platform::Application::currentOrNull();
  if (!app || !view || !view->isDescendantOfView(app->window())) return false;
  platform::Point o = view->originOnScreen();
  platform::Point c{o.x + view->frame().width / 2, o.y + view->frame().height / 2};
  platform::View* hit = app->window()->hitTest(c);
  if (!hit || !hit->isDescendantOfView(view)) return false;
  app->touchDown(c);
  app->touchUp(c);
  return true;
}

bool Tap_Tag(const std::shared_ptr<platform::View>& form, int tag) {
  return form && Tap(form->viewWithTag(tag));
}

}  // namespace

bool Back_Key(Interface& iface) {
  if (platform::Application* app = platform::Application::currentOrNull();
      app && app->firstResponder()) {
    iface.Keyboard_Remove();
    return true;
  }
  switch (iface.settings.active_form) {
    case Form_Home:
    case Form_Graphs:
      if (iface.sub_form == Sub_Satellite)
        return Tap_Tag(iface.satellite_view, Satellite::Tag_Close);
      if (iface.sub_form == Sub_Info_Box && iface.main_form) {
        iface.main_form->Close_Info_Box();
        return true;
      }
      // A tap on the enlarged detailed box closes it.
      if (iface.sub_form == Sub_Detail_Enlarged) return Tap(the_detailed_big_box());
      return false;
    case Form_Menu:
      return Tap_Tag(iface.main_menu_view, Tag_Menu_Back);
    case Form_City_List:
      return Tap_Tag(iface.city_select_view, Tag_City_List_Done);
    case Form_Search_Results:
      return Tap_Tag(iface.search_city_view, City_Search::Tag_Back);
    case Form_Format_Settings:
      return Tap_Tag(iface.format_view, Format_Settings::Tag_Back);
    case Form_About:
      return Tap_Tag(iface.about_view, About::Tag_Back);
    case Form_Options:
      return Tap_Tag(iface.options_view, Options::Tag_Back);
    case Form_Satellite_Options:
      return Tap_Tag(iface.satellite_options_view, Satellite::Tag_Options_Back);
    case Form_Update_Notice:
      return Tap_Tag(iface.update_view, Tag_Notice_Close) ||
             Tap_Tag(iface.update_view_landscape, Tag_Notice_Close);
    default:
      return false;
  }
}
