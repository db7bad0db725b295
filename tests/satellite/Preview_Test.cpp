// The preview poll, its hourly rule, the four strips cut from the world picture and a picture
// that cannot be decoded, against a loopback server and the bundled one.
#include <atomic>
#include <string>

#include "Satellite_Fixture.h"
#include "server/Server_Process.h"

using services_test::LoopbackServer;
using services_test::ReceivedRequest;
using services_test::Responder;

// Runs the preview inside the started application and checks when it asks for the world picture
// and what it leaves on disk. A test starts the application, sets a route, calls Update_Preview
// once and then lets the virtual clock run; the answer and the later polls arrive through the
// loop. A good picture becomes four strip files and moves last_satellite_preview, while a bad one
// leaves both as they were. The tests read the outcome from the request count, the files, the
// settings and the preview's error.
class PreviewTest : public SatelliteTest {
 protected:
  // Serves `body` as the world picture of both resolutions and counts the requests.
  void Serve(std::string body) {
    // The body is captured by value because the handler is called long after Serve has returned
    // and its parameter is gone.
    auto handler = [this, body](const ReceivedRequest&, Responder& r) {
      ++hits_;
      r.write(LoopbackServer::answer(200, body));
    };
    server_.route("/sat/show_preview.php", handler);
    server_.route("/sat/show_preview_HD.php", handler);
  }
  std::atomic<int> hits_{0};
};

TEST_F(PreviewTest, PollsEveryTwentySecondsAndFetchesAtMostHourly) {
  Interface& iface = Start();
  Serve(Jpeg(634, 317));
  // -1 stands for no picture so far, which makes the first poll due at once.
  ASSERT_EQ(iface.settings.last_satellite_preview, -1.0);
  // Taken before the first poll, because the later polls fall at whole multiples of 20 seconds
  // from this moment.
  const double first_poll = Now();
  preview().Update_Preview();
  EXPECT_TRUE(preview().connection_busy);
  Run(1);
  EXPECT_EQ(hits_, 1);
  EXPECT_FALSE(preview().connection_busy);
  EXPECT_FALSE(app_->idleTimerDisabled());
  double stored = iface.settings.last_satellite_preview;
  EXPECT_GT(stored, Start_Time);
  EXPECT_EQ(server_.requests()[0].target, "/sat/show_preview.php");
  // The downloaded picture itself does not stay on disk, only the strips cut from it.
  EXPECT_FALSE(Exists("Satellite_Preview.jpg"));
  // Fresh: the polls of the next minute ask nothing.
  Run(60);
  EXPECT_EQ(hits_, 1);
  // The polls run at first_poll + 20 k. 3599 s old at the one of 80 s: still nothing; 3601 s
  // old at the one of 100 s: fetched.
  iface.settings.last_satellite_preview = first_poll + 80 - 3599;
  Run(20);
  EXPECT_EQ(hits_, 1);
  iface.settings.last_satellite_preview = first_poll + 100 - 3601;
  Run(20);
  EXPECT_EQ(hits_, 2);
  EXPECT_TRUE(Close_Alerts().empty());
}

// The stamp is still -1, so a picture is due all the time and the switch alone holds the request
// back. The 100 seconds leave room for five more polls.
TEST_F(PreviewTest, NothingIsFetchedWithTheGlobalPreviewOff) {
  Interface& iface = Start();
  Serve(Jpeg(634, 317));
  iface.settings.satellite_global = 0;
  preview().Update_Preview();
  Run(100);
  EXPECT_EQ(hits_, 0);
}

// A poll schedules its successor, so one made during a download must not add a second chain of
// polls beside the first. The busy flag is set by hand, and the number of calls waiting in the
// loop tells the two cases apart.
TEST_F(PreviewTest, APollDuringADownloadSchedulesNoOtherPoll) {
  Start();
  preview().connection_busy = true;
  size_t before = app_->loop().pendingCalls();
  preview().Update_Preview();
  EXPECT_EQ(app_->loop().pendingCalls(), before);
  preview().connection_busy = false;
  preview().Update_Preview();
  EXPECT_GT(app_->loop().pendingCalls(), before);
}

// Each strip is read back through the decoder, so the test proves readable images of the right
// size and not just files.
TEST_F(PreviewTest, CutsFourStripsAtScaleOne) {
  Start();
  Serve(Jpeg(634, 317));
  preview().Update_Preview();
  Run(1);
  const int widths[] = {160, 160, 160, 154};
  for (int i = 1; i <= 4; ++i) {
    auto tile = platform::Image::fromFile(Path("Satellite_Preview_" + std::to_string(i) + ".png"));
    ASSERT_TRUE(tile) << i;
    EXPECT_EQ(tile->pixelWidth(), widths[i - 1]);
    EXPECT_EQ(tile->pixelHeight(), 317);
    EXPECT_FALSE(Exists("Satellite_Preview_" + std::to_string(i) + "@2x.png"));
  }
}

// At scale 2 the HD script is asked and only the @2x files are written. The old text in a scale 1
// file serves as a mark: it must survive, and the missing strip 2 must not appear. The widths add
// up to 3 * 320 + 308 = 1268.
TEST_F(PreviewTest, CutsTheDoubleSetOnAScaleTwoScreenAndLeavesTheOthers) {
  Start(568, 2);
  ASSERT_TRUE(platform::Files::writeAtomically(Path("Satellite_Preview_1.png"), "old"));
  Serve(Jpeg(1268, 634));
  preview().Update_Preview();
  Run(1);
  EXPECT_EQ(server_.requests()[0].target, "/sat/show_preview_HD.php");
  const int widths[] = {320, 320, 320, 308};
  for (int i = 1; i <= 4; ++i) {
    auto tile =
        platform::Image::fromFile(Path("Satellite_Preview_" + std::to_string(i) + "@2x.png"));
    ASSERT_TRUE(tile) << i;
    EXPECT_EQ(tile->pixelWidth(), widths[i - 1]);
    EXPECT_EQ(tile->pixelHeight(), 634);
  }
  EXPECT_EQ(platform::Files::readBytes(Path("Satellite_Preview_1.png")), "old");
  EXPECT_FALSE(Exists("Satellite_Preview_2.png"));
}

// The answer has its full length, so the transfer succeeds and the failure comes at decoding. The
// date stays at -1, which keeps the picture due for the next poll.
TEST_F(PreviewTest, APictureThatCannotBeDecodedKeepsTheOldTilesAndDate) {
  Interface& iface = Start();
  Serve(std::string(5000, 'x'));
  ASSERT_TRUE(platform::Files::writeAtomically(Path("Satellite_Preview_3.png"), "old"));
  preview().Update_Preview();
  Run(1);
  EXPECT_EQ(preview().satellite_error.error_id, Satellite_Preview::Error_Not_Stored);
  EXPECT_EQ(iface.settings.last_satellite_preview, -1.0);
  EXPECT_EQ(platform::Files::readBytes(Path("Satellite_Preview_3.png")), "old");
  EXPECT_FALSE(Exists("Satellite_Preview.jpg"));
  EXPECT_TRUE(Close_Alerts().empty());  // preview errors are never shown
  // The next poll clears the error and tries again.
  Run(20);
  // Two requests after two polls: an undecodable picture is not retried within its own poll.
  EXPECT_EQ(hits_, 2);
}

// This picture decodes, but 400 pixels end inside the third strip, which runs from 320 to 480, and
// 200 rows are fewer than the 317 needed.
TEST_F(PreviewTest, APictureTooSmallForTheStripsDoesNotMoveTheDate) {
  Interface& iface = Start();
  Serve(Jpeg(400, 200));
  preview().Update_Preview();
  Run(1);
  EXPECT_EQ(iface.settings.last_satellite_preview, -1.0);
  EXPECT_EQ(preview().satellite_error.error_id, Satellite_Preview::Error_Not_Stored);
}

// 900 bytes are announced and 5 are sent, so each attempt ends short. The 5 seconds hold all three
// attempts but end before the next poll at 20 seconds.
TEST_F(PreviewTest, ThreeFailuresEndTheDownloadQuietly) {
  Interface& iface = Start();
  server_.route("/sat/show_preview.php", [this](const ReceivedRequest&, Responder& r) {
    ++hits_;
    r.write("HTTP/1.1 200 OK\r\nContent-Length: 900\r\nConnection: close\r\n\r\nshort");
  });
  preview().Update_Preview();
  Run(5);
  EXPECT_EQ(hits_, 3);
  EXPECT_FALSE(preview().connection_busy);
  EXPECT_EQ(preview().satellite_error.error_id, Connection_Errors::Connection_Error);
  EXPECT_EQ(iface.settings.last_satellite_preview, -1.0);
  EXPECT_TRUE(Close_Alerts().empty());
}

TEST_F(PreviewTest, AgainstTheBundledServer) {
  // The server's clock is set to the same second as Start_Time, so both sides agree on the time.
  server_test::Server_Process server({"--clock", "1000000000"});
  ASSERT_GT(server.Port(), 0) << server_test::Server_Binary();
  // Replaces the loopback address from SetUp, and must do so before the first request is made.
  platform::config().sat_server = server.Base() + "/sat/";
  Interface& iface = Start();
  preview().Update_Preview();
  Run(10);
  EXPECT_GT(iface.settings.last_satellite_preview, Start_Time);
  for (int i = 1; i <= 4; ++i)
    EXPECT_TRUE(platform::Image::fromFile(Path("Satellite_Preview_" + std::to_string(i) + ".png")));
}
