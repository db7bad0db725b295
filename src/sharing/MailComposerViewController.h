// The support mail: a composer pre-filled with the application and device details, and the
// orientation rules while it is on screen.
#pragma once

#include <memory>
#include <string>

#include "app/RootViewController.h"
#include "platform/Application.h"
#include "platform/services/MailComposer.h"

namespace platform {
class Label;
}

class MailComposerViewController : public platform::RotationHandler,
                                   public platform::MailComposeDelegate {
 public:
  MailComposerViewController();
  ~MailComposerViewController() override;
  MailComposerViewController(const MailComposerViewController&) = delete;
  MailComposerViewController& operator=(const MailComposerViewController&) = delete;

  // Opens the composer with the support subject, address and details; does nothing when no mail
  // can be sent, or while a composer is already on screen.
  void Send_Support();
  // The composer closed: the click, then the form that fits the device's orientation now.
  void mailComposeControllerDidFinish(platform::MailComposer& composer,
                                      platform::MailComposeResult result,
                                      const std::string& error) override;

  // While the composer is up the forms do not turn (the composer turns alone); otherwise the
  // rules of the root view controller.
  bool shouldAutorotateToInterfaceOrientation(int orientation) override;
  void willRotateToInterfaceOrientation(int orientation, double duration) override;

  // "\n\nPlease don't edit below this line:\n..." with the application, device and system.
  static std::string Support_Body();

  // The composer on screen, null when none.
  platform::MailComposer* composer() const { return composer_.get(); }

  std::shared_ptr<platform::Label> message;
  // A mail composer is on screen.
  bool rotate_self = false;

 private:
  // The device's turns while the composer is up: the composer on top follows every turn, and the
  // forms below hear of it only as this controller allows.
  class Composer_Rotation : public platform::RotationHandler {
   public:
    explicit Composer_Rotation(MailComposerViewController& owner) : owner_(owner) {}
    bool shouldAutorotateToInterfaceOrientation(int) override { return true; }
    void willRotateToInterfaceOrientation(int orientation, double duration) override;

   private:
    MailComposerViewController& owner_;
  };

  void Dismiss();

  std::unique_ptr<platform::MailComposer> composer_;
  RootViewController rules_;
  Composer_Rotation composer_rotation_{*this};
};
