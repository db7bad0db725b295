// The update cycle: the order of the requests, the one update-done sound, what each kind of
// answer does to the city and the status display.
#include "Weather_Fixture.h"
#include "home/Update_Status.h"
#include "platform/ActivityIndicator.h"
#include "platform/Label.h"

using namespace weather_test;
using platform::Value;
using services_test::ReceivedRequest;
using services_test::Responder;

namespace {

// Drives the update cycle in two ways. Some tests let it run against the loopback server on the
// virtual clock and then read the requests, sounds and alerts it left; others use Deliver() to
// hand one answer straight to the update, with no request sent. SetUp() gives fixed answers for
// the two weather requests, and cities() and update() reach the objects held by the fixture's
// interface. Requests on the server add up over a whole test, while sounds are handed over once.
class UpdateTest : public Weather_Fixture {
 protected:
  // The routes ignore the request body, so whatever city is asked for gets the recorded answer of
  // 24384. That is why London, too, ends up with "New York" as its observation city.
  void SetUp() override {
    Weather_Fixture::SetUp();
    Answer("/iphone8/detailed.php", Read_Data("detailed_24384.txt"));
    Answer("/iphone8/expanded_15.php", Read_Data("expanded_15_24384.txt"));
  }

  Cities& cities() { return *iface_->cities; }
  Update& update() { return *iface_->update; }
  CityRecord& city(int i) { return *cities().City_Pointer(i); }

  // "path city" of every request the server received.
  std::vector<std::string> Requests() {
    // Keeps what follows the last slash of the target, so "/iphone8/detailed.php" for 24384
    // becomes "detailed.php 24384". A request without a city pair keeps the trailing space, as in
    // "source ".
    std::vector<std::string> out;
    for (const ReceivedRequest& r : server_.requests()) {
      std::string city;
      for (const auto& [k, v] : Decode_Form(r.body))
        if (k == "city") city = v;
      out.push_back(r.target.substr(r.target.rfind('/') + 1) + " " + city);
    }
    return out;
  }

  // Hands `answer` to the update as the answer for city `index` of `type`.
  void Deliver(int index, int type, const std::string& answer) {
    // Connection_Ready() receives nothing but bytes, so the city and the type have to be set
    // before it is called. The byte vector lives just for the length of that call.
    update().index_in_update = index;
    update().update_type = type;
    std::vector<uint8_t> bytes(answer.begin(), answer.end());
    update().Connection_Ready(&bytes);
  }
};

}  // namespace

TEST_F(UpdateTest, TheCityOnScreenGoesFirstThenTheListInOrderWithOneSoundAtTheEnd) {
  // The fixture's two default cities have indexes 0 and 1, so London becomes index 2. With 2 as
  // the current city the expected order is 2, 0, 1.
  cities().Add_New_City("London", "", "United Kingdom", "35229", "51.5", "-0.12", false);
  iface_->bottom_panel->current_city = 2;
  iface_->settings.current_city = 2;
  // Also raises need_update_sound, through the hook the fixture gave the cities; the pass clears
  // it when it plays the sound.
  cities().Need_Update_All();
  ASSERT_TRUE(iface_->need_update_sound);

  update().Make_Update();
  // The condition is never true, so the loop runs to its limit of 30. Stopping at the last
  // expected request would hide any surplus one.
  Run_Until([] { return false; }, 30);

  // The pass ends with the question what the server's weather is (for the title and the logo).
  EXPECT_EQ(Requests(),
            (std::vector<std::string>{"detailed.php 35229", "expanded_15.php 35229",
                                      "detailed.php 24384", "expanded_15.php 24384",
                                      "detailed.php 74456", "expanded_15.php 74456", "source "}));
  EXPECT_EQ(Sounds(), std::vector<std::string>{"Update_Done.aif"});
  EXPECT_FALSE(iface_->need_update_sound);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(cities().Need_Update_Current(i));
    EXPECT_FALSE(cities().Need_Update_Forecast(i));
    // The clock moves on during the pass, so the stamps may be later than Start_Time.
    EXPECT_GE(cities().Last_Update_Current(i), Start_Time);
    EXPECT_GE(cities().Last_Update_Forecast(i), Start_Time);
    EXPECT_EQ(city(i)["current_weather"]["temperature"], Value(43));
    EXPECT_EQ(city(i)["forecast_48_hours"].asArray().size(), 8u);
    EXPECT_EQ(city(i)["forecast_15_days"].asArray().size(), 15u);
    EXPECT_EQ(city(i)["observation_city"], Value("New York"));
  }
  // GoogleTest evaluates the streamed text just when the check fails, so front() isn't called on
  // an empty list.
  EXPECT_TRUE(app().alerts().empty()) << Alert_Texts().front();

  // Nothing is due any more: no request, no second question and no second sound.
  Run_Until([] { return false; }, 5);
  // Three cities with two requests each and the source question make 7, the same total as after
  // the pass.
  EXPECT_EQ(server_.requests().size(), 7u);
  EXPECT_TRUE(Sounds().empty());
}

TEST_F(UpdateTest, TheSoundHonoursTheSettingAndAnEmptyListDoesNothing) {
  iface_->settings.sounds = 1;
  cities().Need_Update_All();
  update().Make_Update();
  Run_Until([] { return false; }, 10);
  EXPECT_EQ(server_.requests().size(), 5u);  // the four answers and the question of the source
  EXPECT_TRUE(Sounds().empty());
  // A muted pass still clears the flag, so switching the sounds on later doesn't play a late one.
  EXPECT_FALSE(iface_->need_update_sound);

  // Index 0 is deleted twice because the second city moves up into its place.
  cities().Delete_City_From_List(0);
  cities().Delete_City_From_List(0);
  iface_->settings.sounds = 0;
  iface_->need_update_sound = true;
  Run_Until([] { return false; }, 5);
  EXPECT_EQ(server_.requests().size(), 5u);
  EXPECT_TRUE(Sounds().empty());
  // With no cities no pass comes to its end, so the flag set by hand stays up.
  EXPECT_TRUE(iface_->need_update_sound);
}

TEST_F(UpdateTest, NothingIsSentWhileBusyOrInTheBackground) {
  iface_->background = true;
  update().Make_Update();
  Run_Until([] { return false; }, 3);
  EXPECT_TRUE(server_.requests().empty());
  iface_->background = false;
  // The background flag is already down here, so the busy connection is what holds the requests
  // back.
  iface_->connection_update->set_busy();
  Run_Until([] { return false; }, 3);
  EXPECT_TRUE(server_.requests().empty());
  iface_->connection_update->reset_busy();
  // Make_Update() isn't called again: once the connection is free, the request must come without
  // another call.
  Run_Until([this] { return server_.requests().size() >= 1; }, 3);
  EXPECT_EQ(Requests().front(), "detailed.php 24384");
}

TEST_F(UpdateTest, ARejectedCurrentAnswerShowsMessageSevenAndLeavesTheCityAlone) {
  // Taken by value, since city() returns a reference to the live record that the answer could
  // change.
  CityRecord before = city(0);
  // "-1" in the field after the marker means that the server has no data, which rejects the
  // answer.
  Deliver(0, Update::Type_Current, "[START]\r\n-1");
  EXPECT_EQ(Alert_Texts(), std::vector<std::string>{
                               "Can't get information.|Server is temporarily unavailable. Please "
                               "try again later."});
  EXPECT_EQ(city(0)["last_update_current"], before["last_update_current"]);
  EXPECT_FALSE(city(0).has("current_weather"));
  EXPECT_FALSE(cities().Need_Update_Current(0));
  // One rejected current answer ends the wait for the forecast as well. In the next test a failed
  // forecast leaves the current weather due.
  EXPECT_FALSE(cities().Need_Update_Forecast(0));
}

TEST_F(UpdateTest, AFailedForecastParseStillStampsTheCity) {
  Deliver(1, Update::Type_Forecast, "<html>500</html>");
  EXPECT_EQ(app().alerts().size(), 1u);
  // The stamp equals Start_Time exactly because Deliver() works directly and the virtual clock
  // hasn't been run.
  EXPECT_EQ(cities().Last_Update_Forecast(1), Start_Time);
  EXPECT_FALSE(cities().Need_Update_Forecast(1));
  EXPECT_TRUE(cities().Need_Update_Current(1));
}

TEST_F(UpdateTest, AnOutOfDateAnswerHaltsTheCycleAndShowsTheNotice) {
  Deliver(0, Update::Type_Current, "[OUT_OF_DATE]\r\nhttp://example.test/new");
  EXPECT_TRUE(app().alerts().empty());
  EXPECT_EQ(iface_->register_link, "http://example.test/new");
  // The connection is left busy, and no request goes out while it is, so this flag is what halts
  // the cycle.
  EXPECT_TRUE(iface_->connection_update->is_busy());
  EXPECT_TRUE(iface_->update_failed);
  EXPECT_EQ(iface_->settings.active_form, Form_Update_Notice);
  EXPECT_FALSE(city(0).has("current_weather"));
}

TEST_F(UpdateTest, AShortAnswerGivesOneExceptionAlertAndNeverEndsTheProgram) {
  // The marker is field 0 and the image number 15 is field 5, so the description at index 6 is the
  // first one missing.
  Deliver(0, Update::Type_Current, "[START]\r\nNew York\r\nNY\r\nUSA\r\n060320130930\r\n15");
  ASSERT_FALSE(app().alerts().empty());
  EXPECT_EQ(Alert_Texts().front(),
            "Exception|String_To_Current_Weather(description): index 6 beyond bounds [0 .. 5]");
  // What came before the cut is kept: field 5 is stored although later fields are missing.
  EXPECT_EQ(city(0)["current_weather"]["image"], Value(15));
  // The missing fields of both parsers share the one alert of the answer.
  EXPECT_EQ(app().alerts().size(), 1u);
  EXPECT_EQ(app().alerts().back()->buttonTitles(), std::vector<std::string>{"Ok"});
  EXPECT_GE(cities().Last_Update_Current(0), Start_Time);

  // 0xC3 opens a two-byte UTF-8 sequence but 0x28 can't continue it, so the answer isn't text at
  // all. The earlier alert is still up, hence back().
  Deliver(0, Update::Type_Current, std::string("[START]\r\n\xC3\x28"));
  EXPECT_EQ(app().alerts().back()->title(), "Can't get information.");
}

TEST_F(UpdateTest, AnAnswerOfOnlyTheMarkerGivesOneAlert) {
  for (int type : {Update::Type_Current, Update::Type_Forecast}) {
    SCOPED_TRACE(type);
    // Alerts aren't closed between the rounds, so the check counts from the number already there.
    size_t before = app().alerts().size();
    Deliver(0, type, "[START]");
    EXPECT_EQ(app().alerts().size(), before + 1);
  }
}

// Update_Progress() finds its three views by tag inside the container, so the test builds bare
// views that carry those tags.
TEST_F(UpdateTest, TheStatusDisplayShowsFailureProgressOrTheLastUpdate) {
  auto container = std::make_shared<platform::View>();
  auto indicator = std::make_shared<platform::ActivityIndicator>();
  indicator->setTag(Update_Status::Tag_Indicator);
  indicator->setFrame({5, 6, 20, 20});
  auto label = std::make_shared<platform::Label>();
  label->setTag(Update_Status::Tag_Status_Label);
  auto mark = std::make_shared<platform::View>();
  mark->setTag(Update_Status::Tag_Failure_Mark);
  container->addSubview(indicator);
  container->addSubview(label);
  container->addSubview(mark);

  // The call has the same arguments as the "in progress" one below, so the failure flag alone
  // makes the difference and takes precedence.
  iface_->update_failed = true;
  Update_Status::Update_Progress(0, container.get(), true, true);
  EXPECT_EQ(label->text(), "Update failed");
  EXPECT_FALSE(mark->isHidden());
  EXPECT_TRUE(indicator->isHidden());
  EXPECT_EQ(label->frame().x, 27);
  EXPECT_EQ(label->frame().y, 393);

  iface_->update_failed = false;
  Update_Status::Update_Progress(0, container.get(), true, true);
  EXPECT_EQ(label->text(), "Update in progress");
  EXPECT_TRUE(mark->isHidden());
  EXPECT_FALSE(indicator->isHidden());
  EXPECT_TRUE(indicator->isAnimating());
  EXPECT_EQ(indicator->frame().x, 5);
  // The indicator was given a width of 20; the display sets its size itself but leaves x at 5.
  EXPECT_EQ(indicator->frame().width, 14);

  cities().Set_Param_Double(0, "need_update_current", 0);
  city(0)["need_update_current"] = Value(false);
  Update_Status::Update_Progress(0, container.get(), true, false);
  EXPECT_EQ(label->text(), "Last update: Never");
  EXPECT_FALSE(indicator->isAnimating());
  EXPECT_EQ(label->textAlignment(), 0);

  // A forecast stamp is enough to replace "Never". The check covers the prefix and leaves the
  // time's own format open.
  cities().Set_Param_Double(0, "last_update_forecast", Start_Time);
  // The graphs form has its own layout: the label's alignment goes from 0 to 2 and its frame moves
  // to x 340.
  iface_->settings.active_form = Form_Graphs;
  Update_Status::Update_Progress(0, container.get(), true, false);
  EXPECT_EQ(label->text().rfind("Last update: ", 0), 0u) << label->text();
  EXPECT_NE(label->text(), "Last update: Never");
  EXPECT_EQ(label->textAlignment(), 2);
  EXPECT_EQ(label->frame().x, 340);
  EXPECT_EQ(label->frame().width, 138);
  EXPECT_EQ(label->frame().height, 17);

  // Without one of its three views the display is left alone.
  container->viewWithTag(Update_Status::Tag_Failure_Mark)->removeFromSuperview();
  // A text the display never writes itself, so any change to the label would show.
  label->setText("untouched");
  Update_Status::Update_Progress(0, container.get(), true, true);
  EXPECT_EQ(label->text(), "untouched");
}

TEST_F(UpdateTest, TheCountdownHoldsBackCurrentConditions) {
  // The text is the second argument minus the first, as hours, minutes and seconds: 3723 = 1 *
  // 3600 + 2 * 60 + 3.
  EXPECT_EQ(Update::Next_Update_String(0, 3723), "01:02:03");
  EXPECT_EQ(Update::Next_Update_String(100, 100), "00:00:00");
  // The next update lies 60 seconds ahead, which holds back the current weather but not the
  // forecast.
  iface_->settings.next_update = Start_Time + 60;
  EXPECT_FALSE(update().Get_Current_Weather(0, iface_->connection_update.get()));
  EXPECT_TRUE(update().Get_Forecast(0, iface_->connection_update.get()));
  // Nothing runs between the two calls, so the first forecast request is still unanswered when the
  // second is refused.
  EXPECT_FALSE(update().Get_Forecast(0, iface_->connection_update.get()));
}
