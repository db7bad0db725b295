// Tests of the server's weather answers: format, consistency over many cities and times,
// local time and weekdays, determinism.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <set>

#include "server/Server_Process.h"

using namespace server_test;

namespace {

// Checks the synthetic weather of a running server for sense instead of fixed values: fields must
// agree with each other, with the city's local time and with the season, over a sample of cities
// and clocks. Sample_Cities reads the same table as the server, so the tests know the latitude
// behind each code. All tests of the fixture share one server with a frozen clock; a test that
// moves the clock with Set_Clock puts Fixed_Clock back at its end, because the next one relies on
// it.
struct Table_City {
  std::string code;
  std::string name;
  double latitude = 0;
  double longitude = 0;
};

// A spread of the table: every n-th city, world cities and US zip places alike.
std::vector<Table_City> Sample_Cities(std::size_t every) {
  std::vector<Table_City> out;
  std::ifstream in(Server_Data() + "/cities.tsv");
  std::string line;
  std::size_t n = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Only data lines are counted, so comments do not shift the sample. With 700, the cities 0,
    // 700, 1400 and so on are taken.
    if (n++ % every != 0) continue;
    std::vector<std::string> f;
    std::size_t start = 0;
    // Cuts the line at each tab; what follows the last tab is added after the loop. Empty columns
    // are kept, so the column numbers below stay right.
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      f.push_back(line.substr(start, tab - start));
    f.push_back(line.substr(start));
    // Columns 0 and 1 are the code and the name, 4 and 5 the latitude and longitude.
    out.push_back({f[0], f[1], std::stod(f[4]), std::stod(f[5])});
  }
  return out;
}

const std::set<std::string> Compass = {"N",   "NNE", "NE",  "ENE", "E",   "ESE", "SE",  "SSE", "S",
                                       "SSW", "SW",  "WSW", "W",   "WNW", "NW",  "NNW", "CALM"};
// Server picture numbers (the name list's index plus 1).
const std::set<int> Precipitation_Pictures = {8, 9, 14, 22, 23, 25, 27, 29, 30, 31, 32, 33, 36};
// Night and day pictures have no number in common, but both overlap with the precipitation
// pictures: 22 and 23 are wet and nightly, 27, 33 and 36 wet and daily.
const std::set<int> Night_Pictures = {17, 18, 19, 20, 21, 22, 23};
const std::set<int> Day_Pictures = {34, 16, 24, 10, 15, 33, 36, 27, 4};

// Throws on text that is no number, such as "N/A" or an empty field, which fails the test. The
// synthetic answers must therefore always hold numbers where these helpers are used.
int Int(const std::string& s) {
  return std::stoi(s);
}
double Num(const std::string& s) {
  return std::stod(s);
}

// Felt temperature follows wind chill when cold and windy and the heat index when hot.
void Expect_Felt(int temp, int felt, int wind, const std::string& where) {
  // The temperatures 50 and 80 lie between the branches and are not checked, nor is cold air with
  // a wind below 4. Example: 30 with a wind of 10 may feel like 21 but not like 31, while 65 must
  // feel like exactly 65.
  if (temp <= 49 && wind >= 4) {
    EXPECT_LE(felt, temp) << where;
  } else if (temp >= 81) {
    EXPECT_GE(felt, temp) << where;
  } else if (temp >= 51 && temp <= 79) {
    EXPECT_EQ(felt, temp) << where;
  }
}

std::tm Utc_Tm(std::int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  return tm;
}

// Static members let the single server outlive the separate fixture object that is made for each
// test.
class ServerWeather : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new Server_Process({"--clock", std::to_string(Fixed_Clock), "--freeze"});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static Server_Process& Server() { return *server_; }
  static std::vector<std::string> Detailed(const std::string& code) {
    return Fields(Post(Server(), "/iphone8/detailed.php", "city=" + code + "&units=C").body);
  }
  static std::vector<std::string> Days(const std::string& code) {
    return Fields(Post(Server(), "/iphone8/expanded_15.php", "city=" + code + "&units=F").body);
  }
  static Server_Process* server_;
};

Server_Process* ServerWeather::server_ = nullptr;

TEST_F(ServerWeather, DefaultCitiesHaveCompleteAnswers) {
  ASSERT_GT(Server().Port(), 0);
  for (auto [code, name, country] :
       {std::tuple{"24384", "New York", "USA"}, std::tuple{"74456", "Moscow", "Russia"}}) {
    auto f = Detailed(code);
    ASSERT_EQ(f.size(), 121u) << code;
    EXPECT_EQ(f[0], "[START]");
    EXPECT_EQ(f[1], name);
    EXPECT_EQ(f[3], country);
    // Two digits each for day and month, four for the year, then two each for hour and minute.
    EXPECT_EQ(f[4].size(), 12u);
    auto d = Days(code);
    ASSERT_EQ(d.size(), 182u) << code;
    EXPECT_EQ(d[0], "[START]");
    // A first field of -1 is how the server says it has no data for a city.
    EXPECT_NE(d[1], "-1");
  }
}

TEST_F(ServerWeather, UnknownOrMissingCityHasNoData) {
  // The last body decodes to the single value "24384&city=1". It must be looked up whole and not
  // found; splitting after decoding would wrongly yield a valid city.
  for (const char* body : {"city=999", "city=", "units=F", "city=24384%26city%3D1"}) {
    EXPECT_EQ(Post(Server(), "/iphone8/detailed.php", body).body, "[START]\r\n-1") << body;
    EXPECT_EQ(Post(Server(), "/iphone8/expanded_15.php", body).body, "[START]\r\n-1") << body;
  }
}

TEST_F(ServerWeather, FieldFourIsTheCityLocalTime) {
  // 14:00 UTC on 5 March 2024: 09:00 in New York (EST), 17:00 in Moscow, 23:00 in Tokyo.
  EXPECT_EQ(Detailed("24384")[4], "050320240900");
  EXPECT_EQ(Detailed("74456")[4], "050320241700");
  auto tokyo = Fields(Post(Server(), "/iphone8/search.php", "city=tokyo").body);
  // Eight fields are the header of two and one complete city, so reading the code in field 5 is
  // within bounds.
  ASSERT_GE(tokyo.size(), 8u);
  EXPECT_EQ(Detailed(tokyo[5])[4], "050320242300");
  // Daylight saving time: 1 July 2024 12:00 UTC is 08:00 in New York.
  Set_Clock(Server(), 1719835200);
  EXPECT_EQ(Detailed("24384")[4], "010720240800");
  Set_Clock(Server(), Fixed_Clock);
}

TEST_F(ServerWeather, DayPartsStartAtThePresentPartWithWeekdays) {
  struct Case {
    std::int64_t clock;
    int first_weekday;
    int first_part;
  };
  // New York local times: Tue 09:00 (morning), Tue 13:00 (afternoon), Tue 20:00 (evening),
  // Wed 02:00 (still Tuesday's night).
  const Case cases[] = {{Fixed_Clock, 3, 1},
                        {Fixed_Clock + 4 * 3600, 3, 2},
                        {Fixed_Clock + 11 * 3600, 3, 3},
                        {Fixed_Clock + 17 * 3600, 3, 4}};
  for (const Case& c : cases) {
    Set_Clock(Server(), c.clock);
    auto f = Detailed("24384");
    ASSERT_EQ(f.size(), 121u);
    int weekday = c.first_weekday, part = c.first_part;
    for (int k = 0; k < 8; ++k) {
      int b = 17 + 13 * k;
      EXPECT_EQ(Int(f[b]), weekday) << "clock " << c.clock << " part " << k;
      EXPECT_EQ(Int(f[b + 1]), part) << "clock " << c.clock << " part " << k;
      // After the night, part 4, comes the next day's morning. The weekday runs from 1 to 7 and
      // wraps: 3 % 7 + 1 is 4, and 7 % 7 + 1 is 1.
      if (++part == 5) {
        part = 1;
        weekday = weekday % 7 + 1;
      }
    }
  }
  Set_Clock(Server(), Fixed_Clock);
}

TEST_F(ServerWeather, FifteenDaysFromTheCityToday) {
  // At 14:00 UTC it is already Wednesday 6 March in Auckland, still Tuesday 5 March in
  // New York.
  auto ny = Days("24384");
  ASSERT_EQ(ny.size(), 182u);
  EXPECT_EQ(ny[2], "3-03-05-2024");
  // The fifteenth day starts at field 2 + 12 * 14 = 170, and 5 March plus 14 days is 19 March.
  EXPECT_EQ(ny[2 + 12 * 14], "3-03-19-2024");
  auto auckland = Fields(Post(Server(), "/iphone8/search.php", "city=auckland").body);
  ASSERT_GE(auckland.size(), 8u);
  // Auckland shows that the list starts at the city's own date, not at that of UTC or of the
  // server.
  EXPECT_EQ(Days(auckland[5])[2], "4-03-06-2024");
  // Dates run on by one day, with their weekdays, across the month's end.
  Set_Clock(Server(), 1709647200 + 20 * 86400);
  auto f = Days("24384");
  // The clock stands at 14:00 UTC on this day, when New York has the same date, so counting whole
  // UTC days gives the dates expected there.
  std::int64_t day = 1709596800 + 20 * 86400;  // 00:00 UTC of 25 March 2024
  for (int d = 0; d < 15; ++d, day += 86400) {
    std::tm tm = Utc_Tm(day);
    char want[64];
    // tm_wday counts from Sunday as 0 and tm_mon from January as 0, hence the added ones. The
    // first day, Monday 25 March, becomes "2-03-25-2024".
    std::snprintf(want, sizeof want, "%d-%02d-%02d-%04d", tm.tm_wday + 1, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_year + 1900);
    EXPECT_EQ(f[2 + 12 * d], want) << d;
  }
  Set_Clock(Server(), Fixed_Clock);
}

// Looks for contradictions a reader of the app would notice: a sun at midnight, rain without a
// chance of rain, a dew point above the temperature. The exact weather is left open, so the
// generator may change as long as its fields still agree.
TEST_F(ServerWeather, FieldsAreConsistentOverManyCitiesAndTimes) {
  auto cities = Sample_Cities(700);
  // Guards against a table that was not found or is too short, with which the loops below would
  // pass without checking much.
  ASSERT_GT(cities.size(), 40u);
  // Winter and summer, night and day in many time zones.
  const std::int64_t clocks[] = {
      Fixed_Clock,           1719835200,           1735700400, 1735700400 + 5 * 3600,
      1735700400 + 9 * 3600, 1719835200 + 7 * 3600};
  // Count how often the conditional checks really applied; they are tested after the loops.
  int precipitation_seen = 0, night_seen = 0;
  for (std::int64_t clock : clocks) {
    Set_Clock(Server(), clock);
    for (const Table_City& c : cities) {
      std::string where = c.code + " " + c.name + " at " + std::to_string(clock);
      auto f = Detailed(c.code);
      ASSERT_EQ(f.size(), 121u) << where;
      ASSERT_EQ(f[0], "[START]");
      int picture = Int(f[5]), temp = Int(f[7]), felt = Int(f[8]), wind = Int(f[9]);
      EXPECT_TRUE(picture >= 1 && picture <= 36) << where;
      EXPECT_FALSE(f[6].empty()) << where;
      EXPECT_GE(wind, 0) << where;
      double pressure = Num(f[10]);
      EXPECT_TRUE(pressure > 27.5 && pressure < 31.5) << where << " " << f[10];
      EXPECT_TRUE(Compass.count(f[11])) << where << " " << f[11];
      int humidity = Int(f[12]);
      EXPECT_TRUE(humidity >= 0 && humidity <= 100) << where;
      double visibility = Num(f[13]);
      EXPECT_TRUE(visibility > 0 && visibility <= 10) << where;
      EXPECT_LE(Int(f[14]), temp) << where;
      EXPECT_TRUE(f[15] == "Rising" || f[15] == "Falling" || f[15] == "Steady") << where;
      Expect_Felt(temp, felt, wind, where);
      EXPECT_TRUE(temp > -80 && temp < 130) << where;
      // Characters 8 and 9 of the time are the hour: "050320240900" gives 9.
      int hour = Int(f[4].substr(8, 2));
      // Farther from the equator than 55° the summer sky can stay light at these hours, so day
      // pictures are not ruled out there. The hours around noon are treated the same way for night
      // pictures.
      if (std::abs(c.latitude) < 55 && (hour >= 1 && hour <= 3)) {
        EXPECT_FALSE(Day_Pictures.count(picture)) << where << " hour " << hour;
        ++night_seen;
      }
      if (std::abs(c.latitude) < 55 && (hour >= 11 && hour <= 13)) {
        EXPECT_FALSE(Night_Pictures.count(picture)) << where << " hour " << hour;
      }

      for (int k = 0; k < 8; ++k) {
        int b = 17 + 13 * k;
        std::string wk = where + " part " + std::to_string(k);
        int pp = Int(f[b + 2]), pt = Int(f[b + 4]), pw = Int(f[b + 5]);
        int prob = Int(f[b + 11]);
        double amount = Num(f[b + 12]);
        EXPECT_TRUE(pp >= 1 && pp <= 36) << wk;
        EXPECT_LE(Num(f[b + 8]), pt) << wk;
        Expect_Felt(pt, Int(f[b + 9]), pw, wk);
        EXPECT_TRUE(Compass.count(f[b + 6])) << wk;
        EXPECT_TRUE(prob >= 0 && prob <= 100) << wk;
        // Picture, probability and amount must tell one story: a wet picture goes with a
        // probability of 40 or more and an amount above 0, and a dry one with neither. The
        // equality tests both directions at once.
        bool wet = Precipitation_Pictures.count(pp) > 0;
        EXPECT_EQ(wet, prob >= 40) << wk << " picture " << pp << " prob " << prob;
        EXPECT_EQ(wet, amount > 0) << wk << " picture " << pp << " amount " << amount;
        precipitation_seen += wet;
        // Nights (around 03:00) show no daytime picture away from the polar summer.
        if (Int(f[b + 1]) == 4 && std::abs(c.latitude) < 55) {
          EXPECT_FALSE(Day_Pictures.count(pp)) << wk << " picture " << pp;
        }
        // Part 2 is the afternoon, which cannot show a moon or stars at these latitudes.
        if (Int(f[b + 1]) == 2 && std::abs(c.latitude) < 55) {
          EXPECT_FALSE(Night_Pictures.count(pp)) << wk << " picture " << pp;
        }
      }

      auto d = Days(c.code);
      ASSERT_EQ(d.size(), 182u) << where;
      for (int day = 0; day < 15; ++day) {
        int b = 2 + 12 * day;
        std::string wd = where + " day " + std::to_string(day);
        int pp = Int(d[b + 1]), high = Int(d[b + 3]), low = Int(d[b + 4]);
        int prob = Int(d[b + 9]);
        EXPECT_LE(low, high) << wd;
        // A whole day is shown by its daytime weather, so night pictures are wrong here at all
        // latitudes.
        EXPECT_FALSE(Night_Pictures.count(pp)) << wd;
        bool wet = Precipitation_Pictures.count(pp) > 0;
        EXPECT_EQ(wet, prob >= 40) << wd << " picture " << pp << " prob " << prob;
        EXPECT_EQ(wet, Num(d[b + 11]) > 0) << wd;
        EXPECT_TRUE(Compass.count(d[b + 6])) << wd;
        EXPECT_FALSE(d[b + 10].empty()) << wd;
      }
    }
  }
  // The sample is large enough to meet rain and nights.
  EXPECT_GT(precipitation_seen, 10);
  // Without these minimums, a sample that met no rain or no night would pass with those checks
  // never run.
  EXPECT_GT(night_seen, 5);
  Set_Clock(Server(), Fixed_Clock);
}

// The tendency compares the pressure now with that of three hours ago. The test repeats the
// comparison from outside by asking at both clocks.
TEST_F(ServerWeather, PressureTendencyAgreesWithTheTrend) {
  auto cities = Sample_Cities(1500);
  int moving = 0;
  for (const Table_City& c : cities) {
    Set_Clock(Server(), Fixed_Clock - 3 * 3600);
    double before = Num(Detailed(c.code)[10]);
    Set_Clock(Server(), Fixed_Clock);
    auto f = Detailed(c.code);
    double change = Num(f[10]) - before;
    // For pressures given in hundredths, 0.015 falls between a change of 0.01, still Steady, and
    // 0.02, already moving, so the rounding of floating-point differences cannot tip the result.
    std::string want = change >= 0.015 ? "Rising" : change <= -0.015 ? "Falling" : "Steady";
    EXPECT_EQ(f[15], want) << c.code << " " << before << " -> " << f[10];
    moving += want != "Steady";
  }
  // If all cities were Steady, the comparison above would prove little.
  EXPECT_GT(moving, 0);
}

// The weather must depend on nothing but city and clock. Otherwise repeated requests, or two
// servers, would contradict each other.
TEST_F(ServerWeather, WeatherChangesOverHoursButIsDeterministic) {
  auto first = Post(Server(), "/iphone8/detailed.php", "city=24384").body;
  EXPECT_EQ(Post(Server(), "/iphone8/detailed.php", "city=24384").body, first);
  // A second server with the same clock answers the same, byte for byte.
  Server_Process other({"--clock", std::to_string(Fixed_Clock), "--freeze"});
  EXPECT_EQ(Post(other, "/iphone8/detailed.php", "city=24384").body, first);
  EXPECT_EQ(Post(other, "/iphone8/expanded_15.php", "city=74456").body,
            Post(Server(), "/iphone8/expanded_15.php", "city=74456").body);
  // Weather systems move: over two days, the conditions of a city do not stay the same.
  std::set<std::string> states;
  // Eight samples, at 0, 6 and so on up to 42 hours. At least five of them must differ in
  // description, temperature or pressure.
  for (int h = 0; h < 48; h += 6) {
    Set_Clock(Server(), Fixed_Clock + h * 3600);
    auto f = Detailed("24384");
    states.insert(f[6] + "/" + f[7] + "/" + f[10]);
  }
  EXPECT_GT(states.size(), 4u);
  Set_Clock(Server(), Fixed_Clock);
}

// Started without --freeze, so time passes from the given start. The range of a minute leaves room
// for a slow start of the process.
TEST(ServerClock, RunsOnFromTheGivenStart) {
  Server_Process server({"--clock", std::to_string(Fixed_Clock)});
  auto clock = std::stoll(Get(server, "/control/clock").body);
  EXPECT_GE(clock, Fixed_Clock);
  EXPECT_LT(clock, Fixed_Clock + 60);
}

}  // namespace
