// The buttons of the forms click when they are tapped, unless the sounds are off.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/AudioFX.h"
#include "app/Interface.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Config.h"
#include "platform/Log.h"
#include "support/App_Test.h"

namespace {

using platform::View;

// Drives the launched application by touch and reads back what it did from the shared event log.
// One test taps a button on each listed form with the sound setting at 0 and at 1, and compares
// the sounds logged since the tap. The other launches the application over a resource folder
// without the click sound and checks where the complaint about it goes. Both depend on the log
// being emptied just before the step under test, since it also holds what earlier steps recorded.
class ButtonSoundTest : public App_Test {
 protected:
  // Taking the events empties the log, so a call also discards those of other kinds, and a second
  // call returns only what came later.
  std::vector<std::string> Sounds() {
    std::vector<std::string> out;
    for (const auto& e : platform::EventLog::shared().take())
      if (e.kind == "sound") out.push_back(e.detail);
    return out;
  }

  // A person's tap at the centre of the button, through the touch path.
  void Tap(View* view) {
    platform::Point o = view->originOnScreen();
    platform::Point p{o.x + view->frame().width / 2, o.y + view->frame().height / 2};
    app_->touchDown(p);
    app_->touchUp(p);
  }
};

TEST_F(ButtonSoundTest, NavigationButtonsClickUnlessSoundsAreOff) {
  struct Case {
    int form;
    Interface::ViewField view;
    int tag;
  };
  // Tags 80 and 91 are the Tag_Back of Format_Settings and Options.
  const Case cases[] = {
      {Form_Home, &Interface::tool_bar, 320},
      {Form_Menu, &Interface::main_menu_view, 10},
      {Form_Menu, &Interface::main_menu_view, 11},
      {Form_Menu, &Interface::main_menu_view, 12},
      {Form_Menu, &Interface::main_menu_view, 13},
      {Form_Menu, &Interface::main_menu_view, 14},
      {Form_Menu, &Interface::main_menu_view, 15},
      {Form_City_List, &Interface::city_select_view, 24},
      {Form_Search_Results, &Interface::search_city_view, 31},
      {Form_Format_Settings, &Interface::format_view, 80},
      {Form_Options, &Interface::options_view, 91},
      {Form_About, &Interface::about_view, 37},
      {Form_Satellite_Options, &Interface::satellite_options_view, 52},
  };
  Interface& iface = Launch_App(480, 1, 1765000000);
  app_->loop().runFor(1);
  Remove_Alerts();
  // The setting is inverted: 0 means the sounds are on, 1 that they are off.
  for (int sounds : {0, 1})
    for (const Case& c : cases) {
      iface.settings.sounds = sounds;
      iface.Goto_Form(c.form, 0);
      app_->loop().runFor(1);
      // Drops whatever the form switch logged, so that only the tap is measured.
      Sounds();
      auto* button = (iface.*c.view)->viewWithTag<platform::Button>(c.tag);
      ASSERT_NE(button, nullptr) << c.tag;
      Tap(button);
      app_->loop().runFor(1);
      std::vector<std::string> expected;
      if (sounds == 0) expected.push_back("Click.aif");
      // Comparing whole lists also fails on a double click or on a different sound.
      EXPECT_EQ(Sounds(), expected) << "form " << c.form << ", button " << c.tag;
    }
}

// A missing sound file writes its two lines where the mode allows: on standard output in the
// window, as log lines (standard error and events) where standard output carries JSON answers.
TEST_F(ButtonSoundTest, AMissingSoundFileIsLoggedOffTheDriversOutput) {
  namespace fs = std::filesystem;
  const fs::path real = platform::config().resource_dir;
  const fs::path bundle = dir_ / "bundle";
  fs::create_directories(bundle / "sounds");
  // Everything but the sounds folder is linked; that one is rebuilt with three files, which leaves
  // Click.aif absent.
  for (const auto& entry : fs::directory_iterator(real))
    if (entry.path().filename() != "sounds")
      fs::create_directory_symlink(entry.path(), bundle / entry.path().filename());
  for (const char* kept : {"Bottom_Bar_Stop.aif", "Earth_Stop.aif", "Update_Done.aif"})
    fs::create_symlink(real / "sounds" / kept, bundle / "sounds" / kept);
  platform::config().resource_dir = bundle.string();
  const std::string lines =
      "AudioServicesCreateSystemSoundID() called from -[AudioFX initWithPath:] returned error "
      "-43\n-[AudioFX initWithPath:]: Failed opening sound file at path \"" +
      (bundle / "sounds" / "Click.aif").string() + "\"\n";

  // Standard output is expected only when both flags are false.
  const struct {
    const char* mode;
    bool drive;
    bool inspect;
    bool on_stdout;
  } cases[] = {{"window", false, false, true},
               {"driver", true, false, false},
               {"window answering questions", false, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    platform::config().drive = c.drive;
    platform::config().inspect = c.inspect;
    platform::EventLog::shared().setQuiet(false);
    platform::EventLog::shared().take();
    // Capturing must begin before the launch, because the sound files are opened during it.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Interface& iface = Launch_App(480, 1, 1765000000);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    platform::EventLog::shared().setQuiet(true);
    EXPECT_FALSE(iface.snd_click && iface.snd_click->loaded());
    std::string logged;
    for (const std::string& line : Events("log"))
      if (line.find("AudioFX") != std::string::npos) logged += line + "\n";
    EXPECT_EQ(out, c.on_stdout ? lines : "");
    // Standard error may carry other lines too, so it is searched, while standard output must
    // match exactly.
    EXPECT_EQ(err.find(lines) != std::string::npos, !c.on_stdout) << err;
    EXPECT_EQ(logged, c.on_stdout ? "" : lines);
    Remove_Alerts();
    // Ends this run so that the next mode starts with a launch of its own.
    app_->terminate();
  }
}

}  // namespace
