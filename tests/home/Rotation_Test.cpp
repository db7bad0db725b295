// Turning the device: allowed on the home form and the graphs only, refused with the satellite
// overlay open; the landscape strip of flags and its touches.
#include "Home_Fixture.h"

namespace {

using platform::Application;

TEST_F(HomeTest, TheHomeFormTurnsToTheGraphsAndBack) {
  Interface& i = Start();
  Fill_Cities(4);
  Attach(2);
  i.settings.current_city = 2;
  ASSERT_TRUE(app().rotate(Application::LandscapeLeft));
  EXPECT_EQ(i.settings.active_form, Form_Graphs);
  EXPECT_EQ(i.orientation, 1);
  EXPECT_EQ(i.forecast->superview(), i.context_view.get());
  Bottom_Panel& panel = *i.bottom_panel;
  EXPECT_EQ(panel.direction, 1);
  EXPECT_EQ(panel.current_view, i.left_view.get());
  EXPECT_EQ(panel.Get_Current_Index(), 2);
  EXPECT_TRUE(i.left_view->clipsToBounds());
  // The centre flag of the strip: full size at (8, 139), its label beside it.
  const Flag* centre = panel.flag(2);
  EXPECT_EQ(centre->image_view->superview(), i.left_view.get());
  EXPECT_EQ(centre->image_view->frame(), (platform::Rect{8, 139, 44, 44}));
  EXPECT_EQ(centre->label->frame(), (platform::Rect{0, 181, 60, 14}));
  // Within the same axis the device always turns.
  EXPECT_TRUE(app().rotate(Application::LandscapeRight));
  EXPECT_EQ(i.settings.active_form, Form_Graphs);

  ASSERT_TRUE(app().rotate(Application::Portrait));
  EXPECT_EQ(i.settings.active_form, Form_Home);
  EXPECT_EQ(i.orientation, 0);
  EXPECT_EQ(i.settings.landscape_first_form, 6);
  EXPECT_EQ(panel.direction, 0);
  EXPECT_EQ(panel.current_view, i.bottom_view.get());
}

TEST_F(HomeTest, TurningIsRefusedOnTheMenuAndWithTheSatelliteOverlayOpen) {
  Interface& i = Start();
  i.Goto_Form(Form_Menu, 0);
  EXPECT_FALSE(app().rotate(Application::LandscapeLeft));
  EXPECT_EQ(i.settings.active_form, Form_Menu);
  EXPECT_EQ(app().statusBarOrientation(), Application::Portrait);

  i.Goto_Form(Form_Home, 0);
  i.main_form->Open_Satellite();
  EXPECT_FALSE(app().rotate(Application::LandscapeRight));
  EXPECT_EQ(i.settings.active_form, Form_Home);
  // Upside down is the same axis: allowed even now.
  EXPECT_TRUE(app().rotate(Application::PortraitUpsideDown));
  EXPECT_EQ(i.sub_form, Sub_Satellite);
}

TEST_F(HomeTest, TurningClosesTheInformationBox) {
  Interface& i = Start();
  i.main_form->Open_Info();
  ASSERT_TRUE(app().rotate(Application::LandscapeLeft));
  EXPECT_EQ(i.sub_form, Sub_None);
  EXPECT_EQ(i.info_view->superview(), nullptr);
  EXPECT_EQ(i.settings.active_form, Form_Graphs);
}

TEST_F(HomeTest, TheLandscapeStripDragsAndTapsTheCarousel) {
  Interface& i = Start();
  Fill_Cities(5);
  ASSERT_TRUE(app().rotate(Application::LandscapeLeft));
  Bottom_Panel& panel = *i.bottom_panel;
  ASSERT_EQ(panel.Get_Current_Index(), 0);
  // A tap on the flag below the centre (drawn around y 227).
  app().touchDown({30, 228});
  app().touchUp({30, 228});
  EXPECT_EQ(panel.destination_index, 1);
  Run(1);
  EXPECT_EQ(panel.Get_Current_Index(), 1);
  EXPECT_EQ(Stop_Sounds(), 1);

  // A drag upwards along the strip moves the flags with the finger.
  int before = Position(1);
  app().touchDown({30, 200});
  app().touchMove({30, 180});
  EXPECT_EQ(Position(1), before - 20);
  app().touchUp({30, 180});
  Run(1);
  EXPECT_EQ(Position(panel.Get_Current_Index()), 161);

  // Nothing moves while an overlay is open.
  i.sub_form = Sub_Detail_Enlarged;
  before = Position(0);
  app().touchDown({30, 200});
  app().touchMove({30, 150});
  app().touchUp({30, 150});
  Run(1);
  EXPECT_EQ(Position(0), before);
}

}  // namespace
