// The first frame's pictures are decoded ahead: those of shown views inside what their clipping
// ancestors show, and no others.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Button.h"
#include "platform/Config.h"
#include "platform/Image.h"
#include "platform/ImageView.h"
#include "platform/PicturesAhead.h"
#include "platform/ScrollView.h"
#include "platform/ShownPictures.h"
#include "support/Temp_Folder.h"

namespace {

using platform::Image;
using platform::Rect;

// Builds a small view tree over a bundle made for the test and checks which of its pictures
// decodeShownPictures decodes. SetUp points the global configuration at a temporary folder and
// clears the picture cache; TearDown undoes both. Picture writes a file and names it, which gives
// a picture that is measured but not decoded, and Showing puts one into a view. The test can then
// read from each picture's decoded state whether the walk over the tree reached it.
class ShownPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of its own, so that runs side by side never share the bundle it makes.
    dir_ = test_support::Make_Temp_Folder("cirrodyne-shown-pictures");
    ASSERT_FALSE(dir_.empty());
    std::filesystem::create_directories(dir_ / "pictures");
    saved_ = platform::config();
    platform::config().resource_dir = dir_.string();
    platform::config().scale = 1;
    Image::clearCache();
  }
  void TearDown() override {
    // Cleared so that no later test is handed a picture from the folder about to be removed.
    Image::clearCache();
    platform::config() = saved_;
    std::filesystem::remove_all(dir_);
  }
  // A bundle picture of its own, not decoded yet.
  std::shared_ptr<Image> Picture(const std::string& name) {
    // Names must differ within a test: a repeated name could return the shared cached picture, and
    // decoding it for one view would then show up in another.
    auto made = Image::fromSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4), 1);
    std::vector<uint8_t> png = made->pngData();
    std::ofstream(dir_ / "pictures" / (name + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    auto picture = Image::named(name + ".png");
    // A fatal assertion cannot be used in a function that returns a value.
    EXPECT_TRUE(picture && !picture->decoded());
    return picture;
  }
  std::shared_ptr<platform::ImageView> Showing(const Rect& frame, const std::string& name) {
    auto view = std::make_shared<platform::ImageView>(frame);
    view->setImage(Picture(name));
    return view;
  }

  std::filesystem::path dir_;
  platform::Config saved_;
};

TEST_F(ShownPicturesTest, OnlyWhatTheNextFrameDrawsIsDecoded) {
  auto root = std::make_shared<platform::View>(Rect{0, 0, 320, 480});
  auto shown = Showing({10, 10, 50, 50}, "Shown");
  auto hidden = Showing({10, 10, 50, 50}, "Hidden");
  hidden->setHidden(true);
  auto clear = Showing({10, 10, 50, 50}, "Clear");
  // Fully transparent though not hidden: it draws nothing either, so its picture must stay
  // undecoded.
  clear->setAlpha(0);
  auto under_hidden = std::make_shared<platform::View>(Rect{0, 0, 320, 480});
  under_hidden->setHidden(true);
  // Not hidden itself; only its parent is, which must be enough to leave it out.
  auto inside_hidden = Showing({0, 0, 50, 50}, "Inside_Hidden");
  under_hidden->addSubview(inside_hidden);
  // A clipping view of 100 x 100 scrolled down by 200: its content from y 200 to 300 shows.
  auto clip = std::make_shared<platform::ScrollView>(Rect{0, 100, 100, 100});
  clip->setClipsToBounds(true);
  clip->setContentSize({100, 400});
  clip->setContentOffset({0, 200});
  // Scrolling moves the origin of the bounds, and the frames of the subviews are measured against
  // those bounds.
  ASSERT_EQ(clip->bounds().y, 200);
  // Spans y 250 to 300, inside the visible 200 to 300, while the next one spans 0 to 50 and is
  // scrolled away.
  auto in_sight = Showing({0, 250, 50, 50}, "In_Sight");
  auto out_of_sight = Showing({0, 0, 50, 50}, "Out_Of_Sight");
  clip->addSubview(in_sight);
  clip->addSubview(out_of_sight);
  auto button = std::make_shared<platform::Button>(Rect{200, 400, 40, 40});
  button->setBackgroundImage(Picture("Button_Back"));
  auto animated = std::make_shared<platform::ImageView>(Rect{100, 10, 20, 20});
  // Both frames count although only one shows at a time.
  animated->setAnimationImages({Picture("Frame_1"), Picture("Frame_2")});
  for (auto& v : std::vector<std::shared_ptr<platform::View>>{shown, hidden, clear, under_hidden,
                                                              clip, button, animated})
    root->addSubview(v);

  // The five are Shown, In_Sight, Button_Back, Frame_1 and Frame_2.
  EXPECT_EQ(platform::decodeShownPictures(*root), 5);
  EXPECT_TRUE(shown->image()->decoded());
  EXPECT_TRUE(in_sight->image()->decoded());
  EXPECT_TRUE(button->backgroundImage()->decoded());
  EXPECT_TRUE(animated->animationImages()[0]->decoded());
  EXPECT_TRUE(animated->animationImages()[1]->decoded());
  EXPECT_FALSE(hidden->image()->decoded());
  EXPECT_FALSE(clear->image()->decoded());
  EXPECT_FALSE(inside_hidden->image()->decoded());
  EXPECT_FALSE(out_of_sight->image()->decoded());
  // The result counts pictures newly decoded, not pictures visited.
  EXPECT_EQ(platform::decodeShownPictures(*root), 0) << "nothing left to decode";
}

// The next start decodes ahead what this one showed first, and only pictures of the bundle: a
// list changed by hand cannot make it read anything else, nor make it decode without end.
TEST_F(ShownPicturesTest, TheFirstFramesPicturesAreRememberedAndDecodedAheadNextTime) {
  const char* old_cache = std::getenv("XDG_CACHE_HOME");
  std::string saved_cache = old_cache ? old_cache : "";
  setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
  platform::config().drive = false;
  auto root = std::make_shared<platform::View>(Rect{0, 0, 320, 480});
  root->addSubview(Showing({0, 0, 50, 50}, "First"));
  root->addSubview(Showing({60, 0, 50, 50}, "Second"));
  std::vector<std::string> files;
  EXPECT_EQ(platform::decodeShownPictures(*root, &files), 2);
  std::string folder = dir_.string() + "/pictures/";
  EXPECT_EQ(files, (std::vector<std::string>{folder + "First.png", folder + "Second.png"}));
  // A file outside the picture folder is never written into the list.
  files.push_back("/etc/passwd.png");
  platform::PicturesAhead::rememberFirstFrame(files);
  std::string list = platform::PicturesAhead::listPath();
  ASSERT_EQ(list, (dir_ / "cache/cirrodyne/first-frame-pictures").string());
  std::ifstream in(list);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "First.png\nSecond.png\n");

  // The next start: what the list names is decoded ahead and handed out once.
  {
    std::ofstream edited(list, std::ios::app);
    edited << "../outside.png\n/etc/hosts\n.hidden.png\nNot_There.png\nno-picture.txt\n";
    for (int i = 0; i < 100; ++i) edited << "First.png\n";
  }
  Image::clearCache();
  platform::PicturesAhead::start();
  cairo_surface_t* first = platform::PicturesAhead::take(folder + "First.png");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(first), 4);
  cairo_surface_destroy(first);
  EXPECT_EQ(platform::PicturesAhead::take(folder + "First.png"), nullptr);
  EXPECT_EQ(platform::PicturesAhead::take(dir_.string() + "/outside.png"), nullptr);
  EXPECT_EQ(platform::PicturesAhead::take("/etc/hosts"), nullptr);
  EXPECT_EQ(platform::PicturesAhead::take(folder + "Not_There.png"), nullptr);
  // A picture decoded ahead is the one a view draws.
  auto second = Image::named("Second.png");
  ASSERT_TRUE(second && !second->decoded());
  ASSERT_NE(second->surface(), nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(second->surface()), 4);
  EXPECT_EQ(platform::PicturesAhead::take(folder + "Second.png"), nullptr);
  platform::PicturesAhead::rememberFirstFrame({});

  // The driver never decodes ahead.
  platform::config().drive = true;
  { std::ofstream(list) << "First.png\n"; }
  platform::PicturesAhead::start();
  EXPECT_EQ(platform::PicturesAhead::take(folder + "First.png"), nullptr);
  if (old_cache)
    setenv("XDG_CACHE_HOME", saved_cache.c_str(), 1);
  else
    unsetenv("XDG_CACHE_HOME");
}

}  // namespace
