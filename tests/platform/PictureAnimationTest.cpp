// Pictures from the bundle at both scales, undecodable pictures, and animations ending on the loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Image.h"
#include "platform/ImageView.h"
#include "support/Temp_Folder.h"

using namespace platform;

namespace {

// Loads bundle pictures at both scales, gives the decoder broken files, crops and re-encodes a
// picture, and runs animations on a virtual clock. Image::named depends on the shared
// configuration and a cache, so a test that changes the scale clears the cache after each change
// and puts the configuration back. The animation tests create an Application first and then either
// run its loop, which moves the virtual time on, or ask a view for its picture at a chosen time.
TEST(Pictures, TheBundleGivesTheDoubleSizeFileOnAScaleTwoScreenWithTheSamePointSize) {
  Config saved = config();
  config().scale = 1;
  Image::clearCache();
  auto one = Image::named("Digit_5.png");
  config().scale = 2;
  Image::clearCache();
  auto two = Image::named("Digit_5.png");
  config() = saved;
  Image::clearCache();
  ASSERT_TRUE(one && two);
  EXPECT_EQ(two->pixelWidth(), one->pixelWidth() * 2);
  EXPECT_EQ(two->scale(), 2);
  EXPECT_EQ(one->size(), two->size());
}

TEST(Pictures, MissingOrUndecodableFilesAreNoPicture) {
  EXPECT_EQ(Image::named("No_Such_Picture.png"), nullptr);
  std::filesystem::path dir = test_support::Make_Temp_Folder("cirrodyne-picture-test");
  // With an empty folder path the files below would be written to the working directory.
  ASSERT_FALSE(dir.empty());
  struct Case {
    const char* name;
    // A std::string with an explicit length keeps the zero bytes in the cut headers; built from
    // the literal alone, it would end at the first zero.
    std::string bytes;
  } cases[] = {{"empty.png", ""},
               {"text.png", "not a picture"},
               {"cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
               {"cut.jpg", std::string("\xff\xd8\xff\xe0\0\x10JFIF", 10)}};
  for (auto& c : cases) {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // fromFile reads them.
    std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
    EXPECT_EQ(Image::fromFile((dir / c.name).string()), nullptr) << c.name;
  }
  std::filesystem::remove_all(dir);
}

TEST(Pictures, CropScaleAndEncodeRoundTrip) {
  auto map = Image::named("Map_1000_500.jpg");
  ASSERT_TRUE(map);
  auto part = map->crop({100, 50, 200, 100});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->pixelWidth(), 200);
  // A rectangle that lies wholly outside the picture gives null, not an empty picture.
  EXPECT_EQ(map->crop({5000, 0, 10, 10}), nullptr);
  // The size is in points and the second argument is the scale: 50 by 25 points at scale 2 make
  // 100 by 50 pixels.
  auto small = part->scaledTo({50, 25}, 2);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->pixelWidth(), 100);
  auto png = Image::fromData(small->pngData());
  auto jpg = Image::fromData(small->jpegData(0.8));
  ASSERT_TRUE(png && jpg);
  EXPECT_EQ(jpg->pixelHeight(), 50);
}

TEST(Animations, APushEndsOnTheLoopWithItsCallbackAndReplacingOneByKeyEndsOnlyTheNew) {
  Application app(std::make_unique<VirtualClock>(0), 480, 1);
  auto view = std::make_shared<View>(Rect{0, 0, 320, 480});
  app.window()->addSubview(view);
  int stopped = 0;
  Animation push;
  push.kind = Animation::Kind::Push;
  push.duration = 0.5;
  // A finished end adds 1 and an interrupted one 100, so a total of 1 proves a single finished end
  // and no interruption.
  push.did_stop = [&](bool finished) { stopped += finished ? 1 : 100; };
  view->addAnimation("anim", push);
  app.loop().runFor(0.25);
  EXPECT_TRUE(view->hasAnimations());
  EXPECT_NEAR(view->animations().at("anim").progress(app.loop().now()), 0.5, 1e-9);
  // The replacement starts at 0.25 and ends at 0.75. The first run stops at 0.55, past the old end
  // of 0.5, with nothing reported; the second reaches 0.85 and sees the one callback.
  view->addAnimation("anim", push);  // replaces; the first one reports nothing
  app.loop().runFor(0.3);
  EXPECT_EQ(stopped, 0);
  app.loop().runFor(0.3);
  EXPECT_EQ(stopped, 1);
  EXPECT_FALSE(view->hasAnimations());
}

TEST(Animations, FrameAnimationsShowTheFrameOfTheirTime) {
  Application app(std::make_unique<VirtualClock>(0), 480, 1);
  auto view = std::make_shared<ImageView>(Rect{0, 0, 30, 30});
  std::vector<std::shared_ptr<Image>> frames;
  for (const char* n : {"Point_1.png", "Point_2.png", "Point_3.png"})
    frames.push_back(Image::named(n));
  ASSERT_TRUE(frames[0] && frames[1] && frames[2]);
  view->setAnimationImages(frames);
  // Three pictures share 0.3 seconds, 0.1 each, so 0.15 falls in the second and 0.35 wraps round
  // to the first.
  view->setAnimationDuration(0.3);
  view->startAnimating();
  EXPECT_EQ(view->imageAt(0.05), frames[0]);
  EXPECT_EQ(view->imageAt(0.15), frames[1]);
  EXPECT_EQ(view->imageAt(0.35), frames[0]);
  view->stopAnimating();
  EXPECT_EQ(view->imageAt(0.15), nullptr);
}

// At the clock's magnitude of today a picture change falls a rounding error before or after the
// moment it was asked for; the loop must still move on to the next one.
TEST(Animations, AFrameAnimationOnTodaysClockAsksForEachPictureOnce) {
  const double start = 1765000000;
  Application app(std::make_unique<VirtualClock>(start), 480, 1);
  app.setHasWindow(true);
  auto view = std::make_shared<ImageView>(Rect{0, 0, 30, 30});
  std::vector<std::shared_ptr<Image>> frames;
  for (int i = 1; i <= 5; ++i)
    frames.push_back(Image::named("Point_" + std::to_string(i) + ".png"));
  view->setAnimationImages(frames);
  // Five pictures in 0.7 seconds change every 0.14, a step that a double of this size cannot hold
  // exactly.
  view->setAnimationDuration(0.7);
  app.window()->addSubview(view);
  view->startAnimating();
  // Seventy seconds are 100 rounds, or 500 picture changes; a loop stuck on one moment would not
  // get through them.
  app.loop().runFor(70);
  EXPECT_NEAR(app.loop().now(), start + 70, 1e-6);
  // One waiting call means that each change queues just its successor and requests do not pile up.
  EXPECT_EQ(app.loop().pendingCalls(), 1u);
  // The time asked for is 0.07 into a new round, the middle of the first picture, where rounding
  // cannot tip the answer.
  EXPECT_EQ(view->imageAt(start + 70.07), frames[0]);
}

}  // namespace
