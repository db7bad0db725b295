// The globe: wrap-around, tiles, marker, the inertial spin and its limits, settling on the nearest
// city, turning to a longitude and the choice of map pictures.
#include <cmath>
#include <filesystem>

#include "Home_Fixture.h"
#include "format/Util.h"

namespace {

TEST(EarthWrap, PositionsStayWithinOneMapWidth) {
  const std::pair<int, int> cases[] = {{-475, 159}, {161, -473},   {-474, -474}, {160, 160},
                                       {0, 0},      {-1108, -474}, {794, 160}};
  for (auto [in, out] : cases) EXPECT_EQ(Earth::Wrap_Position(in), out) << in;
}

class EarthTest : public HomeTest {
 protected:
  platform::ImageView* Tile(int k) {
    return iface().map_view->viewWithTag<platform::ImageView>(Earth::Tag_First_Tile + k - 1);
  }
  // The x of tiles 1 ... 4, -1 for a hidden one.
  std::vector<double> Tile_Xs() {
    std::vector<double> xs;
    for (int k = 1; k <= 4; ++k) xs.push_back(Tile(k)->isHidden() ? -1 : Tile(k)->frame().x);
    return xs;
  }
};

TEST_F(EarthTest, TwoTilesCoverTheWindowAtEveryPosition) {
  Earth& earth = *Start().earth;
  const std::pair<int, std::vector<double>> cases[] = {
      {-400, {234, -1, -1, 80}},  {-315, {319, -1, -1, 165}}, {-200, {-1, -1, 120, 280}},
      {-161, {-1, -1, 159, 319}}, {-50, {-1, 110, 270, -1}},  {50, {50, 210, -1, -1}},
      {-475, {159, 319, -1, -1}},
  };
  for (const auto& [position, xs] : cases) {
    earth.Set_Position(position);
    EXPECT_EQ(Tile_Xs(), xs) << position;
  }
  // At 160 the tiles are left where they were.
  earth.Set_Position(160);
  EXPECT_EQ(earth.position, 160);
  EXPECT_EQ(Tile_Xs(), (std::vector<double>{159, 319, -1, -1}));
  EXPECT_DOUBLE_EQ(Tile(1)->frame().y, 100);
}

TEST_F(EarthTest, TheMarkerSitsOverTheCityAndBlinks) {
  Earth& earth = *Start().earth;
  auto* marker = iface().map_view->viewWithTag<platform::ImageView>(Earth::Tag_Marker);
  EXPECT_EQ(marker->animationImages().size(), 5u);
  EXPECT_DOUBLE_EQ(marker->animationDuration(), 0.7);
  EXPECT_TRUE(marker->isAnimating());
  earth.Set_Point({100, 50});
  earth.Set_Position(50);
  EXPECT_EQ(marker->frame(), (platform::Rect{138, 138, 24, 24}));
  EXPECT_FALSE(marker->isHidden());
  earth.Draw_Point({0, 0});
  EXPECT_TRUE(marker->isHidden());
}

TEST_F(EarthTest, AReleaseSpinsAtFortyAtMostAndSlowsToTwentyNineThirtiethsAStep) {
  Earth& earth = *Start().earth;
  for (int sign : {1, -1}) {
    SCOPED_TRACE(sign);
    earth.Set_Position(0);
    earth.Scroll_Location_From({100, 200});
    earth.Scroll_Location_To({100 + 55.0 * sign, 200});
    earth.Scroll_Release({100 + 55.0 * sign, 200});
    earth.Reset_Aprox();  // the spin alone, without settling on a city
    EXPECT_FLOAT_EQ(earth.speed, 40.0f * 29 / 30 * sign);
    float last = earth.speed;
    int decrements = 1;
    while (decrements < 200 && !earth.Is_Stopped()) {
      Run(Earth::Spin_Step);
      ++decrements;
      if (earth.Is_Stopped()) break;
      EXPECT_NEAR(earth.speed / last, 29.0 / 30, 1e-4);
      last = earth.speed;
    }
    EXPECT_TRUE(earth.Is_Stopped());
    EXPECT_LT(std::fabs(earth.speed), 1);
    EXPECT_GE(std::fabs(last), 1);
    // 40 (29/30)^n first drops below 1 at n = 109.
    EXPECT_EQ(decrements, 109);
    Run(1);
  }
}

TEST_F(EarthTest, AfterAFreeSpinTheGlobeSettlesOnTheNearestCityAndTheCarouselFollows) {
  Interface& i = Start();
  Fill_Cities(6);
  Attach(0);
  // Cities 1 and 6 at the same place: the earlier one wins the tie.
  auto moscow = i.cities->City_Pointer(1);
  i.cities->Add_New_City("Moscow Again", "", "Russia", "99", (*moscow)["latitude"].asString(),
                         (*moscow)["longitude"].asString(), false);
  Attach(0);
  platform::Point p = i.util->LatLon_To_XY(i.cities->Get_Latitude(1), i.cities->Get_Longitude(1));
  i.earth->Set_Position(static_cast<int>(250 - p.x) + 3);
  i.earth->Auto_Scroll();
  EXPECT_EQ(i.bottom_panel->destination_index, 1);
  Run(3);
  EXPECT_EQ(i.bottom_panel->Get_Current_Index(), 1);
  EXPECT_TRUE(i.earth->Is_Stopped());
  EXPECT_EQ(Stop_Sounds(), 1);
}

TEST_F(EarthTest, TurningToALongitudeEasesAndNearbyOnlyRedrawsTheMarker) {
  Earth& earth = *Start().earth;
  float x = static_cast<float>((10.0f + 180.0f) * 634.0f / 360.0f);
  earth.Set_Position(static_cast<int>(250 - x - 20));
  int before = earth.position;
  earth.Apply_Rotation_To_Longitude(10);
  EXPECT_EQ(earth.position, before);
  EXPECT_TRUE(earth.Is_Stopped());

  // Longitude 0 converts to no place at all.
  earth.Apply_Rotation_To_Longitude(0);
  EXPECT_TRUE(earth.Is_Stopped());
  EXPECT_EQ(earth.position, before);

  // Far away: the spin starts fast and slows down onto the centre line.
  earth.Set_Position(0);
  earth.Apply_Rotation_To_Longitude(100);
  EXPECT_FALSE(earth.Is_Stopped());
  float first = std::fabs(earth.speed);
  Run(Earth::Spin_Step * 10);
  EXPECT_LT(std::fabs(earth.speed), first);
  Run(5);
  EXPECT_TRUE(earth.Is_Stopped());
  // Map x 493.1 needs -243 to reach the centre line; the eased spin covers all but the last 31.
  EXPECT_EQ(earth.position, -212);
}

TEST_F(EarthTest, ThePreviewTilesAreShownOnlyWhenAllFourExist) {
  Interface& i = Start();
  i.settings.satellite_global = 1;
  std::string picture = std::string(CIRRODYNE_RESOURCE_DIR) + "/pictures/Point_1.png";
  for (int k = 1; k <= 3; ++k)
    std::filesystem::copy_file(picture, dir_ / ("Satellite_Preview_" + std::to_string(k) + ".png"));
  i.earth->Update_Image();
  EXPECT_DOUBLE_EQ(Tile(1)->image()->size().width, 160);
  std::filesystem::copy_file(picture, dir_ / "Satellite_Preview_4.png");
  i.earth->Update_Image();
  EXPECT_DOUBLE_EQ(Tile(1)->image()->size().width, 24);
  EXPECT_DOUBLE_EQ(Tile(4)->image()->size().width, 24);
  i.settings.satellite_global = 0;
  i.earth->Update_Image();
  EXPECT_DOUBLE_EQ(Tile(4)->image()->size().width, 154);
}

}  // namespace
