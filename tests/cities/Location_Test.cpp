// The current-location lookup: reading the answer, the add question and where the lookup ends.
#include <gtest/gtest.h>

#include "Cities_Fixture.h"

namespace {

// One answer and what must come of it. The alerts field holds the titles of the open alerts in
// full, so an unexpected extra one fails too; a null question leaves message and buttons
// unchecked.
struct Geo_Case {
  const char* name;
  std::string answer;
  int form;
  bool result;
  std::vector<std::string> alerts;
  const char* question;  // the add question's message, when one is asked
};

TEST_F(CitiesTest, LocationAnswersAreReadForTheFirstCity) {
  // Fields after the count: name, state, country, code, latitude, longitude. The code is 9 for
  // each city made here, yet Moscow in Russia counts as listed and Moscow, ID as new, so the match
  // goes by name, state and country, not by code.
  auto city = [](std::string name, std::string state, std::string country) {
    return CitiesTest::Answer({"[START]", "1", name, state, country, "9", "1.5", "2.5"});
  };
  const Geo_Case cases[] = {
      {"a new city with a region",
       city("Paris", "Île-de-France", "France"),
       Form_Home,
       true,
       {"New city"},
       "Do you want to add city\n\"Paris, Île-de-France, France\"?"},
      {"a new city without a region",
       city("Springfield", "", "USA"),
       Form_Home,
       true,
       {"New city"},
       "Do you want to add city\n\"Springfield, USA\"?"},
      {"a city of the list", city("New York", "NY", "USA"), Form_Home, true, {}, nullptr},
      {"a city of the list, on the list screen",
       city("Moscow", "", "Russia"),
       Form_City_List,
       true,
       {"City exists"},
       nullptr},
      {"the same name elsewhere",
       city("Moscow", "ID", "USA"),
       Form_Home,
       true,
       {"New city"},
       "Do you want to add city\n\"Moscow, ID, USA\"?"},
      {"no city", Answer({"[START]", "0"}), Form_Home, false, {}, nullptr},
      {"no [START]",
       Answer({"Error", "1", "Paris"}),
       Form_Home,
       false,
       {"Can't get information."},
       nullptr},
      {"cut off",
       Answer({"[START]", "1", "Paris", "", "France"}),
       Form_Home,
       false,
       {"Exception"},
       nullptr},
  };
  for (const Geo_Case& c : cases) {
    SCOPED_TRACE(c.name);
    Close_Alerts();
    // The outcome depends on the form too: a listed city raises "City exists" on the list screen
    // and nothing on the home form.
    iface().settings.active_form = c.form;
    iface().geo->content = c.answer;
    EXPECT_EQ(iface().geo->Get_City_From_Content(), c.result);
    EXPECT_EQ(Alert_Titles(), c.alerts);
    // The answer is used up whether it could be read or not, so a later reading cannot find an old
    // one.
    EXPECT_FALSE(iface().geo->content.has_value());
    if (c.question) {
      ASSERT_NE(Top(), nullptr);
      EXPECT_EQ(Top()->message(), c.question);
      // Index 0 is No and 1 is Yes; the presses in the tests below rely on this order.
      EXPECT_EQ(Top()->buttonTitles(), (std::vector<std::string>{"No", "Yes"}));
    }
    EXPECT_EQ(iface().cities->City_Count(), 2);
  }
}

TEST_F(CitiesTest, ACityOfTheListTurnsTheCarouselToIt) {
  iface().settings.active_form = Form_Home;
  iface().geo->content = Answer({"[START]", "1", "Moscow", "", "Russia", "74456", "55", "37"});
  EXPECT_TRUE(iface().geo->Get_City_From_Content());
  EXPECT_EQ(iface().bottom_panel->Get_Current_Index(), 1);
}

// "Yes" adds the located city on top while the carousel has a flag for it; a list of 100 cities
// answers with the search's limit message and stays as it is.
TEST_F(CitiesTest, YesAddsTheLocatedCityOnTopUpToOneHundredCities) {
  const struct {
    int before;
    int after;
    std::vector<std::string> alerts;
  } cases[] = {{98, 99, {}}, {99, 100, {}}, {100, 100, {"Limit"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    Close_Alerts();
    // The rows build on one another: the first adds 96 cities to the 2 there, and its Yes makes
    // 99, which is where the second starts, so from then on this loop adds nothing.
    for (int i = iface().cities->City_Count(); i < c.before; ++i)
      iface().cities->Add_New_City("Place", "", "USA", std::to_string(1000 + i), "1", "2", false);
    ASSERT_EQ(iface().cities->City_Count(), c.before);
    std::string first = *iface().cities->Code(0);
    iface().settings.active_form = Form_Home;
    // Name and code carry the count, as in Lyon 98 with code 798. A repeated name would match the
    // Lyon added by the row before, and no question would come.
    std::string code = "7" + std::to_string(c.before);
    iface().geo->content = Answer(
        {"[START]", "1", "Lyon " + std::to_string(c.before), "", "France", code, "45.76", "4.84"});
    // True even with 100 cities: the limit is met only when Yes is pressed.
    ASSERT_TRUE(iface().geo->Get_City_From_Content());
    ASSERT_NE(Top(), nullptr);
    Top()->press(1);
    EXPECT_EQ(iface().cities->City_Count(), c.after);
    EXPECT_EQ(Alert_Titles(), c.alerts);
    EXPECT_EQ(iface().geo->add_alert, nullptr);
    if (c.after > c.before) {
      EXPECT_EQ(iface().cities->Code(0), code);
      // The former top city has moved down one place, so the new one was inserted and did not
      // replace it.
      EXPECT_EQ(iface().cities->Code(1), first);
      EXPECT_TRUE(iface().cities->Need_Update_Current(0));
      EXPECT_EQ(iface().bottom_panel->Get_Current_Index(), 0);
    } else {
      EXPECT_EQ(iface().cities->Code(0), first);
      // Only the row with 100 cities comes here, hence the fixed name; -1 means not found.
      EXPECT_EQ(iface().cities->City_At_List("Lyon 100", "", "France"), -1);
    }
  }
}

TEST_F(CitiesTest, NoKeepsTheList) {
  iface().geo->content = Answer({"[START]", "1", "Lyon", "", "France", "777", "45.76", "4.84"});
  ASSERT_TRUE(iface().geo->Get_City_From_Content());
  Top()->press(0);
  EXPECT_EQ(iface().cities->City_Count(), 2);
}

// Every end of the first start's lookup leads to the tutorial question (tag 200 on the short
// screen), and it is asked once.
struct End_Case {
  const char* name;
  std::string answer;  // "" for a failed request
  int presses;         // alerts to close with button 0 before the question comes
};

TEST_F(CitiesTest, EveryEndOfTheFirstLookupAsksTheTutorialQuestion) {
  const End_Case cases[] = {
      {"a failed request", "", 0},
      {"an answer without a city", Answer({"[START]", "0"}), 0},
      {"a city of the list", Answer({"[START]", "1", "New York", "NY", "USA", "24384", "1", "2"}),
       0},
      {"a bad answer, once its message is closed", "garbage", 1},
      {"a new city answered No", Answer({"[START]", "1", "Lyon", "", "France", "777", "1", "2"}),
       1},
  };
  for (const End_Case& c : cases) {
    SCOPED_TRACE(c.name);
    Close_Alerts();
    iface().settings.active_form = Form_Home;
    iface().need_confirm_after_geo = true;
    GEOlocation& geo = *iface().geo;
    // Set by hand because startUpdates, which sets it, is not called here. Cancelling clears it,
    // and a later answer is then ignored.
    geo.alert_at_screen = true;
    if (c.answer.empty()) {
      // A null pointer stands for the failed request and is dealt with at once; a real answer is
      // read only after Read_Delay, so the loop must run past that.
      geo.Connection_Ready(nullptr);
    } else {
      std::vector<uint8_t> bytes = Bytes(c.answer);
      geo.Connection_Ready(&bytes);
      app().loop().runFor(GEOlocation::Read_Delay + 0.01);
    }
    for (int i = 0; i < c.presses; ++i) {
      ASSERT_NE(Top(), nullptr);
      EXPECT_NE(Top()->tag(), Tag_Tutorial_Alert);
      Top()->press(0);
    }
    ASSERT_NE(Top(), nullptr);
    EXPECT_EQ(Top()->tag(), Tag_Tutorial_Alert);
    EXPECT_FALSE(iface().need_confirm_after_geo);
    EXPECT_EQ(app().alerts().size(), 1u);
  }
}

TEST_F(CitiesTest, AnAnswerAfterCancellingIsIgnored) {
  iface().need_confirm_after_geo = true;
  platform::config().location = "40.7,-74.0";
  iface().geo->startUpdates();
  ASSERT_NE(iface().geo->geo_alert, nullptr);
  // Button 0 of the lookup's own alert cancels it, which drops the location manager and counts as
  // an end of the lookup, so the tutorial question follows at once.
  Top()->press(0);
  EXPECT_FALSE(iface().geo->alert_at_screen);
  EXPECT_EQ(iface().geo->locationManager, nullptr);
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->tag(), Tag_Tutorial_Alert);
  // The tutorial question has to go first, or the null Top() at the end could not show that the
  // late answer opened nothing.
  Close_Alerts();
  std::vector<uint8_t> bytes =
      Bytes(Answer({"[START]", "1", "Lyon", "", "France", "777", "1", "2"}));
  iface().geo->Connection_Ready(&bytes);
  app().loop().runFor(1);
  EXPECT_EQ(Top(), nullptr);
}

TEST_F(CitiesTest, ThePositionGoesToTheServerWithSixDecimals) {
  platform::config().location = "48.8566,2.3522";
  iface().geo->startUpdates();
  EXPECT_TRUE(iface().geo->alert_at_screen);
  // The position comes FixDelay after the start, and the request goes out with it. Four decimals
  // are padded to six: 48.8566 becomes 48.856600.
  app().loop().runFor(platform::LocationManager::FixDelay + 0.01);
  EXPECT_EQ(iface().connection_search->path, "geo_search.php");
  EXPECT_EQ(iface().connection_search->params, "lat=48.856600&long=2.352200");
}

TEST_F(CitiesTest, WithLocationServicesOffTheMessageEndsTheLookup) {
  platform::config().location = "off";
  iface().need_confirm_after_geo = true;
  iface().geo->startUpdates();
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->title(), "");
  EXPECT_EQ(Top()->message(), "Location service is disabled.");
  EXPECT_EQ(iface().geo->locationManager, nullptr);
  Top()->press(0);
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->tag(), Tag_Tutorial_Alert);
}

}  // namespace
