// The support mail and the orientation rules while its composer is on screen.
#include "sharing/MailComposerViewController.h"

#include <cstdio>

#include "app/AudioFX.h"
#include "app/Exception_Alert.h"
#include "app/Globals.h"
#include "app/Hints.h"
#include "app/Interface.h"
#include "home/Bottom_Panel.h"
#include "platform/AlertView.h"
#include "platform/Label.h"
#include "platform/services/Device.h"

namespace {

bool Is_Portrait(int o) {
  return o == platform::Application::Portrait || o == platform::Application::PortraitUpsideDown;
}

// The root view and the form container take the screen's shape in the current orientation, so
// that a form switched to after the turn is neither clipped nor stretched.
void Fit_To_Screen(Interface& iface, const platform::Application& app) {
  double h = app.screenHeight();
  platform::Rect screen =
      app.isLandscape() ? platform::Rect{0, 0, h, 320} : platform::Rect{0, 0, 320, h};
  iface.setFrame(screen);
  if (iface.context_view) iface.context_view->setFrame(screen);
}

}  // namespace

MailComposerViewController::MailComposerViewController() = default;

MailComposerViewController::~MailComposerViewController() {
  // The application must not keep asking a controller that is gone.
  if (rotate_self) Dismiss();
}

std::string MailComposerViewController::Support_Body() {
  char app_line[128];
  std::snprintf(app_line, sizeof app_line, "App: %s %s\n", App_Display_Name,
                App_Version_Number().c_str());
  return std::string("\n\nPlease don't edit below this line:\n_______________________________\n") +
         app_line + "Device: " + platform::Device::name() + "\n" +
         "OS: " + platform::Device::systemName() + " " + platform::Device::systemVersion() + "\n" +
         "_______________________________\n";
}

void MailComposerViewController::Send_Support() {
  // No way to send mail: nothing happens, as with no mail account on a phone.
  if (!platform::MailComposer::canSendMail()) return;
  // A second composer cannot open over the first.
  if (rotate_self) return;
  // A composer of our own, and we hear how it ends.
  composer_ = std::make_unique<platform::MailComposer>();
  composer_->setDelegate(this);
  // The subject and the support address.
  composer_->setSubject(std::string(App_Display_Name) + " support");
  composer_->setToRecipients({Support_Address});
  // The body with the application, device and system lines.
  composer_->setMessageBody(Support_Body(), false);
  // While it is up, the device's turns reach the composer first.
  rotate_self = true;
  if (auto* app = platform::Application::currentOrNull())
    app->setRotationHandler(&composer_rotation_);
  composer_->present();
}

void MailComposerViewController::mailComposeControllerDidFinish(platform::MailComposer&,
                                                                platform::MailComposeResult result,
                                                                const std::string& error) {
  // The close clicks like any button.
  ButtonSound();
  Interface* iface = the_interface();
  platform::Application* app = platform::Application::currentOrNull();
  if (iface && app) {
    int o = app->statusBarOrientation();
    // Turned to portrait while the graphs were shown.
    if (Is_Portrait(o) && iface->settings.active_form == Form_Graphs) {
      if (iface->empty_view) iface->empty_view->removeFromSuperview();
      if (iface->forecast) iface->forecast->removeFromSuperview();
      iface->settings.landscape_first_form = 6;
      Fit_To_Screen(*iface, *app);
      iface->Goto_Form(Form_Home, 0);
      iface->orientation = 0;
    } else if (!Is_Portrait(o) && iface->settings.active_form == Form_Home) {
      // Turned to landscape on the home form.
      if (iface->bottom_panel)
        iface->bottom_panel->Attach_Flags_Left(iface->settings.current_city,
                                               iface->left_view.get());
      if (Hints* hints = iface->hints()) hints->Rotated_To_Landscape();
      Fit_To_Screen(*iface, *app);
      iface->Goto_Form(Form_Graphs, 0);
      iface->orientation = 1;
    }
  }
  // The composer goes.
  Dismiss();
  // The phone's composer shows its own errors; here the message was to be written to the outbox,
  // so a message that was not written must be said.
  if (result == platform::MailComposeResult::Failed) Exception_Alert("Send_Support: " + error);
}

bool MailComposerViewController::shouldAutorotateToInterfaceOrientation(int orientation) {
  if (rotate_self) return false;
  return rules_.shouldAutorotateToInterfaceOrientation(orientation);
}

void MailComposerViewController::willRotateToInterfaceOrientation(int orientation,
                                                                  double duration) {
  if (rotate_self) return;
  rules_.willRotateToInterfaceOrientation(orientation, duration);
}

void MailComposerViewController::Composer_Rotation::willRotateToInterfaceOrientation(
    int orientation, double duration) {
  if (owner_.shouldAutorotateToInterfaceOrientation(orientation))
    owner_.willRotateToInterfaceOrientation(orientation, duration);
}

void MailComposerViewController::Dismiss() {
  // The composer's own call is still on the stack when it closes; it touches nothing of the
  // composer after telling its delegate, so the composer can go now.
  composer_.reset();
  rotate_self = false;
  if (auto* app = platform::Application::currentOrNull()) {
    Interface* iface = the_interface();
    app->setRotationHandler(iface ? static_cast<platform::RotationHandler*>(iface->view_controller)
                                  : nullptr);
  }
}
