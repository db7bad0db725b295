// The city list: default cities, guarded access, moves, the search limits, search answers and the
// list file.
#include "data/Cities.h"

#include "Startup_Fixture.h"
#include "platform/PropertyList.h"

using platform::Array;
using platform::Dict;
using platform::Value;

// Gives each test an empty city list in cities_ and replaces its hooks with recorders, so that a
// test can check which messages, form changes and updates the list asked for without any screen.
// Tests add records with Add_New_City or Add_Default_Cities, act on the list, then read the
// recorders and the alerts of the application. Refusals meant for the user arrive as message
// numbers through show_message, while bad indices and wrong value types arrive as "Exception"
// alerts or not at all, so many tests also check that no alert came up. Tests that need a fresh
// list per case make their own Cities and wire the hooks they need.
class CityRecordsTest : public Startup_Fixture {
 protected:
  void SetUp() override {
    // The base fixture is set up first, since the tests below rely on what it provides, such as
    // the application and its alerts.
    Startup_Fixture::SetUp();
    cities_.Init_Cities();
    cities_.hooks.show_message = [this](int n) { messages_.push_back(n); };
    cities_.hooks.goto_form = [this](int form, int direction) {
      forms_.push_back({form, direction});
    };
    cities_.hooks.set_need_update_sound = [this] { ++need_update_sound_; };
    cities_.hooks.attach_flags_bottom = [this](int index) { attached_.push_back(index); };
    cities_.hooks.push_city = [this] { calls_ += "push "; };
    cities_.hooks.pop_city = [this] { calls_ += "pop "; };
  }

  // Adds a city to the list itself, not to the found ones (the last argument is false). The
  // coordinates are not zero, so both are stored.
  void Add(const std::string& name, const std::string& code) {
    cities_.Add_New_City(name, "", "Country", code, "1.5", "2.5", false);
  }

  std::string Names() {
    std::string out;
    for (int i = 0; i < cities_.City_Count(); ++i) out += cities_.City_Name(i).value_or("?");
    return out;
  }

  Cities cities_;
  std::vector<int> messages_;
  // Form and direction of each goto_form call, in the order of the calls.
  std::vector<std::pair<int, int>> forms_;
  int need_update_sound_ = 0;
  std::vector<int> attached_;
  std::string calls_;
};

// The stamps of the default cities are the integer -1, while Add_New_City stores the real -1.0.
// The list file keeps that difference, so the types matter here as well as the values.
TEST_F(CityRecordsTest, TheDefaultCitiesAreNewYorkAndMoscow) {
  cities_.Add_Default_Cities();
  ASSERT_EQ(cities_.City_Count(), 2);
  // Held until the readers below have run. The record is then compared with it again, to show that
  // asking for a missing key does not leave that key behind.
  const Value ny = *cities_.City_Pointer(0);
  EXPECT_EQ(ny, Value(Dict{{"city_name", Value("New York")},
                           {"state", Value("NY")},
                           {"country", Value("USA")},
                           {"code", Value("24384")},
                           {"latitude", Value("40.72")},
                           {"longitude", Value("-74.00")},
                           {"last_update_current", Value::integer(-1)},
                           {"last_update_forecast", Value::integer(-1)},
                           {"need_update_current", Value(true)},
                           {"need_update_forecast", Value(true)}}));
  EXPECT_EQ(cities_.City_Name(1), "Moscow");
  EXPECT_EQ(cities_.State(1), "");
  EXPECT_EQ(cities_.Country(1), "Russia");
  EXPECT_EQ(cities_.Code(1), "74456");
  EXPECT_FLOAT_EQ(cities_.Get_Latitude(1), 55.74f);
  EXPECT_FLOAT_EQ(cities_.Get_Longitude(0), -74.0f);
  // The reader answers a double although the default record holds an integer. The same -1.0 is the
  // answer for an index outside the list, so it cannot tell a city never updated from a city that
  // is not there.
  EXPECT_EQ(cities_.Last_Update_Current(1), -1.0);
  EXPECT_EQ(cities_.Last_Update_Forecast(0), -1.0);
  EXPECT_TRUE(cities_.Need_Update_Current(0));
  EXPECT_TRUE(cities_.Need_Update_Forecast(1));
  EXPECT_TRUE(cities_.Get_Param(0, "last_update_radar_1").isNil());
  // A missing value is nil but still converts to 0.0, so code that must tell "never set" from zero
  // has to ask isNil first.
  EXPECT_EQ(cities_.Get_Param(0, "last_update_radar_1").asDouble(), 0.0);
  EXPECT_TRUE(cities_.Get_Param_Current(0, "temperature").isNil());
  EXPECT_TRUE(cities_.Current_Weather(0).isNil());
  EXPECT_EQ(*cities_.City_Pointer(0), ny) << "reading creates no keys";
  EXPECT_TRUE(app().alerts().empty());
}

// The new city gets index 2 because the two default cities hold 0 and 1. The latitude "0" is
// treated as no coordinate and its key is left out.
TEST_F(CityRecordsTest, ANewRecordHasRealStampsAndLeavesOutAZeroCoordinate) {
  cities_.Add_Default_Cities();
  EXPECT_EQ(cities_.Add_New_City("Kyiv", "", "Ukraine", "99", "0", "37.58", false), 2);
  const CityRecord& r = *cities_.City_Pointer(2);
  EXPECT_FALSE(r.has("latitude"));
  EXPECT_EQ(r["longitude"], Value("37.58"));
  // The reader gives 0 for the missing key, so an omitted coordinate and a zero one look the same
  // to callers.
  EXPECT_EQ(cities_.Get_Latitude(2), 0.0f);
  EXPECT_EQ(r["last_update_current"], Value::real(-1.0));
  EXPECT_EQ(r["last_update_forecast"], Value::real(-1.0));
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(r["last_update_satellite_" + std::to_string(i)], Value::real(-1.0));
    EXPECT_EQ(r["last_update_radar_" + std::to_string(i)], Value::real(-1.0));
  }
  EXPECT_TRUE(cities_.Need_Update_Current(2));
  // Four identity keys (name, state, country, code, the empty state included), one longitude, two
  // stamps, two flags and ten picture stamps: 4 + 1 + 2 + 2 + 10 = 19. A new key in Add_New_City
  // changes this sum.
  EXPECT_EQ(r.asDict().size(), 19u)
      << "identity, one coordinate, two stamps, two flags, ten pictures";

  // An absent coordinate and the text "0" end the same way, without a key.
  cities_.Add_New_City("Nowhere", "", "X", "98", std::nullopt, "0", false);
  EXPECT_FALSE(cities_.City_Pointer(3)->has("latitude"));
  EXPECT_FALSE(cities_.City_Pointer(3)->has("longitude"));

  // A found city answers the list's last index, not its own.
  EXPECT_EQ(cities_.Add_New_City("Found", "", "X", "97", "1", "1", true), 3);
  EXPECT_EQ(cities_.Founded_Count(), 1);
  Cities empty;
  // With no cities the last index would be -1, yet the answer is 0. The result therefore does not
  // prove that the list holds a city.
  EXPECT_EQ(empty.Add_New_City("Found", "", "X", "97", "1", "1", true), 0);
}

// Taken as unsigned, a negative index becomes a huge one, so a single comparison with the size
// refuses both ends of the range.
TEST_F(CityRecordsTest, OutOfRangeIndicesAreComparedUnsigned) {
  cities_.Add_Default_Cities();
  // With two cities, 2 is the first index past the end; the two extremes show that the comparison
  // holds for the whole range of an int.
  for (int index : {2, -1, INT32_MIN, INT32_MAX}) {
    EXPECT_FALSE(cities_.City_Name(index)) << index;
    EXPECT_FALSE(cities_.Code(index));
    EXPECT_TRUE(cities_.Get_Param(index, "code").isNil());
    EXPECT_TRUE(cities_.Get_Param_Current(index, "temperature").isNil());
    EXPECT_EQ(cities_.Get_Latitude(index), 0.0f);
    EXPECT_EQ(cities_.Last_Update_Current(index), -1.0);
    EXPECT_EQ(cities_.Last_Update_Forecast(index), -1.0);
    EXPECT_FALSE(cities_.Need_Update_Current(index));
    EXPECT_FALSE(cities_.Founded_City_Name(index));
    // The writers follow the same rule as the readers: with a bad index they return without an
    // alert, and the count checked after the loop shows that nothing was deleted.
    cities_.Set_Param_Double(index, "date_time", 5.0);
    cities_.Delete_City_From_List(index);
  }
  EXPECT_EQ(cities_.City_Count(), 2);
  EXPECT_TRUE(app().alerts().empty()) << "these readers answer their not-found value silently";

  // Access to a whole record is stricter than the readers above: it answers null and also raises
  // an alert. The alert names the operation Get_Pointer, and -1 appears in it as its unsigned
  // 64-bit value, 2^64 - 1.
  EXPECT_EQ(cities_.City_Pointer(-1), nullptr);
  EXPECT_EQ(cities_.City_Pointer(2), nullptr);
  EXPECT_TRUE(cities_.Current_Weather(7).isNil());
  EXPECT_EQ(Alert_Texts(),
            (std::vector<std::string>{
                "Exception|Get_Pointer: index 18446744073709551615 beyond bounds [0 .. 1]",
                "Exception|Get_Pointer: index 2 beyond bounds [0 .. 1]",
                "Exception|Current_Weather: index 7 beyond bounds [0 .. 1]"}));
  // Reading the texts leaves the alerts up, so the top one can still be examined. It has no
  // delegate, so pressing its one button reports to nobody.
  EXPECT_EQ(app().topAlert()->buttonTitles(), std::vector<std::string>{"Ok"});
  EXPECT_EQ(app().topAlert()->delegate(), nullptr);
}

// Without a forecast key the readers answer nil silently, whatever the index. Once an array is
// stored, an index beyond its end is an error and raises an alert.
TEST_F(CityRecordsTest, ForecastReadersTellANeverReceivedForecastFromAShortOne) {
  cities_.Add_Default_Cities();
  EXPECT_TRUE(cities_.Get_Param_Forecast_15(0, 3, "temp_high").isNil());
  EXPECT_TRUE(cities_.Get_Param_Forecast_48(0, 3, "temperature").isNil());
  EXPECT_TRUE(app().alerts().empty());

  // Each value is derived from its position, so a reader that is off by one gives a different
  // number: day 14 holds 60 + 14 = 74, part 7 holds 7 + 0.5 = 7.5.
  Array days;
  for (int d = 0; d < 15; ++d) days.push_back(Value(Dict{{"temp_high", Value::integer(60 + d)}}));
  Array parts;
  for (int p = 0; p < 8; ++p) parts.push_back(Value(Dict{{"dew_point", Value::real(p + 0.5)}}));
  // A reference into the list, so the assignments below change the stored record that the readers
  // then see.
  CityRecord& r = *cities_.City_Pointer(0);
  r["forecast_15_days"] = Value(days);
  r["forecast_48_hours"] = Value(parts);
  r["current_weather"] = Value(Dict{{"temperature", Value::integer(71)}});
  EXPECT_EQ(cities_.Get_Param_Forecast_15(0, 14, "temp_high"), Value::integer(74));
  EXPECT_EQ(cities_.Get_Param_Forecast_48(0, 7, "dew_point"), Value::real(7.5));
  EXPECT_EQ(cities_.Get_Param_Current(0, "temperature"), Value::integer(71));
  EXPECT_EQ(cities_.Current_Weather(0)["temperature"], Value::integer(71));
  EXPECT_TRUE(app().alerts().empty());

  // Fifteen days allow 0 to 14 and eight parts 0 to 7. The bounds in the alert come from the
  // stored array, and -1 is again shown as unsigned.
  EXPECT_TRUE(cities_.Get_Param_Forecast_15(0, 20, "temp_high").isNil());
  EXPECT_TRUE(cities_.Get_Param_Forecast_48(0, -1, "temperature").isNil());
  EXPECT_EQ(
      Alert_Texts(),
      (std::vector<std::string>{
          "Exception|Get_Param_Forecast_15: index 20 beyond bounds [0 .. 14]",
          "Exception|Get_Param_Forecast_48: index 18446744073709551615 beyond bounds [0 .. 7]"}));
}

// A value that is present but of an unusable type gives the same default as a missing one, but
// with an alert that names the reader, the key and the type found. Each of the four readers raises
// one alert, in the order of the calls.
TEST_F(CityRecordsTest, ValuesOfTheWrongTypeShowTheOperationsAlert) {
  cities_.Add_Default_Cities();
  CityRecord& r = *cities_.City_Pointer(0);
  r["city_name"] = Value::integer(5);
  r["latitude"] = Value(Array{});
  r["last_update_current"] = Value(Dict{});
  r["need_update_forecast"] = Value(Array{});
  EXPECT_FALSE(cities_.City_Name(0));
  EXPECT_EQ(cities_.Get_Latitude(0), 0.0f);
  EXPECT_EQ(cities_.Last_Update_Current(0), -1.0);
  EXPECT_FALSE(cities_.Need_Update_Forecast(0));
  EXPECT_EQ(
      Alert_Texts(),
      (std::vector<std::string>{
          "Exception|City_Name: \"city_name\" is integer, not a string",
          "Exception|Get_Latitude: \"latitude\" is array, not a string",
          "Exception|Last_Update_Current: \"last_update_current\" is dict, not a number",
          "Exception|Need_Update_Forecast: \"need_update_forecast\" is array, not a boolean"}));

  // Numbers and texts are read as the platform's objects read them.
  r["latitude"] = Value::real(12.25);
  // The text is read as a number from its start: the leading space is skipped and reading stops at
  // the first letter, so " 12abc" gives 12.
  r["longitude"] = Value(" 12abc");
  r["last_update_forecast"] = Value("17.5");
  r["need_update_current"] = Value("YES");
  EXPECT_EQ(cities_.Get_Latitude(0), 12.25f);
  EXPECT_EQ(cities_.Get_Longitude(0), 12.0f);
  EXPECT_EQ(cities_.Last_Update_Forecast(0), 17.5);
  EXPECT_TRUE(cities_.Need_Update_Current(0));
}

// The two lookups report a miss differently: City_By_Code with 65535, City_At_List with -1. A
// caller has to test for the value of the one it calls; 65535 is not negative and would pass a
// "not below zero" check.
TEST_F(CityRecordsTest, LookupsByCodeAndByName) {
  EXPECT_EQ(cities_.City_By_Code("24384"), 65535);
  EXPECT_EQ(cities_.City_At_List("New York", "NY", "USA"), -1);
  cities_.Add_Default_Cities();
  // Same name, state and country as the first default city but another code. The lookup by name
  // answers the first match, 0, and the lookup by code still reaches this record at 2.
  cities_.Add_New_City("New York", "NY", "USA", "555", "1", "1", false);
  EXPECT_EQ(cities_.City_By_Code("74456"), 1);
  EXPECT_EQ(cities_.City_By_Code("555"), 2);
  // Codes are compared whole, so the beginning of "74456" does not match.
  EXPECT_EQ(cities_.City_By_Code("7445"), 65535);
  EXPECT_EQ(cities_.City_At_List("New York", "NY", "USA"), 0);
  EXPECT_EQ(cities_.City_At_List("new york", "NY", "USA"), -1);
  EXPECT_EQ(cities_.City_At_List("Moscow", "", "Russia"), 1);
  // A space is not an empty state: the three texts must match exactly, letter case included.
  EXPECT_EQ(cities_.City_At_List("Moscow", " ", "Russia"), -1);
}

// Despite its name, Swap_Cities takes one city out and puts it in at the target place, and the
// cities between shift by one. Moving 3 to 0 turns ABCDE into DABCE, where an exchange would give
// DBCAE.
TEST_F(CityRecordsTest, MovesKeepTheOtherCitiesInOrder) {
  const struct {
    int from, to;
    const char* result;
    bool moved;
  } cases[] = {
      {3, 0, "DABCE", true},   {0, 3, "BCDAE", true},   {0, 4, "BCDEA", true},
      {4, 0, "EABCD", true},   {1, 2, "ACBDE", true},   {2, 1, "ACBDE", true},
      {2, 2, "ABCDE", false},  {0, 5, "ABCDE", false},  {5, 0, "ABCDE", false},
      {-1, 0, "ABCDE", false}, {0, -1, "ABCDE", false},
  };
  for (const auto& c : cases) {
    Cities list;
    std::string calls;
    // Both hooks write to the same string, so it shows their order as well as their number.
    list.hooks.push_city = [&] { calls += "push "; };
    list.hooks.pop_city = [&] { calls += "pop "; };
    for (const char* name : {"A", "B", "C", "D", "E"})
      list.Add_New_City(name, "", "", name, "1", "1", false);
    // Taken before the move, to be looked for at the target afterwards. For a bad source index 0
    // is used just to keep the subscript valid; those cases move nothing, so the element is not
    // compared.
    auto moving = list.city()[c.from >= 0 && c.from < 5 ? static_cast<size_t>(c.from) : 0];
    list.Swap_Cities(c.from, c.to);
    std::string names;
    for (int i = 0; i < list.City_Count(); ++i) names += *list.City_Name(i);
    EXPECT_EQ(names, c.result) << c.from << " to " << c.to;
    // A real move calls push_city once and then pop_city once. A move to the same place or with a
    // bad index calls neither.
    EXPECT_EQ(calls, c.moved ? "push pop " : "") << c.from << " to " << c.to;
    if (c.moved) {
      EXPECT_EQ(list.city()[static_cast<size_t>(c.to)], moving) << "the record itself";
    }
  }
}

TEST_F(CityRecordsTest, NeedUpdateAllMarksEveryCityDue) {
  cities_.Add_Default_Cities();
  // The default cities start out due, so the flags are cleared first; otherwise the check after
  // Need_Update_All would pass even if it did nothing.
  for (int i = 0; i < 2; ++i) {
    (*cities_.City_Pointer(i))["need_update_current"] = false;
    (*cities_.City_Pointer(i))["need_update_forecast"] = false;
  }
  cities_.Need_Update_All();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(cities_.Get_Param(i, "need_update_current"), Value(true));
    EXPECT_EQ(cities_.Get_Param(i, "need_update_forecast"), Value(true));
  }
  // The hook is called once for the whole list, not once per city.
  EXPECT_EQ(need_update_sound_, 1);
  Cities unwired;
  unwired.Add_Default_Cities();
  unwired.Need_Update_All();  // unset hooks do nothing
}

// The limit is checked when a found city is added: with 99 in the list one more fits, and with 100
// the next is refused with message 4.
TEST_F(CityRecordsTest, AddingASearchResultStopsAtOneHundredCities) {
  for (int i = 0; i < 99; ++i) {
    std::string name = "C";
    name += std::to_string(i);
    Add(name, std::to_string(i));
  }
  // The last argument puts these two among the found cities, so the list itself still counts 99.
  cities_.Add_New_City("Found", "", "X", "found-1", "1", "1", true);
  cities_.Add_New_City("Other", "", "X", "found-2", "1", "1", true);

  EXPECT_TRUE(cities_.Add_City(0)) << "99 cities accept one more";
  EXPECT_EQ(cities_.City_Count(), 100);
  // The list takes the same record that the found cities hold, not a copy, so a change through one
  // is seen through the other.
  EXPECT_EQ(cities_.City_Pointer(99), cities_.founded()[0]) << "the found record itself";
  EXPECT_EQ(need_update_sound_, 1);
  EXPECT_EQ(attached_, std::vector<int>{0});
  EXPECT_TRUE(messages_.empty());

  EXPECT_TRUE(cities_.Add_City(1)) << "the 101st is refused but the screen goes back";
  EXPECT_EQ(cities_.City_Count(), 100);
  EXPECT_EQ(messages_, std::vector<int>{4});
  // Both calls went to the same form, the refused one included. True from Add_City means that the
  // screen moves on, not that a city was added.
  EXPECT_EQ(forms_, (std::vector<std::pair<int, int>>{{2, 2}, {2, 2}}));
}

// The code alone decides: "24384" is New York's in the default list, so the found city counts as
// present although its name and country differ. Unlike the refusal at the limit, this one answers
// false and changes no form, so that another result can be picked.
TEST_F(CityRecordsTest, ASearchResultAlreadyInTheListIsRefusedWhateverItsName) {
  cities_.Add_Default_Cities();
  cities_.Add_New_City("Big Apple", "", "Elsewhere", "24384", "1", "1", true);
  EXPECT_TRUE(cities_.Founded_At_List(0));
  EXPECT_FALSE(cities_.Add_City(0));
  EXPECT_EQ(messages_, std::vector<int>{3});
  EXPECT_TRUE(forms_.empty()) << "the results screen stays";
  EXPECT_EQ(cities_.City_Count(), 2);

  // There is one found city, so 5 is out of range. Both operations raise an alert; the first
  // answers false and the second leaves the list as it was.
  EXPECT_FALSE(cities_.Founded_At_List(5));
  cities_.Founded_Add_To_List(5);
  EXPECT_EQ(Alert_Texts(), (std::vector<std::string>{
                               "Exception|Founded_At_List: index 5 beyond bounds [0 .. 0]",
                               "Exception|Founded_Add_To_List: index 5 beyond bounds [0 .. 0]"}));
  EXPECT_EQ(cities_.City_Count(), 2);
}

// An answer is a sequence of lines ended by CR LF: the marker, the number of cities, then six
// lines for each city in the order name, state, country, code, latitude, longitude.
TEST_F(CityRecordsTest, SearchAnswersFillTheFoundCities) {
  // The state is empty, but its line must be there: the fields are told apart by position, and a
  // dropped blank line would shift those after it.
  const std::string city_a = "Paris\r\n\r\nFrance\r\n100\r\n48.85\r\n2.35";
  const std::string city_b = "Paris\r\nTX\r\nUSA\r\n200\r\n0\r\n0";
  const struct {
    const char* name;
    std::string answer;
    bool result;
    int found;    // found cities afterwards (-1: the earlier list is kept)
    int message;  // standard message shown, -1 none
  } cases[] = {
      {"two cities", "[START]\r\n2\r\n" + city_a + "\r\n" + city_b, true, 2, -1},
      {"trailing line end", "[START]\r\n1\r\n" + city_a + "\r\n", true, 1, -1},
      {"second cut off", "[START]\r\n2\r\n" + city_a + "\r\nLyon\r\n\r\nFrance", true, 1, -1},
      {"count beyond the fields", "[START]\r\n2000000000\r\n" + city_a, true, 1, -1},
      {"first cut off", "[START]\r\n1\r\nParis\r\n\r\nFrance\r\n100\r\n48.85", true, 0, -1},
      {"nothing found", "[START]\r\n0", false, -1, -1},
      {"count not a number", "[START]\r\nnone\r\n" + city_a, false, -1, -1},
      {"no marker", "[STOP]\r\n1\r\n" + city_a, false, -1, 7},
      {"marker with a space", "[START] \r\n1\r\n" + city_a, false, -1, 7},
      {"only the marker", "[START]", false, -1, 7},
      {"empty", "", false, -1, 7},
      {"line feeds only", "[START]\n1\n" + city_a, false, -1, 7},
  };
  // The announced count is an upper limit: reading stops at the last city with all six fields, so
  // a count of 2000000000 with six fields gives one city. True means that the answer was accepted,
  // not that a city came of it; with its only city cut off the result is true and the found list
  // is empty.
  for (const auto& c : cases) {
    Cities list;
    std::vector<int> shown;
    list.hooks.show_message = [&](int n) { shown.push_back(n); };
    // An earlier found city shows whether the old results are replaced. "First cut off" ends with
    // 0 cities, so they were cleared; "nothing found" still has this 1, so they were kept.
    list.Add_New_City("Earlier", "", "X", "1", "1", "1", true);
    EXPECT_EQ(list.Get_Cities_From_Content(c.answer), c.result) << c.name;
    EXPECT_EQ(list.Founded_Count(), c.found < 0 ? 1 : c.found) << c.name;
    // Message 7 belongs to an answer whose first line is not exactly the marker, or that has
    // nothing after it. A count of zero or one that is not a number also gives false, but without
    // a message. Line feeds alone do not separate lines, so that answer has no valid marker line.
    EXPECT_EQ(shown, c.message < 0 ? std::vector<int>{} : std::vector<int>{c.message}) << c.name;
  }

  EXPECT_TRUE(cities_.Get_Cities_From_Content("[START]\r\n2\r\n" + city_a + "\r\n" + city_b));
  EXPECT_EQ(cities_.Founded_City_Name(0), "Paris");
  EXPECT_EQ(cities_.Founded_State(0), "");
  EXPECT_EQ(cities_.Founded_Country(1), "USA");
  EXPECT_EQ(cities_.Founded_Code(1), "200");
  EXPECT_EQ((*cities_.founded()[0])["latitude"], Value("48.85"));
  // The second city came with "0" for both coordinates, which are left out here just as
  // Add_New_City leaves them out.
  EXPECT_FALSE(cities_.founded()[1]->has("latitude"));
  EXPECT_FALSE(cities_.founded()[1]->has("longitude"));
  EXPECT_EQ(cities_.City_Count(), 0) << "found cities do not join the list by themselves";
  EXPECT_TRUE(app().alerts().empty());
}

// The record is filled with each kind of value the list uses (text, integer, real, boolean, nested
// dictionary and array) so that a type lost in writing or reading shows up in the comparison.
TEST_F(CityRecordsTest, TheListFileKeepsEveryValueTypeAndTheSelectedMarks) {
  cities_.Add_Default_Cities();
  cities_.Add_New_City("Lisboa", "", "Portugal", "300", "38.72", "-9.14", false);
  CityRecord& r = *cities_.City_Pointer(2);
  r["selected"] = true;
  (*cities_.City_Pointer(0))["selected"] = false;
  r["date_time"] = Value::real(-3600.0);
  // These characters have a meaning in XML, so they must be escaped on writing and restored on
  // reading.
  r["observation_city"] = "Lisboa & <Porto>";
  r["current_weather"] = Value(Dict{{"image", Value::integer(3)},
                                    {"description", Value("N/A")},
                                    {"temperature", Value::integer(-4)},
                                    {"pressure", Value::real(30.0)},
                                    {"visibility", Value::real(9.5)}});
  Array parts;
  for (int p = 0; p < 8; ++p)
    parts.push_back(Value(Dict{{"date_time", Value::real(1.36e9 + p * 21600)},
                               {"part_of_day", Value::integer(p % 4 + 1)},
                               {"dew_point", Value::real(p * 1.1f)},
                               {"precip_total", Value::real(0.0)}}));
  r["forecast_48_hours"] = Value(parts);
  r["forecast_15_days"] = Value(Array{Value(Dict{{"uv_index", Value("5 Moderate")}})});
  // Turns this city's integer stamp into a real one, while city 0 keeps the integer. The file must
  // bring back both types.
  cities_.Set_Param_Double(1, "last_update_current", 1362493800.25);

  cities_.write_to_file(Path("Cities8.tmp"));
  Cities back;
  back.load_from_file(Path("Cities8.tmp"));
  ASSERT_EQ(back.City_Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(*back.City_Pointer(i), *cities_.City_Pointer(i)) << i;
  // The types are asked for directly, because a reader such as Last_Update_Current answers a
  // double for both and would hide a change.
  EXPECT_TRUE(back.Get_Param(0, "last_update_current").isInteger());
  EXPECT_TRUE(back.Get_Param(1, "last_update_current").isReal());
  EXPECT_TRUE(back.Get_Param_Current(2, "pressure").isReal());
  EXPECT_EQ(back.Get_Param(2, "selected"), Value(true));
  // A stored false stays a key of its own and does not turn into a missing one.
  EXPECT_EQ(back.Get_Param(0, "selected"), Value(false));
  EXPECT_TRUE(back.founded().empty());

  // Records read back can be changed in place.
  (*back.City_Pointer(2))["current_weather"]["temperature"] = Value::integer(10);
  EXPECT_EQ(back.Get_Param_Current(2, "temperature"), Value::integer(10));
}

// Reads a list file kept with the test data, so reading is checked apart from the writer. The
// expected values below repeat that file's contents; changing one means changing the other.
TEST_F(CityRecordsTest, AStoredListFileIsReadWithItsTypes) {
  std::string fixture = std::string(CIRRODYNE_TEST_DATA) + "/startup/Cities8.tmp";
  cities_.load_from_file(fixture);
  ASSERT_EQ(cities_.City_Count(), 3);
  EXPECT_EQ(cities_.City_Name(0), "New York");
  EXPECT_EQ(cities_.Get_Param(0, "last_update_current"), Value::integer(-1));
  EXPECT_EQ(cities_.Last_Update_Current(0), -1.0);
  EXPECT_EQ(cities_.City_Name(1), "São Paulo");
  EXPECT_EQ(cities_.Get_Param(1, "selected"), Value(true));
  EXPECT_EQ(cities_.Get_Param(1, "date_time"), Value::real(-10800.0));
  EXPECT_EQ(cities_.Get_Param_Current(1, "temperature"), Value::integer(81));
  EXPECT_EQ(cities_.Get_Param_Current(1, "pressure"), Value::real(29.92));
  EXPECT_EQ(cities_.Get_Param_Current(1, "visibility"), Value::real(6.0));
  EXPECT_EQ(cities_.Get_Param_Forecast_48(1, 1, "dew_point"), Value::real(70.5));
  EXPECT_EQ(cities_.Get_Param_Forecast_15(1, 0, "uv_index"), Value("9 Very High"));
  EXPECT_EQ(cities_.Get_Param_Forecast_15(1, 0, "temp_high"), Value::integer(88));
  EXPECT_EQ(cities_.Last_Update_Forecast(1), 1362493800.5);
  EXPECT_EQ(cities_.Get_Param(1, "last_update_satellite_2"), Value::real(-1.0));
  // Letters outside ASCII and escaped markup in one name check the decoding of both.
  EXPECT_EQ(cities_.Get_Param(2, "city_name"), Value("Tromsø & Co <Nord>"));
  EXPECT_FALSE(cities_.Need_Update_Current(2));
  EXPECT_TRUE(app().alerts().empty());

  // Written again, it reads back equal.
  cities_.write_to_file(Path("again.plist"));
  Cities again;
  again.load_from_file(Path("again.plist"));
  EXPECT_EQ(again.City_Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(*again.City_Pointer(i), *cities_.City_Pointer(i));
}

// Three kinds of unusable file: a valid property list whose root is not an array, bytes that are
// no property list, and text that is not valid UTF-8. Each ends with the two default cities and no
// alert.
TEST_F(CityRecordsTest, AListFileThatCannotBeUsedGivesTheDefaultCities) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"root dict", platform::PropertyList::serialize(Value(Dict{{"a", Value("b")}}))},
      {"garbage", "not a property list"},
      {"non-UTF-8",
       "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><dict><key>city_name"
       "</key><string>\xff\xfe</string></dict></array></plist>"},
  };
  for (const auto& c : cases) {
    Write_File("Cities8.tmp", c.bytes);
    Cities list;
    // This city must be gone after loading, which shows that a failed load replaces the earlier
    // content instead of adding to it.
    list.Add_New_City("Stale", "", "X", "1", "1", "1", false);
    list.load_from_file(Path("Cities8.tmp"));
    ASSERT_EQ(list.City_Count(), 2) << c.name;
    EXPECT_EQ(list.City_Name(0), "New York") << c.name;
    EXPECT_EQ(list.City_Name(1), "Moscow") << c.name;
    // The unusable file is kept aside, since the next save replaces it.
    EXPECT_EQ(Read_Text("Cities8.tmp.unreadable"), c.bytes) << c.name;
  }
  // A missing file also gives the default cities, but there are no bytes to keep, so no file is
  // put aside.
  Cities missing;
  missing.load_from_file(Path("none.plist"));
  EXPECT_EQ(missing.City_Count(), 2);
  EXPECT_FALSE(platform::Files::exists(Path("none.plist.unreadable")));

  // An empty array is a list without cities; elements that are not records are left out.
  Write_File("Cities8.tmp", platform::PropertyList::serialize(Value(Array{})));
  Cities empty;
  empty.load_from_file(Path("Cities8.tmp"));
  // Zero cities is a valid state to load: the defaults stand in for an unusable file, not for an
  // empty list.
  EXPECT_EQ(empty.City_Count(), 0);
  Write_File("Cities8.tmp", platform::PropertyList::serialize(
                                Value(Array{Value("x"), Value(Dict{{"code", Value("7")}})})));
  empty.load_from_file(Path("Cities8.tmp"));
  // The text element is skipped without leaving a gap, so the record behind it gets index 0.
  ASSERT_EQ(empty.City_Count(), 1);
  EXPECT_EQ(empty.Code(0), "7");
  EXPECT_TRUE(app().alerts().empty()) << "silently";
}
