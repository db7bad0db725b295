// Registration of the home city for the icon badge.
#include "push/Notifications.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "app/Exception_Alert.h"
#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Localization.h"
#include "data/Bounded_Download.h"
#include "data/Cities.h"
#include "data/MyConnection.h"
#include "format/Util.h"
#include "home/Bottom_Panel.h"
#include "home/Main_Form.h"
#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Config.h"
#include "platform/services/Device.h"
#include "platform/services/RemoteNotifications.h"
#include "settings_screens/Options.h"

namespace {

// Keeps one city registered with a server for this device, so that the icon badge can show its
// temperature, and withdraws that registration again. Registering first asks the platform for a
// device token. The token comes back through the delegate, and after a short delay the request
// goes to the server; withdrawing needs no token and goes to the server directly. One request runs
// at a time, and its answer ends in Connection_Ready or Connection_Failed. These read
// registering_, silent_mode and need_show_warning, which must therefore be set before the request
// starts.
constexpr double Register_Delay = 0.5;

// Gives No_Index when the interface or its bottom panel does not exist, so callers need only one
// test for "no city".
int Shown_City() {
  Interface* iface = the_interface();
  return iface && iface->bottom_panel ? iface->bottom_panel->Get_Current_Index() : Cities::No_Index;
}

}  // namespace

// The platform hands the token (or the refusal) to this object, which passes it on as the
// application delegate would.
class Notifications::Push_Delegate : public platform::RemoteNotificationDelegate {
 public:
  explicit Push_Delegate(Notifications& owner) : owner_(owner) {}
  void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& t) override {
    owner_.didRegistered(t);
  }
  void didFailToRegisterForRemoteNotificationsWithError(const std::string& why) override {
    owner_.didFailed(why);
  }

 private:
  Notifications& owner_;
};

Notifications::Notifications()
    : push_delegate_(std::make_unique<Push_Delegate>(*this)),
      push_service_(std::make_unique<platform::RemoteNotifications>()) {
  // The service gets a plain pointer to an object owned here, which is why the destructor takes it
  // back.
  push_service_->setDelegate(push_delegate_.get());
}

Notifications::~Notifications() {
  // Done in the destructor's body, while both the service and the delegate still exist; members
  // are destroyed only afterwards.
  push_service_->setDelegate(nullptr);
}

void Notifications::Register() {
  Register(false);
}

void Notifications::Register(bool silent) {
  // A silent registration shows no overlay.
  silent_mode = silent;
  // Nothing to register without a city.
  if (Shown_City() == Cities::No_Index) {
    // This alert appears in silent mode too; the flag governs the overlay only.
    platform::AlertView::show(
        Localized("Confirmation"),
        Localized("There are no cities added to the list. Push notifications disabled."), nullptr,
        Localized("Close"));
    Unregister();
    return;
  }
  // The warning about the badge is shown only when the badge comes on now.
  need_show_warning = !Enabled();
  // The overlay says the server is being asked.
  if (!silent_mode) overlay.Show(Localized("Registering..."));
  // The device and city values the request carries.
  Getting_Params();
  // The answer comes later through didRegistered or didFailed.
  push_service_->registerForRemoteNotificationTypes(platform::RemoteNotificationTypeBadge |
                                                    platform::RemoteNotificationTypeSound |
                                                    platform::RemoteNotificationTypeAlert);
}

void Notifications::Unregister() {
  Unregister(false);
}

void Notifications::Unregister(bool silent) {
  silent_mode = silent;
  if (!silent_mode) overlay.Show(Localized("Unregistering..."));
  // Must come before the server call, which does nothing without the serial filled in here.
  Getting_Params();
  Unregister_Notification_At_Server();
}

void Notifications::Switch_On_Off() {
  if (Enabled())
    Unregister();
  else
    Register();
}

// The token is stored before the delayed call is set up, because Register_Notification_At_Server
// gives up without one.
void Notifications::didRegistered(const std::vector<uint8_t>& bytes) {
  token = Token_Text(bytes);
  platform::later(Register_Delay, lifetime_, [this] { Register_Notification_At_Server(); });
}

void Notifications::didFailed(const std::string& error) {
  // Cleared here because Connection_Failed clears it only when registering_ and need_show_warning
  // are both set.
  is_enabled = false;
  Connection_Failed(error);
}

// Builds the bracketed description and then strips its brackets and spaces, leaving lower-case
// hexadecimal digits, two for each byte. The bytes 0a 1b 2c 3d 4e become "<0a1b2c3d 4e>" and then
// "0a1b2c3d4e". No bytes give an empty text.
std::string Notifications::Token_Text(const std::vector<uint8_t>& bytes) {
  // The platform's description of data: "<" then groups of four bytes in hexadecimal separated
  // by spaces, then ">".
  std::string described = "<";
  // Two digits and the terminating zero.
  char hex[3];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % 4 == 0) described += ' ';
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    described += hex;
  }
  described += '>';
  std::string out;
  for (char c : described)
    if (c != ' ' && c != '<' && c != '>') out += c;
  return out;
}

std::string Notifications::Registration_Url(const std::string& token_text,
                                            const std::string& serial_text,
                                            const std::string& lang_text, const std::string& city,
                                            const std::string& units_text) {
  // Each text value is encoded, so that a character such as & or = inside it cannot be taken for
  // the start of another parameter. The owner number needs no encoding.
  auto e = [](const std::string& v) { return MyConnection::Percent_Encode(v); };
  return MyConnection::Url_For("register_token.php") + "?token=" + e(token_text) +
         "&serial=" + e(serial_text) + "&lang=" + e(lang_text) + "&city=" + e(city) +
         "&units=" + e(units_text) + "&owner_id=" + std::to_string(Owner_Id) + "&debug=0";
}

std::string Notifications::Withdrawal_Url(const std::string& serial_text) {
  return MyConnection::Url_For("unregister_token.php") +
         "?serial=" + MyConnection::Percent_Encode(serial_text) +
         "&owner_id=" + std::to_string(Owner_Id);
}

void Notifications::Getting_Params() {
  serial = platform::Device::identifier();
  try {
    std::vector<std::string> languages = platform::Device::preferredLanguages();
    // Thrown so that an empty list ends in the same alert as a failing call. In both cases lang
    // keeps its earlier value, if it had one.
    if (languages.empty()) throw std::runtime_error("no preferred language");
    lang = languages.front();
  } catch (const std::exception& e) {
    Exception_Alert(std::string("Getting_Params: ") + e.what());
  }
  Interface* iface = the_interface();
  // "C" needs an interface whose temp_format is 0; any other format, or no interface, gives "F".
  units = std::string(iface && iface->settings.temp_format == 0 ? "C" : "F");
}

// Drops the running request and what it had collected before starting the next, so two answers
// never mix in data. If the connection cannot be made, push_connection stays null; callers test
// that to report the failure.
void Notifications::Start_Request(const std::string& url) {
  Connection_Cancel();
  try {
    push_connection =
        std::make_unique<platform::UrlConnection>(platform::UrlRequest::get(url, Time_Out), this);
  } catch (const std::exception&) {
    push_connection.reset();
  }
}

// True means only that the request has started, not that the server accepted it. The city is
// remembered in city_to_register because the user may move to another one before the answer
// arrives.
bool Notifications::Register_Notification_At_Server() {
  // No device token yet: nothing can be registered.
  if (!token) return false;
  // The city shown is the one registered.
  city_to_register = Shown_City();
  Interface* iface = the_interface();
  std::optional<std::string> code =
      iface && iface->cities ? iface->cities->Code(city_to_register) : std::nullopt;
  if (!code) {
    // Set although no request was sent, so that Connection_Failed undoes a registration that was
    // to turn the badge on.
    registering_ = true;
    Connection_Failed(Localized("Connection error"));
    return false;
  }
  // The registration request; its answer comes to Connection_Ready.
  registering_ = true;
  Start_Request(
      Registration_Url(*token, serial.value_or(""), lang.value_or(""), *code, units.value_or("F")));
  if (!push_connection) {
    Connection_Failed(Localized("Connection error"));
    return false;
  }
  return true;
}

void Notifications::Unregister_Notification_At_Server() {
  if (!serial) return;
  // A failed withdrawal must not run the undo meant for failed registrations.
  registering_ = false;
  Start_Request(Withdrawal_Url(*serial));
  if (!push_connection) Connection_Failed(Localized("Connection error"));
}

void Notifications::Connection_Cancel() {
  if (push_connection) push_connection->cancel();
  push_connection.reset();
  // The next answer has to start from nothing, not from the pieces of a cancelled one.
  data.reset();
}

void Notifications::connectionDidReceiveData(platform::UrlConnection&,
                                             std::span<const uint8_t> piece) {
  // An answer may arrive in several pieces; they are gathered here and read only once loading has
  // finished.
  Bounded_Download::Append(data, piece, "Notifications");
}

void Notifications::connectionDidFinishLoading(platform::UrlConnection&) {
  // What the answer starts (an alert, a redraw) may start another request: this one is let go
  // first, which the connection allows from inside its own report.
  push_connection.reset();
  Connection_Ready();
  // Only now, since Connection_Ready reads the answer from data.
  data.reset();
}

void Notifications::connectionDidFailWithError(platform::UrlConnection&,
                                               const std::string& description) {
  push_connection.reset();
  data.reset();
  Connection_Failed(description);
}

// The whole answer must equal one of the two marks; no data at all counts as an empty answer.
// Whatever the outcome, the button and the options screen are refreshed at the end.
void Notifications::Connection_Ready() {
  std::string answer = data ? std::string(data->begin(), data->end()) : std::string();
  Interface* iface = the_interface();
  if (answer == Registered_Mark) {
    // Registered: the shown city is the home city and the badge shows its temperature.
    if (!silent_mode) overlay.Show_Done(Localized("Done!"));
    // Set before the next two calls, which both read the home city from the settings. It is the
    // city that was sent, not the one shown by now.
    if (iface) iface->settings.home_city = city_to_register;
    Setup_Home_Temperature();
    // Registering another city while the badge is already on shows no alert, as need_show_warning
    // is then false.
    if (std::optional<std::string> name = Get_Home_City_Name(); name && need_show_warning) {
      std::string text = Fill(
          Localized(
              "\"%@\" selected as a current Home Location. If you want to see temparture for "
              "another "
              "city - please select it with a button at Home screen.\n\nPlease notice: Badge on "
              "the "
              "icon show positive values only, all negative temperatures will be shown without "
              "minus!"),
          *name);
      platform::AlertView::show(Localized("Push notifications"), text, nullptr, Localized("Close"));
    }
    is_enabled = true;
  } else if (answer == Unregistered_Mark) {
    // Withdrawn: the platform forgets the registration and the badge goes.
    push_service_->unregisterForRemoteNotifications();
    // Comes after the platform's own withdrawal, because Enabled() raises this flag again as long
    // as the platform reports any notification type.
    is_enabled = false;
    if (!silent_mode) overlay.Show_Done(Localized("Done!"));
    Set_Badge_Number(0);
    if (iface) iface->settings.home_city = Cities::No_Index;
  } else {
    // Anything else, a marker with a line break after it included.
    Connection_Failed(Localized("Connection error"));
  }
  // This serves the two successful branches; Connection_Failed has already cleared it in the
  // third.
  registering_ = false;
  // The options screen and the home form show the new state of the badge.
  Options().Set_Format();
  if (iface && iface->settings.active_form == Form_Home && iface->main_form)
    iface->main_form->Draw_City();
  Setup_Push_Button();
}

// Undoes the registration only if the badge was off when it began. If it was on, a failed change
// of city leaves the earlier state alone. registering_ is cleared after that test, and the alert
// appears in silent mode too.
void Notifications::Connection_Failed(const std::string& message) {
  if (!silent_mode) overlay.Hide();
  if (registering_ && need_show_warning) Undo_Failed_Registration();
  registering_ = false;
  platform::AlertView::show(Localized("Error"), message, nullptr, Localized("Close"));
}

// Works on this device only: no request goes to the server, and the home city in the settings
// stays.
void Notifications::Undo_Failed_Registration() {
  push_service_->unregisterForRemoteNotifications();
  is_enabled = false;
  Set_Badge_Number(0);
}

// The badge gets the magnitude, so -5 shows as 5. The smallest int has no positive counterpart, so
// it becomes the largest one instead of going through abs.
void Notifications::Set_Badge_Number(int n) {
  if (auto* app = platform::Application::currentOrNull())
    app->setApplicationIconBadgeNumber(n == INT32_MIN ? INT32_MAX : std::abs(n));
}

void Notifications::Setup_Home_Temperature() {
  Interface* iface = the_interface();
  if (!iface || !iface->cities) return;
  int home = iface->settings.home_city;
  // A missing temperature reads as 0 °F.
  int temperature = 0;
  if (home != Cities::No_Index) {
    platform::Value value = iface->cities->Get_Param_Current(home, "temperature");
    if (value.isNumber()) temperature = static_cast<int>(value.asInteger());
  }
  // With the badge off the temperature is not used and the number is cleared.
  if (!Enabled()) {
    Set_Badge_Number(0);
    return;
  }
  // Used when the interface has no Util of its own; it is given the same settings.
  Util fallback;
  fallback.set_settings(&iface->settings);
  const Util& util = iface->util ? *iface->util : fallback;
  Set_Badge_Number(util.Get_Temp(temperature, iface->settings.temp_format));
}

void Notifications::Setup_Push_Button() {
  Interface* iface = the_interface();
  if (!iface || !iface->main_view) return;
  auto* button = iface->main_view->viewWithTag<platform::Button>(Tag_Push_Button);
  if (!button) return;
  // The test against No_Index matters: with no city shown and no home city both values are
  // No_Index, and their equality alone would show the button as on.
  bool on =
      Enabled() && Shown_City() != Cities::No_Index && Shown_City() == iface->settings.home_city;
  button->setBackgroundImageNamed(on ? "Button_Push_On.png" : "Button_Push_Off.png");
  button->setAccessibilityChecked(on);
}

// Remembers the home city by its code, because its index can shift when the list changes. Call it
// before the change and Pop_City after: if the home city is at index 2 and city 0 is deleted,
// Pop_City finds it at 1.
void Notifications::Push_City() {
  if (!Enabled()) return;
  if (std::optional<std::string> code = Get_Home_City_Code()) temp_code = *code;
}

void Notifications::Pop_City() {
  if (!temp_code) return;
  Interface* iface = the_interface();
  if (iface && iface->cities) {
    int index = iface->cities->City_By_Code(*temp_code);
    if (index == Cities::No_Index) {
      // The home city was deleted: the city the carousel shows takes its place.
      iface->settings.home_city = Cities::No_Index;
      push_service_->unregisterForRemoteNotifications();
      // With the platform's registration and this flag both gone before Register(), the badge
      // counts as newly turned on, so the user is told which city became the home.
      is_enabled = false;
      Set_Badge_Number(0);
      // Needed here as well, since this branch returns before the reset at the end.
      temp_code.reset();
      Register();
      return;
    }
    iface->settings.home_city = index;
  }
  temp_code.reset();
}

// Not a plain query: it raises is_enabled when the platform reports any notification type, but
// never lowers it. Code that turns the badge off has to clear the flag itself.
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

// Has a side effect: with no home city set, the city shown is written to the settings as the home
// city. Gives nothing when there is none to adopt either.
std::optional<std::string> Notifications::Get_Home_City_Code() {
  Interface* iface = the_interface();
  if (!iface || !iface->cities) return std::nullopt;
  if (iface->settings.home_city == Cities::No_Index && iface->bottom_panel) {
    int shown = iface->bottom_panel->Get_Current_Index();
    if (shown != Cities::No_Index) iface->settings.home_city = shown;
  }
  if (iface->settings.home_city == Cities::No_Index) return std::nullopt;
  return iface->cities->Code(iface->settings.home_city);
}

// Unlike Get_Home_City_Code, this adopts no city; without a home city it gives nothing.
std::optional<std::string> Notifications::Get_Home_City_Name() {
  Interface* iface = the_interface();
  if (!iface || !iface->cities || iface->settings.home_city == Cities::No_Index)
    return std::nullopt;
  return iface->cities->City_Name(iface->settings.home_city);
}
