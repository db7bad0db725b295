// The full-screen backdrop.
#include "app/Empty_View.h"

#include "app/Globals.h"
#include "app/Interface.h"
#include "cities/City_Select.h"
#include "platform/TextField.h"
#include "satellite/Satellite.h"

void Empty_View::touchesBegan(const platform::Touch& touch) {
  Interface* iface = the_interface();
  if (!iface) return;
  platform::Point p = touch.locationInView(this);
  // Over the satellite viewer the backdrop holds the viewer itself: taking it away alone would
  // leave the viewer's state open with nothing on screen, so a touch beside it closes the viewer.
  // A touch on the viewer's own panel that no element of it took comes up here too; the viewer
  // ignores it, and only its close button closes it.
  if (iface->sub_form == Sub_Satellite) {
    const platform::View* viewer = iface->satellite_view.get();
    bool on_viewer =
        viewer && viewer->superview() == this &&
        platform::CGRectContainsPoint({0, 0, viewer->frame().width, viewer->frame().height},
                                      touch.locationInView(viewer));
    if (!on_viewer && iface->satellite) iface->satellite->Close_Viewer();
    return;
  }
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
