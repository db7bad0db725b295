// Weather picture names, map projections, label styling, file paths, the layout pass-throughs
// and the common request parameters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/Settings.h"
#include "format/Util.h"
#include "platform/Config.h"
#include "platform/Label.h"

namespace {

// An index without a picture of its own, whether negative or too large, must give the "noreport"
// picture instead of reading outside a table.
TEST(PicturesTest, PictureNamesForIndices) {
  Util util;
  struct Case {
    int index;
    const char* big;
    const char* small;
  };
  // 35 is the highest index here with its own picture, and 36 is the first one past it. Different
  // indices may share a picture, as 0 and 14 do. The big and small names differ only in their
  // prefix.
  const Case cases[] = {
      {0, "big_cloudy.png", "small_cloudy.png"},
      {1, "big_noreport.png", "small_noreport.png"},
      {14, "big_cloudy.png", "small_cloudy.png"},
      {15, "big_mostly_sunny.png", "small_mostly_sunny.png"},
      {20, "big_night_partycloudy.png", "small_night_partycloudy.png"},
      {23, "big_partycloudy.png", "small_partycloudy.png"},
      {33, "big_sunny.png", "small_sunny.png"},
      {35, "big_tstorms.png", "small_tstorms.png"},
      {36, "big_noreport.png", "small_noreport.png"},
      {99, "big_noreport.png", "small_noreport.png"},
      {-1, "big_noreport.png", "small_noreport.png"},
      {65535, "big_noreport.png", "small_noreport.png"},
      {INT_MIN, "big_noreport.png", "small_noreport.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index);
    EXPECT_EQ(util.Index_To_Big_Image(c.index), c.big);
    EXPECT_EQ(util.Index_To_Small_Image(c.index), c.small);
  }
}

TEST(PicturesTest, WorldMapPositions) {
  Util util;
  struct Case {
    float latitude;
    float longitude;
    double x;
    double y;
  };
  // The map is 634 by 317, with longitude -180 at the left edge and latitude 90 at the top. New
  // York gives x = (-74 + 180) / 360 × 634 = 186.68 and y = (90 - 40.72) / 180 × 317 = 86.79.
  // Exactly (0, 0) goes to the corner rather than the middle of the map, while (0, 10) is
  // projected as usual.
  const Case cases[] = {
      {40.72f, -74.00f, 186.68, 86.79},
      {0, 0, 0, 0},
      {0, 10, 334.61, 158.5},
      {-90, 180, 634, 317},
      {90, -180, 0, 0},
      {55.74f, 37.58f, 383.18, 60.34},
      {0, 0.5f, 317.88, 158.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.latitude << ", " << c.longitude);
    platform::Point p = util.LatLon_To_XY(c.latitude, c.longitude);
    // The expected values are written with two decimals, so the tolerance is half of the last one.
    EXPECT_NEAR(p.x, c.x, 0.005);
    EXPECT_NEAR(p.y, c.y, 0.005);
  }
  // Any picture size; no corner for (0, 0) here.
  EXPECT_EQ(util.LatLong_to_Point(0, 0, {360, 180}), (platform::Point{180, 90}));
  // x = (90 + 180) / 360 × 720 = 540 and y = (90 - 45) / 180 × 360 = 90.
  EXPECT_EQ(util.LatLong_to_Point(45, 90, {720, 360}), (platform::Point{540, 90}));
  EXPECT_EQ(util.LatLong_to_Point(-90, -180, {100, 50}), (platform::Point{0, 50}));
}

TEST(PicturesTest, ChoosingALabelMovesItOnlyWhenItsStateChanges) {
  Util util;
  auto label = std::make_shared<platform::Label>(platform::Rect{10, 20, 100, 30});
  // The positions checked below assume that a new label starts with the look of a chosen one, so
  // the test stops here if it does not.
  ASSERT_EQ(label->alpha(), 1.0);

  util.Set_Label(label.get(), 1, 2);  // not chosen: it rises out of the pressed look
  EXPECT_EQ(label->frame().y, 21);
  EXPECT_EQ(label->alpha(), 0.5);
  EXPECT_EQ(label->shadowOffset(), (platform::Size{1, 1}));
  // Repeating the same choice must not add another step, or the label would creep down the screen
  // with each update.
  util.Set_Label(label.get(), 1, 2);
  EXPECT_EQ(label->frame().y, 21);

  // Going back to chosen undoes the one step exactly, from 21 to 20.
  util.Set_Label(label.get(), 2, 2);  // chosen
  EXPECT_EQ(label->frame().y, 20);
  EXPECT_EQ(label->alpha(), 1.0);
  EXPECT_EQ(label->shadowOffset(), (platform::Size{2, 2}));
  util.Set_Label(label.get(), 2, 2);
  EXPECT_EQ(label->frame().y, 20);
  EXPECT_EQ(label->frame().x, 10);

  // A null label is accepted by both styling calls; these lines only need to return.
  util.Set_Label(nullptr, 1, 1);
  util.Set_Label_Color(label.get(), 0.25f, 0.5f, 0.75f);
  EXPECT_EQ(label->textColor(), (platform::Color{0.25, 0.5, 0.75, 1}));
  util.Set_Label_Color(nullptr, 0, 0, 0);
}

// The layout calls must hand back what they receive, so positions and file names written by
// callers are used as they stand.
TEST(PicturesTest, LayoutHelpersPassEverythingThrough) {
  Util util;
  EXPECT_FALSE(util.isIPad());
  EXPECT_EQ(util.Scale_Factor(), 1.0f);
  EXPECT_EQ(util.pathFileName("menu_bg.png"), "menu_bg.png");
  platform::Rect r{1, 2, 3, 4};
  EXPECT_EQ(util.PathRect(r), r);
  EXPECT_EQ(util.PathPositionX(r), r);
  EXPECT_EQ(util.PathPoint({5, 6}), (platform::Point{5, 6}));
  EXPECT_EQ(util.PathLocation({5, 6}, 3), (platform::Point{5, 6}));
  util.PathFrame(1, nullptr);
}

// Gives each test an empty folder under the temporary directory and puts the configured data
// folder back afterwards.
class PathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::config().data_dir;
    root_ = std::filesystem::path(testing::TempDir()) / "cirrodyne_format_paths";
    // Clears what an interrupted earlier run may have left, since TearDown does not run when the
    // process is killed.
    std::filesystem::remove_all(root_);
  }
  void TearDown() override {
    platform::config().data_dir = saved_;
    std::filesystem::remove_all(root_);
  }
  std::string saved_;
  std::filesystem::path root_;
};

TEST_F(PathTest, FilesLiveInTheDocumentsFolder) {
  Util util;
  // This folder does not exist yet, because SetUp removed its parent, and a path is still
  // expected.
  platform::config().data_dir = (root_ / "docs").string();
  EXPECT_EQ(util.Get_Path_For_File("Settings8.tmp"), (root_ / "docs" / "Settings8.tmp").string());

  // A documents folder that cannot exist (its parent is a file) gives no path.
  std::filesystem::create_directories(root_);
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // path is asked for.
  std::ofstream(root_ / "plain_file") << "x";
  platform::config().data_dir = (root_ / "plain_file" / "docs").string();
  EXPECT_EQ(util.Get_Path_For_File("Cities8.tmp"), std::nullopt);
}

TEST(UrlParamsTest, CommonRequestParameters) {
  Util util;
  Settings settings;
  settings.temp_format = 1;
  // Util is given the address, not a copy: the later change to temp_format shows up without a
  // second call. The settings must therefore outlive their use by util.
  util.set_settings(&settings);

  UrlParamInputs inputs;
  // The ampersand and the equals sign check that values come back raw; encoding them for an
  // address is left to the caller.
  inputs.device_name = "Ann's phone & tablet = 2";
  inputs.serial = "5f0c";
  inputs.model = "Desktop";
  inputs.version = "3.26";
  inputs.lang = "pt-PT";
  inputs.home_city_code = "24384";
  std::map<std::string, std::string> expected = {
      {"device_name", "Ann's phone & tablet = 2"},
      {"serial", "5f0c"},
      {"model", "Desktop"},
      {"version", "3.26"},
      {"owner_id", "4"},
      {"device_id", "iPhn"},
      {"lang", "pt-PT"},
      {"app_name", "Cirrodyne-HD"},
      {"push", ""},
      {"home_city", "24384"},
      {"units", "F"},
      {"debug", ""},
  };
  // Comparing whole maps also catches a parameter that should not be there.
  EXPECT_EQ(util.Get_URL_Params(inputs), expected);

  // Badge on, no home city, Celsius.
  settings.temp_format = 0;
  inputs.push_enabled = true;
  inputs.home_city_code.reset();
  auto params = util.Get_URL_Params(inputs);
  EXPECT_EQ(params["push"], "1");
  EXPECT_EQ(params["units"], "C");
  // Uses count because operator[] would insert the missing key and change the size checked next.
  EXPECT_EQ(params.count("home_city"), 0u);
  // One fewer than the twelve above, since a missing home city leaves its key out, while a push
  // that is off keeps its key with an empty value.
  EXPECT_EQ(params.size(), 11u);
}

}  // namespace
