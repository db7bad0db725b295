// The city carousel: flag geometry, frames, the snap rule, dragging, the flick, taps and settling.
#include <cmath>

#include "Home_Fixture.h"
#include "platform/Label.h"

namespace {

struct Geometry_Case {
  int position;
  double center;  // along the carousel axis
  float property;
};

TEST(CarouselGeometry, FlagsAreSqueezedTowardsTheCentreAndShrunkAwayFromIt) {
  const Geometry_Case cases[] = {
      {161, 161, 1.0f},
      {160, 160, 1.0f},
      {131, 131, 0.8903362f},
      {191, 191, 0.8865546f},
      {231, 227, 0.7504202f},
      {91, 95, 0.7542017f},
      {42, 55, 0.6029412f},
      {301, 282, 0.55f},
      {21, 39, 0.55f},
      {371, 328, 0.55f},
      {441, 364, 0.55f},
      // So far out that the pull would exceed 170 points: no pull at all.
      {-1000, -1000, 0.55f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    float p = 0;
    Flag_Rect bottom = Bottom_Panel::Flag_Rect_Bottom_At(c.position, &p);
    EXPECT_EQ(bottom.center_x, c.center);
    EXPECT_EQ(bottom.center_y, 30);
    EXPECT_FLOAT_EQ(p, c.property);
    EXPECT_FLOAT_EQ(static_cast<float>(bottom.width), 44.0f * c.property);
    EXPECT_EQ(bottom.width, bottom.height);
    Flag_Rect left = Bottom_Panel::Flag_Rect_Left_At(c.position, nullptr);
    EXPECT_EQ(left.center_x, 30);
    EXPECT_EQ(left.center_y, c.center);
  }
}

TEST(CarouselGeometry, TheSnapPutsTheNearestFlagOnTheCentreSlot) {
  const std::pair<int, int> cases[] = {
      {150, 11},
      {170, -9},
      {161, 0},
      {126, 35},
      // At exactly 35 points forwards when the first flag + 119 >= 0, else backwards.
      {196, 35},
      {-154, -35},
      {-300, -29},
      {-244, -15},
      {-259, 0},
      {91, 0},
      {125, -34},
  };
  for (auto [first, move] : cases) {
    EXPECT_EQ(Bottom_Panel::Snap_Distance(first), move) << first;
    // The move always lands the carousel on a slot.
    EXPECT_EQ(((first + move - 161) % 70 + 70) % 70, 0) << first;
  }
}

TEST_F(HomeTest, BottomFramesFollowTheGeometryAndHideFlagsOutsideTheBand) {
  Start();
  Fill_Cities(6);
  Bottom_Panel& panel = Attach(0);
  ASSERT_EQ(panel.flag_count, 6);
  ASSERT_EQ(panel.Get_Current_Index(), 0);
  const Flag* centre = panel.flag(0);
  ASSERT_TRUE(centre && centre->image_view && centre->label);
  EXPECT_EQ(centre->image_view->superview(), iface().bottom_view.get());
  EXPECT_EQ(centre->image_view->frame(), (platform::Rect{139, 8, 44, 44}));
  EXPECT_EQ(centre->label->frame(), (platform::Rect{128, 49, 66, 14}));
  EXPECT_DOUBLE_EQ(centre->label->font().size, 12);
  EXPECT_EQ(centre->label->font().name, "Helvetica");
  EXPECT_EQ(centre->label->text(), "New York");

  const Flag* next = panel.flag(1);  // position 231
  float p = 0.7504202f;
  EXPECT_DOUBLE_EQ(next->image_view->frame().x, 227 - 16);
  EXPECT_DOUBLE_EQ(next->image_view->frame().y, 30 - 16);
  EXPECT_NEAR(next->image_view->alpha(), p * p, 1e-6);
  EXPECT_EQ(next->label->frame(), (platform::Rect{201, 43, 52, 14}));
  EXPECT_DOUBLE_EQ(next->label->font().size, 9);
  // Positions 371 and 441: the first still lies inside (-40, 0, 400, 64), the second not.
  EXPECT_FALSE(panel.flag(3)->image_view->isHidden());
  EXPECT_TRUE(panel.flag(4)->image_view->isHidden());
  EXPECT_TRUE(panel.flag(4)->label->isHidden());
  // Far flags get the smallest font, trunc(12 * 0.7).
  EXPECT_DOUBLE_EQ(panel.flag(3)->label->font().size, 8);
}

TEST_F(HomeTest, AttachingCentresTheGivenCityAndTheHitTestUsesTheCarouselTop) {
  Start();
  Fill_Cities(5);
  Bottom_Panel& panel = Attach(3);
  EXPECT_EQ(Position(0), 161 - 210);
  EXPECT_EQ(Position(3), 161);
  EXPECT_EQ(panel.Get_Current_Index(), 3);
  // Flag 4 is drawn around x 227; the hit test takes home-view points below y 416.
  EXPECT_EQ(panel.Position_To_City_Index({227, 440}), 4);
  EXPECT_EQ(panel.Position_To_City_Index({161, 417}), 3);
  EXPECT_EQ(panel.Position_To_City_Index({161, 481}), -1);
  EXPECT_EQ(panel.Position_To_City_Index({161, 400}), -1);
  // Between two slots no city is current.
  panel.offset = 35;
  panel.Rotate_Flag_Queue();
  EXPECT_EQ(panel.Get_Current_Index(), Cities::No_Index);
}

TEST_F(HomeTest, TheTallScreenHitTestStartsAt501) {
  Start(568);
  Fill_Cities(3);
  Bottom_Panel& panel = Attach(0);
  EXPECT_EQ(panel.Position_To_City_Index({161, 505}), 0);
  EXPECT_EQ(panel.Position_To_City_Index({161, 480}), -1);
}

TEST_F(HomeTest, AFlickOfThirtyMovesThirtyTwentyNineTwentyEightAndSettlesWithOneSound) {
  Start();
  Fill_Cities(10);
  Bottom_Panel& panel = Attach(9);
  panel.speed = 30;
  panel.speed_prop = 0.5f;
  std::vector<int> steps;
  int before = Position(0);
  panel.Apply_Rotation();
  steps.push_back(Position(0) - before);
  for (int i = 0; i < 13; ++i) {
    before = Position(0);
    Run(Bottom_Panel::Motion_Step);
    steps.push_back(Position(0) - before);
  }
  EXPECT_EQ(steps, (std::vector<int>{30, 29, 28, 27, 26, 24, 22, 20, 17, 14, 11, 8, 4, 0}));
  // 260 points from city 9: the snap goes on 20 points to the nearest slot, city 5.
  Run(1.0);
  EXPECT_EQ(panel.Get_Current_Index(), 5);
  EXPECT_EQ(Position(5), 161);
  EXPECT_FALSE(iface().animation);
  EXPECT_EQ(Stop_Sounds(), 1);
  // The home lines follow the new city at once; the globe and the setting 0.55 s later.
  auto* name = iface().main_view->viewWithTag<platform::Label>(Main_Form::Tag_City_Name);
  EXPECT_EQ(name->text(), "City 5");
  EXPECT_EQ(iface().settings.current_city, 5);
}

TEST_F(HomeTest, DraggingTheFirstCityRightOfTheCentreIsClampedAtOnce) {
  Start();
  Fill_Cities(4);
  Bottom_Panel& panel = Attach(0);
  panel.Move_Location_From({161, 440});
  panel.Move_Location_To({201, 440});
  EXPECT_EQ(Position(0), 161);
  EXPECT_EQ(panel.speed, 0);
  panel.Release_Location({201, 440});
  Run(1.0);
  EXPECT_EQ(Position(0), 161);
  EXPECT_EQ(panel.Get_Current_Index(), 0);
  // Nothing moved and the city did not change: no settling sound.
  EXPECT_EQ(Stop_Sounds(), 0);
  // The last city cannot be dragged left of the centre either.
  Attach(3);
  panel.Move_Location_From({161, 440});
  panel.Move_Location_To({100, 440});
  EXPECT_EQ(Position(3), 161);
}

TEST_F(HomeTest, ATapMovesTenPointsAtMostAndRotatesToTheFlag) {
  Start();
  Fill_Cities(5);
  Bottom_Panel& panel = Attach(0);
  // 6 + 4 = 10 points: still a tap on flag 1 (drawn around x 227).
  panel.Move_Location_From({224, 440});
  panel.Release_Location({230, 444});
  EXPECT_EQ(panel.destination_index, 1);
  Run(1.0);
  EXPECT_EQ(panel.Get_Current_Index(), 1);
  EXPECT_EQ(Position(1), 161);
  EXPECT_EQ(panel.destination_index, -1);
  EXPECT_EQ(Stop_Sounds(), 1);

  // 11 points is a drag: no rotation to the flag under the finger.
  panel.Move_Location_From({224, 440});
  panel.Release_Location({235, 440});
  EXPECT_EQ(panel.destination_index, -1);
  Run(1.0);
  EXPECT_EQ(panel.Get_Current_Index(), 1);
}

TEST_F(HomeTest, AutoRotateRefusesWhatIsNotAFlagAndStepsThirtyPoints) {
  Start();
  Fill_Cities(5);
  Bottom_Panel& panel = Attach(0);
  EXPECT_FALSE(panel.Auto_Rotate(-1));
  EXPECT_FALSE(panel.Auto_Rotate(5));
  ASSERT_TRUE(panel.Auto_Rotate(3));
  EXPECT_EQ(Position(0), 161 - 30);
  Run(Bottom_Panel::Motion_Step);
  EXPECT_EQ(Position(0), 161 - 60);
  Run(2.0);
  EXPECT_EQ(panel.Get_Current_Index(), 3);
  EXPECT_EQ(Position(3), 161);
  EXPECT_EQ(Stop_Sounds(), 1);
}

// A tap during a flick can land between two slots, where no city is current: the rotation still
// heads for the tapped flag, from either side.
TEST_F(HomeTest, AutoRotateFromBetweenTwoSlotsReachesTheFlagOnEitherSide) {
  struct Case {
    int destination;
  };
  for (Case c : {Case{1}, Case{3}, Case{5}}) {
    SCOPED_TRACE(c.destination);
    Start();
    Fill_Cities(8);
    Bottom_Panel& panel = Attach(0);
    panel.offset = -176;  // flag 2 at 125, flag 3 at 195: neither in the centre slot
    panel.Rotate_Flag_Queue();
    ASSERT_EQ(panel.Get_Current_Index(), Cities::No_Index);
    ASSERT_TRUE(panel.Auto_Rotate(c.destination));
    Run(3.0);
    EXPECT_EQ(panel.Get_Current_Index(), c.destination);
    EXPECT_EQ(Position(c.destination), 161);
    EXPECT_EQ(panel.destination_index, -1);
    EXPECT_EQ(Stop_Sounds(), 1);
  }
}

TEST_F(HomeTest, AnAttachWithFewerCitiesDropsAnUnreachableDestination) {
  Start();
  Fill_Cities(6);
  Bottom_Panel& panel = Attach(0);
  ASSERT_TRUE(panel.Auto_Rotate(5));
  while (iface().cities->City_Count() > 3) iface().cities->Delete_City_From_List(3);
  Attach(1);
  Run(3.0);
  EXPECT_EQ(panel.destination_index, -1);
  EXPECT_EQ(panel.Get_Current_Index(), 1);
  EXPECT_EQ(Position(1), 161);
}

TEST_F(HomeTest, TheSnappingAnimationMovesSixPointsEveryStep) {
  Start();
  Fill_Cities(3);
  Bottom_Panel& panel = Attach(0);
  panel.offset = -20;  // flag 0 at 141: 20 points to go back
  panel.Rotate_Flag_Queue();
  panel.Apply_Rotation();
  EXPECT_TRUE(iface().animation);
  EXPECT_EQ(Position(0), 147);
  Run(Bottom_Panel::Snap_Step);
  EXPECT_EQ(Position(0), 153);
  Run(Bottom_Panel::Snap_Step * 2);
  EXPECT_EQ(Position(0), 161);
  Run(Bottom_Panel::Snap_Step);
  EXPECT_FALSE(iface().animation);
  // The same city again: the sound still marks the end of the motion.
  EXPECT_EQ(Stop_Sounds(), 1);
}

TEST_F(HomeTest, AStopLetsTheQueuedStepSettleAtOnce) {
  Start();
  Fill_Cities(6);
  Bottom_Panel& panel = Attach(5);
  panel.speed = 20;
  panel.speed_prop = 0.5f;
  panel.Apply_Rotation();
  panel.Stop();
  Run(1.0);
  // 20 points moved, then the snap went back to the slot it left.
  EXPECT_EQ(panel.Get_Current_Index(), 5);
  EXPECT_EQ(Position(5), 161);
}

TEST_F(HomeTest, WithoutCitiesTheCarouselHasNoCurrentCityAndIgnoresMoves) {
  Start();
  while (iface().cities->City_Count() > 0) iface().cities->Delete_City_From_List(0);
  Bottom_Panel& panel = Attach(0);
  EXPECT_EQ(panel.Get_Current_Index(), Cities::No_Index);
  panel.Move_Location_From({100, 440});
  panel.Move_Location_To({150, 440});
  panel.Release_Location({150, 440});
  Run(0.5);
  EXPECT_EQ(panel.Get_Current_Index(), Cities::No_Index);
  EXPECT_TRUE(iface().bottom_view->subviews().empty());
}

TEST_F(HomeTest, ReattachingReplacesTheFlagsInTheView) {
  Start();
  Fill_Cities(4);
  Attach(1);
  EXPECT_EQ(iface().bottom_view->subviews().size(), 8u);
  iface().cities->Delete_City_From_List(3);
  Attach(1);
  EXPECT_EQ(iface().bottom_view->subviews().size(), 6u);
  EXPECT_EQ(iface().bottom_panel->Get_Current_Index(), 1);
}

// The wheel turns the flags as a finger would, a flag a notch, and never taps one; over the globe
// it turns the globe and opens no satellite viewer.
TEST_F(HomeTest, TheWheelTurnsTheFlagsAndTheGlobeAsAFingerDoes) {
  Start();
  Fill_Cities(5);
  Bottom_Panel& panel = Attach(0);
  Run(1.0);
  const struct {
    const char* what;
    platform::Point at;
    double dx, dy;
    int notches;
    int index;
  } cases[] = {
      {"a notch down: the next city", {160, 448}, 0, 40, 1, 1},
      {"a notch sideways: back again", {160, 448}, -40, 0, 1, 0},
      {"three quick notches: two cities on", {160, 448}, 0, 40, 3, 2},
      // Over flag 3, drawn around x 227: a tap there would turn to it.
      {"a touchpad's nudge is no tap", {227, 448}, 2, 0, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < c.notches; ++i) {
      app().scrollWheel(c.at, c.dx, c.dy);
      Run(0.02);
    }
    Run(2.0);
    EXPECT_EQ(panel.Get_Current_Index(), c.index);
    EXPECT_EQ(Position(c.index), 161);
  }
  EXPECT_EQ(iface().settings.current_city, 2);

  ASSERT_TRUE(iface().earth);
  iface().earth->Stop();
  app().scrollWheel({250, 250}, 40, 0);
  EXPECT_FALSE(iface().earth->Is_Stopped());
  Run(2.0);
  EXPECT_EQ(iface().sub_form, Sub_None);
}

}  // namespace
