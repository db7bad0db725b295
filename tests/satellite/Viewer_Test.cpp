// Frame download and cache against a loopback server, the frame loop, the buttons, the switches
// and the options screen, with the whole application started on a virtual clock.
#include <atomic>
#include <string>
#include <vector>

#include "Satellite_Fixture.h"
#include "data/Update.h"
#include "home/Bottom_Panel.h"
#include "home/Main_Form.h"
#include "platform/Button.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "server/Server_Process.h"
#include "support/Fake_Upstream.h"
#include "support/Temp_Folder.h"

using services_test::LoopbackServer;
using services_test::ReceivedRequest;
using services_test::Responder;

namespace {

// Answers every request with `body`.
LoopbackServer::Handler Serve(std::string body) {
  // The handler holds its own copy of the body because it runs later, when a request arrives,
  // after this function's argument is gone.
  return
      [body](const ReceivedRequest&, Responder& r) { r.write(LoopbackServer::answer(200, body)); };
}

// Announces more bytes than it sends: a download cut short.
LoopbackServer::Handler Cut_Short(std::string body) {
  // Builds a 200 answer by hand, because the length header has to disagree with the body. With a
  // 20480-byte body it announces 20480 + 9520 = 30000 bytes, then closes the connection, so the
  // client sees the end of the transfer before the announced length is reached.
  return [body](const ReceivedRequest&, Responder& r) {
    r.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() + 9520) +
            "\r\nConnection: close\r\n\r\n" + body);
  };
}

// Looks a button up in the satellite view by tag. Besides the named tags, the tests use 900 to 904
// for frames 1 to 5: 901 selects state 2, and 904 is "Current", frame 5.
platform::Button* Button(Interface& iface, int tag) {
  return iface.satellite_view->viewWithTag<platform::Button>(tag);
}

}  // namespace

// Adds the two setups most tests here combine: a filled frame cache and a chosen city. Both work
// through iface_, so Start must have run before either is called.
class ViewerTest : public SatelliteTest {
 protected:
  // Writes the five cache files of a mode for a city, stamped `age` seconds ago.
  void Put_Frames(int city, bool radar, double age) {
    // The city's code becomes part of each cache file's name. New York's is 24384, so its newest
    // satellite frame is stored as Satellite_Map_24384.jpg and its newest radar frame as
    // Radar_Map_24384.jpg.
    std::string code = *iface_->cities->Code(city);
    std::string jpeg = Jpeg(64, 46);
    for (int f = 1; f <= 5; ++f) {
      std::string name =
          radar ? *Satellite::Get_File_Name_Radar(f) : *Satellite::Get_File_Name_Satellite(f);
      // ASSERT_TRUE in a helper leaves only the helper. After a failed write the calling test goes
      // on with fewer frames, so look at this failure first when later checks fail too.
      ASSERT_TRUE(
          platform::Files::writeAtomically(Path(*Satellite::Cache_File_Name(name, code)), jpeg));
      // Freshness is judged by this stamp in the city's parameters, so the file alone isn't
      // enough. An age of 10 makes a frame fresh, while 3601 or 4000 makes it due for another
      // download although its file is still there.
      iface_->cities->Set_Param_Double(
          city, (radar ? "last_update_radar_" : "last_update_satellite_") + std::to_string(f),
          Now() - age);
    }
  }
  // Changes the city through the bottom panel, then checks that the panel took the index. It
  // doesn't show anything itself: a test calls First_Show_Satellite or Open_Satellite afterwards
  // to bring the new city's frames up.
  void Select_City(int index) {
    iface_->bottom_panel->Attach_Flags_Bottom(index, iface_->bottom_view.get());
    ASSERT_EQ(iface_->bottom_panel->Get_Current_Index(), index);
  }
};

// The request starts inside First_Show_Satellite, but its answer is delivered only while the loop
// runs. That is why the busy state, the disabled idle timer and the visible download panel are
// checked before Run, and their opposites after it.
TEST_F(ViewerTest, DownloadsTheShownFrameStoresItAndStampsIt) {
  Interface& iface = Start();
  std::string jpeg = Jpeg(320, 232);
  server_.route("/sat/show_satellite.php", Serve(jpeg));
  sat().First_Show_Satellite();
  EXPECT_TRUE(sat().connection_busy);
  EXPECT_TRUE(app_->idleTimerDisabled());
  EXPECT_FALSE(iface.satellite_view->viewWithTag(Satellite::Tag_Download_Panel)->isHidden());
  EXPECT_TRUE(iface.satellite_view->viewWithTag(Satellite::Tag_Marker)->isHidden());
  Run(1);
  EXPECT_FALSE(sat().connection_busy);
  EXPECT_FALSE(app_->idleTimerDisabled());
  EXPECT_TRUE(iface.satellite_view->viewWithTag(Satellite::Tag_Download_Panel)->isHidden());
  EXPECT_FALSE(iface.satellite_view->viewWithTag(Satellite::Tag_Marker)->isHidden());
  ASSERT_EQ(server_.requests().size(), 1u);
  // The satellite address carries the latitude with its sign turned: 40.72 north is sent as
  // -40.72. The radar address sends it unchanged. The newest frame's image_name has no hours
  // suffix.
  EXPECT_EQ(server_.requests()[0].target,
            "/sat/show_satellite.php?image_name=Satellite_Map&lat=-40.72&long=-74.00");
  EXPECT_EQ(platform::Files::readBytes(Path("Satellite_Map_24384.jpg")), jpeg);
  double stamp = Date(New_York, "last_update_satellite_5");
  // Start_Time divides old stamps from new ones. The virtual clock has moved past it by the time
  // the answer is stored, so a larger stamp was written by this download. Frame 4 wasn't fetched
  // and keeps its earlier stamp.
  EXPECT_GT(stamp, Start_Time);
  EXPECT_LT(Date(New_York, "last_update_satellite_4"), Start_Time);
  auto* picture = iface.satellite_view->viewWithTag<platform::ImageView>(Satellite::Tag_Picture);
  ASSERT_TRUE(picture->image());
  EXPECT_EQ(picture->image()->pixelWidth(), 320);
  EXPECT_TRUE(Close_Alerts().empty());
  // Fresh now: showing it again asks nothing.
  sat().Show();
  // The loop has to run here, or a request started by mistake would not yet have reached the
  // server and the count would prove nothing.
  Run(1);
  EXPECT_EQ(server_.requests().size(), 1u);
}

// Pins the limit as exclusive: a frame aged exactly 3600 seconds is still fresh, one aged 3601 is
// fetched. The virtual clock stands still between Put_Frames and Show, so the ages are exact to
// the second.
TEST_F(ViewerTest, AFrameOlderThanAnHourIsShownAndFetchedAgain) {
  Start();
  server_.route("/sat/show_satellite.php", Serve(Jpeg(320, 232)));
  Put_Frames(New_York, false, 3600);
  sat().state = 2;
  sat().Show();
  EXPECT_FALSE(sat().connection_busy);
  Put_Frames(New_York, false, 3601);
  sat().Show();
  EXPECT_TRUE(sat().connection_busy);
  // The stale picture stays on screen while its replacement is on the way, so an expired frame
  // doesn't leave the viewer blank.
  EXPECT_TRUE(
      iface_->satellite_view->viewWithTag<platform::ImageView>(Satellite::Tag_Picture)->image());
  Run(1);
  // State 2 is the second oldest frame, hence the six-hour name. Only the shown frame is fetched,
  // although all five stamps are equally old.
  EXPECT_EQ(Requested_Names(), std::vector<std::string>{"Satellite_Map_6_hours"});
}

// With auto play on, opening the viewer walks from the oldest frame to the newest, one request
// each, and starts the animation once the fifth is in. The order of Requested_Names is part of the
// check.
TEST_F(ViewerTest, AutoPlayFetchesFramesOneToFiveThenPlays) {
  Interface& iface = Start();
  iface.settings.satellite_auto_play = 1;
  server_.route("/sat/show_satellite.php", Serve(Jpeg(320, 232)));
  sat().First_Show_Satellite();
  Run(3);
  EXPECT_EQ(Requested_Names(),
            (std::vector<std::string>{"Satellite_Map_8_hours", "Satellite_Map_6_hours",
                                      "Satellite_Map_4_hours", "Satellite_Map_2_hours",
                                      "Satellite_Map"}));
  for (int f = 1; f <= 5; ++f) {
    EXPECT_GT(Date(New_York, "last_update_satellite_" + std::to_string(f)), Start_Time);
    // Each mode keeps its own five stamps. Filling the satellite frames must leave the radar
    // stamps alone, or radar frames that were never fetched would count as fresh.
    EXPECT_LT(Date(New_York, "last_update_radar_" + std::to_string(f)), Start_Time);
  }
  EXPECT_TRUE(sat().animation);
  EXPECT_TRUE(sat().Satellite_Exist());
  EXPECT_EQ(Button(iface, Satellite::Tag_Play)->backgroundImageName(), "Button_Radar_Stop.png");
  // Opening again with every frame fresh starts the loop without a request.
  sat().animation = false;
  // The flag was cleared by hand just before, so finding it true afterwards shows that this call
  // started the animation and that it isn't left over from the first opening.
  sat().First_Show_Satellite();
  EXPECT_TRUE(sat().animation);
  Run(1);
  EXPECT_EQ(server_.requests().size(), 5u);
}

TEST_F(ViewerTest, TheLoopStepsEveryThreeTenthsThroughFiveFrames) {
  Interface& iface = Start();
  Put_Frames(New_York, false, 10);
  // The extra 0.05 puts every sample a little after a beat. Steps fall at 1.3, 1.6, 1.9 and so on,
  // samples at 1.35, 1.65, 1.95, so each Run(0.3) crosses exactly one step and rounding can't move
  // a step to the other side of a sample.
  Run(1.05);  // the loop's first step was one second after start-up
  sat().state = 5;
  sat().Satellite_Play();
  std::vector<int> seen;
  for (int i = 0; i < 6; ++i) {
    Run(0.3);
    seen.push_back(sat().state);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 1}));
  // The sixth step wrapped from frame 5 to frame 1, so the button of frame 1 is the lit one and
  // that of frame 5 is dark.
  EXPECT_EQ(Button(iface, 900)->backgroundImageName(), "Sat_Button_On.png");
  EXPECT_EQ(Button(iface, 904)->backgroundImageName(), "Sat_Button_Off.png");
  // "Current" stops the loop and shows frame 5.
  Button(iface, 904)->sendAction();
  EXPECT_FALSE(sat().animation);
  EXPECT_EQ(sat().state, 5);
  // One second is longer than three steps of 0.3, so a loop that was still running would have
  // moved the state away from 5.
  Run(1);
  EXPECT_EQ(sat().state, 5);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ViewerTest, AStoppedLoopLeavesNothingScheduled) {
  Start();
  Put_Frames(New_York, false, 10);
  Run(2);
  // Other parts of the application may keep calls of their own in the loop. The count is therefore
  // taken as a baseline once start-up has settled, and the checks below compare with it instead of
  // with zero.
  const size_t idle = app_->loop().pendingCalls();
  sat().state = 5;
  sat().Satellite_Play();
  EXPECT_EQ(app_->loop().pendingCalls(), idle + 1) << "the loop's step";
  // Satellite_Play is a toggle, so these two calls stop the animation and start it again. A
  // restart that scheduled a step without regard to the one still waiting would leave two, and the
  // frames would run at double speed.
  sat().Satellite_Play();  // stopped again at once: still the one step, not a second
  sat().Satellite_Play();
  EXPECT_EQ(app_->loop().pendingCalls(), idle + 1);
  // Two steps of 0.3 seconds fall into this stretch: state 5 wraps to 1, then goes on to 2.
  Run(0.65);
  EXPECT_EQ(sat().state, 2) << "on the beat it had from the start";
  sat().Stop_Animation();
  Run(1);
  EXPECT_EQ(sat().state, 2);
  EXPECT_EQ(app_->loop().pendingCalls(), idle) << "a stopped loop wakes nobody";
}

// The frames form a ring: Next from 5 gives 1, Previous from 1 gives 5. All five are cached and
// fresh, so the buttons move at once without a download in between.
TEST_F(ViewerTest, NextAndPreviousWrapAndButtonsWaitForTheDownload) {
  Interface& iface = Start();
  Put_Frames(New_York, false, 10);
  sat().state = 5;
  Button(iface, Satellite::Tag_Next)->sendAction();
  EXPECT_EQ(sat().state, 1);
  Button(iface, Satellite::Tag_Previous)->sendAction();
  EXPECT_EQ(sat().state, 5);
  Button(iface, Satellite::Tag_Previous)->sendAction();
  EXPECT_EQ(sat().state, 4);
  Button(iface, 901)->sendAction();
  EXPECT_EQ(sat().state, 2);
  // Sets the flag alone, with no connection behind it, to check that the handlers themselves look
  // at it. Next must leave the state at 2 and Play must not start the animation.
  sat().connection_busy = true;
  Button(iface, Satellite::Tag_Next)->sendAction();
  Button(iface, Satellite::Tag_Play)->sendAction();
  EXPECT_EQ(sat().state, 2);
  EXPECT_FALSE(sat().animation);
  sat().connection_busy = false;
}

// Closing has to cancel the waiting retry as well as the connection. A retry left in the loop
// would fetch frames for a closed viewer and could end in an alert over another screen.
TEST_F(ViewerTest, CloseStopsTheDownloadAndItsRetries) {
  Interface& iface = Start();
  // Atomic, so that the handler may count on a different thread from the one that reads the
  // number.
  std::atomic<int> hits{0};
  server_.route("/sat/show_satellite.php", [&hits](const ReceivedRequest&, Responder& r) {
    ++hits;
    r.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort");
  });
  iface.main_form->Open_Satellite();
  sat().First_Show_Satellite();
  Run(0.2);  // the first attempt fails; its retry waits
  EXPECT_EQ(hits, 1);
  Button(iface, Satellite::Tag_Close)->sendAction();
  EXPECT_FALSE(sat().connection_busy);
  EXPECT_EQ(iface.sub_form, Sub_None);
  // Five seconds is the time in which the neighbouring tests see all three attempts through, so a
  // retry that survived the closing would show up as a second hit.
  Run(5);
  EXPECT_EQ(hits, 1);
  EXPECT_TRUE(Close_Alerts().empty());
}

// A failed attempt is repeated silently. Only the third failure in a row ends the download, clears
// the busy flag and tells the user, with one alert for all three attempts.
TEST_F(ViewerTest, ThreeFailuresGiveOneConnectionErrorAlert) {
  Start();
  server_.route("/sat/show_satellite.php", Cut_Short(std::string(20480, 'x')));
  sat().First_Show_Satellite();
  Run(5);
  EXPECT_EQ(server_.requests().size(), 3u);
  EXPECT_FALSE(sat().connection_busy);
  EXPECT_FALSE(sat().animation);
  EXPECT_EQ(Close_Alerts(),
            std::vector<std::string>{"Connection error | Can't connect to server. Please check "
                                     "connection settings."});
  EXPECT_FALSE(Exists("Satellite_Map_24384.jpg"));
  // The stamp must not move on failure. A new stamp without a file would make the missing frame
  // count as fresh, and it would not be asked for during the next hour.
  EXPECT_LT(Date(New_York, "last_update_satellite_5"), Start_Time);
}

TEST_F(ViewerTest, ASuccessAfterTwoFailuresResetsTheCount) {
  Start();
  std::string jpeg = Jpeg(320, 232);
  std::atomic<int> hits{0};
  server_.route("/sat/show_satellite.php", [&](const ReceivedRequest& q, Responder& r) {
    // Attempts one and two get the cut-short answer, the third gets the full picture. That is the
    // last attempt allowed, so a limit that was off by one would show here as an alert.
    if (++hits <= 2)
      Cut_Short(jpeg)(q, r);
    else
      r.write(LoopbackServer::answer(200, jpeg));
  });
  sat().First_Show_Satellite();
  Run(5);
  EXPECT_EQ(hits, 3);
  // The count must return to zero after a success. Otherwise the next frame would start with two
  // failures against it and give up after its first one.
  EXPECT_EQ(sat().connection_retry, 0);
  EXPECT_TRUE(Exists("Satellite_Map_24384.jpg"));
  EXPECT_TRUE(Close_Alerts().empty());
}

// Two rules in one table. Sizes are shown in whole kilobytes, rounded down: 30000 / 1024 gives 29
// and 20479 / 1024 gives 19. A body is complete only if its length equals the announced one, so a
// single byte more or less is a failed attempt, even where the label reads 20 K / 20 K.
TEST_F(ViewerTest, ProgressCountsKilobytesAndAShortBodyIsRetried) {
  struct Case {
    int64_t announced;
    const char* progress;
    bool complete;
  } cases[] = {
      {20480, "Frame 5 / 5  [ 20 K / 20 K ]\n\n", true},
      {30000, "Frame 5 / 5  [ 20 K / 29 K ]\n\n", false},
      {20481, "Frame 5 / 5  [ 20 K / 20 K ]\n\n", false},
      {20479, "Frame 5 / 5  [ 20 K / 19 K ]\n\n", false},
      {-1, "Frame 5 / 5  [ 20 K / 0 K ]\n\n", false},
  };
  Interface& iface = Start();
  server_.route("/sat/show_satellite.php", Serve(Jpeg(320, 232)));
  auto* label = iface.satellite_view->viewWithTag<platform::Label>(Satellite::Tag_Progress);
  ASSERT_TRUE(label);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.announced);
    sat().First_Show_Satellite();
    ASSERT_TRUE(sat().satellite_connection);
    EXPECT_EQ(label->text(), "Frame 5 / 5  [ Sending request... ]\n\n");
    // The callbacks are driven by hand, before the loop delivers the real answer.
    platform::UrlConnection& connection = *sat().satellite_connection;
    // The body is 20480 bytes, exactly 20 K, in every case; only the announced length varies. Its
    // content is no picture, which doesn't matter as long as the loop isn't run before
    // Stop_Download.
    std::vector<uint8_t> body(20480, 0x55);
    sat().connectionDidReceiveResponse(connection, c.announced);
    sat().connectionDidReceiveData(connection, body);
    EXPECT_EQ(label->text(), c.progress);
    sat().connectionDidFinishLoading(connection);
    if (c.complete) {
      EXPECT_EQ(label->text(), "Frame 5 / 5  [ Unpacking... ]\n\n");
      EXPECT_EQ(sat().connection_retry, 0);
    } else {
      // The count is 1 in each of the four failing cases, not 1 to 4: every case begins with a
      // count of zero. The partial data is dropped, so a retry doesn't append to it.
      EXPECT_EQ(sat().connection_retry, 1);
      EXPECT_FALSE(sat().download_data);
    }
    EXPECT_TRUE(sat().connection_busy);
    // Must come before Run. It cancels the pending retry, or the unpacking of a body that is no
    // picture, either of which could otherwise raise an alert. It also leaves the viewer idle for
    // the next case.
    sat().Stop_Download();
    Run(1);
    EXPECT_TRUE(Close_Alerts().empty());
  }
}

// A body of the right length that can't be decoded is not a connection failure. It gives one alert
// after one request, where a cut-short body gets three attempts. The cached frame and its stamp
// stay as they were.
TEST_F(ViewerTest, AnAnswerThatIsNoPictureIsNotCached) {
  Interface& iface = Start();
  Put_Frames(New_York, false, 4000);  // old frames, shown until a new one arrives
  server_.route("/sat/show_satellite.php", Serve(std::string(20480, 'x')));
  sat().First_Show_Satellite();
  Run(3);
  EXPECT_EQ(server_.requests().size(), 1u);  // no loop of downloads
  EXPECT_EQ(Close_Alerts().size(), 1u);
  // Decoding the file is the proof that the old frame survived: had the answer been written over
  // it, the file would hold 20480 letters and fromFile would fail.
  EXPECT_TRUE(platform::Image::fromFile(Path("Satellite_Map_24384.jpg")));
  EXPECT_LT(Date(New_York, "last_update_satellite_5"), Start_Time);
  EXPECT_TRUE(
      iface.satellite_view->viewWithTag<platform::ImageView>(Satellite::Tag_Picture)->image());
  // Not found: the same.
  server_.route("/sat/show_satellite.php", [](const ReceivedRequest&, Responder& r) {
    r.write(LoopbackServer::answer(404, "not found"));
  });
  // The stamp is still 4000 seconds old, so Show asks the server again and meets the new route.
  sat().Show();
  Run(3);
  EXPECT_EQ(Close_Alerts().size(), 1u);
  EXPECT_TRUE(platform::Image::fromFile(Path("Satellite_Map_24384.jpg")));
}

// In satellite_mode, 1 is radar and 0 is satellite. The mode is kept for a city inside a radar
// area and put back to 0 for one outside, and the switch, the scale and the button titles follow
// it.
TEST_F(ViewerTest, RadarForCitiesInsideTheAreasSatelliteElsewhere) {
  Interface& iface = Start();
  std::string jpeg = Jpeg(320, 232);
  server_.route("/radar/show_radar_USA.php", Serve(jpeg));
  server_.route("/sat/show_satellite.php", Serve(jpeg));
  iface.settings.satellite_mode = 1;
  sat().First_Show_Satellite();
  EXPECT_EQ(iface.settings.satellite_mode, 1);
  Run(1);
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].target,
            "/radar/show_radar_USA.php?image_name=Radar_USA-v3&lat=40.72&long=-74.00");
  // The two modes store under different names, so one can't overwrite the other's frames and
  // switching back finds the earlier ones still cached.
  EXPECT_TRUE(Exists("Radar_Map_24384.jpg"));
  EXPECT_FALSE(Exists("Satellite_Map_24384.jpg"));
  EXPECT_GT(Date(New_York, "last_update_radar_5"), Start_Time);
  EXPECT_LT(Date(New_York, "last_update_satellite_5"), Start_Time);
  platform::View& v = *iface.satellite_view;
  EXPECT_FALSE(v.viewWithTag(Satellite::Tag_Switch)->isHidden());
  EXPECT_EQ(v.viewWithTag<platform::ImageView>(Satellite::Tag_Switch)->imageName(),
            "Sat_Button_Right.png");
  EXPECT_EQ(Button(iface, 900)->title(), "-120 min");
  EXPECT_EQ(Button(iface, 904)->title(), "Current");
  EXPECT_FALSE(v.viewWithTag(Satellite::Tag_Scale)->isHidden());
  EXPECT_EQ(v.viewWithTag<platform::ImageView>(Satellite::Tag_Scale)->imageName(), "USA_DBZ.png");
  EXPECT_EQ(v.viewWithTag<platform::Label>(Satellite::Tag_City_Name)->text(), "New York");
  EXPECT_EQ(v.viewWithTag<platform::Label>(Satellite::Tag_Region)->text(), "NY, USA");

  // Moscow has no radar: satellite mode, switch hidden.
  Select_City(Moscow);
  sat().First_Show_Satellite();
  EXPECT_EQ(iface.settings.satellite_mode, 0);
  Run(1);
  EXPECT_TRUE(v.viewWithTag(Satellite::Tag_Switch)->isHidden());
  EXPECT_TRUE(v.viewWithTag(Satellite::Tag_Switch_Radar)->isHidden());
  EXPECT_TRUE(v.viewWithTag(Satellite::Tag_Scale)->isHidden());
  EXPECT_EQ(Requested_Names().back(), "Satellite_Map");
  EXPECT_NE(server_.requests().back().target.find("lat=-55.74"), std::string::npos);
  EXPECT_TRUE(Exists("Satellite_Map_74456.jpg"));
  EXPECT_EQ(v.viewWithTag<platform::Label>(Satellite::Tag_Region)->text(), "Russia");
}

// The titles name the frames shown: after a radar city in radar mode, a city without radar opens
// in satellite mode with the hours on its buttons.
TEST_F(ViewerTest, ACityWithoutRadarAfterRadarModeShowsTheSatelliteTitles) {
  Interface& iface = Start();
  Put_Frames(New_York, true, 10);
  Put_Frames(Moscow, false, 10);
  iface.settings.satellite_mode = 1;
  iface.main_form->Open_Satellite();
  Run(0.5);
  ASSERT_EQ(iface.settings.satellite_mode, 1);
  EXPECT_EQ(Button(iface, 900)->title(), "-120 min");
  // Closes by a touch at a point of the view, converted for touchDown, instead of calling the
  // button's action. This way the test also covers that the close button is what lies at that
  // spot.
  platform::Point close = iface.satellite_view->convertPointToView({291, 33}, nullptr);
  app_->touchDown(close);
  app_->touchUp(close);
  ASSERT_EQ(iface.sub_form, Sub_None);
  Select_City(Moscow);
  iface.main_form->Open_Satellite();
  Run(0.5);
  EXPECT_EQ(iface.settings.satellite_mode, 0);
  const char* titles[] = {"-8 hours", "-6 hours", "-4 hours", "-2 hours", "Current"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Button(iface, 900 + i)->title(), titles[i]) << i;
  // Both cities were given fresh frames for the modes they open in, so an empty request list also
  // confirms that the right set was looked up for each.
  EXPECT_TRUE(server_.requests().empty());
}

// The switch's captions are read in the interface language, as the time buttons are.
TEST_F(ViewerTest, TheSwitchCaptionsAreInTheInterfaceLanguage) {
  const struct {
    const char* lang;
    const char* satellite;
    const char* radar;
    const char* current;
  } cases[] = {{"en", "Satellite", "Radar", "Current"},
               {"de", "Satellit", "Radar", "Jetzt"},
               {"ru", "Спутник", "Радар", "Сейчас"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    // Set before Start, so the whole start-up runs in the case's language. Start launches the
    // application again for each case, and the reference to the interface is therefore taken anew
    // inside the loop.
    platform::config().lang = c.lang;
    Interface& iface = Start();
    Put_Frames(New_York, false, 10);
    iface.main_form->Open_Satellite();
    Run(0.5);
    platform::View& v = *iface.satellite_view;
    ASSERT_FALSE(v.viewWithTag(Satellite::Tag_Switch_Satellite)->isHidden());
    EXPECT_EQ(v.viewWithTag<platform::Label>(Satellite::Tag_Switch_Satellite)->text(), c.satellite);
    EXPECT_EQ(v.viewWithTag<platform::Label>(Satellite::Tag_Switch_Radar)->text(), c.radar);
    EXPECT_EQ(Button(iface, 904)->title(), c.current);
    iface.main_form->Close_Satellite();
  }
}

// Frames of both modes are cached for New York, so flipping the switch needs no download. This
// matters because the buttons ignore presses while a connection is busy.
TEST_F(ViewerTest, TheSwitchTapFlipsTheModeOnlyForRadarCities) {
  Interface& iface = Start();
  Put_Frames(New_York, false, 10);
  Put_Frames(New_York, true, 10);
  iface.main_form->Open_Satellite();
  Run(0.5);
  ASSERT_EQ(iface.sub_form, Sub_Satellite);
  sat().First_Show_Satellite();
  platform::Point on_switch = iface.satellite_view->convertPointToView({160, 240}, nullptr);
  app_->touchDown(on_switch);
  app_->touchUp(on_switch);
  EXPECT_EQ(iface.settings.satellite_mode, 1);
  EXPECT_EQ(Button(iface, 902)->title(), "-60 min");
  app_->touchDown(on_switch);
  app_->touchUp(on_switch);
  EXPECT_EQ(iface.settings.satellite_mode, 0);
  EXPECT_EQ(Button(iface, 902)->title(), "-4 hours");
  // The frame buttons below the switch still work.
  platform::Point on_button = iface.satellite_view->convertPointToView({30, 280}, nullptr);
  app_->touchDown(on_button);
  app_->touchUp(on_button);
  EXPECT_EQ(sat().state, 1);
  // Moscow: the tap does nothing.
  Put_Frames(Moscow, false, 10);
  Select_City(Moscow);
  sat().First_Show_Satellite();
  Run(0.1);
  // The same point as before, where the switch was for New York. The switch is hidden for Moscow,
  // and the touch must not reach the mode through it.
  app_->touchDown(on_switch);
  app_->touchUp(on_switch);
  EXPECT_EQ(iface.settings.satellite_mode, 0);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ViewerTest, OptionsScreenSwitches) {
  // The two rows sit lower on the taller screen: 140 and 230 instead of 120 and 195. Touching the
  // right place at both heights checks that the touch areas move together with the layout.
  for (int height : {480, 568}) {
    Interface& iface = Start(height);
    iface.Goto_Form(Form_Satellite_Options, 0);
    Run(1);
    ASSERT_EQ(iface.settings.active_form, Form_Satellite_Options);
    platform::View& options = *iface.satellite_options_view;
    double global_y = height == 568 ? 140 : 120, auto_y = height == 568 ? 230 : 195;
    // Holds in the second round too, although the first one ended with 0: each Start must begin
    // with the default again.
    EXPECT_EQ(iface.settings.satellite_global, 1);
    EXPECT_EQ(options.viewWithTag<platform::ImageView>(11)->imageName(), "Segment_Left.png");
    platform::Point p = options.convertPointToView({200, global_y}, nullptr);
    app_->touchDown(p);
    app_->touchUp(p);
    EXPECT_EQ(iface.settings.satellite_global, 0) << height;
    EXPECT_EQ(options.viewWithTag<platform::ImageView>(11)->imageName(), "Segment_Right.png");
    // The label of the chosen side is opaque and the other one is dimmed to half, in step with the
    // segment picture.
    EXPECT_EQ(options.viewWithTag<platform::Label>(13)->alpha(), 1.0);
    EXPECT_EQ(options.viewWithTag<platform::Label>(12)->alpha(), 0.5);
    p = options.convertPointToView({200, auto_y}, nullptr);
    app_->touchDown(p);
    app_->touchUp(p);
    EXPECT_EQ(iface.settings.satellite_auto_play, 1) << height;
    EXPECT_EQ(options.viewWithTag<platform::ImageView>(21)->imageName(), "Segment_Left.png");
    // Outside both rectangles nothing changes.
    p = options.convertPointToView({50, 300}, nullptr);
    app_->touchDown(p);
    app_->touchUp(p);
    EXPECT_EQ(iface.settings.satellite_global, 0);
    EXPECT_EQ(iface.settings.satellite_auto_play, 1);
  }
}

TEST_F(ViewerTest, DeletingACityRemovesItsSatelliteFramesOnly) {
  Start();
  Put_Frames(New_York, false, 10);
  Put_Frames(New_York, true, 10);
  Put_Frames(Moscow, false, 10);
  // Only New York's satellite files may go. Its radar files and the satellite files of Moscow are
  // there to catch a deletion that matches too many names.
  sat().Delete_Satellite(New_York);
  for (int f = 1; f <= 5; ++f) {
    EXPECT_FALSE(
        Exists(*Satellite::Cache_File_Name(*Satellite::Get_File_Name_Satellite(f), "24384")));
    EXPECT_TRUE(Exists(*Satellite::Cache_File_Name(*Satellite::Get_File_Name_Radar(f), "24384")));
    EXPECT_TRUE(
        Exists(*Satellite::Cache_File_Name(*Satellite::Get_File_Name_Satellite(f), "74456")));
  }
  // There is nothing to compare afterwards; the check is that an index outside the list is
  // accepted and the call returns.
  sat().Delete_Satellite(7);  // no such city
}

// A city's code goes into a file name, so characters that mean something in a path are escaped:
// each dot becomes %2E and each slash %2F. The code "../../escape" thus stays one plain name
// inside the data folder.
TEST_F(ViewerTest, ACodeFromTheServerCannotLeaveTheDocumentsFolder) {
  Interface& iface = Start();
  std::filesystem::create_directories(dir_ / "inner");
  // The data folder is moved one level down so that its parent is still the test's own folder,
  // where a stray file can be looked for.
  platform::config().data_dir = (dir_ / "inner").string();
  int index = iface.cities->Add_New_City("Evil", "", "USA", "../../escape", "40", "-100", false);
  Select_City(index);
  server_.route("/sat/show_satellite.php", Serve(Jpeg(320, 232)));
  sat().First_Show_Satellite();
  Run(1);
  EXPECT_TRUE(
      std::filesystem::exists(dir_ / "inner" / "Satellite_Map_%2E%2E%2F%2E%2E%2Fescape.jpg"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escape.jpg"));
  EXPECT_FALSE(std::filesystem::exists(dir_.parent_path() / "escape.jpg"));
  // Counting the entries also catches a file or folder under an unexpected name, which the checks
  // for escape.jpg would miss.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "inner"),
                          std::filesystem::directory_iterator()),
            1);
  // Deletion has to build the name with the same escaping as storing does, or the file would stay
  // behind. The empty folder shows that the two agree.
  sat().Delete_Satellite(index);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "inner"),
                          std::filesystem::directory_iterator()),
            0);
}

TEST_F(ViewerTest, AgainstTheBundledServer) {
  // The server's clock is set to 1000000000, the same moment as Start_Time, so the server and the
  // application agree on the age of a frame.
  server_test::Server_Process server({"--clock", "1000000000"});
  ASSERT_GT(server.Port(), 0) << server_test::Server_Binary();
  platform::config().sat_server = server.Base() + "/sat/";
  platform::config().radar_server = server.Base() + "/radar/";
  Interface& iface = Start();
  iface.settings.satellite_auto_play = 1;
  iface.settings.satellite_mode = 1;
  sat().First_Show_Satellite();
  Run(30);
  EXPECT_TRUE(Close_Alerts().empty());
  for (int f = 1; f <= 5; ++f) {
    std::string name = *Satellite::Cache_File_Name(*Satellite::Get_File_Name_Radar(f), "24384");
    auto picture = platform::Image::fromFile(Path(name));
    ASSERT_TRUE(picture) << name;
    EXPECT_EQ(picture->pixelWidth(), 320);
    EXPECT_EQ(picture->pixelHeight(), 232);
  }
  EXPECT_TRUE(sat().animation);
  // Stops the animation and returns to frame 5 before Show. With auto play off as well, this
  // second half needs just the current satellite frame.
  sat().animation = false;
  iface.settings.satellite_mode = 0;
  iface.settings.satellite_auto_play = 0;
  sat().state = 5;
  sat().Show();
  Run(30);
  EXPECT_TRUE(platform::Image::fromFile(Path("Satellite_Map_24384.jpg")));
  EXPECT_TRUE(Close_Alerts().empty());
}

// Berlin lies in Deutscher Wetterdienst's composite: its radar frames come from DWD's WMS (a fake
// of it on loopback) through the bundled server with live sources, and the viewer shows them as
// radar, with the minutes on its buttons and the credit DWD's terms ask for. Rome, south of the
// composite and outside every radar area, stays satellite only.
TEST_F(ViewerTest, BerlinsRadarComesFromDeutscherWetterdienstThroughTheServer) {
  fake_upstream::Fake_Upstream dwd;
  std::string cache = test_support::Make_Temp_Folder("cirrodyne-radar-dwd");
  {
    server_test::Server_Process server(
        {"--source", "live", "--upstream", dwd.Base(), "--imagery", dwd.Base(), "--cache-dir",
         cache, "--freeze", "--upstream-timeout", "1"},
        1000000000);
    ASSERT_GT(server.Port(), 0);
    platform::config().radar_server = server.Base() + "/radar/";
    platform::config().sat_server = server.Base() + "/sat/";
    Interface& iface = Start();
    // Tells the application that its data comes from live sources. The credit under the picture
    // depends on this, as well as on the mode and the area.
    iface.update->provider.Heard("live");
    int berlin =
        iface.cities->Add_New_City("Berlin", "", "Germany", "2950159", "52.52", "13.40", false);
    int rome = iface.cities->Add_New_City("Rome", "", "Italy", "3169070", "41.89", "12.48", false);
    Select_City(berlin);
    iface.settings.satellite_auto_play = 1;
    iface.settings.satellite_mode = 1;
    sat().First_Show_Satellite();
    Run(30);
    EXPECT_TRUE(Close_Alerts().empty());
    EXPECT_EQ(iface.settings.satellite_mode, 1);
    for (int f = 1; f <= 5; ++f) {
      std::string name = *Satellite::Cache_File_Name(*Satellite::Get_File_Name_Radar(f), "2950159");
      auto picture = platform::Image::fromFile(Path(name));
      ASSERT_TRUE(picture) << name;
      EXPECT_EQ(picture->pixelWidth(), 320);
      EXPECT_GT(Date(berlin, "last_update_radar_" + std::to_string(f)), Start_Time) << f;
    }
    EXPECT_GE(dwd.Calls("wms"), 1);
    std::string asked = dwd.Last_Query();
    // Searching backwards from position 0 can match only at the very start, so this reads as
    // "begins with".
    EXPECT_EQ(asked.rfind("/geoserver/dwd/wms?", 0), 0u) << asked;
    EXPECT_NE(asked.find("&LAYERS=dwd:Niederschlagsradar&"), std::string::npos) << asked;
    platform::View& v = *iface.satellite_view;
    EXPECT_FALSE(v.viewWithTag(Satellite::Tag_Switch)->isHidden());
    EXPECT_EQ(v.viewWithTag<platform::ImageView>(Satellite::Tag_Switch)->imageName(),
              "Sat_Button_Right.png");
    const char* titles[] = {"-120 min", "-90 min", "-60 min", "-30 min", "Current"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Button(iface, 900 + i)->title(), titles[i]) << i;
    EXPECT_EQ(v.viewWithTag<platform::ImageView>(Satellite::Tag_Scale)->imageName(),
              "World_DBZ.png");
    EXPECT_EQ(v.viewWithTag<platform::Label>(Satellite::Tag_City_Name)->text(), "Berlin");
    EXPECT_EQ(v.viewWithTag<platform::Label>(Satellite::Tag_Credit)->text(),
              "Radar: Quelle: Deutscher Wetterdienst");

    sat().animation = false;
    Select_City(rome);
    iface.settings.satellite_auto_play = 0;
    sat().First_Show_Satellite();
    EXPECT_EQ(iface.settings.satellite_mode, 0);
    EXPECT_TRUE(v.viewWithTag(Satellite::Tag_Switch)->isHidden());
    EXPECT_TRUE(v.viewWithTag(Satellite::Tag_Switch_Radar)->isHidden());
    EXPECT_EQ(Button(iface, 900)->title(), "-8 hours");
    Run(30);
    // Rome's satellite frame is asked for under a different path from the radar's, which shows
    // that the server changed sources along with the mode.
    EXPECT_EQ(dwd.Last_Query().rfind("/wms/epsg4326/best/wms.cgi?", 0), 0u) << dwd.Last_Query();
  }
  std::filesystem::remove_all(cache);
}

// A JPEG whose frame header claims another size than its data has.
static std::string Claiming_Size(std::string jpeg, int width, int height) {
  for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
    // The cast is needed where char is signed: there the byte 0xFF reads as -1 and would never
    // equal 0xFF.
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(jpeg[k]); };
    // Start of frame (baseline or progressive): length, precision, height, width.
    if (b(i) == 0xFF && (b(i + 1) == 0xC0 || b(i + 1) == 0xC2)) {
      // Height comes before width, each with its high byte first. For 16000, which is 0x3E80, the
      // two bytes are 3E and 80. The picture data stays untouched, and a string without such a
      // header is returned as it came.
      jpeg[i + 5] = static_cast<char>(height >> 8);
      jpeg[i + 6] = static_cast<char>(height & 0xFF);
      jpeg[i + 7] = static_cast<char>(width >> 8);
      jpeg[i + 8] = static_cast<char>(width & 0xFF);
      break;
    }
  }
  return jpeg;
}

// The body is a complete, readable picture, so only the status 500 can make this attempt fail. It
// is retried like a broken connection, unlike a full 200 answer that can't be decoded.
TEST_F(ViewerTest, AServerErrorWithAPictureOfTheRightLengthIsAFailedAttempt) {
  Interface& iface = Start();
  (void)iface;
  const std::string picture = Jpeg(320, 232);
  server_.route("/sat/show_satellite.php", [picture](const ReceivedRequest&, Responder& r) {
    r.write(LoopbackServer::answer(500, picture));
  });
  sat().First_Show_Satellite();
  Run(5);
  // Three attempts, then the connection error; nothing is cached or stamped.
  EXPECT_EQ(server_.requests().size(), 3u);
  EXPECT_EQ(Close_Alerts(),
            std::vector<std::string>{"Connection error | Can't connect to server. Please check "
                                     "connection settings."});
  EXPECT_FALSE(Exists("Satellite_Map_24384.jpg"));
  EXPECT_LT(Date(New_York, "last_update_satellite_5"), Start_Time);
}

TEST_F(ViewerTest, APictureClaimingAHugeSizeIsNeitherDecodedNorCached) {
  Start();
  const std::string bomb = Claiming_Size(Jpeg(64, 64), 16000, 16000);
  // Jpeg returns an empty string if the world map can't be loaded. Without this check the test
  // could pass on an empty body and never meet the claimed size.
  ASSERT_FALSE(bomb.empty());
  std::vector<uint8_t> bytes(bomb.begin(), bomb.end());
  // The header claims 16000 x 16000, or 256 million pixels, about a gigabyte at four bytes each,
  // for the data of a 64 x 64 picture. The image must be refused on the claim, before memory is
  // set aside for it.
  EXPECT_EQ(platform::Image::fromData(bytes), nullptr);
  server_.route("/sat/show_satellite.php", Serve(bomb));
  sat().First_Show_Satellite();
  Run(3);
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(Close_Alerts().size(), 1u);
  EXPECT_FALSE(Exists("Satellite_Map_24384.jpg"));
}

TEST_F(ViewerTest, ThePictureCarriesTheCreditOfItsSource) {
  Interface& iface = Start();
  Put_Frames(New_York, false, 10);
  Put_Frames(New_York, true, 10);
  iface.main_form->Open_Satellite();
  Run(0.5);
  ASSERT_EQ(iface.sub_form, Sub_Satellite);
  // Looks the label up on each call, so every case reads the text as it is after its own
  // First_Show_Satellite.
  auto credit = [&] {
    return iface.satellite_view->viewWithTag<platform::Label>(Satellite::Tag_Credit)->text();
  };
  struct Case {
    const char* source;
    int mode;
    const char* credit;
  };
  for (Case c : {Case{"live", 0, "Imagery: NASA GIBS (ESDIS); GOES (NOAA), Himawari (JMA)"},
                 Case{"live", 1,
                      "Radar: Iowa Environmental Mesonet, Iowa State University; NOAA "
                      "NEXRAD"},
                 Case{"synthetic", 1, "synthetic weather"}}) {
    SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.mode));
    // Source and mode are both set before the viewer is shown again, since showing is what brings
    // the credit up to date. The cached frames of both modes keep downloads out of it.
    iface.update->provider.Heard(c.source);
    iface.settings.satellite_mode = c.mode;
    sat().First_Show_Satellite();
    EXPECT_EQ(credit(), c.credit);
  }
}
