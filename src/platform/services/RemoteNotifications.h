// Remote notifications: registration for badge, sound and alert, whose device token (or error)
// arrives later on the run loop, withdrawal, and the enabled types. The desktop has no push
// service, so a local provider makes the token: 32 random bytes, kept in the documents folder so
// that they stay the same for this installation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum RemoteNotificationType : int {
  RemoteNotificationTypeNone = 0,
  RemoteNotificationTypeBadge = 1,
  RemoteNotificationTypeSound = 2,
  RemoteNotificationTypeAlert = 4,
};

class RemoteNotificationDelegate {
 public:
  virtual ~RemoteNotificationDelegate() = default;
  virtual void didRegisterForRemoteNotificationsWithDeviceToken(
      const std::vector<uint8_t>& token) = 0;
  virtual void didFailToRegisterForRemoteNotificationsWithError(const std::string& description) = 0;
};

// Where device tokens come from.
class PushProvider {
 public:
  virtual ~PushProvider() = default;
  // The device token, or false with a description of why there is none.
  virtual bool deviceToken(std::vector<uint8_t>& token, std::string& error) = 0;
};

// Makes the token once and keeps it in the documents folder ("Push_Token.dat", hexadecimal).
class LocalPushProvider : public PushProvider {
 public:
  static constexpr size_t TokenLength = 32;
  static constexpr const char* TokenFile = "Push_Token.dat";
  bool deviceToken(std::vector<uint8_t>& token, std::string& error) override;
};

class RemoteNotifications {
 public:
  // How long the provider takes to answer a registration.
  static constexpr double RegistrationDelay = 0.1;
  // The enabled types survive a restart, as the platform remembers them.
  static constexpr const char* TypesFile = "Push_Types.dat";

  explicit RemoteNotifications(std::unique_ptr<PushProvider> provider = nullptr);
  ~RemoteNotifications();
  RemoteNotifications(const RemoteNotifications&) = delete;
  RemoteNotifications& operator=(const RemoteNotifications&) = delete;

  void setDelegate(RemoteNotificationDelegate* delegate);

  // `types` is a combination of RemoteNotificationType. The delegate gets the token or an error
  // later on the run loop; the types count as enabled once the token has been delivered.
  void registerForRemoteNotificationTypes(int types);
  void unregisterForRemoteNotifications();
  int enabledRemoteNotificationTypes() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// "badge,sound,alert" for the types that are set; "none" for none.
std::string remoteNotificationTypesText(int types);

}  // namespace platform
