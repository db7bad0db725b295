// The home form's status display shows the update in progress from the first frame of a start,
// through the whole first-start question chain.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>

#include "app/Interface.h"
#include "data/Cities.h"
#include "platform/ActivityIndicator.h"
#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Label.h"
#include "services/LoopbackServer.h"
#include "support/App_Test.h"

namespace {

class StatusDisplayTest : public App_Test {
 protected:
  // A failed ASSERT leaves this helper but not the calling test, so later checks still run and the
  // moment text tells them apart.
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

std::string Weather_Answer(const std::string& name) {
  std::ifstream in(std::string(CIRRODYNE_TEST_DATA) + "/weather/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// After three failed attempts the status reads "Update failed"; once the user has passed through
// the city list and the cities are fetched again, it reads the time of the last update, whether
// the failed city was the one on screen or another.
TEST_F(StatusDisplayTest, ASuccessAfterAFailureClearsUpdateFailed) {
  using services_test::LoopbackServer;
  using services_test::ReceivedRequest;
  using services_test::Responder;
  const struct {
    const char* failing_city;  // the code whose current conditions fail
  } cases[] = {{"24384"}, {"74456"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing_city);
    const std::string detailed = Weather_Answer("detailed_24384.txt");
    const std::string forecast = Weather_Answer("expanded_15_24384.txt");
    const std::string failing = std::string("city=") + c.failing_city;
    std::atomic<bool> failing_now = true;
    LoopbackServer server;
    platform::config().server = server.url("");
    server.route("/iphone8/detailed.php", [&](const ReceivedRequest& r, Responder& out) {
      // A closed connection without an answer: a failed attempt.
      if (failing_now && r.body.rfind(failing, 0) == 0) return;
      out.write(LoopbackServer::answer(200, detailed));
    });
    server.route("/iphone8/expanded_15.php", [&](const ReceivedRequest&, Responder& out) {
      out.write(LoopbackServer::answer(200, forecast));
    });
    Interface& iface = Launch_App(480, 1, 1765000000);
    Remove_Alerts();
    iface.tutorial_mode = false;
    iface.Make_Update();
    Run_Until([&] { return iface.update_failed; }, 60);
    ASSERT_TRUE(iface.update_failed);
    auto* label = iface.main_view->viewWithTag<platform::Label>(801);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Update failed");

    failing_now = false;
    iface.Goto_Form(Form_City_List, 0);
    app_->loop().runFor(1);
    iface.Goto_Form(Form_Home, 0);
    Run_Until(
        [&] {
          for (int i = 0; i < iface.cities->City_Count(); ++i)
            if (iface.cities->Need_Update_Current(i) || iface.cities->Need_Update_Forecast(i))
              return false;
          return true;
        },
        60);
    app_->loop().runFor(1);
    EXPECT_FALSE(iface.update_failed);
    EXPECT_EQ(label->text().rfind("Last update: ", 0), 0u) << label->text();
    EXPECT_NE(label->text(), "Last update: Never");
    EXPECT_TRUE(iface.main_view->viewWithTag(802)->isHidden());
    Remove_Alerts();
    app_->terminate();
  }
}

}  // namespace
