// Search and location answers that no city list can take: text that is not UTF-8, fields too
// long to show and more cities than any search finds.
#include <gtest/gtest.h>

#include "Cities_Fixture.h"
#include "data/Answer_Limits.h"

namespace {

TEST_F(CitiesTest, SearchAnswersThatCannotBeShownAreReportedAndAddNothing) {
  // Six fields make one city, in the order name, a field left empty here, country, code, latitude
  // and longitude. Nested in another Answer call, they join with the same separators.
  const std::string paris = Answer({"Paris", "", "France", "254612", "48.86", "2.35"});
  // The two long answers stand on either side of the limit: 1001 cities are refused whole and 1000
  // are all kept. Each city has its own code.
  std::string many = "[START]\r\n1001";
  for (int i = 0; i < 1001; ++i)
    many += "\r\nCity\r\n\r\nLand\r\n" + std::to_string(i) + "\r\n0\r\n0";
  std::string most = "[START]\r\n1000";
  for (int i = 0; i < 1000; ++i)
    most += "\r\nCity\r\n\r\nLand\r\n" + std::to_string(i) + "\r\n0\r\n0";
  const struct {
    const char* name;
    std::string answer;
    int found;  // -1: rejected
  } cases[] = {
      {"a name that is not UTF-8",
       Answer({"[START]", "1", "Z\xffrich", "", "Switzerland", "7", "47.37", "8.54"}), -1},
      {"a truncated character", Answer({"[START]", "1", paris}) + "\xC3", -1},
      {"a name too long",
       Answer({"[START]", "1", std::string(Answer_Limits::Max_Field_Bytes + 1, 'a'), "", "France",
               "1", "0", "0"}),
       -1},
      {"1001 cities", many, -1},
      {"1000 cities", most, 1000},
  };
  // In the cases above, byte FF never occurs in UTF-8, and C3 opens a two-byte character whose
  // second byte never comes, because the answer ends there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Alerts of the previous case have to go first, since the titles are compared as a complete
    // list, oldest first.
    Close_Alerts();
    iface().Goto_Form(Form_City_List, 0);
    std::vector<uint8_t> bytes = Bytes(c.answer);
    // The answer is handed straight to the handler, so no request or server is involved.
    iface().city_select->Connection_Ready(&bytes);
    if (c.found < 0) {
      EXPECT_EQ(Alert_Titles(),
                (std::vector<std::string>{"Can't get information.", "No cities found"}));
      EXPECT_EQ(iface().settings.active_form, Form_City_List);
    } else {
      EXPECT_EQ(Alert_Titles(), std::vector<std::string>{});
      EXPECT_EQ(iface().cities->Founded_Count(), c.found);
    }
  }
}

// The limits themselves are valid, as 90 and -180 show, while 90.01 and 180.5 are just outside.
// 1e39 is too large for a float and 1e400 even for a double. One bad value is enough to make kept
// false.
TEST_F(CitiesTest, CoordinatesOffTheGlobeAreTakenAsMissing) {
  const struct {
    const char* latitude;
    const char* longitude;
    bool kept;
  } cases[] = {
      {"48.86", "2.35", true},   {"90", "-180", true},     {"90.01", "2.35", false},
      {"48.86", "180.5", false}, {"1e39", "-1e39", false}, {"1e400", "2", false},
      {"-91", "0.5", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.latitude) + " " + c.longitude);
    Close_Alerts();
    iface().Goto_Form(Form_City_List, 0);
    std::vector<uint8_t> bytes =
        Bytes(Answer({"[START]", "1", "Paris", "", "France", "254612", c.latitude, c.longitude}));
    iface().city_select->Connection_Ready(&bytes);
    // The city itself must survive a bad coordinate, and front() below needs it to be there.
    ASSERT_EQ(iface().cities->Founded_Count(), 1);
    const platform::Value& found = *iface().cities->founded().front();
    // A coordinate off the globe leaves its city without coordinates, as "0" does.
    EXPECT_EQ(found.has("latitude") && found.has("longitude"), c.kept);
  }
}

TEST_F(CitiesTest, ControlCharactersOfASearchAnswerAreNotKept) {
  iface().Goto_Form(Form_City_List, 0);
  // The literals are split because an escape would swallow what follows: \x07 would take the "a"
  // of "ance", and \0 would take "34" as octal digits. The length 5 keeps the zero byte, where a
  // plain C string would end at "12".
  std::vector<uint8_t> bytes = Bytes(Answer({"[START]", "1", "Pa\x01ris", "",
                                             "Fr\x07"
                                             "ance",
                                             std::string("12\0"
                                                         "34",
                                                         5),
                                             "1", "2"}));
  iface().city_select->Connection_Ready(&bytes);
  ASSERT_EQ(iface().cities->Founded_Count(), 1);
  EXPECT_EQ(iface().cities->Founded_City_Name(0), "Paris");
  EXPECT_EQ(iface().cities->Founded_Country(0), "France");
  EXPECT_EQ(iface().cities->Founded_Code(0), "1234");
}

// The second answer is valid UTF-8 but has a name one byte over the limit, and it must end the
// same way as the first.
TEST_F(CitiesTest, ALocationAnswerThatIsNotUtf8CountsAsEmpty) {
  for (const std::string& answer :
       {Answer({"[START]", "1", "Z\xffrich", "", "Switzerland", "7", "47.37", "8.54"}),
        Answer({"[START]", "1", std::string(Answer_Limits::Max_Field_Bytes + 1, 'a'), "", "France",
                "1", "0", "0"})}) {
    Close_Alerts();
    iface().settings.active_form = Form_Home;
    // The form and this flag are set again for each answer, so both start from the same state.
    iface().geo->alert_at_screen = true;
    std::vector<uint8_t> bytes = Bytes(answer);
    iface().geo->Connection_Ready(&bytes);
    // The loop runs for a second so that work queued by the answer is done before the alerts and
    // the city count are read.
    app().loop().runFor(1);
    EXPECT_EQ(Alert_Titles(), std::vector<std::string>{"Can't get information."});
    EXPECT_EQ(iface().cities->City_Count(), 2);
  }
}

}  // namespace
