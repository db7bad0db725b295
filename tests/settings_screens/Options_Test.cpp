// The main options screen: rows by rectangle, the pictures and captions of the record, the
// double-tap reminder, the tutorial restart and the badge switch.
#include <cstdint>
#include <cstring>

#include "Screens_Fixture.h"
#include "push/Notifications.h"
#include "settings_screens/Options.h"

namespace {

TEST(OptionsRects, FindTheRowByRectangle) {
  struct Case {
    double x, y;
    bool tall;
    int row;
  };
  const Case cases[] = {
      {109, 43, false, Options::Sounds_Row},
      {319, 92, false, Options::Sounds_Row},
      {200, 93, false, -1},  // the far edge lies outside
      {200, 100, true, Options::Sounds_Row},
      {200, 120, false, Options::Main_Forecast_Row},
      {200, 140, true, Options::Main_Forecast_Row},
      {200, 200, false, Options::Double_Tap_Row},
      {200, 230, true, Options::Double_Tap_Row},
      {200, 260, false, Options::Tutorial_Row},
      {200, 310, true, Options::Tutorial_Row},
      {200, 330, false, Options::Icon_Temperature_Row},
      {200, 400, true, Options::Icon_Temperature_Row},
      {108, 60, false, -1},   // the row title
      {200, 430, false, -1},  // the back button
  };
  for (const Case& c : cases)
    EXPECT_EQ(Options::Row_At({c.x, c.y}, c.tall), c.row)
        << "(" << c.x << ", " << c.y << ") tall " << c.tall;
}

class OptionsScreenTest : public ScreensTest {
 protected:
  // Taps the middle of a row's switch on a 480-point screen.
  void Tap_Row(int row) { Tap(200, 60 + 70 * row); }
};

TEST_F(OptionsScreenTest, SetFormatReflectsTheRecord) {
  struct Case {
    int32_t sounds, main_forecast;
    uint8_t double_tap, show_tutorial;
    bool badge;
  };
  const Case cases[] = {
      {0, 0, 1, 1, true},
      {1, 1, 0, 0, false},
      {0, 1, 2, 0, false},  // any value but 0 counts as set
  };
  Interface& iface = Open(Form_Options);
  platform::View* v = iface.options_view.get();
  ASSERT_NE(v, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sounds << c.main_forecast << int(c.double_tap)
                                    << int(c.show_tutorial) << c.badge);
    iface.settings.sounds = c.sounds;
    iface.settings.main_forecast = c.main_forecast;
    iface.settings.double_tap = c.double_tap;
    iface.settings.show_tutorial = c.show_tutorial;
    iface.notifications->is_enabled = c.badge;
    Options().Set_Format();
    // The left side of each switch is its "on" side (48 hours for the main forecast).
    const bool left[] = {c.sounds == 0, c.main_forecast == 0, c.double_tap != 0,
                         c.show_tutorial != 0, c.badge};
    for (int row = 0; row < Options::Row_Count; ++row) {
      int tag = 11 + 10 * row;
      EXPECT_EQ(Picture(v, tag), left[row] ? "Segment_Left.png" : "Segment_Right.png") << tag;
      EXPECT_EQ(Chosen(v, tag + 1), left[row]) << tag + 1;
      EXPECT_EQ(Chosen(v, tag + 2), !left[row]) << tag + 2;
    }
  }
}

TEST_F(OptionsScreenTest, EachRowSetsItsFieldAndPicture) {
  struct Case {
    int row;
    int32_t Settings::*field32;
    uint8_t Settings::*field8;
    int before, after;
    const char* picture;
  };
  const Case cases[] = {
      {Options::Sounds_Row, &Settings::sounds, nullptr, 0, 1, "Segment_Right.png"},
      {Options::Main_Forecast_Row, &Settings::main_forecast, nullptr, 1, 0, "Segment_Left.png"},
      {Options::Main_Forecast_Row, &Settings::main_forecast, nullptr, 0, 1, "Segment_Right.png"},
      {Options::Double_Tap_Row, nullptr, &Settings::double_tap, 0, 1, "Segment_Left.png"},
      {Options::Tutorial_Row, nullptr, &Settings::show_tutorial, 1, 0, "Segment_Right.png"},
      {Options::Tutorial_Row, nullptr, &Settings::show_tutorial, 0, 1, "Segment_Left.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " from " << c.before);
    Interface& iface = Open(Form_Options);
    iface.settings.tap_reminder = 0;
    if (c.field32) iface.settings.*c.field32 = c.before;
    if (c.field8) iface.settings.*c.field8 = static_cast<uint8_t>(c.before);
    Tap_Row(c.row);
    EXPECT_EQ(c.field32 ? iface.settings.*c.field32 : iface.settings.*c.field8, c.after);
    EXPECT_EQ(Picture(iface.options_view.get(), 11 + 10 * c.row), c.picture);
  }
}

TEST_F(OptionsScreenTest, SoundsRowClicksWithTheOldSetting) {
  Interface& iface = Open(Form_Options);
  iface.settings.sounds = 1;
  Tap_Row(Options::Sounds_Row);
  EXPECT_EQ(iface.settings.sounds, 0);
  EXPECT_TRUE(Events("sound").empty());
  Tap_Row(Options::Sounds_Row);
  EXPECT_EQ(iface.settings.sounds, 1);
  EXPECT_EQ(Events("sound"), std::vector<std::string>{"Click.aif"});
}

TEST_F(OptionsScreenTest, OtherRowsClickAndOutsideDoesNothing) {
  Interface& iface = Open(Form_Options);
  iface.settings.tap_reminder = 0;
  Tap_Row(Options::Main_Forecast_Row);
  Tap_Row(Options::Double_Tap_Row);
  Tap_Row(Options::Tutorial_Row);
  EXPECT_EQ(Events("sound").size(), 3u);
  Settings before = iface.settings;
  Tap(50, 60);
  Tap(200, 390);  // between the last row and the back button
  EXPECT_EQ(std::memcmp(&before, &iface.settings, sizeof before), 0);
  EXPECT_TRUE(Events("sound").empty());
}

TEST_F(OptionsScreenTest, MainForecastReturnsTheHomeBoxToItsFirstBlock) {
  Interface& iface = Open(Form_Options);
  iface.home_scroll_block = 3;
  Tap_Row(Options::Main_Forecast_Row);
  EXPECT_EQ(iface.home_scroll_block, 0);
}

TEST_F(OptionsScreenTest, TutorialRowRestartsAtTheFirstStep) {
  Interface& iface = Open(Form_Options);
  iface.settings.show_tutorial = 0;
  iface.settings.hint_step = 7;
  Tap_Row(Options::Tutorial_Row);
  EXPECT_EQ(iface.settings.show_tutorial, 1);
  EXPECT_EQ(iface.settings.hint_step, 0);
  // Switched off, the step stays at the start for the next time.
  iface.settings.hint_step = 4;
  Tap_Row(Options::Tutorial_Row);
  EXPECT_EQ(iface.settings.show_tutorial, 0);
  EXPECT_EQ(iface.settings.hint_step, 0);
}

TEST_F(OptionsScreenTest, DoubleTapReminderUntilDontRemind) {
  Interface& iface = Open(Form_Options);
  iface.settings.tap_reminder = 1;
  iface.settings.double_tap = 0;
  // Each answer in turn: the reminder comes with every switch, on or off, until "Don't remind".
  struct Step {
    int answer;  // -1: no reminder expected
    uint8_t double_tap_after;
    uint8_t reminder_after;
  };
  const Step steps[] = {{1, 1, 1}, {1, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {-1, 1, 0}};
  for (const Step& step : steps) {
    Tap_Row(Options::Double_Tap_Row);
    EXPECT_EQ(iface.settings.double_tap, step.double_tap_after);
    platform::AlertView* alert = app().topAlert();
    if (step.answer < 0) {
      EXPECT_EQ(alert, nullptr);
      continue;
    }
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Double-Tap");
    EXPECT_EQ(alert->message(),
              "Double-Tap is used instead of Single-Tap to open interactive elements such as "
              "Globe and Forecast information.");
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"Don't remind", "Ok"}));
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    // The switch is drawn before the reminder comes up.
    EXPECT_EQ(Picture(iface.options_view.get(), 31),
              step.double_tap_after ? "Segment_Left.png" : "Segment_Right.png");
    alert->press(step.answer);
    EXPECT_EQ(app().topAlert(), nullptr);
    EXPECT_EQ(iface.settings.tap_reminder, step.reminder_after);
  }
}

TEST_F(OptionsScreenTest, TemperatureOnTheIconRegistersOrWithdraws) {
  Interface& iface = Open(Form_Options);
  ASSERT_NE(iface.notifications, nullptr);
  // Off: a registration with the activity box; the rows wait for its answer.
  Tap_Row(Options::Icon_Temperature_Row);
  EXPECT_EQ(Events("sound"), std::vector<std::string>{"Click.aif"});
  EXPECT_EQ(iface.notifications->overlay.Text(), "Registering...");
  std::vector<std::string> pushes = Events("push");
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].rfind("register", 0), 0u);

  // On: the rows are drawn at once, then the withdrawal starts.
  iface.notifications->Connection_Cancel();
  iface.notifications->overlay.Hide();
  iface.notifications->is_enabled = true;
  Tap_Row(Options::Icon_Temperature_Row);
  EXPECT_EQ(Picture(iface.options_view.get(), 51), "Segment_Left.png");
  EXPECT_EQ(iface.notifications->overlay.Text(), "Unregistering...");
}

TEST_F(OptionsScreenTest, TallScreenRows) {
  Interface& iface = Open(Form_Options, 568);
  iface.settings.tap_reminder = 0;
  iface.settings.double_tap = 0;
  Tap(200, 225);  // the double-tap row on the tall screen
  EXPECT_EQ(iface.settings.double_tap, 1);
  iface.settings.main_forecast = 0;
  Tap(200, 120);  // the main forecast row on a 480-point screen; the sounds row here is 52..101
  EXPECT_EQ(iface.settings.main_forecast, 0);
}

}  // namespace
