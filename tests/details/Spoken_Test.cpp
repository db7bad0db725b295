// What a screen reader says of the detailed box's blocks and of the city information box: the
// texts as tables, and the accessibility tree of the filled boxes in English and Russian.
#include "Details_Fixture.h"
#include "app/Localization.h"
#include "details/Detail_Elements.h"
#include "home/Main_Form.h"
#include "platform/access/AccessibleTree.h"

namespace {

using details::Spoken_Lines;

// The pieces come out in a fixed order, joined with ", ", and a missing one takes its separator
// with it. Zero counts as a value: a temperature of 0 with no part, precipitation or condition
// gives "January 4, Monday, 0 degrees".
TEST(DetailsSpoken, ADayPartSaysItsDatePartTemperaturePrecipitationAndCondition) {
  const struct {
    const char* date;
    const char* part;
    // std::nullopt means the forecast has no such number and drops the phrase, while 0 is spoken,
    // as in "0% chance of precipitation".
    std::optional<int> temperature, precip;
    const char* condition;
    // Caption and value pairs said after the condition. A pair with an empty value is dropped,
    // like UV in the "Evening" case, but "N/A" is ordinary text and is read out.
    Spoken_Lines more;
    const char* spoken;
  } cases[] = {
      {"",
       "Tonight",
       41,
       20,
       "Showers",
       {},
       "Tonight, 41 degrees, 20% chance of precipitation, Showers"},
      {"January 4, Monday",
       "Morning",
       -3,
       0,
       "Snow",
       {},
       "January 4, Monday, Morning, -3 degrees, 0% chance of precipitation, Snow"},
      {"January 4, Monday", "", 0, std::nullopt, "", {}, "January 4, Monday, 0 degrees"},
      {"", "Night", std::nullopt, 100, "Rain", {}, "Night, 100% chance of precipitation, Rain"},
      {"",
       "Evening",
       50,
       30,
       "Fog",
       {{"Wind", "10 mph NW"}, {"Humidity", "N/A"}, {"UV", ""}},
       "Evening, 50 degrees, 30% chance of precipitation, Fog, Wind: 10 mph NW, Humidity: N/A"},
      {"", "", std::nullopt, std::nullopt, "", {}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(details::Spoken_Part(c.date, c.part, c.temperature, c.precip, c.condition, c.more),
              c.spoken);
}

// Here a colon, not a comma, follows the date, and it goes when either side of it is empty: a date
// alone stays "January 5, Tuesday". "degrees" is said once, after the last temperature present:
// "high 44, low 35 degrees", but "high 44 degrees" when the low is missing.
TEST(DetailsSpoken, ADaySaysItsDateThenItsHighLowPrecipitationAndCondition) {
  const struct {
    const char* date;
    std::optional<int> high, low, precip;
    const char* condition;
    Spoken_Lines more;
    const char* spoken;
  } cases[] = {
      {"January 4, Monday",
       44,
       35,
       0,
       "Sunny",
       {},
       "January 4, Monday: high 44, low 35 degrees, 0% chance of precipitation, Sunny"},
      {"January 5, Tuesday",
       44,
       std::nullopt,
       std::nullopt,
       "",
       {},
       "January 5, Tuesday: high 44 degrees"},
      {"January 5, Tuesday",
       std::nullopt,
       -12,
       std::nullopt,
       "",
       {},
       "January 5, Tuesday: low -12 degrees"},
      {"January 5, Tuesday",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       "",
       {},
       "January 5, Tuesday"},
      {"",
       68,
       50,
       40,
       "Rain",
       {{"UV", "5 Moderate"}},
       "high 68, low 50 degrees, 40% chance of precipitation, Rain, UV: 5 Moderate"},
      {"", std::nullopt, std::nullopt, std::nullopt, "", {}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(details::Spoken_Day(c.date, c.high, c.low, c.precip, c.condition, c.more), c.spoken);
}

// An empty value removes its caption too, whereas an empty caption leaves the bare value without a
// colon. When nothing is left the result is an empty string, with no stray separators.
TEST(DetailsSpoken, CaptionsAreSaidWithTheirValuesAndEmptyOnesLeftOut) {
  const struct {
    Spoken_Lines lines;
    const char* spoken;
  } cases[] = {
      {{{"Sunrise Time", "07:20 AM"}, {"Sunset Time", "04:45 PM"}},
       "Sunrise Time: 07:20 AM, Sunset Time: 04:45 PM"},
      {{{"Reporting Station", ""}, {"Latitude", "40.71 N"}}, "Latitude: 40.71 N"},
      {{{"", "40.71 N"}}, "40.71 N"},
      {{{"Local Time", ""}}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(details::Spoken_Captions(c.lines), c.spoken);
}

class SpokenTreeTest : public DetailsTest {
 protected:
  // The names of the tree's nodes as a screen reader gets them, translated as the window does.
  std::vector<std::string> Names() {
    // The tree is built anew on each call, so the names reflect the box as it is at that moment; a
    // list taken before a scroll or a touch has to be fetched again.
    platform::AccessibleTree tree(*app_);
    tree.setTranslator([](const std::string& english) { return Localized(english); });
    std::vector<std::string> out;
    auto snapshot = tree.build();
    for (const auto& n : snapshot->nodes) out.push_back(n.name);
    return out;
  }
  // Compares whole names, so a missing piece, a wrong unit or a changed order fails the match. A
  // small block's name cannot pass for the longer one of its enlarged view.
  static bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }
};

// Each block of the small box and of the enlarged view, and the open information box, is one
// node whose name is what the block shows, said in the interface language.
TEST_F(SpokenTreeTest, TheFilledBoxesAreReadInTheInterfaceLanguage) {
  // Both rows expect the same forecast. The Russian one also changes units, so 50°F is read as 10
  // and 10 mph as 16 км/ч, while the condition and the wind direction stay as the data gives them.
  const struct {
    const char* lang;
    // In `small`, entry 0 is the day part's page and entry 1 the whole day's; the checks below
    // rely on that order.
    std::vector<std::string> small, big_48, big_15, info;
  } cases[] = {
      {"en",
       {"December 6, Saturday, Morning, 50 degrees, 30% chance of precipitation, Fog",
        "December 6, Saturday: high 68, low 50 degrees, 40% chance of precipitation, Rain"},
       {"December 6, Saturday, Morning, 50 degrees, 30% chance of precipitation, Fog, "
        "Visibility: 10 ml, Wind: 10 mph NW, Comfort: 41°F, Humidity: 80%, Dew Point: 32°F"},
       {"December 6, Saturday: high 68, low 50 degrees, 40% chance of precipitation, Rain, "
        "Wind: 20 mph S, UV: 5 Moderate, Humidity: 65%, Comfort: 70°F"},
       {"Local Time: 02:46 AM / Sep 9 Sun, Reporting Station: Central Park, NY, USA, "
        "Sunrise Time: 11:30 AM, Sunset Time: 12:16 AM, Latitude: 40.72 N, Longitude: 74.00 W"}},
      {"ru",
       {"6 декабря, суббота, Утро, температура 10, вероятность осадков 30%, Fog",
        "6 декабря, суббота: температура днём 20, ночью 10, вероятность осадков 40%, Rain"},
       {"6 декабря, суббота, Утро, температура 10, вероятность осадков 30%, Fog, "
        "Видимость: 16 км, Ветер: 16 км/ч NW, Ощущается: 5°C, Влажность: 80%, Точка росы: 0°C"},
       {"6 декабря, суббота: температура днём 20, ночью 10, вероятность осадков 40%, Rain, "
        "Ветер: 32 км/ч S, УФ: 5 Moderate, Влажность: 65%, Ощущается: 21°C"},
       {"Местное время: 02:46 / 9 сент. вс, Метеостанция: Central Park, NY, USA, Восход: 11:30, "
        "Закат: 00:16, Широта: 40.72 N, Долгота: 74.00 W"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    // The configuration is shared by both passes, so each sets its own language, and does so
    // before Start() and the forecast data.
    platform::config().lang = c.lang;
    Interface& iface = Start();
    Set_Forecast(Full_Part(Saturday, 1), Full_Day(Saturday));
    box().Draw_Detailed_48_View();
    box().Draw_Forecast_15_View();
    // The small box shows one page at a time: the other lies outside it and is not read.
    std::vector<std::string> names = Names();
    EXPECT_TRUE(Has(names, c.small[0])) << c.small[0];
    EXPECT_FALSE(Has(names, c.small[1])) << c.small[1];
    // One page width to the side brings the whole day's block into view.
    box().setContentOffset({Detailed_Page_Width, 0});
    names = Names();
    EXPECT_TRUE(Has(names, c.small[1])) << c.small[1];
    box().setContentOffset({0, 0});

    for (int page : {0, 1}) {
      // The setting picks which view the touch enlarges, so it is set first: 0 for the 48-hour
      // view, 1 for the 15-day one.
      iface.settings.main_forecast = page;
      box().touchProcess();
      names = Names();
      for (const std::string& name : page == 0 ? c.big_48 : c.big_15)
        EXPECT_TRUE(Has(names, name)) << name;
      // A second touch closes the enlarged view, so the next pass, and the information box after
      // the loop, start from the small box.
      box().touchProcess();
    }

    // The record is filled before the box opens, so that its text is made from these values; the
    // three observation fields are read as one, "Central Park, NY, USA".
    auto record = iface.cities->City_Pointer(0);
    (*record)["date_time"] = platform::Value(3600.0);
    (*record)["observation_city"] = platform::Value("Central Park");
    (*record)["observation_state"] = platform::Value("NY");
    (*record)["observation_country"] = platform::Value("USA");
    iface.main_form->Open_Info();
    // Names() returns only strings, and the checks here need the node's role and children as well.
    platform::AccessibleTree tree(*app_);
    tree.setTranslator([](const std::string& english) { return Localized(english); });
    auto snapshot = tree.build();
    // Points into the snapshot's nodes, so it is valid only while `snapshot` lives.
    const platform::AccessibleNode* info = nullptr;
    for (const auto& n : snapshot->nodes)
      if (n.name == c.info[0]) info = &n;
    // Stops the test before the null pointer is used; a failure in English therefore also skips
    // the Russian pass.
    ASSERT_NE(info, nullptr) << c.info[0];
    // The box is a panel: its labels stay inside it, each on its own.
    EXPECT_EQ(info->role, platform::atspi::Role_Panel);
    EXPECT_FALSE(info->children.empty());
  }
}

}  // namespace
