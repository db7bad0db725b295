// Bringing the application up: the delegate, the layout, the rotation rules, the launch.
#include "app/Launch.h"

#include <vector>

#include "app/Back_Key.h"
#include "app/Empty_View.h"
#include "app/Globals.h"
#include "app/Hints.h"
#include "app/Interface.h"
#include "app/Layout.h"
#include "app/LeftPanel.h"
#include "app/RootViewController.h"
#include "cities/Keyboard.h"
#include "details/DetailedBox.h"
#include "graphs/GraphicsBox.h"
#include "home/Main_Form.h"
#include "settings_screens/About.h"
#include "settings_screens/Format_Settings.h"
#include "settings_screens/Options.h"
#include "sharing/MailComposerViewController.h"

namespace {

template <class T>
void registerView(const char* name) {
  Layout::registerClass(name, [] { return std::make_shared<T>(); });
}

template <class T>
std::shared_ptr<T> viewOf(const std::map<std::string, std::shared_ptr<platform::View>>& views,
                          const char* name) {
  auto it = views.find(name);
  return it == views.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
}

}  // namespace

CirrodyneAppDelegate& Launch_Application(platform::Application& app) {
  // Never destroyed at exit: the components live for the whole process, and other process-wide
  // registries (the system sounds) may already be gone when static objects are torn down.
  static CirrodyneAppDelegate* delegate = nullptr;
  app.setDelegate(nullptr);
  app.setRotationHandler(nullptr);
  // A previous launch on the same application (a test starting again) leaves the window.
  // Its alerts must not outlive it either.
  if (delegate && delegate->interface) {
    delegate->interface->removeFromSuperview();
    std::vector<platform::AlertView*> stale;
    for (const auto& alert : app.alerts())
      if (alert->delegate() == delegate->interface.get()) stale.push_back(alert.get());
    for (platform::AlertView* alert : stale) app.removeAlert(alert);
  }
  delete delegate;
  delegate = new CirrodyneAppDelegate();

  // The root view is made here; a layout that names the class gets this very object.
  auto interface = std::make_shared<Interface>();
  std::weak_ptr<Interface> weak = interface;
  Layout::registerClass("Interface", [weak]() -> std::shared_ptr<platform::View> {
    if (auto existing = weak.lock()) return existing;
    return std::make_shared<Interface>();
  });
  registerView<Main_Form>("Main_Form");
  registerView<DetailedBox>("DetailedBox");
  registerView<GraphicsBox>("GraphicsBox");
  registerView<Format_Settings>("Format_Settings");
  registerView<Options>("Options");
  registerView<About>("About");
  registerView<Hints>("Hints");
  registerView<LeftPanel>("LeftPanel");
  registerView<Empty_View>("Empty_View");
  registerView<Keyboard>("Keyboard");

  // The layout file is named after the root view's class.
  auto views = Layout::load("Interface");
  delegate->interface = interface;
  delegate->interface_window = app.window();
  delegate->detailed_box = viewOf<DetailedBox>(views, "detailed_box");
  delegate->detailed_big_box = viewOf<DetailedBox>(views, "detailed_big_box");
  delegate->graphics_box = viewOf<GraphicsBox>(views, "graphics_box");
  delegate->viewController = std::make_unique<RootViewController>();
  delegate->mail_controller = std::make_unique<MailComposerViewController>();
  interface->send_mail = delegate->mail_controller.get();
  interface->Connect_Views(views);
  if (delegate->detailed_box) app.registerNamedView("detailed_box", delegate->detailed_box);
  if (delegate->detailed_big_box)
    app.registerNamedView("detailed_big_box", delegate->detailed_big_box);
  if (delegate->graphics_box) app.registerNamedView("graphics_box", delegate->graphics_box);

  app.setDelegate(delegate);
  app.setRotationHandler(delegate->viewController.get());
  app.setBackHandler([] {
    Interface* iface = the_interface();
    return iface && Back_Key(*iface);
  });
  delegate->didFinishLaunchingWithOptions(app);
  return *delegate;
}
