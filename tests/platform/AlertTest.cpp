// Alerts: queueing with the newest on top, button indexes and the order of the delegate's calls.
#include <gtest/gtest.h>

#include "platform/AlertView.h"
#include "platform/Application.h"

using namespace platform;

namespace {

// Checks alerts through the calls their delegate gets. The fixture owns an Application on a
// virtual clock and a recorder that turns each delegate call into a line of text with the alert's
// title and button index, so one vector comparison covers content and order. AlertView::show is
// not handed the application, yet its alerts appear in app.alerts(), so the application must exist
// before the first show. Presses, dismissals from code and touches then all end in the same list.
class Recorder : public AlertViewDelegate {
 public:
  std::vector<std::string> calls;
  void alertViewClickedButtonAtIndex(AlertView* a, int i) override {
    calls.push_back("clicked " + a->title() + " " + std::to_string(i));
  }
  void alertViewDidDismissWithButtonIndex(AlertView* a, int i) override {
    calls.push_back("dismissed " + a->title() + " " + std::to_string(i));
  }
};

class AlertTest : public ::testing::Test {
 protected:
  Application app{std::make_unique<VirtualClock>(0), 480, 1};
  Recorder recorder;
};

TEST_F(AlertTest, TheNewestAlertIsOnTopAndPressesReachItsDelegateInOrder) {
  // The cancel title takes index 0 and the others follow it, so "No" is 0 and "Yes" is 1; press(1)
  // below therefore records "clicked Sounds 1".
  auto first = AlertView::show("Sounds", "Do you want to enable sound effects?", &recorder, "No",
                               {"Yes"}, 100);
  auto second = AlertView::show("Exception", "Get_Path_For_File: boom", &recorder, "Ok");
  ASSERT_EQ(app.alerts().size(), 2u);
  EXPECT_EQ(app.topAlert(), second.get());
  EXPECT_EQ(first->buttonTitles(), (std::vector<std::string>{"No", "Yes"}));
  EXPECT_EQ(first->cancelButtonIndex(), 0);

  second->press(0);
  EXPECT_EQ(app.topAlert(), first.get());
  first->press(1);
  EXPECT_EQ(app.topAlert(), nullptr);
  EXPECT_EQ(recorder.calls,
            (std::vector<std::string>{"clicked Exception 0", "dismissed Exception 0",
                                      "clicked Sounds 1", "dismissed Sounds 1"}));
}

TEST_F(AlertTest, ClosingFromCodeSkipsClickedAndAClosedAlertCannotBePressedAgain) {
  auto a = AlertView::show("Searching", "", &recorder, "Cancel");
  // Only the dismissed call is recorded on this path, and the press that follows adds nothing
  // because the alert is already closed.
  a->dismissWithClickedButtonIndex(0, true);
  a->press(0);
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"dismissed Searching 0"});
}

TEST_F(AlertTest, WithoutACancelButtonTheOtherButtonsCountFromZero) {
  // An empty cancel title makes no button and leaves no gap: the index is -1 and just the two
  // other titles remain.
  auto a = AlertView::show("Note", "", &recorder, "", {"One", "Two"});
  EXPECT_EQ(a->cancelButtonIndex(), -1);
  EXPECT_EQ(a->buttonTitles().size(), 2u);
}

TEST_F(AlertTest, TouchesReachOnlyTheAlertButtons) {
  auto a = AlertView::show("Limit", "", &recorder, "Ok");
  Rect b = app.alertButtonFrame(*a, 0);
  // This point lies outside the button, so the full touch neither clicks nor closes the alert.
  app.touchDown({1, 1});
  app.touchUp({1, 1});
  EXPECT_TRUE(recorder.calls.empty());
  app.touchDown(b.center());
  app.touchUp(b.center());
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"clicked Limit 0", "dismissed Limit 0"}));
}

TEST_F(AlertTest, TheDelegateMayDropTheLastReferenceWhileItIsTold) {
  class Dropper : public AlertViewDelegate {
   public:
    std::shared_ptr<AlertView> held;
    // The test holds the alert only through this pointer, and press was called through it, so its
    // reference goes away while press is still running.
    void alertViewDidDismissWithButtonIndex(AlertView*, int) override { held.reset(); }
  } dropper;
  dropper.held = AlertView::show("Progress", "", &dropper, "Cancel");
  dropper.held->press(0);
  EXPECT_EQ(dropper.held, nullptr);
}

}  // namespace
