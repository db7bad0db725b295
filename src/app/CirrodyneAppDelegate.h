// The application delegate: receives the launch and the lifecycle and owns the interface, the
// boxes the layout made and the root view controller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Foreground_Refresh.h"
#include "platform/Application.h"

class Interface;
class GraphicsBox;
class DetailedBox;
class RootViewController;
class MailComposerViewController;

class CirrodyneAppDelegate : public platform::ApplicationDelegate {
 public:
  CirrodyneAppDelegate();
  ~CirrodyneAppDelegate() override;

  // The launch sequence: the process-wide references, the window, Init_Interface. Answers YES.
  bool didFinishLaunchingWithOptions(platform::Application& app);

  void applicationWillResignActive() override;
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;
  void applicationWillTerminate() override;
  // The push service's answers to the registration for remote notifications.
  void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token);
  void didFailToRegisterForRemoteNotificationsWithError(const std::string& error);

  // Filled by the launch from the layout.
  std::shared_ptr<Interface> interface;
  platform::View* interface_window = nullptr;
  std::shared_ptr<GraphicsBox> graphics_box;
  std::shared_ptr<DetailedBox> detailed_box;
  std::shared_ptr<DetailedBox> detailed_big_box;
  std::unique_ptr<RootViewController> viewController;
  // The support mail composer's controller; the interface reaches it as send_mail.
  std::unique_ptr<MailComposerViewController> mail_controller;
  // Marks every city due each half hour the application stays in the foreground.
  Foreground_Refresh refresh;
};
