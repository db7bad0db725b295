// Navigation of the interface: switching forms, with the push transition, and fitting each form
// to the tall screen.
#include <cstdio>
#include <utility>

#include "app/Globals.h"
#include "app/Hints.h"
#include "app/Interface.h"
#include "data/Cities.h"
#include "data/MyConnection.h"
#include "details/DetailedBox.h"
#include "graphs/GraphicsBox.h"
#include "home/Bottom_Panel.h"
#include "home/Main_Form.h"
#include "platform/Animation.h"
#include "platform/Application.h"
#include "platform/ImageView.h"
#include "platform/Log.h"
#include "platform/ScrollView.h"
#include "platform/TableView.h"
#include "settings_screens/Options.h"

namespace {

using platform::View;

// A missing container or form is skipped, so an incomplete layout leaves the screen without that
// form instead of failing.
void putIn(View* container, const std::shared_ptr<View>& view) {
  if (container && view) container->addSubview(view);
}

void takeOut(const std::shared_ptr<View>& view) {
  if (view) view->removeFromSuperview();
}

}  // namespace

// The push is attached to the container before the views are exchanged, since that exchange is
// what it animates. There is no test for the form already being active: going to it again runs
// both halves and leaves prev_form_id equal to active_form.
void Interface::Goto_Form(int form, int direction) {
  // The size of the form container goes to the log.
  platform::Rect frame = context_view ? context_view->frame() : platform::Rect{};
  char line[96];
  std::snprintf(line, sizeof line, "Context: %.02f, %.02f", frame.width, frame.height);
  platform::log(line);

  // A push transition; touches wait for its end.
  if ((direction == Push_From_Left || direction == Push_From_Right) && context_view &&
      platform::Application::currentOrNull()) {
    // A transition still running is replaced: its end will not be reported, so balance it here.
    if (context_view->animations().count("anim")) animationDidStop(false);
    platform::Animation push;
    push.kind = platform::Animation::Kind::Push;
    push.timing = platform::Animation::Timing::EaseInEaseOut;
    push.duration = 0.5;
    push.push_from = direction == Push_From_Left ? 1 : -1;
    std::weak_ptr<View> weak = weak_from_this();
    // The animation may outlive the interface, so its end is reported through a weak pointer.
    push.did_stop = [weak](bool finished) {
      if (auto self = weak.lock()) static_cast<Interface&>(*self).animationDidStop(finished);
    };
    context_view->addAnimation("anim", std::move(push));
    // Matched by the one end call in animationDidStop. An unmatched begin would leave the
    // application deaf to touches.
    platform::Application::currentOrNull()->beginIgnoringInteractionEvents();
  }

  // The old form goes, the new one is remembered and comes in.
  Leave_Form(settings.active_form);
  // The ids change between the two halves: Leave_Form works on the old form, while code called
  // from Enter_Form already sees the new one. From the menu to About, prev_form_id becomes 1 and
  // active_form 5.
  settings.prev_form_id = settings.active_form;
  settings.active_form = form;
  Enter_Form(form);

  // On the tall screen the new form takes the whole height.
  Fit_Tall_Screen(form);
}

void Interface::Leave_Form(int form) {
  switch (form) {
    case Form_Home:
      if (Hints* h = hints()) h->Hide_Hint();
      // The map is hidden, not taken out like city_view, and Enter_Form shows it again.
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
      // Clears the busy mark that Enter_Form sets for the city list; otherwise it would outlast
      // the editing.
      if (connection_update) connection_update->reset_busy();
      takeOut(city_select_view);
      break;
    case Form_Reserved:
      if (connection_update) connection_update->reset_busy();
      break;
    case Form_Update_Notice:
      // Both versions are taken out, because the screen may have turned since Enter_Form chose
      // one.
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
      // Brings the detailed box back into the home form at the block kept in home_scroll_block.
      if (DetailedBox* box = the_detailed_box(); box && city_view)
        box->Move_To_Block(city_view->viewWithTag<platform::ScrollView>(Tag_Detailed_Box),
                           home_scroll_block, false);
      // This must read settings.current_city before Position_To_Current_City, which overwrites it
      // with the panel's own index.
      if (bottom_panel) bottom_panel->Attach_Flags_Bottom(settings.current_city, bottom_view.get());
      Position_To_Current_City();
      if (map_view) map_view->setHidden(false);
      if (main_form) main_form->Draw_City();
      putIn(container, city_view);
      if (Hints* h = hints()) h->Show_Hint();
      int index = bottom_panel ? bottom_panel->Get_Current_Index() : Cities::No_Index;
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
          // The old selection is cleared first, so the row touched last time is not still marked
          // when the list returns.
          if (const platform::IndexPath* selected = table->indexPathForSelectedRow())
            table->deselectRowAtIndexPath(*selected, false);
          table->reloadData();
          // With no cities, or no Cities object yet, the empty table is hidden.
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
      // The graphs are drawn before the view goes in, so it does not appear with the previous
      // drawing.
      if (GraphicsBox* box = the_graphics_box()) box->Draw_Forecast();
      putIn(container, forecast);
      if (Hints* h = hints()) h->Show_Hint();
      int index = bottom_panel ? bottom_panel->Get_Current_Index() : Cities::No_Index;
      // Unlike the home form, which passes true twice, this one leaves the current weather out and
      // asks for the forecast alone.
      Update_Progress(index, forecast.get(), false, true);
      break;
    }
    case Form_Options:
      // When the layout made another class of view, a temporary Options does the work, as the
      // sounds alert's answer does.
      if (auto* options = dynamic_cast<Options*>(options_view.get()))
        options->Set_Format();
      else
        Options().Set_Format();
      putIn(container, options_view);
      break;
    case Form_Update_Notice: {
      platform::Application* a = platform::Application::currentOrNull();
      // The orientation is read once, on entry; without an application the upright version is
      // used.
      putIn(container, a && a->isLandscape() ? update_view_landscape : update_view);
      break;
    }
    default:
      break;
  }
}

void Interface::Fit_Tall_Screen(int form) {
  if (!platform::Application::tallScreen()) return;
  switch (form) {
    case Form_Home:
      if (city_view) city_view->setFrame({0, 0, 320, 568});
      if (Main_Form* home = city_form()) {
        if (home->back) home->back->setImageNamed("Back-568h@2x.png");
        // The box ends at 210 + 258 = 468 and the shadow starts at 448 and ends at 471, so it
        // covers the box's last 20 points and reaches 3 below. Move the two together.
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
      // A further form of this size needs both a case label above and a row here; with only one of
      // them its frame stays unchanged.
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
      // The graphs lie sideways, so width and height are exchanged: 568 by 320.
      if (forecast) forecast->setFrame({0, 0, 568, 320});
      if (auto* back = dynamic_cast<platform::ImageView*>(graphics_back.get()))
        back->setImageNamed("Back_Landscape-568h@2x.png");
      if (graphics_back) graphics_back->setFrame({0, 0, 568, 320});
      break;
    default:
      break;
  }
}

// The flag is ignored because a replaced transition and a finished one each owe exactly one end
// call.
void Interface::animationDidStop(bool) {
  if (platform::Application* a = platform::Application::currentOrNull())
    a->endIgnoringInteractionEvents();
}
