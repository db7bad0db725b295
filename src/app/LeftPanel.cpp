// The landscape carousel strip.
#include "app/LeftPanel.h"

#include "app/Globals.h"
#include "app/Interface.h"
#include "home/Bottom_Panel.h"

namespace {

// Gates the handlers here: it answers null while there is no interface or while sub_form is
// anything but Sub_None. bottom_panel may be null as well, so each caller tests the result before
// using it.
Bottom_Panel* carousel() {
  Interface* iface = the_interface();
  if (!iface || iface->sub_form != Sub_None) return nullptr;
  return iface->bottom_panel.get();
}

}  // namespace

void LeftPanel::touchesBegan(const platform::Touch& touch) {
  platform::Point p = touch.locationInView(this);
  if (Bottom_Panel* panel = carousel(); panel && platform::CGRectContainsPoint(Strip, p))
    panel->Move_Location_From(p);
}

void LeftPanel::touchesMoved(const platform::Touch& touch) {
  platform::Point p = touch.locationInView(this);
  if (Bottom_Panel* panel = carousel(); panel && platform::CGRectContainsPoint(Strip, p))
    panel->Move_Location_To(p);
}

void LeftPanel::touchesEnded(const platform::Touch& touch) {
  // Unlike began and moved, the end is not tested against Strip, so a finger that slid out of the
  // strip still releases the drag.
  if (Bottom_Panel* panel = carousel()) panel->Release_Location(touch.locationInView(this));
}

void LeftPanel::touchesCancelled(const platform::Touch& touch) {
  touchesEnded(touch);
}

int LeftPanel::wheelDragAxes(platform::Point p) const {
  return carousel() && platform::CGRectContainsPoint(Strip, p) ? Wheel_Upright : Wheel_None;
}
