// The units and formats screen.
#include "settings_screens/Format_Settings.h"

#include <string>

#include "app/AudioFX.h"
#include "app/Globals.h"
#include "app/Interface.h"
#include "platform/Application.h"
#include "push/Notifications.h"
#include "settings_screens/Screen_Controls.h"

namespace {

using platform::Rect;

// Touch rectangles in the order of Format_Settings::Control, for the two screen heights. The
// second pressure segment is 58 points high, where the others are 50.
constexpr Rect Rects_480[Format_Settings::Control_Count] = {
    {111, 17, 209, 49}, {111, 69, 209, 49}, {111, 162, 209, 49}, {111, 214, 209, 49},
    {109, 265, 55, 50}, {164, 265, 50, 50}, {214, 265, 50, 50},  {264, 265, 55, 50},
    {109, 317, 55, 50}, {164, 317, 50, 58}, {214, 317, 50, 50},  {264, 317, 55, 50},
};
constexpr Rect Rects_568[Format_Settings::Control_Count] = {
    {104, 20, 218, 50}, {104, 81, 218, 50}, {104, 195, 218, 50}, {104, 258, 218, 50},
    {111, 320, 53, 50}, {164, 320, 50, 50}, {214, 320, 50, 50},  {264, 320, 53, 50},
    {111, 382, 53, 50}, {164, 382, 50, 58}, {214, 382, 50, 50},  {264, 382, 53, 50},
};

// The segment pictures of a four-way selector, by value; "_On" or "_Off" goes before ".png".
constexpr const char* Segment_Pictures[4] = {"Selector_Four_Left", "Selector_Four_Center",
                                             "Selector_Four_Center", "Selector_Four_Right"};

void Toggle(int32_t& field) {
  field = field == 0 ? 1 : 0;
}

void Refresh_Two_Way(platform::View& screen, int switch_tag, int32_t field) {
  Set_Control_Picture(screen.viewWithTag(switch_tag),
                      field == 0 ? "Segment_Left.png" : "Segment_Right.png");
  if (platform::View* control = screen.viewWithTag(switch_tag))
    control->setAccessibilityChecked(field != 0);
  Mark_Caption(screen.viewWithTag(Switch_Caption(switch_tag, 0)), field, 0);
  Mark_Caption(screen.viewWithTag(Switch_Caption(switch_tag, 1)), field, 1);
}

void Refresh_Four_Way(platform::View& screen, int first_segment, int32_t field) {
  for (int k = 0; k < 4; ++k) {
    Set_Control_Picture(screen.viewWithTag(first_segment + k),
                        std::string(Segment_Pictures[k]) + (field == k ? "_On.png" : "_Off.png"));
    if (platform::View* segment = screen.viewWithTag(first_segment + k))
      segment->setAccessibilityChecked(field == k);
  }
  for (int k = 0; k < 4; ++k)
    Mark_Caption(screen.viewWithTag(Format_Settings::Segment_Caption(first_segment, k)), field, k);
}

}  // namespace

void Format_Settings::Set_Format() {
  Interface* iface = the_interface();
  if (!iface || !iface->format_view) return;
  platform::View& screen = *iface->format_view;
  const Settings& s = iface->settings;
  Refresh_Two_Way(screen, Tag_Time_Switch, s.time_format);
  Refresh_Two_Way(screen, Tag_Date_Switch, s.day_format);
  Refresh_Two_Way(screen, Tag_Temp_Switch, s.temp_format);
  Refresh_Two_Way(screen, Tag_Distance_Switch, s.dist_format);
  Refresh_Four_Way(screen, Tag_Speed_First_Segment, s.speed_format);
  Refresh_Four_Way(screen, Tag_Pressure_First_Segment, s.press_format);
}

int Format_Settings::Control_At(platform::Point point, bool tall_screen) {
  return Find_Rect(Rects_480, Rects_568, Control_Count, point, tall_screen);
}

void Format_Settings::Apply(Settings& settings, int control) {
  switch (control) {
    case Time_Switch:
      Toggle(settings.time_format);
      break;
    case Date_Switch:
      Toggle(settings.day_format);
      break;
    case Temp_Switch:
      Toggle(settings.temp_format);
      break;
    case Distance_Switch:
      Toggle(settings.dist_format);
      break;
    case Speed_Segment_0:
    case Speed_Segment_1:
    case Speed_Segment_2:
    case Speed_Segment_3:
      settings.speed_format = control - Speed_Segment_0;
      break;
    case Pressure_Segment_0:
    case Pressure_Segment_1:
    case Pressure_Segment_2:
    case Pressure_Segment_3:
      settings.press_format = control - Pressure_Segment_0;
      break;
    default:
      break;
  }
}

void Format_Settings::touchesBegan(const platform::Touch& touch) {
  Interface* iface = the_interface();
  if (!iface) return;
  platform::View* screen = iface->format_view ? iface->format_view.get() : this;
  int control = Control_At(touch.locationInView(screen), platform::Application::tallScreen());
  if (control < 0) return;
  // The control changes its setting.
  Apply(iface->settings, control);
  // The icon badge follows the new temperature unit. The registration is renewed only while
  // the badge is on: renewing it would otherwise switch on a badge the user had turned off.
  if (control == Temp_Switch && iface->notifications) {
    iface->notifications->Setup_Home_Temperature();
    if (iface->notifications->Enabled()) iface->notifications->Register(true);
  }
  // The screen shows the new settings.
  Set_Format();
  ButtonSound();
}
