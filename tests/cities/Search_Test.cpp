// The city search: the texts it refuses, what it sends, and how it reads the answers.
#include <gtest/gtest.h>

#include "Cities_Fixture.h"
#include "data/MyConnection.h"
#include "platform/Button.h"
#include "platform/ImageView.h"
#include "platform/Label.h"

namespace {

// Follows a search from the typed text to the added city. Start_Searching either refuses the text
// with an alert or sends it encoded and shows a progress alert, which update_alert holds until the
// search is cancelled or answered. Connection_Ready takes the answer's bytes, or null for a failed
// request, fills the found cities and opens the results screen if at least one was read whole.
// There selected_cell names the chosen row, and the add button puts that city into the list.
struct Text_Case {
  const char* text;
  const char* refusal;  // nullptr: the request goes out
  const char* sent;
};

TEST_F(CitiesTest, SearchTextsAreRefusedOrSentEncoded) {
  // Length is counted in characters, so "Zü" is refused although it has three bytes. In the sent
  // text each byte of a letter such as ü is escaped by itself, giving %C3%BC, and the full stop
  // becomes %2E. Escaping & and = keeps typed text from adding a parameter of its own.
  const Text_Case cases[] = {
      {"", "No city name", nullptr},
      {"ab", "Short city name", nullptr},
      // Two characters, three bytes.
      {"Zü", "Short city name", nullptr},
      {"abc", nullptr, "city=abc"},
      {"Zürich", nullptr, "city=Z%C3%BCrich"},
      {"O'Fallon St. Louis", nullptr, "city=O%27Fallon%20St%2E%20Louis"},
      {"a&city=1", nullptr, "city=a%26city%3D1"},
  };
  for (const Text_Case& c : cases) {
    SCOPED_TRACE(c.text);
    Close_Alerts();
    // Ends the request of the case before and empties its parameters, so neither is_busy nor
    // params can pass on old values.
    iface().connection_search->Stop();
    iface().connection_search->params.clear();
    iface().city_select->Start_Searching(c.text);
    ASSERT_NE(Top(), nullptr);
    if (c.refusal) {
      EXPECT_EQ(Top()->title(), c.refusal);
      EXPECT_FALSE(iface().connection_search->is_busy());
      EXPECT_EQ(iface().city_select->update_alert, nullptr);
    } else {
      // The progress alert: no title, one "Cancel" button, the wheel inside.
      EXPECT_EQ(Top()->title(), "");
      EXPECT_EQ(Top()->message(), "Search city...\r\n");
      EXPECT_EQ(Top()->buttonTitles(), std::vector<std::string>{"Cancel"});
      EXPECT_EQ(Top()->subviews().size(), 1u);
      EXPECT_EQ(iface().city_select->update_alert.get(), Top());
      EXPECT_EQ(iface().connection_search->path, "search.php");
      EXPECT_EQ(iface().connection_search->params, c.sent);
    }
  }
}

TEST_F(CitiesTest, CancellingASearchStopsItsRequest) {
  iface().city_select->Start_Searching("paris");
  ASSERT_TRUE(iface().connection_search->is_busy());
  Top()->press(0);
  EXPECT_FALSE(iface().connection_search->is_busy());
  // The alert is let go along with the request, so nothing still points at a closed alert.
  EXPECT_EQ(iface().city_select->update_alert, nullptr);
  EXPECT_EQ(Top(), nullptr);
}

struct Answer_Case {
  const char* name;
  std::string answer;
  int found;  // cities on the results screen; -1: the results screen does not open
  std::vector<std::string> alerts;
};

TEST_F(CitiesTest, SearchAnswersAreReadIntoTheResultsScreen) {
  // Six fields make one city. The joined text is put into a longer Answer as a single element and
  // still reads as six fields there.
  const std::string paris = Answer({"Paris", "", "France", "254612", "48.86", "2.35"});
  const std::string york = Answer({"New York", "NY", "USA", "24384", "40.72", "-74.00"});
  // The count in the answer is not taken at its word: with 2 announced and the second city cut
  // off, the one whole city is shown. An answer without usable data after [START], or without the
  // marker, raises two alerts, while a proper answer with no cities raises one.
  const Answer_Case cases[] = {
      {"two cities", Answer({"[START]", "2", paris, york}), 2, {}},
      {"the second cut off", Answer({"[START]", "2", paris, "New York", "NY", "USA"}), 1, {}},
      {"a city without coordinates",
       Answer({"[START]", "1", "Nowhere", "", "USA", "1", "0", "0"}),
       1,
       {}},
      {"none found", Answer({"[START]", "0"}), -1, {"No cities found"}},
      {"every city cut off",
       Answer({"[START]", "1", "Paris", "", "France"}),
       -1,
       {"No cities found"}},
      {"the server's no-data mark", Answer({"[START]", "-1"}), -1, {"No cities found"}},
      {"no [START]",
       Answer({"<html>error</html>", "2", paris}),
       -1,
       {"Can't get information.", "No cities found"}},
      {"only the marker", "[START]", -1, {"Can't get information.", "No cities found"}},
      {"empty", "", -1, {"Can't get information.", "No cities found"}},
  };
  for (const Answer_Case& c : cases) {
    SCOPED_TRACE(c.name);
    Close_Alerts();
    iface().Goto_Form(Form_City_List, 0);
    // Any value but 0 will do; it shows that opening the results resets the choice to the first
    // row.
    iface().selected_cell = 5;
    std::vector<uint8_t> bytes = Bytes(c.answer);
    iface().city_select->Connection_Ready(&bytes);
    EXPECT_EQ(Alert_Titles(), c.alerts);
    if (c.found < 0) {
      EXPECT_EQ(iface().settings.active_form, Form_City_List);
      continue;
    }
    EXPECT_EQ(iface().settings.active_form, Form_Search_Results);
    EXPECT_EQ(iface().selected_cell, 0);
    platform::TableView* results = Table(iface().search_city_view, Tag_Results_Table);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->numberOfRows(), c.found);
    EXPECT_EQ(iface().cities->Founded_Count(), c.found);
  }
  // The cut-off case kept the first city whole, and a "0" coordinate is left out.
  iface().Goto_Form(Form_City_List, 0);
  std::vector<uint8_t> nowhere =
      Bytes(Answer({"[START]", "1", "Nowhere", "", "USA", "1", "0", "37.5"}));
  iface().city_select->Connection_Ready(&nowhere);
  const FoundCity& found = *iface().cities->founded().at(0);
  // Each coordinate is judged by itself: the "0" latitude is left out while the longitude beside
  // it is kept.
  EXPECT_FALSE(found.has("latitude"));
  EXPECT_EQ(found["longitude"].asString(), "37.5");
}

TEST_F(CitiesTest, AFailedSearchOnlyClosesItsAlert) {
  iface().city_select->Start_Searching("paris");
  iface().city_select->Connection_Ready(nullptr);
  // A null answer brings no message from this screen; the progress alert just goes.
  EXPECT_EQ(Top(), nullptr);
  EXPECT_EQ(iface().city_select->update_alert, nullptr);
}

TEST_F(CitiesTest, ResultsShowTheChosenCityInYellowAndAddIt) {
  iface().Goto_Form(Form_City_List, 0);
  // Both cities are called Paris, so only state, country and code can tell which one was added.
  std::vector<uint8_t> bytes =
      Bytes(Answer({"[START]", "2", "Paris", "", "France", "254612", "48.86", "2.35", "Paris", "TX",
                    "USA", "300", "33.66", "-95.55"}));
  iface().city_select->Connection_Ready(&bytes);
  platform::TableView* results = Table(iface().search_city_view, Tag_Results_Table);
  ASSERT_NE(results, nullptr);
  // Fetches the cell on every call, so the pictures compared after the selection are the current
  // ones.
  auto row_view = [&](int row, int tag) {
    return results->cellForRowAtIndexPath({0, row})->contentView()->viewWithTag(tag);
  };
  auto picture = [&](int row) {
    return static_cast<platform::ImageView*>(row_view(row, City_Search::Tag_Row_Background))
        ->imageName();
  };
  EXPECT_EQ(picture(0), "String_Yellow.png");
  EXPECT_EQ(picture(1), "String_Gray.png");
  EXPECT_EQ(static_cast<platform::Label*>(row_view(0, City_Search::Tag_Row_Text))->text(),
            "Paris, France ");
  EXPECT_EQ(static_cast<platform::Label*>(row_view(1, City_Search::Tag_Row_Text))->text(),
            "Paris, TX, USA ");

  // Selecting moves the yellow picture: the old row has to turn gray as well as the new one
  // yellow.
  iface().city_search->tableViewDidSelectRowAtIndexPath(results, {0, 1});
  EXPECT_EQ(iface().selected_cell, 1);
  EXPECT_EQ(picture(0), "String_Gray.png");
  EXPECT_EQ(picture(1), "String_Yellow.png");

  auto* add = iface().search_city_view->viewWithTag<platform::Button>(City_Search::Tag_Add);
  ASSERT_NE(add, nullptr);
  add->sendAction();
  EXPECT_EQ(iface().settings.active_form, Form_City_List);
  ASSERT_EQ(iface().cities->City_Count(), 3);
  // Code 300 is the Texas city of row 1, so the button followed selected_cell. It was appended
  // after the two default cities, at index 2.
  EXPECT_EQ(iface().cities->Code(2), "300");
  platform::TableView* list = Table(iface().city_select_view, Tag_City_Table);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->numberOfRows(), 3);
}

}  // namespace
