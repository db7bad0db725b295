// The form switch: the record of the previous form, the push transition, the tall screen, and the
// tutorial question of the first start.
#include "AppFixture.h"
#include "app/Hints.h"
#include "details/DetailedBox.h"
#include "home/Main_Form.h"
#include "platform/AlertView.h"
#include "platform/Button.h"

namespace {

// The trail runs Home, Menu, Menu, Update_Notice, Menu. Each call is expected to move the active
// form into prev_form_id, even when both are the same, so passing prev_form_id back works as a
// "back" step and leaves the two values swapped.
TEST_F(AppTest, GotoFormRecordsThePreviousForm) {
  Interface& iface = Start();
  iface.Goto_Form(Form_Menu, 0);
  EXPECT_EQ(iface.settings.prev_form_id, Form_Home);
  EXPECT_EQ(iface.settings.active_form, Form_Menu);
  // Going to the form already shown keeps it and records it as the previous one.
  iface.Goto_Form(Form_Menu, 0);
  EXPECT_EQ(iface.settings.prev_form_id, Form_Menu);
  iface.Goto_Form(Form_Update_Notice, 0);
  iface.Goto_Form(iface.settings.prev_form_id, 0);
  EXPECT_EQ(iface.settings.active_form, Form_Menu);
  EXPECT_EQ(iface.settings.prev_form_id, Form_Update_Notice);
  // A value without a form shows nothing but is recorded all the same.
  iface.Goto_Form(7, 0);
  EXPECT_EQ(iface.settings.active_form, 7);
  if (iface.context_view) {
    EXPECT_TRUE(iface.context_view->subviews().empty());
  }
}

TEST_F(AppTest, GotoFormPutsTheFormsViewIn) {
  Interface& iface = Start();
  // The view fields are dereferenced below without null checks, so this has to come first.
  // hints_view is still tested for null.
  Ensure_Views(iface);
  iface.Goto_Form(Form_Menu, Push_From_Right);
  EXPECT_EQ(iface.main_menu_view->superview(), iface.context_view.get());
  // The form that was left must be out of the view tree, not merely covered. The map is handled
  // differently: it is hidden away from the home form and shown again on it.
  EXPECT_EQ(iface.city_view->superview(), nullptr);
  EXPECT_TRUE(iface.map_view->isHidden());
  if (iface.hints_view) {
    EXPECT_EQ(iface.hints_view->superview(), nullptr);
  }
  iface.Goto_Form(Form_Home, Push_From_Left);
  EXPECT_EQ(iface.main_menu_view->superview(), nullptr);
  EXPECT_EQ(iface.city_view->superview(), iface.context_view.get());
  EXPECT_FALSE(iface.map_view->isHidden());
}

TEST_F(AppTest, PushTransitionBlocksTouchesForHalfASecond) {
  Interface& iface = Start();
  Ensure_Views(iface);
  // Drops what start-up logged, so a "Context: " entry found below can only come from this
  // transition.
  platform::EventLog::shared().take();
  iface.Goto_Form(Form_Menu, Push_From_Right);
  ASSERT_TRUE(iface.context_view->animations().count("anim"));
  EXPECT_EQ(iface.context_view->animations().at("anim").push_from, -1);
  EXPECT_TRUE(app().isIgnoringInteractionEvents());
  // The two runs bracket the half second: touches are still blocked at 0.45 s and must be free by
  // 0.55 s.
  app().loop().runFor(0.45);
  EXPECT_TRUE(app().isIgnoringInteractionEvents());
  app().loop().runFor(0.1);
  EXPECT_FALSE(app().isIgnoringInteractionEvents());

  bool logged = false;
  // With position 0, rfind can match only at the start of the text, so this is a prefix test.
  for (const auto& e : platform::EventLog::shared().take())
    if (e.detail.rfind("Context: ", 0) == 0) logged = true;
  EXPECT_TRUE(logged);

  // A transition replaced by the next one still gives the touches back.
  iface.Goto_Form(Form_Home, Push_From_Left);
  // The second push starts 0.2 s into the first. Their half seconds end at 0.5 s and 0.7 s, and
  // the check comes at 0.8 s, so one block left unbalanced by the replaced animation would show.
  app().loop().runFor(0.2);
  iface.Goto_Form(Form_Menu, Push_From_Right);
  app().loop().runFor(0.6);
  EXPECT_FALSE(app().isIgnoringInteractionEvents());
  // No animation without a push direction.
  iface.Goto_Form(Form_Home, 0);
  // The loop is not run after the switch, so even a short block would still be seen here.
  EXPECT_FALSE(app().isIgnoringInteractionEvents());
}

TEST_F(AppTest, TallScreenFramesTheForms) {
  Interface& iface = Start(568);
  Ensure_Views(iface);
  iface.Goto_Form(Form_Menu, 0);
  // The menu is expected to be 480 wide where the other two forms are 320; all three take the full
  // height of 568.
  EXPECT_EQ(iface.main_menu_view->frame(), (platform::Rect{0, 0, 480, 568}));
  iface.Goto_Form(Form_Format_Settings, 0);
  EXPECT_EQ(iface.format_view->frame(), (platform::Rect{0, 0, 320, 568}));
  iface.Goto_Form(Form_Home, 0);
  EXPECT_EQ(iface.city_view->frame(), (platform::Rect{0, 0, 320, 568}));
  if (Main_Form* home = iface.city_form(); home && home->detailed_box) {
    EXPECT_EQ(home->detailed_box->frame(), (platform::Rect{6, 210, 150, 258}));
  }
}

TEST_F(AppTest, TutorialQuestionOnlyOnTheShortScreen) {
  for (int height : {480, 568}) {
    SCOPED_TRACE(height);
    Interface& iface = Start(height);
    // A first start has the sounds question on top. It must be answered first, or the check for no
    // alert on the tall screen would find it.
    app().topAlert()->press(1);
    iface.Show_Tutorial_Confirmation();
    if (height == 568) {
      EXPECT_EQ(app().topAlert(), nullptr);
      // Both screens end in the same state. A first start has show_tutorial at 1 and tutorial_mode
      // on; the tall screen clears them without asking, the short one after button 0.
      EXPECT_EQ(iface.settings.show_tutorial, 0);
      EXPECT_FALSE(iface.tutorial_mode);
    } else {
      ASSERT_NE(app().topAlert(), nullptr);
      EXPECT_EQ(app().topAlert()->title(), "Tutorial");
      EXPECT_EQ(app().topAlert()->tag(), Tag_Tutorial_Alert);
      EXPECT_TRUE(iface.allow_tutorial);
      app().topAlert()->press(0);
      EXPECT_EQ(iface.settings.show_tutorial, 0);
      EXPECT_FALSE(iface.tutorial_mode);
    }
    // Lets delayed calls of this pass come due before the next pass starts another application.
    app().loop().runFor(2);
  }
}

TEST_F(AppTest, RotationFollowsTheForms) {
  Interface& iface = Start();
  // A first start runs the tutorial, which keeps the device upright; a "No" to it ends that.
  iface.tutorial_mode = false;
  iface.Goto_Form(Form_Menu, 0);
  EXPECT_FALSE(app().rotate(platform::Application::LandscapeLeft));
  iface.Goto_Form(Form_Home, 0);
  // Being on the home form is not enough to rotate: an open sub-form refuses it as well, so
  // sub_form has to be reset before the rotation that should succeed.
  iface.sub_form = Sub_Satellite;
  EXPECT_FALSE(app().rotate(platform::Application::LandscapeLeft));
  iface.sub_form = Sub_None;
  // An accepted rotation also switches the form, to the graphs in landscape and back to home in
  // portrait. The assertion stops the test here because the checks after it mean nothing if the
  // rotation was refused.
  ASSERT_TRUE(app().rotate(platform::Application::LandscapeLeft));
  EXPECT_EQ(iface.settings.active_form, Form_Graphs);
  EXPECT_EQ(iface.orientation, 1);
  ASSERT_TRUE(app().rotate(platform::Application::Portrait));
  EXPECT_EQ(iface.settings.active_form, Form_Home);
  EXPECT_EQ(iface.orientation, 0);
}

TEST_F(AppTest, ButtonsOpenTheirAddresses) {
  Interface& iface = Start();
  if (!iface.about_view || !iface.update_view) GTEST_SKIP() << "no layout in the bundle";
  struct Case {
    std::shared_ptr<platform::View> view;
    int tag;
    std::string address;
  };
  // "Get More Apps!" leads to the maker's page, the update notice to this application's page.
  for (const Case& c : {Case{iface.about_view, 38, Maker_Store_Link},
                        Case{iface.update_view, 40, Store_Page_Link}}) {
    SCOPED_TRACE(c.tag);
    auto* button = c.view->viewWithTag<platform::Button>(c.tag);
    ASSERT_NE(button, nullptr);
    // Emptied just before the press, so the list built below holds only what this button opened.
    // Comparing the whole list also fails on a second opening or on none.
    platform::EventLog::shared().take();
    button->sendAction();
    std::vector<std::string> opened;
    for (const auto& e : platform::EventLog::shared().take())
      if (e.kind == "open") opened.push_back(e.detail);
    EXPECT_EQ(opened, std::vector<std::string>{c.address});
  }
}

}  // namespace
