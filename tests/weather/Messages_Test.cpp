// The standard messages, the pending picture-download error, and the interface sounds.
#include <gtest/gtest.h>

#include "Weather_Fixture.h"
#include "data/Connection_Errors.h"

using namespace weather_test;

namespace {

// Checks the alerts and sound events that calls into the program leave behind in the fixture's
// application. Top() flattens the topmost alert into one string, so the case tables can compare a
// whole alert at once. An alert stays up until it is dismissed, so the table loops run Close_All()
// within each case; otherwise a case that shows nothing would see the alert of the case before it.
class MessagesTest : public Weather_Fixture {
 protected:
  // Joins title, message, buttons and tag with bars, so message 11 ends in "|[No][Yes]|11".
  // Without an alert it gives "none".
  std::string Top() const {
    const platform::AlertView* a = app().topAlert();
    if (!a) return "none";
    std::string buttons;
    for (const auto& b : a->buttonTitles()) buttons += "[" + b + "]";
    return a->title() + "|" + a->message() + "|" + buttons + "|" + std::to_string(a->tag());
  }
  // The loop ends because dismissing an alert takes it off the application; topAlert() then gives
  // the next one, or null.
  void Close_All() {
    while (app().topAlert()) app().topAlert()->dismissWithClickedButtonIndex(0, false);
  }
};

}  // namespace

TEST_F(MessagesTest, EachStandardMessageHasItsTextsAndButtons) {
  struct Case {
    int id;
    const char* shown;
  } cases[] = {
      {0, "City is not selected|Please add one city at least.|[Ok]|0"},
      {1, "No cities found|Can't find city or US zip code.|[Ok]|0"},
      {2,
       "No city name|You must enter a city name or US zip code and click the Search "
       "button.|[Ok]|0"},
      {3, "City exists|City exists in cities list already.|[Ok]|0"},
      {4, "Limit|Limit of 100 cities is reached.|[Ok]|0"},
      {5, "none"},
      {6, "none"},
      {7,
       "Can't get information.|Server is temporarily unavailable. Please try again later.|[Ok]|0"},
      {8,
       "Short city name|You must enter at least 3 or more characters and click Search "
       "button.|[Ok]|0"},
      {9, "|Location service is disabled.|[Ok]|0"},
      {10, "|No active mail accounts.|[Ok]|0"},
      {11,
       "Tutorial|This is the end of the tutorial. Do you want to see this tutorial next "
       "time?|[No][Yes]|11"},
      {12, "none"},
      {-1, "none"},
  };
  Alerts alerts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    alerts.Show(c.id);
    EXPECT_EQ(Top(), c.shown);
    Close_All();
  }
}

TEST_F(MessagesTest, ThePendingErrorIsShownOnceAndALaterOneReplacesIt) {
  struct Case {
    int code;
    const char* shown;
  } cases[] = {
      {3, "Internal error #103|Please contact support at support@cirrodyne.example.|[Ok]|0"},
      {8,
       "Connection broken|Can't get information from server. Please check connection "
       "settings.|[Ok]|0"},
      {10, "Connection error|Can't connect to server. Please check connection settings.|[Ok]|0"},
      {11, "Radar Info|You have latest radar information already.|[Ok]|0"},
      {9, "Unknown error||[Ok]|0"},
      {42, "Unknown error||[Ok]|0"},
  };
  Connection_Errors errors;
  errors.Init_Error();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    errors.Set_Err(c.code);
    EXPECT_TRUE(errors.Is_Err());
    errors.Error_Alert();
    EXPECT_EQ(Top(), c.shown);
    EXPECT_FALSE(errors.Is_Err());
    Close_All();
    // The first Error_Alert() used the pending error up, so this second call must add nothing.
    errors.Error_Alert();
    EXPECT_EQ(Top(), "none");
  }
  // Two codes are set before one Error_Alert(). There is room for one pending error, so 8 is lost
  // and 2 gives "#102".
  errors.Set_Err(8);
  errors.Set_Err(2);
  errors.Error_Alert();
  EXPECT_EQ(app().alerts().size(), 1u);
  EXPECT_EQ(app().topAlert()->title(), "Internal error #102");
}

TEST_F(MessagesTest, SoundsPlayUnlessSwitchedOffAndAMissingFileIsSilent) {
  // The fixture builds the update-done sound but no click sound, so the test supplies it.
  iface_->snd_click = std::make_unique<AudioFX>("Click.aif");
  ASSERT_TRUE(iface_->snd_click->loaded());
  ButtonSound();
  button_sound(nullptr);
  EXPECT_TRUE(iface_->snd_click->playing);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"Click.aif", "Click.aif"}));
  app().loop().runFor(5);
  EXPECT_FALSE(iface_->snd_click->playing);

  // 1 switches the sounds off, 0 switches them on. The empty list below also relies on Sounds()
  // handing over just the events since its last call.
  iface_->settings.sounds = 1;
  ButtonSound();
  Play_Sound(iface_->snd_update_done.get());
  EXPECT_TRUE(Sounds().empty());

  testing::internal::CaptureStdout();
  auto missing = std::make_unique<AudioFX>("Missing.aif");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(
      out,
      "AudioServicesCreateSystemSoundID() called from -[AudioFX initWithPath:] returned error "
      "-43\n-[AudioFX initWithPath:]: Failed opening sound file at path \"Missing.aif\"\n");
  EXPECT_FALSE(missing->loaded());
  // With sounds on again, the silence below must come from the unloaded file and the null pointer,
  // not from the setting.
  iface_->settings.sounds = 0;
  Play_Sound(missing.get());
  Play_Sound(nullptr);
  EXPECT_TRUE(Sounds().empty());
  testing::internal::CaptureStdout();
  // The factory gives null for a file it can't open, whereas the constructor above left an object
  // whose loaded() is false.
  EXPECT_EQ(AudioFX::initWithPath("Missing.aif"), nullptr);
  testing::internal::GetCapturedStdout();
}
