// The units and formats screen: which rectangle changes which field, the pictures and captions
// that follow the record, and the click and badge work that a touch brings.
#include <cstdint>
#include <cstring>

#include "Screens_Fixture.h"
#include "push/Notifications.h"
#include "settings_screens/Format_Settings.h"

namespace {

using FS = Format_Settings;

// Tests the screen in layers. Control_At turns a point and a screen height into a control number,
// Apply turns that number into a change of one settings field, and Set_Format draws the settings
// as pictures and captions found by tag. The screen tests then join these steps: a tap must change
// the field, redraw and click, and a change of temperature unit must also renew the badge
// registration when the badge is on. Tests that write settings directly call Set_Format
// themselves, since the views do not follow the record on their own.
struct Hit {
  double x, y;
  bool tall;
  int control;
};

TEST(FormatSettingsRects, FindTheControlByRectangle) {
  // The rectangles include their near edge and leave out their far one, so neighbours that touch
  // never both claim a point: x 164 is segment 1, not segment 0. The short and tall screens have
  // separate layouts, and -1 means no control was hit.
  const Hit cases[] = {
      {120, 30, false, FS::Time_Switch},
      {120, 30, true, FS::Time_Switch},
      {105, 25, false, -1},  // only the tall screen's time switch starts at 104
      {105, 25, true, FS::Time_Switch},
      {319, 117, false, FS::Date_Switch},
      {200, 170, false, FS::Temp_Switch},
      {200, 200, true, FS::Temp_Switch},
      {200, 220, false, FS::Distance_Switch},
      {200, 300, true, FS::Distance_Switch},
      {110, 280, false, FS::Speed_Segment_0},
      {164, 280, false, FS::Speed_Segment_1},  // the far edge of segment 0 belongs to segment 1
      {240, 280, false, FS::Speed_Segment_2},
      {318, 280, false, FS::Speed_Segment_3},
      {111, 330, true, FS::Speed_Segment_0},
      {316, 330, true, FS::Speed_Segment_3},
      {110, 330, false, FS::Pressure_Segment_0},
      {170, 370, false, FS::Pressure_Segment_1},  // 58 points high: beyond the others' 367
      {120, 370, false, -1},
      {230, 370, false, -1},
      {170, 439, true, FS::Pressure_Segment_1},
      {240, 400, true, FS::Pressure_Segment_2},
      {300, 400, true, FS::Pressure_Segment_3},
      {50, 30, false, -1},    // the row title
      {160, 430, false, -1},  // the back button
      {100, 140, false, -1},  // between the date and temperature rows
  };
  for (const Hit& c : cases)
    EXPECT_EQ(FS::Control_At({c.x, c.y}, c.tall), c.control)
        << "(" << c.x << ", " << c.y << ") tall " << c.tall;
}

TEST(FormatSettingsRects, ApplyChangesOneField) {
  struct Case {
    int control;
    // A pointer to the field lets one table cover different fields with the same test body.
    int32_t Settings::*field;
    int32_t before, after;
  };
  const Case cases[] = {
      {FS::Time_Switch, &Settings::time_format, 0, 1},
      {FS::Time_Switch, &Settings::time_format, 1, 0},
      {FS::Date_Switch, &Settings::day_format, 0, 1},
      {FS::Temp_Switch, &Settings::temp_format, 1, 0},
      // Any value but 0 toggles to 0.
      {FS::Distance_Switch, &Settings::dist_format, 7, 0},
      {FS::Speed_Segment_0, &Settings::speed_format, 2, 0},
      {FS::Speed_Segment_3, &Settings::speed_format, 0, 3},
      {FS::Speed_Segment_1, &Settings::speed_format, 1, 1},
      {FS::Pressure_Segment_1, &Settings::press_format, 0, 1},
      {FS::Pressure_Segment_2, &Settings::press_format, 3, 2},
  };
  for (const Case& c : cases) {
    Settings s{};
    s.*c.field = c.before;
    // The copy is taken before Apply and changed only in the field under test, so comparing the
    // whole record also catches a write to a neighbouring field.
    Settings expected = s;
    expected.*c.field = c.after;
    FS::Apply(s, c.control);
    EXPECT_EQ(s.*c.field, c.after) << "control " << c.control;
    EXPECT_EQ(std::memcmp(&s, &expected, sizeof s), 0) << "control " << c.control;
  }
}

class FormatScreenTest : public ScreensTest {};

TEST_F(FormatScreenTest, SetFormatReflectsTheRecord) {
  struct Case {
    int32_t time, day, temp, dist, speed, press;
  };
  // The rows vary the fields independently, so a switch wired to another's field shows up; speed
  // and pressure each pass through 0 to 3.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 3, 2}, {0, 1, 0, 1, 1, 3}, {1, 0, 1, 0, 2, 1}};
  Interface& iface = Open(Form_Format_Settings);
  platform::View* v = iface.format_view.get();
  ASSERT_NE(v, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.time << c.day << c.temp << c.dist << c.speed << c.press);
    iface.settings.time_format = c.time;
    iface.settings.day_format = c.day;
    iface.settings.temp_format = c.temp;
    iface.settings.dist_format = c.dist;
    iface.settings.speed_format = c.speed;
    iface.settings.press_format = c.press;
    // Any object does: it always works on the interface's screen.
    Format_Settings().Set_Format();
    const int32_t fields[] = {c.time, c.day, c.temp, c.dist};
    for (int row = 0; row < 4; ++row) {
      // A switch has its picture at 11 and its captions at 12 and 13; each further row adds 10, so
      // the distance row uses 41 to 43.
      int tag = 11 + 10 * row;
      EXPECT_EQ(Picture(v, tag), fields[row] == 0 ? "Segment_Left.png" : "Segment_Right.png")
          << tag;
      EXPECT_EQ(Chosen(v, tag + 1), fields[row] == 0) << tag + 1;
      EXPECT_EQ(Chosen(v, tag + 2), fields[row] == 1) << tag + 2;
    }
    // The two middle segments share one picture, so the checks go by tag and not by picture name
    // alone.
    const char* on[] = {"Selector_Four_Left_On.png", "Selector_Four_Center_On.png",
                        "Selector_Four_Center_On.png", "Selector_Four_Right_On.png"};
    const char* off[] = {"Selector_Four_Left_Off.png", "Selector_Four_Center_Off.png",
                         "Selector_Four_Center_Off.png", "Selector_Four_Right_Off.png"};
    const int32_t four[] = {c.speed, c.press};
    for (int row = 0; row < 2; ++row) {
      // Each row of four takes eight tags, pictures first: speed has pictures 51 to 54 and
      // captions 55 to 58, pressure starts at 61. With speed 3, picture 54 is the right one
      // switched on and caption 58 is the chosen one.
      int first = 51 + 10 * row;
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Picture(v, first + k), four[row] == k ? on[k] : off[k]) << first + k;
        EXPECT_EQ(Chosen(v, first + 4 + k), four[row] == k) << first + 4 + k;
      }
    }
  }
}

TEST_F(FormatScreenTest, CaptionMovesOnlyWhenItsMarkChanges) {
  Interface& iface = Open(Form_Format_Settings);
  auto* left = iface.format_view->viewWithTag(12);
  ASSERT_NE(left, nullptr);
  iface.settings.time_format = 0;
  // Brings the caption to a known state, chosen, before its position is noted.
  Format_Settings().Set_Format();
  double chosen_y = left->frame().y;
  // Drawing the same record again must not shift the caption. If the move were made on every call,
  // it would creep by a point each time.
  Format_Settings().Set_Format();
  EXPECT_EQ(left->frame().y, chosen_y);
  iface.settings.time_format = 1;
  Format_Settings().Set_Format();
  // Losing the mark lowers the caption by one point and fades it to half.
  EXPECT_EQ(left->frame().y, chosen_y + 1);
  EXPECT_EQ(left->alpha(), 0.5);
}

struct TapCase {
  int height;
  double x, y;
  int32_t Settings::*field;
  int32_t before, after;
  const char* picture;
  // The tag of the one picture that proves the redraw: the switch itself, or the segment that is
  // now chosen.
  int picture_tag;
};

TEST_F(FormatScreenTest, TapsChangeTheRecordAndTheScreenAndClick) {
  const TapCase cases[] = {
      {480, 120, 30, &Settings::time_format, 0, 1, "Segment_Right.png", 11},
      {568, 105, 25, &Settings::time_format, 1, 0, "Segment_Left.png", 11},
      {480, 200, 90, &Settings::day_format, 0, 1, "Segment_Right.png", 21},
      {568, 200, 270, &Settings::dist_format, 1, 0, "Segment_Left.png", 41},
      {480, 290, 280, &Settings::speed_format, 0, 3, "Selector_Four_Right_On.png", 54},
      {568, 240, 340, &Settings::speed_format, 0, 2, "Selector_Four_Center_On.png", 53},
      {480, 170, 370, &Settings::press_format, 0, 1, "Selector_Four_Center_On.png", 62},
      {568, 130, 400, &Settings::press_format, 3, 0, "Selector_Four_Left_On.png", 61},
      // A segment already chosen still refreshes and clicks.
      {480, 240, 340, &Settings::press_format, 2, 2, "Selector_Four_Center_On.png", 63},
  };
  for (const TapCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " (" << c.x << ", " << c.y << ")");
    Interface& iface = Open(Form_Format_Settings, c.height);
    iface.settings.*c.field = c.before;
    // Draws the starting value first, so that the picture checked after the tap has to come from
    // the tap's own redraw.
    Format_Settings().Set_Format();
    Tap(c.x, c.y);
    EXPECT_EQ(iface.settings.*c.field, c.after);
    EXPECT_EQ(Picture(iface.format_view.get(), c.picture_tag), c.picture);
    // Exactly one click per tap; reading it here also clears the log for the next case.
    EXPECT_EQ(Events("sound"), std::vector<std::string>{"Click.aif"});
  }
}

TEST_F(FormatScreenTest, TapOutsideEveryControlDoesNothing) {
  Interface& iface = Open(Form_Format_Settings);
  // A copy of the record, so that a change to any field by the two taps would be noticed.
  Settings before = iface.settings;
  Tap(50, 30);
  Tap(100, 140);
  EXPECT_EQ(std::memcmp(&before, &iface.settings, sizeof before), 0);
  EXPECT_TRUE(Events("sound").empty());
}

TEST_F(FormatScreenTest, ClickFollowsTheSoundSetting) {
  Interface& iface = Open(Form_Format_Settings);
  // A value of 1 means silent, as the empty log below shows. The tap itself must still work.
  iface.settings.sounds = 1;
  Tap(120, 30);
  EXPECT_EQ(iface.settings.time_format, 1);
  EXPECT_TRUE(Events("sound").empty());
}

TEST_F(FormatScreenTest, TemperatureRenewsTheBadgeOnlyWhileItIsOn) {
  Interface& iface = Open(Form_Format_Settings);
  ASSERT_NE(iface.notifications, nullptr);
  int32_t unit = iface.settings.temp_format;
  // Badge off: the unit changes, the badge stays off and nothing is registered.
  Tap(200, 170);
  EXPECT_NE(iface.settings.temp_format, unit);
  // Gives a registration put off to the loop time to appear before the log is found empty.
  app().loop().runFor(1);
  EXPECT_TRUE(Events("push").empty());
  EXPECT_FALSE(iface.notifications->Enabled());

  // Badge on: each change renews the registration silently, so twice leaves the unit as before
  // and registers twice.
  iface.notifications->is_enabled = true;
  // Cleared so that the true value seen after the tap can only have been set by the tap.
  iface.notifications->silent_mode = false;
  Tap(200, 170);
  EXPECT_TRUE(iface.notifications->silent_mode);
  EXPECT_FALSE(iface.notifications->overlay.Is_Shown());
  Tap(200, 170);
  // Starting from 0, the unit goes to 1, back to 0 and to 1 again, so an odd number of taps leaves
  // it changed.
  EXPECT_NE(iface.settings.temp_format, unit);  // three toggles in all
  std::vector<std::string> pushes = Events("push");
  ASSERT_EQ(pushes.size(), 2u);
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // entry begins with "register"; an entry with the word further in would not pass.
  EXPECT_EQ(pushes[0].rfind("register", 0), 0u);
}

}  // namespace
