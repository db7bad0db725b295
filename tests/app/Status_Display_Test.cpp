// The home form's status display shows the update in progress from the first frame of a start,
// through the whole first-start question chain.
#include <gtest/gtest.h>

#include "app/Interface.h"
#include "platform/ActivityIndicator.h"
#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/Label.h"
#include "support/App_Test.h"

namespace {

class StatusDisplayTest : public App_Test {
 protected:
  void Expect_In_Progress(Interface& iface, const char* moment) {
    ASSERT_TRUE(iface.main_view) << moment;
    auto* label = iface.main_view->viewWithTag<platform::Label>(801);
    auto* spinner = iface.main_view->viewWithTag<platform::ActivityIndicator>(800);
    ASSERT_TRUE(label && spinner) << moment;
    EXPECT_EQ(label->text(), "Update in progress") << moment;
    EXPECT_FALSE(spinner->isHidden()) << moment;
    EXPECT_TRUE(spinner->isAnimating()) << moment;
  }

  void Press(int button) {
    platform::AlertView* alert = app_->topAlert();
    ASSERT_NE(alert, nullptr);
    alert->dismissWithClickedButtonIndex(button, true);
  }
};

TEST_F(StatusDisplayTest, FirstStartShowsTheUpdateInProgressThroughTheQuestions) {
  Interface& iface = Launch_App(480, 1, 1765000000);
  Expect_In_Progress(iface, "first frame");
  app_->loop().runFor(0.5);
  Expect_In_Progress(iface, "sound question");
  Press(0);
  app_->loop().runFor(0.5);
  Expect_In_Progress(iface, "tutorial question");
}

TEST_F(StatusDisplayTest, LaterStartShowsTheUpdateInProgressAtOnce) {
  Launch_App(480, 1, 1765000000);
  app_->loop().runFor(0.5);
  Remove_Alerts();
  app_->terminate();
  Interface& iface = Launch_App(480, 1, 1765000100);
  ASSERT_FALSE(iface.first_startup);
  Expect_In_Progress(iface, "first frame of a later start");
}

}  // namespace
