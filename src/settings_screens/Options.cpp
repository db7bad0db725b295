// The main options screen.
#include "settings_screens/Options.h"

#include "app/AudioFX.h"
#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Localization.h"
#include "details/DetailedBox.h"
#include "platform/Application.h"
#include "platform/ScrollView.h"
#include "push/Notifications.h"
#include "settings_screens/Screen_Controls.h"

namespace {

using platform::Rect;

constexpr Rect Rects_480[Options::Row_Count] = {
    {109, 43, 211, 50},  {109, 113, 211, 50}, {109, 183, 211, 50},
    {109, 253, 211, 50}, {109, 323, 211, 50},
};
constexpr Rect Rects_568[Options::Row_Count] = {
    {109, 52, 211, 50},  {109, 137, 211, 50}, {109, 221, 211, 50},
    {109, 305, 211, 50}, {109, 390, 211, 50},
};

// One row: the switch shows "Segment_Left.png" when `shown` equals `left_value`; the left caption
// stands for `left_value`, the right one for the other value.
void Refresh_Row(platform::View& screen, int switch_tag, int shown, int left_value) {
  Set_Control_Picture(screen.viewWithTag(switch_tag),
                      shown == left_value ? "Segment_Left.png" : "Segment_Right.png");
  Mark_Caption(screen.viewWithTag(Switch_Caption(switch_tag, 0)), shown, left_value);
  Mark_Caption(screen.viewWithTag(Switch_Caption(switch_tag, 1)), shown, left_value == 0 ? 1 : 0);
}

// The one-byte switches count any value but 0 as set.
int As_Bit(uint8_t flag) {
  return flag != 0 ? 1 : 0;
}

}  // namespace

void Options::Set_Format() {
  Interface* iface = the_interface();
  if (!iface || !iface->options_view) return;
  platform::View& screen = *iface->options_view;
  const Settings& s = iface->settings;
  // Sound effects are on at 0; the other rows are on at 1.
  Refresh_Row(screen, Tag_Sounds_Switch, s.sounds, 0);
  Refresh_Row(screen, Tag_Main_Forecast_Switch, s.main_forecast, 0);
  Refresh_Row(screen, Tag_Double_Tap_Switch, As_Bit(s.double_tap), 1);
  Refresh_Row(screen, Tag_Tutorial_Switch, As_Bit(s.show_tutorial), 1);
  bool badge = iface->notifications && iface->notifications->Enabled();
  Refresh_Row(screen, Tag_Icon_Temperature_Switch, badge ? 1 : 0, 1);
}

int Options::Row_At(platform::Point point, bool tall_screen) {
  return Find_Rect(Rects_480, Rects_568, Row_Count, point, tall_screen);
}

void Options::touchesBegan(const platform::Touch& touch) {
  Interface* iface = the_interface();
  if (!iface) return;
  platform::View* screen = iface->options_view ? iface->options_view.get() : this;
  int row = Row_At(touch.locationInView(screen), platform::Application::tallScreen());
  if (row < 0) return;
  Settings& s = iface->settings;
  ButtonSound();
  switch (row) {
    case Sounds_Row:
      s.sounds = s.sounds == 0 ? 1 : 0;
      Set_Format();
      break;
    case Main_Forecast_Row:
      s.main_forecast = s.main_forecast == 0 ? 1 : 0;
      // The home detailed box starts again on its first block.
      iface->home_scroll_block = 0;
      if (DetailedBox* box = the_detailed_box(); box && iface->city_view)
        box->Move_To_Block(iface->city_view->viewWithTag<platform::ScrollView>(Tag_Detailed_Box), 0,
                           false);
      Set_Format();
      break;
    case Double_Tap_Row:
      s.double_tap = s.double_tap ? 0 : 1;
      Set_Format();
      if (s.tap_reminder) Show_Tap_Reminder();
      break;
    case Tutorial_Row:
      s.show_tutorial = s.show_tutorial ? 0 : 1;
      // The tutorial starts again from its first step.
      s.hint_step = 0;
      Set_Format();
      break;
    case Icon_Temperature_Row:
      if (!iface->notifications) break;
      if (iface->notifications->Enabled()) {
        Set_Format();
        iface->notifications->Unregister();
      } else {
        // The rows are brought into line when the registration has been answered.
        iface->notifications->Register();
      }
      break;
    default:
      break;
  }
}

void Options::Show_Tap_Reminder() {
  platform::AlertView::show(
      Localized("Double-Tap"),
      Localized("Double-Tap is used instead of Single-Tap to open interactive elements such as "
                "Globe and Forecast information."),
      this, Localized("Don't remind"), {Localized("Ok")});
}

void Options::alertViewDidDismissWithButtonIndex(platform::AlertView*, int index) {
  Interface* iface = the_interface();
  if (!iface) return;
  iface->settings.tap_reminder = index == 0 ? 0 : 1;
}
