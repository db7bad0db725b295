// Registration of the home city for the icon badge.
#include "push/Notifications.h"

#include <cstdlib>

#include "app/Globals.h"
#include "app/Interface.h"
#include "data/Cities.h"
#include "home/Bottom_Panel.h"
#include "platform/Application.h"
#include "platform/services/RemoteNotifications.h"

void Notifications::Set_Badge_Number(int n) {
  if (auto* app = platform::Application::currentOrNull())
    app->setApplicationIconBadgeNumber(n == INT32_MIN ? INT32_MAX : std::abs(n));
}

// Will read the home city's "temperature" in the user's unit and put it on the badge.
void Notifications::Setup_Home_Temperature() {}

// Will store the token and register the home city at the server.
void Notifications::didRegistered(const std::vector<uint8_t>&) {}

// Will report the error through Connection_Failed.
void Notifications::didFailed(const std::string&) {
  is_enabled = false;
}

// Will keep the home city's code in temp_code while the badge is enabled.
void Notifications::Push_City() {}

// Will set home_city to the index of the remembered code.
void Notifications::Pop_City() {}

bool Notifications::Enabled() {
  if (platform::RemoteNotifications().enabledRemoteNotificationTypes() !=
      platform::RemoteNotificationTypeNone)
    is_enabled = true;
  return is_enabled;
}

int Notifications::Get_Home_City() const {
  Interface* iface = the_interface();
  return iface ? iface->settings.home_city : Cities::No_Index;
}

std::optional<std::string> Notifications::Get_Home_City_Code() {
  Interface* iface = the_interface();
  if (!iface || !iface->cities) return std::nullopt;
  if (iface->settings.home_city == Cities::No_Index && iface->bottom_panel) {
    int shown = iface->bottom_panel->Get_Current_Index();
    if (shown != Bottom_Panel::No_Index) iface->settings.home_city = shown;
  }
  if (iface->settings.home_city == Cities::No_Index) return std::nullopt;
  return iface->cities->Code(iface->settings.home_city);
}
