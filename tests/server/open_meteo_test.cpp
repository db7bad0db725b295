// Tests of the Open-Meteo mapping on recorded forecast answers against golden protocol answers,
// and of the WMO code and description tables in every language.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "City_Table.h"
#include "Descriptions.h"
#include "Gateway_Limits.h"
#include "Open_Meteo.h"
#include "Weather_Answers.h"
#include "Wmo_Codes.h"
#include "server/Server_Process.h"
#include "support/Expected_Output.h"

using namespace server_test;

namespace {

// Feeds recorded and hand-made Open-Meteo JSON straight into the mapping functions, without
// starting a server, and checks the protocol answer field by field. An answer is split by Fields
// into a vector whose indexes the checks rely on: a detailed answer has 17 leading fields and then
// eight day parts of 13, a 15-day answer has 2 leading fields and then fifteen days of 12. The
// recordings belong to the moment of Fixed_Clock, so clock and recorded files must change
// together. Later tests walk the WMO code table and the translations, and compare the live mapping
// with the synthetic answers of Weather_Answers.
std::string Data_Dir() {
  return std::string(CIRRODYNE_TEST_DATA) + "/server/open_meteo/";
}

// Binary mode keeps the bytes as they were recorded. A file that cannot be opened gives an empty
// string, which then shows up as a failed mapping and not as an error here.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The table is loaded on first use and then lives to the end of the program, so tests can hold
// references to its cities without copying them.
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
  // The numbers start at 0 and equal the indexes used in the checks below, so a golden line
  // beginning "11: " is the field a test reads as f[11].
  std::string out;
  int i = 0;
  for (const auto& f : Fields(answer)) out += std::to_string(i++) + ": " + f + "\n";
  return out;
}

// Compares with the golden file, one field a line.
void Expect_Golden(const std::string& answer, const std::string& golden) {
  test_support::Expect_Text_Matches_File(Lines(answer), Data_Dir() + golden);
}

// One recorded forecast and the answer expected for it. Both file names are relative to
// Data_Dir(), and detailed chooses between Open_Meteo::Detailed and Open_Meteo::Expanded_15, so it
// must agree with the kind of forecast that was recorded.
struct Golden_Case {
  const char* city;
  const char* recorded;
  bool detailed;
  const char* lang;
  const char* golden;
};

// Has no state of its own; it only carries the Golden_Case to the test body.
class RecordedAnswers : public ::testing::TestWithParam<Golden_Case> {};

// Each recording is mapped twice, once as received and once after Kept has reduced it. The second
// pass proves that Kept drops nothing the mapping reads: a variable newly used by the mapping but
// not kept would make the two answers differ.
TEST_P(RecordedAnswers, MapToTheGoldenProtocolAnswer) {
  const Golden_Case& c = GetParam();
  const City* city = Table().By_Code(c.city);
  ASSERT_NE(city, nullptr);
  std::string json = Read(Data_Dir() + c.recorded), error;
  auto answer = c.detailed ? Open_Meteo::Detailed(*city, json, Fixed_Clock, c.lang, error)
                           : Open_Meteo::Expanded_15(*city, json, Fixed_Clock, c.lang, error);
  // This has to be an ASSERT, because the lines below dereference the answer.
  ASSERT_TRUE(answer) << error;
  // 17 + 8 * 13 = 121 fields for the day parts, 2 + 15 * 12 = 182 for the days.
  EXPECT_EQ(Fields(*answer).size(), c.detailed ? 121u : 182u);
  Expect_Golden(*answer, c.golden);
  // What the gateway keeps of the answer maps to the same answer.
  auto kept = Open_Meteo::Kept(json);
  ASSERT_TRUE(kept);
  EXPECT_LT(kept->size(), json.size());
  auto again = c.detailed ? Open_Meteo::Detailed(*city, *kept, Fixed_Clock, c.lang, error)
                          : Open_Meteo::Expanded_15(*city, *kept, Fixed_Clock, c.lang, error);
  // Compares the two optionals themselves, so a second mapping that fails and gives no answer is a
  // mismatch too.
  EXPECT_EQ(again, answer);
}

// Starts from a real recording, so that the answer still counts as a forecast, and inflates it in
// each way that could make the kept copy large: an unknown top-level member, an overlong known
// series, an unknown series and overlong strings.
TEST(OpenMeteo, WhatIsKeptLeavesOutWhatIsNotMappedAndBoundsEverySeries) {
  nlohmann::json j = nlohmann::json::parse(Read(Data_Dir() + "new_york_detailed.json"));
  // One MiB of padding alone is sixteen times the 64 KiB allowed for the kept text below.
  j["padding"] = std::string(1 << 20, 'x');
  j["hourly"]["temperature_2m"] = std::vector<double>(100000, 40.5);
  j["hourly"]["unasked"] = std::vector<double>(100000, 1);
  j["current"]["time"] = std::string(1000, '2');
  j["current_units"]["temperature_2m"] = std::string(1000, 'C');
  auto kept = Open_Meteo::Kept(j.dump());
  ASSERT_TRUE(kept);
  EXPECT_LT(kept->size(), 64u * 1024);
  auto k = nlohmann::json::parse(*kept);
  EXPECT_FALSE(k.contains("padding"));
  EXPECT_FALSE(k["hourly"].contains("unasked"));
  // A known series that is too long is cut to the limit, not dropped, while the unknown one beside
  // it disappears altogether.
  EXPECT_EQ(k["hourly"]["temperature_2m"].size(), Gateway_Limits::Series_Entries);
  // Strings are cut as well: the 1000 characters of the time shrink to 32 and those of the unit to
  // 16.
  EXPECT_EQ(k["current"]["time"].get<std::string>().size(), 32u);
  EXPECT_EQ(k["current_units"]["temperature_2m"].get<std::string>().size(), 16u);
  // An empty object is refused here although Expanded_15 maps "{}" to an answer of N/A values, so
  // Kept is the stricter of the two about what counts as a forecast.
  for (const char* not_forecast : {"{}", "[1,2]", "<html>", R"({"error":true,"reason":"x"})"})
    EXPECT_FALSE(Open_Meteo::Kept(not_forecast)) << not_forecast;
}

// Values outside any weather become the protocol's N/A: never a picture, CALM or a number no
// field can hold.
TEST(OpenMeteo, ValuesOutsideAnyWeatherReadAsNotAvailable) {
  const City& ny = *Table().By_Code("24384");
  const std::string recorded = Read(Data_Dir() + "new_york_detailed.json");
  struct Case {
    // A key of the "current" object, whose recorded value is replaced by the one beside it.
    const char* variable;
    double value;
    std::vector<int> missing;  // fields of the answer that read N/A
  };
  // The codes -1 and 100 lie just outside the WMO range of 0 to 99. The huge values cannot be held
  // by an integer; even 1e19 is above the 64-bit signed maximum of about 9.2e18. Wind speed also
  // takes the direction in field 11 with it, since the speed decides between a compass point and
  // CALM, and pressure takes the tendency in field 15.
  const Case cases[] = {
      {"weather_code", 1e300, {5, 6}},
      {"weather_code", -1, {5, 6}},
      {"weather_code", 100, {5, 6}},
      {"wind_speed_10m", -1e308, {9, 11}},
      {"wind_speed_10m", 1e300, {9, 11}},
      {"temperature_2m", 1e300, {7}},
      {"temperature_2m", -1e300, {7}},
      {"apparent_temperature", 1e19, {8}},
      {"pressure_msl", 1e300, {10, 15}},
      {"relative_humidity_2m", 1e300, {12}},
      {"visibility", -1, {13}},
      {"dew_point_2m", -1e308, {14}},
      {"wind_direction_10m", 1e300, {11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + " " + std::to_string(c.value));
    // Parsed afresh for each case, so that one bad value is tested at a time and does not linger
    // into the next case.
    nlohmann::json j = nlohmann::json::parse(recorded);
    j["current"][c.variable] = c.value;
    std::string error;
    auto f = Fields(*Open_Meteo::Detailed(ny, j.dump(), Fixed_Clock, "en", error));
    for (int i : c.missing) EXPECT_EQ(f[i], "N/A") << "field " << i;
    EXPECT_EQ(f[16], "");
  }
  // The limits themselves are weather: 150 °F, a code of 99 (thunder with hail), calm at 0 mph.
  nlohmann::json edge = nlohmann::json::parse(recorded);
  // The accepting side of the same limits: these values must come through, or the range checks
  // have become too tight.
  edge["current"]["temperature_2m"] = 150;
  edge["current"]["weather_code"] = 99;
  edge["current"]["wind_speed_10m"] = 0;
  std::string error;
  auto f = Fields(*Open_Meteo::Detailed(ny, edge.dump(), Fixed_Clock, "en", error));
  EXPECT_EQ(f[7], "150");
  EXPECT_NE(f[5], "N/A");
  EXPECT_EQ(f[11], "CALM");
  // Day parts and days: every hour's code beyond any weather leaves the part's picture N/A.
  nlohmann::json hours = nlohmann::json::parse(recorded);
  // All the hours have to be spoilt, because a part takes the most severe usable code among its
  // hours and a single good one would still give it a picture.
  for (auto& code : hours["hourly"]["weather_code"]) code = 1e300;
  auto h = Fields(*Open_Meteo::Detailed(ny, hours.dump(), Fixed_Clock, "en", error));
  // Fields 19 and 20 are the picture and the description of the first day part, at offsets 2 and 3
  // from its start at 17.
  EXPECT_EQ(h[19], "N/A");
  EXPECT_EQ(h[20], "N/A");
  nlohmann::json days = nlohmann::json::parse(Read(Data_Dir() + "new_york_daily.json"));
  // Entry 0 of the daily series is the first day shown. That day starts at field 2, so its picture
  // and description are fields 3 and 4, its high is field 5 and its UV index is field 12.
  days["daily"]["weather_code"][0] = 1e300;
  days["daily"]["uv_index_max"][0] = 1e300;
  days["daily"]["temperature_2m_max"][0] = 1e300;
  auto d = Fields(*Open_Meteo::Expanded_15(ny, days.dump(), Fixed_Clock, "en", error));
  for (int i : {3, 4, 5, 12}) EXPECT_EQ(d[i], "N/A") << "field " << i;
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
      // Test names may not contain a dot, so the extension is cut off: "moscow_daily.golden"
      // becomes "moscow_daily". The golden names must therefore differ before the dot, or two
      // cases would get the same test name.
      std::string n = test.param.golden;
      return n.substr(0, n.find('.'));
    });

// Spells out by hand what the golden file of the same recording only stores, so that a golden file
// regenerated from a wrong mapping is still caught here.
TEST(OpenMeteo, NewYorkAtNineInTheMorningShowsItsRecordedCurrentConditions) {
  std::string json = Read(Data_Dir() + "new_york_detailed.json"), error;
  auto f = Fields(*Open_Meteo::Detailed(*Table().By_Code("24384"), json, Fixed_Clock, "en", error));
  EXPECT_EQ(f[1], "New York");
  // Day, month, year, hour and minute run together: 05 03 2024 09 00. The 15-day answer puts the
  // month before the day instead.
  EXPECT_EQ(f[4], "050320240900");  // 14:00 UTC is 09:00 in New York (UTC-5)
  EXPECT_EQ(f[5], "25");            // code 61 by day: rain
  EXPECT_EQ(f[6], "Light Rain");
  EXPECT_EQ(f[7], "39");      // 38.7 °F
  EXPECT_EQ(f[8], "32");      // felt 31.8 °F
  EXPECT_EQ(f[9], "11");      // 11.3 mph
  // 1009.4 hPa times 0.02953 is 29.807, shown with two decimals as inches of mercury.
  EXPECT_EQ(f[10], "29.81");  // 1009.4 hPa
  // The sixteen points are 22.5° apart: 247 / 22.5 is 10.98, which rounds to 11, and the eleventh
  // point after N is WSW.
  EXPECT_EQ(f[11], "WSW");    // 247°
  EXPECT_EQ(f[12], "71");
  // 52800 ft divided by 5280 ft in a mile gives 10.0 miles.
  EXPECT_EQ(f[13], "10.0");  // 52800 ft
  EXPECT_EQ(f[14], "30");
  EXPECT_EQ(f[16], "");
  // Weekdays count from Sunday as 1.
  EXPECT_EQ(f[17], "3");  // Tuesday
  EXPECT_EQ(f[18], "1");  // the morning, the part the city is in
}

// Two kinds of gaps are covered: single nulls in an otherwise full recording, and a recording that
// lacks nearly all current values. A gap must stay confined to the fields that depend on it.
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
  // These are the fields of the current conditions. The day parts from field 17 on come from the
  // hourly series and can still hold values, as the next check shows.
  for (int i : {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) EXPECT_EQ(s[i], "N/A") << "field " << i;
  // 8.5 * 1.8 + 32 = 47.3, rounded to 47. The conversion happens in the mapping, because this
  // recording gives its temperatures in Celsius.
  EXPECT_EQ(s[21], "47");   // 8.5 °C at 09:00, the middle of the morning, in °F
  EXPECT_EQ(s[19], "N/A");  // code 42 is no WMO weather code
}

// A failure is reported as an empty optional with the reason in error. The reason distinguishes a
// body that is not JSON from a refusal sent by the service, whose own words are passed on.
TEST(OpenMeteo, AnswersThatAreNoForecastAreRefusedWithAReason) {
  const City& ny = *Table().By_Code("24384");
  std::string error;
  EXPECT_FALSE(Open_Meteo::Detailed(ny, "<html>busy</html>", Fixed_Clock, "en", error));
  EXPECT_EQ(error, "the answer is not JSON");
  // JSON that breaks off in the middle, as after a lost connection, must be refused as a whole and
  // not mapped as far as it goes.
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
  // With no data to take it from, the date still follows from the clock: weekday 3, then month,
  // day and year.
  EXPECT_EQ(f[2], "3-03-05-2024");
  // Fields 3 to 13 are the rest of the first day, whose twelve fields start with the date in field
  // 2.
  for (int i = 3; i < 14; ++i) EXPECT_EQ(f[i], "N/A") << "field " << i;
}

TEST(OpenMeteo, RequestsAskForTheProtocolUnitsAndTheCityZone) {
  const City& ny = *Table().By_Code("24384");
  std::string d = Open_Meteo::Detailed_Request(ny);
  // Searching backwards from position 0 can only match at the start, so this tests a prefix. It
  // stops after 40.7 and leaves the further decimals of the latitude open.
  EXPECT_EQ(d.rfind("/v1/forecast?latitude=40.7", 0), 0u) << d;
  for (const char* part :
       {"temperature_unit=fahrenheit", "wind_speed_unit=mph", "precipitation_unit=inch",
        "timezone=America%2FNew_York", "current=", "hourly=", "past_days=1"})
    EXPECT_NE(d.find(part), std::string::npos) << part;
  std::string daily = Open_Meteo::Daily_Request(ny);
  // One day more than the fifteen that the answer shows.
  EXPECT_NE(daily.find("forecast_days=16"), std::string::npos);
  EXPECT_NE(daily.find("uv_index_max"), std::string::npos);
}

// Walks the whole table by day and by night, then pins chosen codes to exact pictures and texts.
// The walk catches a new entry that breaks a general rule, such as a sun picture at night; the
// list catches a changed entry that still obeys the rules.
TEST(WmoCodes, EveryCodeHasADayAndANightPictureThatAgreeWithTheSky) {
  // Pictures that make sense only at night. This set and the next share no number, and pictures in
  // neither, such as 3 for fog, may appear at both times.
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
      // The table's codes from 51 up are drizzle, rain, snow, showers and thunderstorms; those
      // below are clear sky, clouds and fog.
      EXPECT_EQ(sky->precipitation, *c >= 51) << *c;
      const auto& texts = Descriptions::English_Texts();
      // A description missing from the English list would have no translations, and would reach
      // users of the other languages untranslated.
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
  // The same code can need two pictures, as 95 does with 36 by day and 23 by night, and two texts,
  // as 0 does with Sunny and Clear.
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
  // One number below the range, one above it and three from the gaps between the known codes.
  for (int unknown : {-1, 4, 42, 60, 100}) EXPECT_FALSE(Wmo_Codes::Sky_Of(unknown, false));
}

// A forecast whose afternoon (12-18 local, the part the fixed clock is in at UTC) has these six
// hourly weather codes, by day.
std::string Afternoon_Of(const std::vector<int>& codes) {
  // Builds the three parallel arrays of the hourly object together, since entry n of each must
  // describe the same hour.
  std::string times, values, day;
  for (std::size_t h = 0; h < codes.size(); ++h) {
    const char* comma = h ? "," : "";
    char t[40];
    // The first code gets 12:00 and the sixth 17:00, so six codes fill the afternoon exactly.
    std::snprintf(t, sizeof t, "%s\"2024-03-05T%02zu:00\"", comma, 12 + h);
    times += t;
    values.append(comma).append(std::to_string(codes[h]));
    day.append(comma).append("1");
  }
  // The zero offset makes local time equal to UTC whatever city is passed with it. The clock's
  // 14:00 UTC then lies in the afternoon, although it is morning in the New York of the other
  // tests.
  return R"({"utc_offset_seconds":0,"hourly":{"time":[)" + times + R"(],"weather_code":[)" +
         values + R"(],"is_day":[)" + day + "]}}";
}

// The part's weather is chosen by severity and not by how many hours share a code. One hour of
// thunder outranks five others, because a forecast that hid it behind the commonest weather would
// mislead.
TEST(OpenMeteo, ADayPartShowsTheMostSevereWeatherOfItsHours) {
  struct Case {
    std::vector<int> codes;
    const char* description;
  };
  const Case cases[] = {
      {{65, 65, 65, 65, 65, 80}, "Heavy Rain"},  // five hours of heavy rain, one slight shower
      {{75, 77, 77, 77, 77, 77}, "Heavy Snow"},  // heavy snow beats snow grains
      {{0, 1, 95, 3, 65, 82}, "Thunderstorms"},  // thunder beats heavy rain
      {{61, 63, 61, 0, 0, 0}, "Rain"},           // moderate beats light
      {{61, 80, 81, 0, 0, 0}, "Light Rain"},     // light rain beats showers
      {{80, 55, 53, 51, 45, 3}, "Showers"},      // showers beat drizzle
      {{45, 51, 3, 0, 0, 0}, "Drizzle"},         // drizzle beats fog
      {{3, 45, 2, 1, 0, 0}, "Fog"},              // fog beats clouds
      {{0, 0, 1, 0, 0, 0}, "Mostly Sunny"},      // clouds beat a clear sky
      {{0, 0, 0, 0, 0, 0}, "Sunny"},
      {{42, 0, 0, 0, 0, 0}, "Sunny"},  // a code the table lacks counts for nothing
  };
  const City& city = *Table().By_Code("24384");
  for (const Case& c : cases) {
    std::string error;
    auto answer = Open_Meteo::Detailed(city, Afternoon_Of(c.codes), Fixed_Clock, "en", error);
    ASSERT_TRUE(answer) << error;
    auto f = Fields(*answer);
    // Checks the premise first: if the clock were in another part, field 20 would describe hours
    // that have no codes.
    ASSERT_EQ(f[18], "2");  // the afternoon
    EXPECT_EQ(f[20], c.description) << ::testing::PrintToString(c.codes);
  }
  EXPECT_GT(Wmo_Codes::Severity(99), Wmo_Codes::Severity(95));
  // An unknown code has severity 0 and so loses to a known code with a higher one.
  EXPECT_EQ(Wmo_Codes::Severity(42), 0);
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
        // Languages() leaves English out, since its texts would equal the originals and fail here.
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
      // A set drops duplicates, so its size shows how many translations are distinct; at most four
      // may be lost this way.
      seen.insert(t);
    }
    // Distinct English texts may share a translation (rain and snow), but not many of them.
    EXPECT_GE(seen.size() + 4, Descriptions::English_Texts().size()) << lang;
  }
  EXPECT_EQ(Descriptions::Translate("Sunny", "ru"), "Солнечно");
  // A region without texts of its own falls back to its language, here German. Portuguese has
  // separate texts for Portugal and Brazil, and the region is recognised after a hyphen or an
  // underscore.
  EXPECT_EQ(Descriptions::Translate("Sunny", "de-AT"), "Sonnig");
  EXPECT_EQ(Descriptions::Translate("Sunny", "pt-PT"), "Sol");
  EXPECT_EQ(Descriptions::Translate("Sunny", "pt_PT"), "Sol");
  EXPECT_EQ(Descriptions::Translate("Sunny", "pt-BR"), "Ensolarado");
  EXPECT_EQ(Descriptions::Translate("Sunny", "en"), "Sunny");
  // A language that is not supported gets the English text, not an empty one.
  EXPECT_EQ(Descriptions::Translate("Sunny", "ja"), "Sunny");
  EXPECT_EQ(Descriptions::Translate("N/A", "ru"), "N/A");
}

// Both answers come from the same city and clock, so they describe the same weather and the text
// in one must be the translation of the text in the other.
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

// The texts of an answer (not its numbers, dates and names): descriptions, wind directions, the
// pressure tendency and the UV index's category.
std::vector<std::string> Texts_Of(const std::vector<std::string>& f, bool detailed) {
  std::vector<std::string> out;
  if (detailed) {
    out = {f[6], f[11], f[15]};
    // Steps through the day parts of 13 fields. The bound looks at a part's last field, so a
    // shortened answer ends the loop instead of reading past the end.
    for (std::size_t b = 17; b + 12 < f.size(); b += 13)
      out.insert(out.end(), {f[b + 3], f[b + 6]});
  } else {
    // Steps through the days of 12 fields. The UV field reads like "4 Moderate", and the text
    // after the space is taken. For "N/A" no space is found, npos + 1 wraps to 0 and the whole
    // field is kept.
    for (std::size_t c = 2; c + 11 < f.size(); c += 12)
      out.insert(out.end(), {f[c + 2], f[c + 6], f[c + 10].substr(f[c + 10].find(' ') + 1)});
  }
  return out;
}

// Works on bytes. In UTF-8 the bytes of Cyrillic letters lie above the ASCII range, so Russian
// text does not match by accident.
bool Has_Latin_Letter(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// Puts the live mapping and the synthetic answers through the same checks, because either may
// answer a request and a text left in English in just one of them would be easy to miss.
TEST(Descriptions, EveryTextOfARussianOrGermanAnswerIsInThatLanguage) {
  const City& moscow = *Table().By_Code("74456");
  struct Source {
    const char* name;
    std::function<std::string(const std::string& lang, bool detailed)> answer;
  };
  const Source sources[] = {
      {"live",
       [&](const std::string& lang, bool detailed) {
         std::string error;
         std::string json =
             Read(Data_Dir() + (detailed ? "moscow_detailed.json" : "moscow_daily.json"));
         return *(detailed ? Open_Meteo::Detailed(moscow, json, Fixed_Clock, lang, error)
                           : Open_Meteo::Expanded_15(moscow, json, Fixed_Clock, lang, error));
       }},
      {"synthetic",
       [&](const std::string& lang, bool detailed) {
         return detailed ? Weather_Answers::Detailed(moscow, Fixed_Clock, lang)
                         : Weather_Answers::Expanded_15(moscow, Fixed_Clock, lang);
       }},
  };
  const std::set<std::string> german_uv = {"Niedrig", "Mäßig", "Hoch", "Sehr hoch", "Extrem"};
  const std::set<std::string> german_tendency = {"Steigend", "Fallend", "Gleichbleibend"};
  for (const Source& source : sources)
    for (bool detailed : {true, false}) {
      SCOPED_TRACE(std::string(source.name) + (detailed ? " detailed" : " 15 days"));
      for (const std::string& t : Texts_Of(Fields(source.answer("ru", detailed)), detailed))
        EXPECT_TRUE(t == "N/A" || !Has_Latin_Letter(t)) << t;
      auto de = Fields(source.answer("de", detailed));
      auto en = Fields(source.answer("en", detailed));
      auto de_texts = Texts_Of(de, detailed), en_texts = Texts_Of(en, detailed);
      // The two lists can be compared by index because both answers describe the same weather at
      // the same clock and differ only in language.
      for (std::size_t i = 0; i < de_texts.size(); ++i) {
        // German writes east as O; the other points and the texts have words of their own.
        EXPECT_EQ(de_texts[i].find('E'), std::string::npos) << de_texts[i];
        // Points such as NW and SSW are written alike in both languages, so equality proves
        // nothing for texts with these first letters.
        bool shared = en_texts[i] == "N/A" || en_texts[i].find_first_of("NSW") == 0;
        EXPECT_TRUE(shared || de_texts[i] != en_texts[i]) << en_texts[i];
      }
      if (detailed) {
        EXPECT_TRUE(german_tendency.count(de[15])) << de[15];
      } else {
        for (std::size_t c = 2; c + 11 < de.size(); c += 12)
          EXPECT_TRUE(de[c + 10] == "N/A" ||
                      german_uv.count(de[c + 10].substr(de[c + 10].find(' ') + 1)))
              << de[c + 10];
      }
    }
  EXPECT_EQ(Descriptions::Uv_Category(4, "ru"), "4 Умеренный");
  EXPECT_EQ(Descriptions::Uv_Category(11, "de"), "11 Extrem");
  EXPECT_EQ(Descriptions::Uv_Category(2, "en"), "2 Low");
  EXPECT_EQ(Descriptions::Uv_Category(3, "en"), "3 Moderate");  // the boundaries of the classes
  EXPECT_EQ(Descriptions::Uv_Category(5, "en"), "5 Moderate");
  EXPECT_EQ(Descriptions::Uv_Category(6, "en"), "6 High");
  EXPECT_EQ(Descriptions::Uv_Category(10, "en"), "10 Very High");
  EXPECT_EQ(Descriptions::Direction("ENE", "de"), "ONO");
  EXPECT_EQ(Descriptions::Direction("CALM", "ru"), "ШТИЛЬ");
  // Spanish writes west as O, the letter German uses for east, so the points need a table for each
  // language.
  EXPECT_EQ(Descriptions::Direction("WSW", "es"), "OSO");
  EXPECT_EQ(Descriptions::Direction("N/A", "de"), "N/A");
}

}  // namespace
