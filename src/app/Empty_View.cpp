// The full-screen backdrop.
#include "app/Empty_View.h"

#include "app/Globals.h"
#include "app/Interface.h"
#include "cities/City_Select.h"
#include "platform/TextField.h"

void Empty_View::touchesBegan(const platform::Touch& touch) {
  Interface* iface = the_interface();
  if (!iface) return;
  platform::Point p = touch.locationInView(this);
  iface->Keyboard_Remove();
  // Only the city list has a search button under the backdrop; over the home form's overlays
  // the same corner starts nothing.
  if (iface->settings.active_form != Form_City_List ||
      !platform::CGRectContainsPoint(Search_Button_Area, p))
    return;
  if (!iface->city_select_view || !iface->city_select) return;
  if (auto* field = iface->city_select_view->viewWithTag<platform::TextField>(Tag_Search_Field))
    iface->city_select->Start_Searching(field->text());
}
