// Registration of the home city with the server, so that its temperature shows on the icon badge.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Later.h"
#include "platform/net/UrlConnection.h"
#include "push/Activity_Overlay.h"

namespace platform {
class RemoteNotifications;
}

class Notifications : public platform::UrlConnectionDelegate {
 public:
  static constexpr const char* Registered_Mark = "[REGISTERED]";
  static constexpr const char* Unregistered_Mark = "[UNREGISTERED]";
  static constexpr double Time_Out = 20;
  static constexpr int Owner_Id = 4;
  // The push button of the home form (in main_view).
  static constexpr int Tag_Push_Button = 92;

  Notifications();
  ~Notifications() override;
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;

  // Registers the city the carousel shows as the home city; `silent` shows no activity box.
  void Register();
  void Register(bool silent);
  // Withdraws the registration.
  void Unregister();
  void Unregister(bool silent);
  // Withdraws when the badge is on, else registers.
  void Switch_On_Off();
  // The push service's answers: the device token, or why there is none.
  void didRegistered(const std::vector<uint8_t>& token);
  void didFailed(const std::string& error);

  // Whether the badge is on: set once the platform reports any enabled remote notification
  // type, and then kept until a withdrawal or a failure clears it.
  bool Enabled();
  // The settings field home_city.
  int Get_Home_City() const;
  // The home city's code. With no home city yet, the city the carousel shows becomes the home
  // city first; nothing when there is no city at all.
  std::optional<std::string> Get_Home_City_Code();
  // The home city's name; nothing when there is no home city.
  std::optional<std::string> Get_Home_City_Name();
  // Sets the badge from the home city's current temperature in the user's unit (0 when off).
  void Setup_Home_Temperature();
  // Sets the application icon badge to |n|; 0 removes the badge.
  void Set_Badge_Number(int n);
  // The home form's push button shows whether the carousel's city is the registered home city.
  void Setup_Push_Button();
  // Remembers the home city's code before the list changes, and finds it again afterwards.
  void Push_City();
  void Pop_City();

  // Refreshes serial, lang and units.
  void Getting_Params();
  bool Register_Notification_At_Server();
  void Unregister_Notification_At_Server();
  void Connection_Cancel();
  // Reads the whole answer of the request that just ended.
  void Connection_Ready();
  // Hides the activity box (unless silent) and shows the "Error" alert with `message`.
  void Connection_Failed(const std::string& message);

  // The token bytes as the platform prints data ("<0a1b2c3d 4e5f...>") with the spaces and the
  // angle brackets taken out: lower-case hexadecimal, two digits a byte.
  static std::string Token_Text(const std::vector<uint8_t>& token);
  // The addresses of the two requests. Every value is percent-encoded, so that none of them (a
  // city code from a server answer, say) can add or change a parameter.
  static std::string Registration_Url(const std::string& token, const std::string& serial,
                                      const std::string& lang, const std::string& city,
                                      const std::string& units);
  static std::string Withdrawal_Url(const std::string& serial);

  // UrlConnectionDelegate.
  void connectionDidReceiveData(platform::UrlConnection& connection,
                                std::span<const uint8_t> piece) override;
  void connectionDidFinishLoading(platform::UrlConnection& connection) override;
  void connectionDidFailWithError(platform::UrlConnection& connection,
                                  const std::string& description) override;

  std::optional<std::vector<uint8_t>> data;
  std::optional<std::string> token;
  std::optional<std::string> serial;
  std::optional<std::string> lang;
  std::optional<std::string> units;
  std::optional<std::string> temp_code;
  std::unique_ptr<platform::UrlConnection> push_connection;
  int city_to_register = 0;
  bool need_show_warning = false;
  bool silent_mode = false;
  bool is_enabled = false;

  // The activity box of the non-silent requests.
  Activity_Overlay overlay;

 private:
  class Push_Delegate;
  void Start_Request(const std::string& url);
  // A registration that failed while the badge was off takes the platform's registration back,
  // so that the badge does not come on for a city the server never took.
  void Undo_Failed_Registration();

  std::unique_ptr<Push_Delegate> push_delegate_;
  std::unique_ptr<platform::RemoteNotifications> push_service_;
  // Whether the request in flight is a registration (not a withdrawal).
  bool registering_ = false;
  // Binds this component's delayed calls to it: they do nothing once it is gone.
  platform::Lifetime lifetime_;
};
