// System sounds headless: created from the bundle, every play recorded, completions on the loop.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>

#include "ServiceTestSupport.h"
#include "platform/services/SystemSound.h"

namespace services_test {
namespace {

using platform::SystemSoundID;
using platform::SystemSounds;

// Drives sounds through the id that create hands out: play notes the file name in the event log at
// once, while the completion comes later, from the application loop. A test therefore plays first,
// then runs the loop for the sound's duration plus a small margin, and only then counts
// completions. Reading the log takes the entries out, so each check sees just what was played
// since the last read. The last test repeats the pattern with a window set, where the audio device
// takes part.
class SystemSoundTest : public ServiceTest {};

TEST_F(SystemSoundTest, CreatesFromTheBundleOrSaysWhyNot) {
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {
      {"Click.aif", SystemSounds::NoError},
      {platform::config().resource_dir + "/sounds/Update_Done.aif", SystemSounds::NoError},
      {"Missing.aif", SystemSounds::FileNotFound},
      {"../sounds/Click.aif", SystemSounds::FileNotFound},
      {"", SystemSounds::FileNotFound},
      {std::string(CIRRODYNE_TEST_DATA) + "/services/Not_A_Sound.aif",
       SystemSounds::UnsupportedFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Starts at 0 so that a failed create can be seen to leave no usable id behind.
    SystemSoundID id = 0;
    EXPECT_EQ(SystemSounds::create(c.path, &id), c.error);
    if (c.error == SystemSounds::NoError) {
      EXPECT_NE(id, 0u);
      EXPECT_GT(SystemSounds::duration(id), 0);
      EXPECT_EQ(SystemSounds::dispose(id), SystemSounds::NoError);
    } else {
      EXPECT_EQ(id, 0u);
    }
  }
}

TEST_F(SystemSoundTest, PlaysAreRecordedAndCompleteOnTheLoop) {
  SystemSoundID id = 0;
  ASSERT_EQ(SystemSounds::create("Click.aif", &id), SystemSounds::NoError);
  EXPECT_EQ(SystemSounds::fileName(id), "Click.aif");
  int completions = 0;
  ASSERT_EQ(SystemSounds::addCompletion(id, [&] { ++completions; }), SystemSounds::NoError);
  SystemSounds::play(id);
  SystemSounds::play(id);
  EXPECT_EQ(completions, 0) << "the completion runs when the sound has ended";
  EXPECT_EQ(Events("sound"), (std::vector<std::string>{"Click.aif", "Click.aif"}));
  app().loop().runFor(SystemSounds::duration(id) + 0.1);
  EXPECT_EQ(completions, 2);

  // A completion that removes itself, as a sound object's stop does, runs once.
  SystemSounds::addCompletion(id, [&] {
    ++completions;
    SystemSounds::removeCompletion(id);
  });
  SystemSounds::play(id);
  SystemSounds::play(id);
  app().loop().runFor(SystemSounds::duration(id) + 0.1);
  // Two plays are pending, but the first completion raises the count from 2 to 3 and removes
  // itself, so the second play finds nothing to call. The total also shows that the new completion
  // replaced the earlier one; had both stayed, the count would be higher.
  EXPECT_EQ(completions, 3);

  // After disposal nothing plays and no completion comes.
  SystemSounds::addCompletion(id, [&] { ++completions; });
  SystemSounds::play(id);
  // Takes out the entry of the play just made, so that the empty check below speaks only of the
  // play after disposal.
  Events("sound");
  EXPECT_EQ(SystemSounds::dispose(id), SystemSounds::NoError);
  SystemSounds::play(id);
  app().loop().runFor(5);
  EXPECT_EQ(completions, 3);
  EXPECT_TRUE(Events("sound").empty());
  EXPECT_EQ(SystemSounds::dispose(id), SystemSounds::BadSoundID);
}

TEST_F(SystemSoundTest, WindowPlaysThroughTheAudioDeviceAndStillRecords) {
  // The dummy driver consumes the sound without hardware, so the mixing path runs everywhere.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  app().setHasWindow(true);
  SystemSoundID click = 0, done = 0;
  ASSERT_EQ(SystemSounds::create("Click.aif", &click), SystemSounds::NoError);
  ASSERT_EQ(SystemSounds::create("Update_Done.aif", &done), SystemSounds::NoError);
  int completions = 0;
  SystemSounds::addCompletion(click, [&] { ++completions; });
  SystemSounds::addCompletion(done, [&] { ++completions; });
  SystemSounds::play(click);
  SystemSounds::play(done);
  SystemSounds::play(click);
  std::vector<std::string> sounds;
  // One pass over the whole log, since take empties it: it gathers the sounds in order and also
  // looks for a complaint about missing audio in entries of other kinds.
  for (const auto& e : platform::EventLog::shared().take()) {
    if (e.kind == "sound") sounds.push_back(e.detail);
    EXPECT_EQ(e.detail.find("no audio"), std::string::npos) << e.detail;
  }
  EXPECT_EQ(sounds, (std::vector<std::string>{"Click.aif", "Update_Done.aif", "Click.aif"}));
  // The sounds overlap, so waiting for the longer one covers them both.
  app().loop().runFor(std::max(SystemSounds::duration(click), SystemSounds::duration(done)) + 0.1);
  EXPECT_EQ(completions, 3);
  SystemSounds::dispose(click);
  SystemSounds::dispose(done);
}

}  // namespace
}  // namespace services_test
