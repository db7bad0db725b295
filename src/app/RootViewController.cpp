// The orientation rules.
#include "app/RootViewController.h"

#include "app/Globals.h"
#include "app/Hints.h"
#include "app/Interface.h"
#include "details/DetailedBox.h"
#include "home/Bottom_Panel.h"
#include "home/Main_Form.h"

namespace {

// Without a running application the orientation counts as portrait.
int statusBarOrientation() {
  auto* app = platform::Application::currentOrNull();
  return app ? app->statusBarOrientation() : platform::Application::Portrait;
}

bool isPortrait(int o) {
  return o == platform::Application::Portrait || o == platform::Application::PortraitUpsideDown;
}

}  // namespace

bool RootViewController::shouldAutorotateToInterfaceOrientation(int o) {
  using platform::Application;
  // The pairs below are half turns within one axis and pass before any form or tutorial check. An
  // unchanged orientation is in none of them, so shouldAutorotate() is always decided by the rules
  // further down.
  int c = statusBarOrientation();
  if ((c == Application::LandscapeLeft && o == Application::LandscapeRight) ||
      (c == Application::LandscapeRight && o == Application::LandscapeLeft) ||
      (c == Application::Portrait && o == Application::PortraitUpsideDown) ||
      (c == Application::PortraitUpsideDown && o == Application::Portrait))
    return true;
  Interface* iface = the_interface();
  if (!iface) return false;
  if (Hints* hints = iface->hints(); hints && !hints->Can_Rotate()) return false;
  int form = iface->settings.active_form;
  return (form == Form_Home || form == Form_Graphs) && iface->sub_form != Sub_Satellite;
}

bool RootViewController::shouldAutorotate() {
  return shouldAutorotateToInterfaceOrientation(statusBarOrientation());
}

void RootViewController::willRotateToInterfaceOrientation(int o, double) {
  Interface* iface = the_interface();
  if (!iface) return;
  // The root view and the form container follow the screen into the new orientation, so that
  // the landscape graphs are not clipped to the portrait width.
  if (auto* app = platform::Application::currentOrNull()) {
    double h = app->screenHeight();
    // The screen height is the long side in both cases: with h = 480, portrait gives 320 x 480 and
    // landscape 480 x 320.
    platform::Rect screen =
        isPortrait(o) ? platform::Rect{0, 0, 320, h} : platform::Rect{0, 0, h, 320};
    iface->setFrame(screen);
    if (iface->context_view) iface->context_view->setFrame(screen);
  }
  // What is open over the form is closed before the forms switch. The enlarged box is taken apart
  // by hand, so sub_form must be reset here too; the carousel strip ignores touches until it is
  // Sub_None.
  if (iface->sub_form == Sub_Info_Box) {
    if (iface->main_form) iface->main_form->Close_Info_Box();
  } else if (iface->sub_form == Sub_Detail_Enlarged) {
    if (iface->empty_view) iface->empty_view->removeFromSuperview();
    if (DetailedBox* box = the_detailed_box(); box && box->shadow_view)
      box->shadow_view->removeFromSuperview();
    if (DetailedBox* big = the_detailed_big_box()) big->removeFromSuperview();
    iface->sub_form = Sub_None;
  }
  if (!isPortrait(o)) {
    // Only the home form turns into the graphs. A turn from one landscape side to the other finds
    // the graphs already showing and ends here, so the flags are not attached again.
    if (iface->settings.active_form != Form_Home) return;
    if (iface->bottom_panel)
      iface->bottom_panel->Attach_Flags_Left(iface->settings.current_city, iface->left_view.get());
    if (Hints* hints = iface->hints()) hints->Rotated_To_Landscape();
    iface->Goto_Form(Form_Graphs, 0);
    iface->orientation = 1;
  } else {
    // The mirror case: only the graphs go back to the home form, so a turn between the two
    // portrait positions changes no form.
    if (iface->settings.active_form != Form_Graphs) return;
    iface->settings.landscape_first_form = 6;
    iface->Goto_Form(Form_Home, 0);
    iface->orientation = 0;
  }
}
