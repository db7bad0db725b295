// Tests of the Open-Meteo mapping on recorded forecast answers against golden protocol answers,
// and of the WMO code and description tables in every language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "City_Table.h"
#include "Descriptions.h"
#include "Open_Meteo.h"
#include "Weather_Answers.h"
#include "Wmo_Codes.h"
#include "server/Server_Process.h"
#include "support/Expected_Output.h"

using namespace server_test;

namespace {

std::string Data_Dir() {
  return std::string(CIRRODYNE_TEST_DATA) + "/server/open_meteo/";
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const City_Table& Table() {
  static City_Table table = [] {
    City_Table t;
    std::string error;
    t.Load(Server_Data(), error);
    return t;
  }();
  return table;
}

// The answer as one field a line, so that a mismatch shows the field that differs.
std::string Lines(const std::string& answer) {
  std::string out;
  int i = 0;
  for (const auto& f : Fields(answer)) out += std::to_string(i++) + ": " + f + "\n";
  return out;
}

// Compares with the golden file, one field a line.
void Expect_Golden(const std::string& answer, const std::string& golden) {
  test_support::Expect_Text_Matches_File(Lines(answer), Data_Dir() + golden);
}

struct Golden_Case {
  const char* city;
  const char* recorded;
  bool detailed;
  const char* lang;
  const char* golden;
};

class RecordedAnswers : public ::testing::TestWithParam<Golden_Case> {};

TEST_P(RecordedAnswers, MapToTheGoldenProtocolAnswer) {
  const Golden_Case& c = GetParam();
  const City* city = Table().By_Code(c.city);
  ASSERT_NE(city, nullptr);
  std::string json = Read(Data_Dir() + c.recorded), error;
  auto answer = c.detailed ? Open_Meteo::Detailed(*city, json, Fixed_Clock, c.lang, error)
                           : Open_Meteo::Expanded_15(*city, json, Fixed_Clock, c.lang, error);
  ASSERT_TRUE(answer) << error;
  EXPECT_EQ(Fields(*answer).size(), c.detailed ? 121u : 182u);
  Expect_Golden(*answer, c.golden);
}

INSTANTIATE_TEST_SUITE_P(
    OpenMeteo, RecordedAnswers,
    ::testing::Values(
        Golden_Case{"24384", "new_york_detailed.json", true, "en", "new_york_detailed.golden"},
        Golden_Case{"74456", "moscow_detailed.json", true, "ru", "moscow_detailed.golden"},
        Golden_Case{"24384", "sparse_detailed.json", true, "de", "sparse_detailed.golden"},
        Golden_Case{"24384", "new_york_daily.json", false, "en", "new_york_daily.golden"},
        Golden_Case{"74456", "moscow_daily.json", false, "ru", "moscow_daily.golden"}),
    [](const auto& test) {
      std::string n = test.param.golden;
      return n.substr(0, n.find('.'));
    });

TEST(OpenMeteo, NewYorkAtNineInTheMorningShowsItsRecordedCurrentConditions) {
  std::string json = Read(Data_Dir() + "new_york_detailed.json"), error;
  auto f = Fields(*Open_Meteo::Detailed(*Table().By_Code("24384"), json, Fixed_Clock, "en", error));
  EXPECT_EQ(f[1], "New York");
  EXPECT_EQ(f[4], "050320240900");  // 14:00 UTC is 09:00 in New York (UTC-5)
  EXPECT_EQ(f[5], "25");            // code 61 by day: rain
  EXPECT_EQ(f[6], "Light Rain");
  EXPECT_EQ(f[7], "39");      // 38.7 °F
  EXPECT_EQ(f[8], "32");      // felt 31.8 °F
  EXPECT_EQ(f[9], "11");      // 11.3 mph
  EXPECT_EQ(f[10], "29.81");  // 1009.4 hPa
  EXPECT_EQ(f[11], "WSW");    // 247°
  EXPECT_EQ(f[12], "71");
  EXPECT_EQ(f[13], "10.0");  // 52800 ft
  EXPECT_EQ(f[14], "30");
  EXPECT_EQ(f[16], "");
  EXPECT_EQ(f[17], "3");  // Tuesday
  EXPECT_EQ(f[18], "1");  // the morning, the part the city is in
}

TEST(OpenMeteo, NullAndMissingValuesBecomeNotAvailable) {
  std::string json = Read(Data_Dir() + "moscow_detailed.json"), error;
  auto f = Fields(*Open_Meteo::Detailed(*Table().By_Code("74456"), json, Fixed_Clock, "en", error));
  EXPECT_EQ(f[4], "050320241700");  // UTC+3
  EXPECT_EQ(f[9], "0");
  EXPECT_EQ(f[11], "CALM");  // no wind: calm, though the direction is null
  EXPECT_EQ(f[13], "N/A");   // visibility null
  std::string sparse = Read(Data_Dir() + "sparse_detailed.json");
  auto s =
      Fields(*Open_Meteo::Detailed(*Table().By_Code("24384"), sparse, Fixed_Clock, "en", error));
  for (int i : {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) EXPECT_EQ(s[i], "N/A") << "field " << i;
  EXPECT_EQ(s[21], "47");   // 8.5 °C at 09:00, the middle of the morning, in °F
  EXPECT_EQ(s[19], "N/A");  // code 42 is no WMO weather code
}

TEST(OpenMeteo, AnswersThatAreNoForecastAreRefusedWithAReason) {
  const City& ny = *Table().By_Code("24384");
  std::string error;
  EXPECT_FALSE(Open_Meteo::Detailed(ny, "<html>busy</html>", Fixed_Clock, "en", error));
  EXPECT_EQ(error, "the answer is not JSON");
  EXPECT_FALSE(
      Open_Meteo::Expanded_15(ny, R"({"latitude":40.7,"longitude)", Fixed_Clock, "en", error));
  std::string refusal = R"({"error":true,"reason":"Latitude must be in range of -90 to 90°."})";
  EXPECT_FALSE(Open_Meteo::Detailed(ny, refusal, Fixed_Clock, "en", error));
  EXPECT_EQ(error, "the upstream refused: Latitude must be in range of -90 to 90°.");
  // An object without any data gives a complete answer of N/A values, never invented numbers.
  auto empty = Open_Meteo::Expanded_15(ny, "{}", Fixed_Clock, "en", error);
  ASSERT_TRUE(empty);
  auto f = Fields(*empty);
  ASSERT_EQ(f.size(), 182u);
  EXPECT_EQ(f[2], "3-03-05-2024");
  for (int i = 3; i < 14; ++i) EXPECT_EQ(f[i], "N/A") << "field " << i;
}

TEST(OpenMeteo, RequestsAskForTheProtocolUnitsAndTheCityZone) {
  const City& ny = *Table().By_Code("24384");
  std::string d = Open_Meteo::Detailed_Request(ny);
  EXPECT_EQ(d.rfind("/v1/forecast?latitude=40.7", 0), 0u) << d;
  for (const char* part :
       {"temperature_unit=fahrenheit", "wind_speed_unit=mph", "precipitation_unit=inch",
        "timezone=America%2FNew_York", "current=", "hourly=", "past_days=1"})
    EXPECT_NE(d.find(part), std::string::npos) << part;
  std::string daily = Open_Meteo::Daily_Request(ny);
  EXPECT_NE(daily.find("forecast_days=16"), std::string::npos);
  EXPECT_NE(daily.find("uv_index_max"), std::string::npos);
}

TEST(WmoCodes, EveryCodeHasADayAndANightPictureThatAgreeWithTheSky) {
  const std::set<int> night_only = {17, 18, 19, 20, 21, 22, 23};
  const std::set<int> day_only = {34, 16, 24, 10, 15, 33, 36, 27, 4};
  int known = 0;
  for (const int* c = Wmo_Codes::Known_Begin(); c != Wmo_Codes::Known_End(); ++c, ++known) {
    for (bool night : {false, true}) {
      auto sky = Wmo_Codes::Sky_Of(*c, night);
      ASSERT_TRUE(sky) << *c;
      EXPECT_GE(sky->picture, 1) << *c;
      EXPECT_LE(sky->picture, 36) << *c;
      EXPECT_NE(sky->picture, 2) << "no 'noreport' for a known code " << *c;
      if (night) {
        EXPECT_FALSE(day_only.count(sky->picture)) << *c;
      } else {
        EXPECT_FALSE(night_only.count(sky->picture)) << *c;
      }
      EXPECT_EQ(sky->precipitation, *c >= 51) << *c;
      const auto& texts = Descriptions::English_Texts();
      EXPECT_NE(std::find(texts.begin(), texts.end(), sky->description), texts.end()) << *c;
    }
  }
  EXPECT_EQ(known, 28);
  struct Case {
    int code;
    bool night;
    int picture;
    const char* text;
  };
  for (Case k :
       {Case{0, false, 34, "Sunny"}, Case{0, true, 17, "Clear"}, Case{1, true, 19, "Mostly Clear"},
        Case{2, true, 21, "Partly Cloudy"}, Case{3, false, 1, "Cloudy"}, Case{45, true, 3, "Fog"},
        Case{48, false, 12, "Freezing Fog"}, Case{53, true, 22, "Drizzle"},
        Case{65, false, 8, "Heavy Rain"}, Case{67, false, 30, "Freezing Rain"},
        Case{75, false, 9, "Heavy Snow"}, Case{82, false, 8, "Heavy Showers"},
        Case{95, false, 36, "Thunderstorms"}, Case{95, true, 23, "Thunderstorms"},
        Case{99, true, 6, "Thunderstorms with Hail"}}) {
    auto sky = Wmo_Codes::Sky_Of(k.code, k.night);
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->picture, k.picture) << k.code << " night " << k.night;
    EXPECT_EQ(sky->description, k.text) << k.code;
  }
  for (int unknown : {-1, 4, 42, 60, 100}) EXPECT_FALSE(Wmo_Codes::Sky_Of(unknown, false));
}

TEST(WmoCodes, EveryCodeByDayAndByNightReadsInEveryLanguage) {
  for (const int* c = Wmo_Codes::Known_Begin(); c != Wmo_Codes::Known_End(); ++c)
    for (bool night : {false, true}) {
      auto sky = Wmo_Codes::Sky_Of(*c, night);
      ASSERT_TRUE(sky) << *c;
      EXPECT_EQ(Descriptions::Translate(sky->description, "en"), sky->description);
      for (const auto& lang : Descriptions::Languages()) {
        std::string text = Descriptions::Translate(sky->description, lang);
        EXPECT_FALSE(text.empty()) << *c << " " << lang;
        EXPECT_NE(text, sky->description) << *c << (night ? " night " : " day ") << lang;
      }
    }
}

TEST(Descriptions, EveryTextHasItsOwnWordsInEveryLanguage) {
  ASSERT_EQ(Descriptions::Languages().size(), 8u);
  for (const auto& lang : Descriptions::Languages()) {
    std::set<std::string> seen;
    for (const auto& english : Descriptions::English_Texts()) {
      std::string t = Descriptions::Translate(english, lang);
      EXPECT_FALSE(t.empty()) << lang << " " << english;
      EXPECT_NE(t, english) << lang << " has no text of its own for " << english;
      seen.insert(t);
    }
    // Distinct English texts may share a translation (rain and snow), but not many of them.
    EXPECT_GE(seen.size() + 4, Descriptions::English_Texts().size()) << lang;
  }
  EXPECT_EQ(Descriptions::Translate("Sunny", "ru"), "Солнечно");
  EXPECT_EQ(Descriptions::Translate("Sunny", "de-AT"), "Sonnig");
  EXPECT_EQ(Descriptions::Translate("Sunny", "pt-PT"), "Sol");
  EXPECT_EQ(Descriptions::Translate("Sunny", "pt_PT"), "Sol");
  EXPECT_EQ(Descriptions::Translate("Sunny", "pt-BR"), "Ensolarado");
  EXPECT_EQ(Descriptions::Translate("Sunny", "en"), "Sunny");
  EXPECT_EQ(Descriptions::Translate("Sunny", "ja"), "Sunny");
  EXPECT_EQ(Descriptions::Translate("N/A", "ru"), "N/A");
}

TEST(Descriptions, TheSyntheticWeatherSpeaksTheRequestLanguage) {
  const City& moscow = *Table().By_Code("74456");
  auto en = Fields(Weather_Answers::Detailed(moscow, Fixed_Clock, "en"));
  auto ru = Fields(Weather_Answers::Detailed(moscow, Fixed_Clock, "ru"));
  ASSERT_EQ(en.size(), ru.size());
  EXPECT_EQ(ru[6], Descriptions::Translate(en[6], "ru"));
  EXPECT_NE(ru[6], en[6]);
  auto days = Fields(Weather_Answers::Expanded_15(moscow, Fixed_Clock, "pl"));
  auto days_en = Fields(Weather_Answers::Expanded_15(moscow, Fixed_Clock, "en"));
  EXPECT_EQ(days[4], Descriptions::Translate(days_en[4], "pl"));
  EXPECT_NE(days[4], days_en[4]);
}

}  // namespace
