// The home form's touches: a drag turns the globe or the carousel, a tap on the still globe opens
// the satellite overlay, any touch closes the information box.
#include "home/Main_Form.h"

#include "app/Globals.h"
#include "app/Interface.h"
#include "home/Bottom_Panel.h"
#include "platform/Application.h"
#include "satellite/Earth.h"

namespace {

// The globe area: this rectangle of the home view within the disc of touchInGlobe.
constexpr platform::Rect Globe_Rect{160, 76, 160, 318};
constexpr platform::Rect Carousel_Rect{0, 416, 320, 64};
constexpr platform::Rect Carousel_Rect_Tall{0, 501, 320, 64};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Touches.

bool Main_Form::touchInGlobe(platform::Point p) {
  int dx = static_cast<int>(320 - p.x);
  int dy = static_cast<int>(259 - p.y);
  return dx * dx + dy * dy < 24337;
}

bool Main_Form::In_Globe_Area(platform::Point p) const {
  return platform::CGRectContainsPoint(Globe_Rect, p) && touchInGlobe(p);
}

bool Main_Form::In_Carousel_Area(platform::Point p) const {
  return platform::CGRectContainsPoint(
      platform::Application::tallScreen() ? Carousel_Rect_Tall : Carousel_Rect, p);
}

void Main_Form::touchBegan(platform::Point p, int) {
  Interface* iface = the_interface();
  if (!iface) return;
  if (iface->sub_form == Sub_Info_Box) {
    if (iface->main_form) iface->main_form->Close_Info_Box();
    return;
  }
  if (iface->sub_form != Sub_None) return;
  earth_touch = false;
  panel_touch = false;
  earth_rotate = false;
  if (In_Globe_Area(p)) {
    earth_touch = true;
    if (iface->earth) {
      // A touch on a spinning globe stops it.
      if (!iface->earth->Is_Stopped()) {
        iface->earth->Stop();
        earth_rotate = true;
      }
      iface->earth->Scroll_Location_From(p);
    }
  } else if (In_Carousel_Area(p)) {
    panel_touch = true;
    if (iface->bottom_panel) iface->bottom_panel->Move_Location_From(p);
  }
}

void Main_Form::touchMoved(platform::Point p) {
  Interface* iface = the_interface();
  if (!iface) return;
  if (iface->sub_form == Sub_Info_Box) {
    if (iface->main_form) iface->main_form->Close_Info_Box();
    return;
  }
  if (iface->sub_form != Sub_None) return;
  if (In_Carousel_Area(p) && panel_touch) {
    if (iface->bottom_panel) iface->bottom_panel->Move_Location_To(p);
  } else if (In_Globe_Area(p) && earth_touch) {
    if (iface->earth) iface->earth->Scroll_Location_To(p);
    earth_rotate = true;
  } else if (panel_touch) {
    // The drag has left the carousel: it goes on with the momentum of its last step.
    panel_touch = false;
    if (iface->bottom_panel) iface->bottom_panel->Release_Location(p);
  } else if (earth_touch) {
    earth_touch = false;
    if (iface->earth) iface->earth->Scroll_Release(p);
  }
}

void Main_Form::touchEnded(platform::Point p, int tap_count) {
  Interface* iface = the_interface();
  if (!iface || iface->sub_form != Sub_None) return;
  if (earth_rotate && earth_touch) {
    earth_rotate = false;
    earth_touch = false;
    if (iface->earth) iface->earth->Scroll_Release(p);
  } else if (earth_touch) {
    // A tap on the still globe.
    if (iface->settings.double_tap == 0 || tap_count == 2) Open_Satellite();
  } else if (panel_touch) {
    panel_touch = false;
    if (iface->bottom_panel) iface->bottom_panel->Release_Location(p);
  }
}

platform::View* Main_Form::hitTest(platform::Point p) {
  platform::View* hit = View::hitTest(p);
  Interface* iface = the_interface();
  if (hit && iface && iface->sub_form == Sub_Info_Box) return this;
  return hit;
}

void Main_Form::touchesBegan(const platform::Touch& touch) {
  touchBegan(touch.locationInView(this), touch.tap_count);
}

void Main_Form::touchesMoved(const platform::Touch& touch) {
  touchMoved(touch.locationInView(this));
}

void Main_Form::touchesEnded(const platform::Touch& touch) {
  touchEnded(touch.locationInView(this), touch.tap_count);
}

int Main_Form::wheelDragAxes(platform::Point p) const {
  Interface* iface = the_interface();
  if (!iface || iface->sub_form != Sub_None) return Wheel_None;
  if (In_Carousel_Area(p)) return Wheel_Sideways;
  return In_Globe_Area(p) ? Wheel_Both : Wheel_None;
}

// A touch taken over elsewhere lets go of the globe or the carousel without counting as a tap.
void Main_Form::touchesCancelled(const platform::Touch& touch) {
  Interface* iface = the_interface();
  platform::Point p = touch.locationInView(this);
  if (panel_touch && iface && iface->bottom_panel) iface->bottom_panel->Release_Location(p);
  if (earth_touch && iface && iface->earth) iface->earth->Scroll_Release(p);
  earth_touch = false;
  panel_touch = false;
  earth_rotate = false;
}
