// The tutorial overlay driven through the whole application: what each step shows, how touches,
// the first update, a failed update and turning the device move it on, and the end question.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/Hints.h"
#include "app/Interface.h"
#include "app/Launch.h"
#include "data/Cities.h"
#include "data/MyConnection.h"
#include "data/Update.h"
#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Log.h"
#include "platform/Value.h"
#include "support/App_Test.h"

namespace {

using platform::Application;
using platform::Point;
using platform::Rect;

class TutorialTest : public App_Test {
 protected:
  // A first start, as the launch leaves it (the sound question on screen).
  Interface& Launch() {
    app_.reset();
    app_ = std::make_unique<Application>(std::make_unique<platform::VirtualClock>(1e9), 480, 1);
    delegate_ = &Launch_Application(*app_);
    iface_ = delegate_->interface.get();
    return *iface_;
  }

  // A first start whose question chain is taken away, with the tutorial allowed at `step`: the
  // state in which the overlay's own rules can be looked at one by one.
  Interface& Start_At(int step, bool double_tap = false) {
    Interface& i = Launch();
    Close_Alerts();
    i.allow_tutorial = true;
    i.tutorial_mode = false;
    i.settings.show_tutorial = 1;
    i.settings.hint_step = step;
    i.settings.double_tap = double_tap ? 1 : 0;
    return i;
  }

  void Close_Alerts() { Remove_Alerts(); }

  platform::AlertView* Alert(const std::string& title) {
    for (const auto& a : app_->alerts())
      if (a->title() == title) return a.get();
    return nullptr;
  }

  // Makes the city on screen up to date, so that no update is due for it.
  void City_Up_To_Date() {
    for (int c = 0; c < iface_->cities->City_Count(); ++c) {
      auto record = iface_->cities->City_Pointer(c);
      (*record)["need_update_current"] = platform::Value(false);
      (*record)["need_update_forecast"] = platform::Value(false);
    }
  }

  void Tap(Point p) {
    app_->touchDown(p);
    app_->touchUp(p);
  }

  Hints& hints() { return *iface_->hints(); }
  bool On_Screen() { return hints().superview() == iface_->context_view.get(); }
  platform::Label* Text(int tag) { return hints().viewWithTag<platform::Label>(tag); }
  void Run(double seconds) { app_->loop().runFor(seconds); }

  CirrodyneAppDelegate* delegate_ = nullptr;
};

struct Expected_Step {
  int step;
  bool double_tap;
  const char* text_start;
  Point bubble;
  bool hand;
  Point hand_at;
  Rect touch;
};

TEST_F(TutorialTest, EachStepShowsItsBubbleTextHandAndArea) {
  const Expected_Step table[] = {
      {0, false, "\nWeather information is updating now.", {19, 150}, true, {2, 392}, {}},
      {1, false, "Tap here to open extended", {19, 122}, true, {44, 280}, {8, 232, 144, 158}},
      {1, true, "Double-Tap here to open extended", {19, 122}, true, {44, 280}, {8, 232, 144, 158}},
      {2, false, "Tap the globe", {19, 10}, true, {250, 210}, {170, 102, 150, 280}},
      {2, true, "Double-Tap the globe", {19, 10}, true, {250, 210}, {170, 102, 150, 280}},
      {3, false, "Tap the \"i\" button", {19, 122}, true, {60, 26}, {0, 8, 160, 52}},
      {3, true, "Tap the \"i\" button", {19, 122}, true, {60, 26}, {0, 8, 160, 52}},
      {4, true, "\nTap the small globe icon", {19, 122}, true, {282, 22}, {280, 0, 40, 50}},
      {5, false, "Please rotate device", {19, 122}, false, {}, {}},
      {6, true, "Graphics show forecast", {99, 90}, false, {}, {0, 0, 480, 320}},
  };
  for (const Expected_Step& e : table) {
    SCOPED_TRACE("step " + std::to_string(e.step) + (e.double_tap ? " double tap" : ""));
    Interface& i = Start_At(e.step, e.double_tap);
    if (e.step == Hints::Graphs_Step) i.Goto_Form(Form_Graphs, 0);
    hints().Show_Hint();
    ASSERT_TRUE(On_Screen());
    EXPECT_TRUE(hints().Is_Hint());
    EXPECT_TRUE(i.tutorial_mode);
    EXPECT_EQ(i.settings.hint_step, e.step);
    EXPECT_EQ(hints().frame(),
              e.step == Hints::Graphs_Step ? (Rect{0, 0, 480, 320}) : (Rect{0, 0, 320, 480}));
    const Rect bubble = hints().viewWithTag(Hints::Tag_Bubble)->frame();
    EXPECT_EQ(bubble.x, e.bubble.x);
    EXPECT_EQ(bubble.y, e.bubble.y);
    const std::string text = Text(Hints::Tag_Text)->text();
    EXPECT_EQ(text, Hints::Step_Text(e.step, e.double_tap));
    EXPECT_EQ(text.rfind(e.text_start, 0), 0u) << text;
    EXPECT_EQ(Text(Hints::Tag_Text_Shadow)->text(), text);
    EXPECT_EQ(Text(Hints::Tag_Text)->frame().x, e.bubble.x + 59);
    EXPECT_EQ(Text(Hints::Tag_Text)->frame().y, e.bubble.y);
    EXPECT_EQ(Text(Hints::Tag_Text_Shadow)->frame().x, e.bubble.x + 60);
    EXPECT_EQ(Text(Hints::Tag_Text_Shadow)->frame().y, e.bubble.y + 1);
    platform::View* hand = hints().viewWithTag(Hints::Tag_Hand);
    EXPECT_EQ(hand->isHidden(), !e.hand);
    if (e.hand) {
      EXPECT_EQ(hand->frame().x, e.hand_at.x);
      EXPECT_EQ(hand->frame().y, e.hand_at.y);
    }
    EXPECT_EQ(hints().touch_area, e.touch);
    // Only the rotation step lets the device turn while the tutorial runs.
    EXPECT_EQ(hints().can_rotate, e.step == Hints::Rotate_Step);
    EXPECT_EQ(hints().Can_Rotate(), e.step == Hints::Rotate_Step);
  }
}

TEST_F(TutorialTest, TheOverlayIsReadyAfterStartUp) {
  Launch();
  auto* hand = hints().viewWithTag<platform::ImageView>(Hints::Tag_Hand);
  ASSERT_NE(hand, nullptr);
  EXPECT_TRUE(hand->isAnimating());
  EXPECT_EQ(hand->animationImages().size(), 4u);
  EXPECT_DOUBLE_EQ(hand->animationDuration(), 0.6);
  for (int tag : {Hints::Tag_Text, Hints::Tag_Text_Shadow}) {
    EXPECT_EQ(Text(tag)->font().name, "Helvetica-Bold");
    EXPECT_EQ(Text(tag)->font().size, 13);
  }
  EXPECT_FALSE(hints().Is_Hint());
  EXPECT_EQ(hints().touch_area, (Rect{}));
}

TEST_F(TutorialTest, AHintNeedsTheTutorialWantedAllowedAndAFittingForm) {
  struct Case {
    const char* name;
    int step;
    int form;
    bool show_tutorial;
    bool allow;
    bool shown;
  } cases[] = {
      {"home form, step 1", 1, Form_Home, true, true, true},
      {"tutorial not wanted", 1, Form_Home, false, true, false},
      {"hints not allowed", 1, Form_Home, true, false, false},
      {"graphs step on the home form", 6, Form_Home, true, true, false},
      {"home step on the graphs", 2, Form_Graphs, true, true, false},
      {"home step on the menu", 1, Form_Menu, true, true, false},
      {"graphs step on the menu", 6, Form_Menu, true, true, true},
      {"finished", 7, Form_Home, true, true, false},
      {"a stored step out of range", 42, Form_Home, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Interface& i = Start_At(c.step);
    i.settings.show_tutorial = c.show_tutorial;
    i.allow_tutorial = c.allow;
    i.Goto_Form(c.form, 0);
    hints().Show_Hint();
    EXPECT_EQ(On_Screen(), c.shown);
    EXPECT_EQ(hints().Is_Hint(), c.shown);
    EXPECT_EQ(i.settings.hint_step, c.step);
  }
}

TEST_F(TutorialTest, TheTextIsShownInTheInterfaceLanguage) {
  platform::config().lang = "de";
  Start_At(3);
  hints().Show_Hint();
  const std::string text = Text(Hints::Tag_Text)->text();
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text, Hints::Step_Text(3, false));
  EXPECT_EQ(Text(Hints::Tag_Text_Shadow)->text(), text);
}

TEST_F(TutorialTest, StepZeroIsSkippedWhenNoUpdateIsDue) {
  Interface& i = Start_At(0);
  City_Up_To_Date();
  hints().Show_Hint();
  EXPECT_EQ(i.settings.hint_step, 1);
  EXPECT_EQ(Text(Hints::Tag_Text)->text(), Hints::Step_Text(1, false));

  // A second call while the hint is up changes nothing.
  hints().Show_Hint();
  EXPECT_EQ(i.settings.hint_step, 1);
  EXPECT_EQ(i.context_view->subviews().back().get(), &hints());
}

TEST_F(TutorialTest, HidingTakesTheOverlayAwayAndLeavingTheHomeFormHidesIt) {
  Interface& i = Start_At(2);
  hints().Show_Hint();
  ASSERT_TRUE(On_Screen());
  i.Goto_Form(Form_Menu, 0);
  EXPECT_FALSE(On_Screen());
  EXPECT_FALSE(hints().Is_Hint());
  // Coming back shows the same step again.
  i.Goto_Form(Form_Home, 0);
  EXPECT_TRUE(On_Screen());
  EXPECT_EQ(i.settings.hint_step, 2);
}

TEST_F(TutorialTest, TouchesOutsideTheAreaAreSwallowed) {
  Interface& i = Start_At(1);
  hints().Show_Hint();
  Tap({300, 300});
  EXPECT_TRUE(On_Screen());
  EXPECT_EQ(i.settings.hint_step, 1);
  EXPECT_EQ(i.sub_form, Sub_None);
  // Step 0 has no area at all.
  Interface& j = Start_At(0);
  hints().Show_Hint();
  Tap({20, 400});
  EXPECT_TRUE(On_Screen());
  EXPECT_EQ(j.settings.hint_step, 0);
}

TEST_F(TutorialTest, TheStepsAreWalkedThroughByTouchesAndTheTurn) {
  Interface& i = Start_At(1);
  hints().Show_Hint();

  // 1: the detailed box opens enlarged; the next hint waits until it is closed.
  Tap({60, 300});
  EXPECT_EQ(i.settings.hint_step, 2);
  EXPECT_EQ(i.sub_form, Sub_Detail_Enlarged);
  EXPECT_FALSE(On_Screen());
  hints().Show_Hint();  // what closing the enlarged box does
  i.sub_form = Sub_None;
  i.Goto_Form(Form_Home, 0);
  ASSERT_TRUE(On_Screen());
  EXPECT_EQ(Text(Hints::Tag_Text)->text(), Hints::Step_Text(2, false));

  // 2: the satellite viewer opens.
  Tap({250, 200});
  EXPECT_EQ(i.settings.hint_step, 3);
  EXPECT_EQ(i.sub_form, Sub_Satellite);
  EXPECT_FALSE(On_Screen());
  i.sub_form = Sub_None;
  i.Goto_Form(Form_Home, 0);

  // 3: the city information box opens.
  ASSERT_TRUE(On_Screen());
  Tap({60, 30});
  EXPECT_EQ(i.settings.hint_step, 4);
  EXPECT_EQ(i.sub_form, Sub_Info_Box);
  i.Open_City_Info();  // closes it, which shows the next hint
  EXPECT_EQ(i.sub_form, Sub_None);
  ASSERT_TRUE(On_Screen());
  EXPECT_EQ(Text(Hints::Tag_Text)->text(), Hints::Step_Text(4, false));

  // 4: the location lookup starts (here it ends at once: the service is off) and the rotation
  // step follows straight away.
  Tap({300, 20});
  EXPECT_EQ(i.settings.hint_step, 5);
  ASSERT_TRUE(On_Screen());
  EXPECT_EQ(Text(Hints::Tag_Text)->text(), Hints::Step_Text(5, false));
  EXPECT_TRUE(hints().viewWithTag(Hints::Tag_Hand)->isHidden());
  Close_Alerts();

  // 5: turning the device shows the graphs step in landscape.
  ASSERT_TRUE(app_->rotate(Application::LandscapeLeft));
  EXPECT_EQ(i.settings.active_form, Form_Graphs);
  EXPECT_EQ(i.settings.hint_step, 6);
  ASSERT_TRUE(On_Screen());
  EXPECT_EQ(hints().frame(), (Rect{0, 0, 480, 320}));
  EXPECT_EQ(Text(Hints::Tag_Text)->text(), Hints::Step_Text(6, false));
  // The graphs step does not let the device turn back.
  EXPECT_FALSE(app_->rotate(Application::Portrait));

  // 6: any touch ends the tutorial; the updates run again and the question follows 0.7 s later.
  i.connection_update->set_busy();
  Tap({400, 300});
  EXPECT_EQ(i.settings.hint_step, Hints::Finished_Step);
  EXPECT_FALSE(On_Screen());
  EXPECT_FALSE(i.tutorial_mode);
  EXPECT_EQ(i.settings.show_tutorial, 0);
  EXPECT_FALSE(i.connection_update->is_busy());
  EXPECT_TRUE(hints().Can_Rotate());
  Run(0.6);
  EXPECT_EQ(Alert("Tutorial"), nullptr);
  Run(0.2);
  platform::AlertView* question = Alert("Tutorial");
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->tag(), 11);
  EXPECT_EQ(question->message(),
            "This is the end of the tutorial. Do you want to see this tutorial next time?");
  EXPECT_EQ(question->buttonTitles(), (std::vector<std::string>{"No", "Yes"}));
}

TEST_F(TutorialTest, TurningIsRefusedBeforeTheRotationStep) {
  for (int step = 0; step < Hints::Rotate_Step; ++step) {
    SCOPED_TRACE(step);
    Interface& i = Start_At(step);
    hints().Show_Hint();
    EXPECT_FALSE(app_->rotate(Application::LandscapeLeft));
    EXPECT_EQ(i.settings.active_form, Form_Home);
    EXPECT_EQ(i.settings.hint_step, step);
  }
  // Without a running tutorial the device turns freely.
  Interface& i = Start_At(2);
  i.settings.show_tutorial = 0;
  hints().Show_Hint();
  EXPECT_FALSE(i.tutorial_mode);
  EXPECT_TRUE(app_->rotate(Application::LandscapeLeft));
  EXPECT_EQ(i.settings.hint_step, 2);
}

TEST_F(TutorialTest, TheEndAnswerDecidesAboutTheNextStart) {
  for (int answer : {0, 1}) {
    SCOPED_TRACE(answer);
    Interface& i = Start_At(6);
    i.Goto_Form(Form_Graphs, 0);
    hints().Show_Hint();
    ASSERT_TRUE(i.first_startup);
    i.settings.show_tutorial_at_start = answer ? 0 : 1;
    Tap({10, 10});
    Run(1);
    platform::AlertView* question = Alert("Tutorial");
    ASSERT_NE(question, nullptr);
    question->press(answer);
    EXPECT_EQ(i.settings.show_tutorial_at_start, answer);
    EXPECT_EQ(i.settings.hint_step, answer ? 0 : Hints::Finished_Step);
    EXPECT_FALSE(i.first_startup);
    EXPECT_EQ(i.settings.show_tutorial, 0);
  }
}

TEST_F(TutorialTest, AYesAtTheEndRestartsTheTutorialAtTheNextForeground) {
  Interface& i = Start_At(6);
  i.Goto_Form(Form_Graphs, 0);
  hints().Show_Hint();
  Tap({10, 10});
  Run(1);
  Alert("Tutorial")->press(1);
  i.Goto_Form(Form_Home, 0);
  EXPECT_FALSE(On_Screen());

  delegate_->applicationDidEnterBackground();
  delegate_->applicationWillEnterForeground();
  EXPECT_EQ(i.settings.show_tutorial, 1);
  EXPECT_EQ(i.settings.show_tutorial_at_start, 0);
  Run(0.2);
  ASSERT_TRUE(On_Screen());
  EXPECT_EQ(i.settings.hint_step, 0);
  EXPECT_TRUE(i.tutorial_mode);
}

TEST_F(TutorialTest, TheFirstForecastAnswerHoldsTheUpdatesAndShowsStepOne) {
  Interface& i = Start_At(0);
  hints().Show_Hint();
  ASSERT_TRUE(On_Screen());
  Close_Alerts();
  const std::string text = "[15_DAYS]\n";
  std::vector<uint8_t> answer(text.begin(), text.end());
  i.update->index_in_update = 0;
  i.update->update_type = Update::Type_Forecast;
  i.update->Connection_Ready(&answer);
  EXPECT_TRUE(i.connection_update->is_busy());
  EXPECT_EQ(i.settings.hint_step, 1);
  ASSERT_TRUE(On_Screen());
  EXPECT_EQ(Text(Hints::Tag_Text)->text(), Hints::Step_Text(1, false));

  // A second forecast answer at step 1 moves nothing on.
  i.update->Connection_Ready(&answer);
  EXPECT_EQ(i.settings.hint_step, 1);
}

TEST_F(TutorialTest, AFailedUpdateSendsTheTutorialBackToWaitAtStepZero) {
  Interface& i = Start_At(2);
  hints().Show_Hint();
  ASSERT_TRUE(i.tutorial_mode);
  // The server cannot be reached: three attempts fail and the connection gives up.
  i.Make_Update();
  Run(3);
  EXPECT_TRUE(i.update_failed);
  EXPECT_FALSE(On_Screen());
  EXPECT_FALSE(hints().Is_Hint());
  EXPECT_FALSE(i.tutorial_mode);
  EXPECT_FALSE(i.allow_tutorial);
  EXPECT_EQ(i.settings.show_tutorial, 1);
  EXPECT_EQ(i.settings.hint_step, 0);

  // The next foreground event allows hints again and the tutorial starts over.
  Close_Alerts();
  delegate_->applicationWillEnterForeground();
  Run(0.2);
  EXPECT_TRUE(On_Screen());
  EXPECT_EQ(i.settings.hint_step, 0);
}

TEST_F(TutorialTest, UpdateFailedOutsideATutorialChangesNothing) {
  Interface& i = Start_At(3);
  i.allow_tutorial = true;
  hints().Update_Failed();
  EXPECT_TRUE(i.allow_tutorial);
  EXPECT_EQ(i.settings.hint_step, 3);
}

TEST_F(TutorialTest, TheFirstStartLeadsThroughTheQuestionsToStepZero) {
  Interface& i = Launch();
  EXPECT_TRUE(i.tutorial_mode);
  // While the questions are asked the device stays upright.
  EXPECT_FALSE(hints().Can_Rotate());
  ASSERT_NE(Alert("Sounds"), nullptr);
  Alert("Sounds")->press(1);
  Run(0.5);
  // The location service is off: its message closes and the tutorial question follows.
  for (int n = 0; n < 3 && !Alert("Tutorial"); ++n) {
    ASSERT_FALSE(app_->alerts().empty());
    app_->alerts().back()->press(0);
    Run(0.2);
  }
  ASSERT_NE(Alert("Tutorial"), nullptr);
  Alert("Tutorial")->press(1);
  EXPECT_TRUE(On_Screen());
  EXPECT_EQ(i.settings.hint_step, 0);
  EXPECT_EQ(Text(Hints::Tag_Text)->text(), Hints::Step_Text(0, false));
}

}  // namespace

namespace {

TEST_F(TutorialTest, TheRotationStepNamesTheDesktopsWaysToTurnOutsideThePhoneScreen) {
  for (int step = 0; step < Hints::Graphs_Step; ++step) {
    SCOPED_TRACE(step);
    Start_At(step);
    City_Up_To_Date();
    hints().Show_Hint();
    ASSERT_TRUE(On_Screen());
    if (step == Hints::Rotate_Step) {
      EXPECT_NE(app_->chromeHint().find("wider than tall"), std::string::npos);
      EXPECT_NE(app_->chromeHint().find("Ctrl+Left"), std::string::npos);
    } else {
      EXPECT_EQ(app_->chromeHint(), "");
    }
  }
  // Turning passes the step and the hint goes with it.
  Interface& i = Start_At(Hints::Rotate_Step);
  hints().Show_Hint();
  ASSERT_TRUE(app_->rotate(Application::LandscapeLeft));
  EXPECT_EQ(i.settings.hint_step, Hints::Graphs_Step);
  EXPECT_EQ(app_->chromeHint(), "");
  // In the interface's language, as the rest of the step.
  platform::config().lang = "ru";
  Start_At(Hints::Rotate_Step);
  hints().Show_Hint();
  EXPECT_EQ(app_->chromeHint(),
            "Чтобы повернуть устройство, сделайте ширину окна больше высоты или нажмите "
            "Ctrl+стрелку влево");
}

}  // namespace
