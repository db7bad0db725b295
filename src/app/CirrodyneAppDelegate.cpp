// The application delegate.
#include "app/CirrodyneAppDelegate.h"

#include "app/Globals.h"
#include "app/Hints.h"
#include "app/Interface.h"
#include "app/Prefs.h"
#include "app/RootViewController.h"
#include "data/Cities.h"
#include "data/MyConnection.h"
#include "details/DetailedBox.h"
#include "graphs/GraphicsBox.h"
#include "home/Bottom_Panel.h"
#include "platform/Later.h"
#include "push/Notifications.h"
#include "sharing/MailComposerViewController.h"

CirrodyneAppDelegate::CirrodyneAppDelegate() = default;

CirrodyneAppDelegate::~CirrodyneAppDelegate() {
  // The references must not outlive what they point at (a later launch in a test sets new ones).
  if (the_interface() == interface.get()) Set_Globals(nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool CirrodyneAppDelegate::didFinishLaunchingWithOptions(platform::Application& app) {
  // The process-wide references, for every component to find.
  if (!interface_window) interface_window = app.window();
  Set_Globals(interface.get(), interface_window, detailed_box.get(), detailed_big_box.get(),
              graphics_box.get());
  // The window takes the tall screen's height.
  if (app.tallScreen() && interface_window) interface_window->setFrame({0, 0, 320, 568});
  // The interface is the window's root view.
  if (interface_window) {
    interface_window->setHidden(false);
    if (interface && !interface->superview()) interface_window->addSubview(interface);
  }
  if (interface) {
    interface->view_controller = viewController.get();
    // Start-up of every component.
    interface->Init_Interface();
    // The application starts in the foreground.
    interface->background = false;
  }
  refresh.Start();
  // No rating prompt is used: nothing is told of the launch.
  return true;
}

void CirrodyneAppDelegate::applicationWillResignActive() {
  if (DetailedBox* box = the_detailed_box()) box->ScrollToNearest(nullptr);
}

void CirrodyneAppDelegate::applicationDidEnterBackground() {
  if (!interface) return;
  if (interface->connection_update) interface->connection_update->Stop();
  if (interface->prefs) interface->prefs->Save_Prefs();
  interface->background = true;
  refresh.Stop();
  if (interface->notifications) interface->notifications->Setup_Home_Temperature();
}

void CirrodyneAppDelegate::applicationWillEnterForeground() {
  Interface* iface = interface.get();
  if (!iface) return;
  // Back in the foreground, with no failed update to report.
  iface->background = false;
  iface->update_failed = false;
  // The status display of the current city is brought up to date.
  int index = iface->bottom_panel ? iface->bottom_panel->Get_Current_Index() : Cities::No_Index;
  iface->Update_Progress(index, iface->main_view.get(), true, true);
  iface->Update_Progress(index, iface->forecast.get(), false, true);
  // Every city is due again; the running update cycle picks them up.
  if (iface->cities) iface->cities->Need_Update_All();
  refresh.Start();
  // The tutorial may show again, and does when the options asked for it at start.
  iface->allow_tutorial = true;
  if (iface->settings.show_tutorial_at_start) {
    iface->settings.show_tutorial = 1;
    iface->settings.show_tutorial_at_start = 0;
  }
  // A hint only when nothing is open over the home form.
  if (iface->sub_form == Sub_None) {
    platform::later(0.1, iface->weak_from_this(), [iface] {
      if (Hints* h = iface->hints()) h->Show_Hint();
    });
  }
  // No rating prompt is used.
}

void CirrodyneAppDelegate::applicationWillTerminate() {
  if (!interface) return;
  if (interface->prefs) interface->prefs->Save_Prefs();
  if (interface->notifications) interface->notifications->Setup_Home_Temperature();
}

void CirrodyneAppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(
    const std::vector<uint8_t>& token) {
  if (interface && interface->notifications) interface->notifications->didRegistered(token);
}

void CirrodyneAppDelegate::didFailToRegisterForRemoteNotificationsWithError(
    const std::string& error) {
  if (interface && interface->notifications) interface->notifications->didFailed(error);
}
