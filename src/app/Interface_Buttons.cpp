// The controls of the interface: the buttons of every form, the tables of the city screens and the
// search field.
#include <memory>
#include <vector>

#include "app/AudioFX.h"
#include "app/Interface.h"
#include "app/Localization.h"
#include "cities/City_Search.h"
#include "cities/City_Select.h"
#include "cities/GEOlocation.h"
#include "data/Alerts.h"
#include "data/Cities.h"
#include "data/Update.h"
#include "home/Bottom_Panel.h"
#include "home/Main_Form.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/TableView.h"
#include "platform/TextField.h"
#include "push/Notifications.h"
#include "satellite/Satellite.h"
#include "settings_screens/About.h"
#include "settings_screens/Format_Settings.h"
#include "settings_screens/Options.h"

namespace {

using platform::View;

// The buttons of the forms that button_click serves, by the view they lie in. The tags of the
// first group are served wherever the button lies.
struct Button_Place {
  // A pointer to member rather than the view itself, so the table can be constant and exist before
  // the layout has made a view; Connect_Buttons resolves it against the interface when it runs.
  Interface::ViewField view;
  std::vector<int> tags;
};

// Connect_Buttons gives an action only to the tags listed here, so a new button needs an entry in
// its form's row as well as a branch in button_click. Tags may repeat between forms:
// Tag_Notice_Download and Tag_Forecast_Mail are both 40 and are told apart by the view they lie
// in.
const Button_Place kButtonPlaces[] = {
    {&Interface::city_view,
     {Tag_Geo_Location, Notifications::Tag_Push_Button, Main_Form::Tag_Share_Button,
      Tag_Menu_Button, Main_Form::Tag_Info_Button, Tag_Provider_Link}},
    {&Interface::main_menu_view,
     {Tag_Menu_City_Manager, Tag_Menu_Format_Settings, Tag_Menu_Options, Tag_Menu_About,
      Tag_Menu_Back, Tag_Menu_Satellite_Options}},
    {&Interface::city_select_view,
     {Tag_City_Search, Tag_City_Delete, Tag_City_List_Done, Tag_Geo_Location}},
    {&Interface::format_view, {Format_Settings::Tag_Back}},
    {&Interface::about_view, {About::Tag_Back, About::Tag_More_Apps}},
    {&Interface::options_view, {Options::Tag_Back}},
    {&Interface::forecast, {Tag_Forecast_Mail, Tag_Provider_Link}},
    {&Interface::update_view, {Tag_Notice_Download, Tag_Notice_Close}},
    {&Interface::update_view_landscape, {Tag_Notice_Download, Tag_Notice_Close}},
    {&Interface::satellite_options_view, {Satellite::Tag_Options_Back}},
};

// Every button with the tag in the subtree (a tag may be used by another kind of view too).
void Collect_Buttons(View* view, int tag, std::vector<platform::Button*>& out) {
  if (!view) return;
  // Class and tag must both match. In city_view the value 90 is Tag_Geo_Location and also
  // Tag_Detailed_Box, and the cast keeps the box, a scroll view, out of the result.
  if (auto* button = dynamic_cast<platform::Button*>(view); button && button->tag() == tag)
    out.push_back(button);
  // The search goes on below a match and through all siblings, so buttons that share a tag are all
  // connected.
  for (const auto& child : view->subviews()) Collect_Buttons(child.get(), tag, out);
}

}  // namespace

void Interface::Connect_Buttons() {
  // The interface holds the views and the views hold these actions, so a strong pointer here would
  // keep them all alive in a cycle. The weak pointer is empty until a shared_ptr owns the
  // interface; connected before that, the buttons would sound but do nothing.
  std::weak_ptr<View> weak = weak_from_this();
  // Every button served here also clicks, before its action, as the interface file connects
  // them to button_sound.
  auto to_interface = [weak](platform::Button* sender) {
    button_sound(sender);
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
        button_sound(sender);
        // city_search is looked up at the click, not captured, so the buttons can be connected
        // before Init_Interface has created it. Until then a click only sounds.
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
      // The tables receive the plain pointers held at this moment, unlike the buttons, which look
      // their target up later. City_select and city_search must therefore exist before this runs.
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
  // True only when the sender has the tag and lies inside the given view. A form the layout did
  // not make gives false, so its branch is passed over.
  auto in = [sender](const std::shared_ptr<View>& view, int tag) {
    return view && sender->tag() == tag && sender->isDescendantOfView(view.get());
  };
  // These tags act by number alone, which lets the location button work in both city_view and
  // city_select_view. Each case returns, so a button in another form that reused one of these
  // values would end here and not reach the chain below.
  switch (sender->tag()) {
    case Tag_Geo_Location:
      if (geo) geo->startUpdates();
      return;
    case Notifications::Tag_Push_Button:
      if (notifications && bottom_panel) {
        // For the home city the button switches notifications on or off; for another city it
        // registers instead.
        if (bottom_panel->Get_Current_Index() == settings.home_city)
          notifications->Switch_On_Off();
        else
          notifications->Register();
      }
      return;
    case Main_Form::Tag_Share_Button:
      Send_Mail();
      return;
    case Tag_Menu_Button:
      Goto_Form(Form_Menu, Push_From_Right);
      return;
    case Main_Form::Tag_Info_Button:
      Open_City_Info();
      return;
    default:
      break;
  }
  platform::Application* a = platform::Application::currentOrNull();
  if (in(main_menu_view, Tag_Menu_City_Manager)) {
    Goto_Form(Form_City_List, Push_From_Right);
  } else if (in(main_menu_view, Tag_Menu_Format_Settings)) {
    Goto_Form(Form_Format_Settings, Push_From_Right);
  } else if (in(main_menu_view, Tag_Menu_Options)) {
    Goto_Form(Form_Options, Push_From_Right);
  } else if (in(main_menu_view, Tag_Menu_About)) {
    Goto_Form(Form_About, Push_From_Right);
  } else if (in(main_menu_view, Tag_Menu_Back)) {
    Goto_Form(Form_Home, Push_From_Left);
  } else if (in(main_menu_view, Tag_Menu_Satellite_Options)) {
    Goto_Form(Form_Satellite_Options, Push_From_Right);
  } else if (in(city_select_view, Tag_City_List_Done)) {
    // The list can be left only with at least one city. With none, the alert comes up and
    // Goto_Form is not called, so the list stays open.
    if (cities && cities->City_Count() >= 1)
      Goto_Form(Form_Menu, Push_From_Left);
    else if (alerts)
      alerts->Show(0);
  } else if (in(city_select_view, Tag_City_Search)) {
    if (city_select && city_select_view)
      if (auto* field = city_select_view->viewWithTag<platform::TextField>(Tag_Search_Field))
        city_select->Start_Searching(field->text());
  } else if (in(city_select_view, Tag_City_Delete)) {
    if (city_select) city_select->Delete_Confirmation();
  } else if (in(format_view, Format_Settings::Tag_Back) || in(about_view, About::Tag_Back) ||
             in(options_view, Options::Tag_Back) ||
             in(satellite_options_view, Satellite::Tag_Options_Back)) {
    Goto_Form(Form_Menu, Push_From_Left);
  } else if (in(about_view, About::Tag_More_Apps)) {
    if (a) a->openURL(Maker_Store_Link);
  } else if (in(city_view, Tag_Provider_Link) || in(forecast, Tag_Provider_Link)) {
    if (update) update->provider.Show_Note();
  } else if (in(update_view, Tag_Notice_Download) ||
             in(update_view_landscape, Tag_Notice_Download)) {
    if (a) a->openURL(register_link);
  } else if (in(update_view, Tag_Notice_Close) || in(update_view_landscape, Tag_Notice_Close)) {
    // Goto_Form stored the form under the notice when the notice opened. Opened over Form_Graphs
    // (6), prev_form_id is 6 and active_form 14; closing goes to 6 and leaves them as 14 and 6.
    // The id is passed by value, so Goto_Form may overwrite the field meanwhile. Direction 0 means
    // no transition.
    Goto_Form(settings.prev_form_id, 0);
  } else if (in(forecast, Tag_Forecast_Mail)) {
    Send_Mail();
  }
}

bool Interface::textFieldShouldBeginEditing(platform::TextField* field) {
  // While the search field is edited the backdrop lies over the list screen: a touch anywhere
  // closes the keyboard, and one on the search button also searches.
  if (field && empty_view && city_select_view && settings.active_form == Form_City_List &&
      field == city_select_view->viewWithTag(Tag_Search_Field)) {
    // Bounds, not frame, because the backdrop is placed in the coordinates of the view it is added
    // to.
    empty_view->setFrame(city_select_view->bounds());
    empty_view->setBackgroundColor(platform::Color::clear());
    city_select_view->addSubview(empty_view);
  }
  return true;
}

bool Interface::textFieldShouldReturn(platform::TextField* field) {
  // The backdrop and keyboard go first, so the search does not start with the list still covered.
  Keyboard_Remove();
  if (field && city_select) city_select->Start_Searching(field->text());
  return true;
}

void Interface::Keyboard_Remove() {
  if (empty_view) empty_view->removeFromSuperview();
  if (city_select_view)
    if (auto* field = city_select_view->viewWithTag<platform::TextField>(Tag_Search_Field))
      field->resignFirstResponder();
}
