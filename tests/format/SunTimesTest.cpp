// Sunrise and sunset: the almanac calculation for known places and days, polar days and nights,
// and how the calendar day is read from the date.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "format/Util.h"
#include "platform/Config.h"
#include "platform/Dates.h"

using platform::Dates;

namespace {

class SunTimesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_tz_ = platform::config().tz;
    platform::config().tz = "UTC";
    util.set_language_source([] { return std::string("en"); });
  }
  void TearDown() override { platform::config().tz = saved_tz_; }

  static double utc(int year, int month, int day, int hour = 12) {
    return *Dates::date({year, month, day, hour, 0, 0, 0}, "UTC");
  }

  Util util;
  std::string saved_tz_;
};

struct SunCase {
  const char* place;
  float latitude;
  float longitude;
  int year, month, day;
  int sunrise;
  int sunset;
};

TEST_F(SunTimesTest, KnownPlacesAndDays) {
  const SunCase cases[] = {
      {"New York", 40.72f, -74.00f, 2013, 6, 21, 564, 30},
      {"Moscow", 55.74f, 37.58f, 2013, 6, 21, 44, -341},
      {"Polar day", 80.0f, 0.0f, 2013, 6, 21, Util::No_Sun_Event, Util::No_Sun_Event},
      {"Polar night", 80.0f, 0.0f, 2013, 12, 21, Util::No_Sun_Event, Util::No_Sun_Event},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place);
    double date = utc(c.year, c.month, c.day);
    EXPECT_EQ(util.Get_Sunrise_Time(date, c.latitude, c.longitude), c.sunrise);
    EXPECT_EQ(util.Get_Sunset_Time(date, c.latitude, c.longitude), c.sunset);
  }
}

TEST_F(SunTimesTest, AtTheTurnOfTheYearTheCalendarYearGivesTheLeapYearCorrection) {
  // 31 December 2019 lies in the first week of 2020, a leap year; it is still day 365 of 2019.
  // 31 December 2012 lies in the first week of 2013; it is day 366 of the leap year 2012.
  struct Case {
    int year;
    const char* week_year;
  };
  const Case cases[] = {{2019, "2020"}, {2012, "2013"}};
  for (const char* language : {"en", "de", "ru"}) {
    util.set_language_source([language] { return std::string(language); });
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << language << " " << c.year);
      double date = utc(c.year, 12, 31);
      ASSERT_EQ(util.DateToString(date, "YYYY"), c.week_year);
      int calendar = Util::Sun_Event_Minutes(31, 12, c.year, 60.0f, 0.0f, true);
      ASSERT_NE(calendar, Util::Sun_Event_Minutes(31, 12, c.year + 1, 60.0f, 0.0f, true));
      EXPECT_EQ(util.Get_Sunrise_Time(date, 60.0f, 0.0f), calendar);
      EXPECT_EQ(util.Get_Sunset_Time(date, 60.0f, 0.0f),
                Util::Sun_Event_Minutes(31, 12, c.year, 60.0f, 0.0f, false));
    }
  }
}

TEST_F(SunTimesTest, TheDayIsTheDatesDayInTheDevicesZone) {
  // 02:00 UTC on 21 June is still 20 June in New York.
  platform::config().tz = "America/New_York";
  double date = utc(2013, 6, 21, 2);
  EXPECT_EQ(util.Get_Sunrise_Time(date, 40.72f, -74.00f),
            Util::Sun_Event_Minutes(20, 6, 2013, 40.72f, -74.00f, true));
  EXPECT_EQ(util.Get_Sunset_Time(date, 40.72f, -74.00f),
            Util::Sun_Event_Minutes(20, 6, 2013, 40.72f, -74.00f, false));
}

TEST_F(SunTimesTest, PlacesWithoutRealCoordinates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  double date = utc(2013, 6, 21);
  EXPECT_EQ(util.Get_Sunrise_Time(date, nan, 10.0f), Util::No_Sun_Event);
  EXPECT_EQ(util.Get_Sunset_Time(date, 10.0f, nan), Util::No_Sun_Event);
  EXPECT_EQ(util.Get_Sunrise_Time(date, 90.0f, 0.0f), Util::No_Sun_Event);
  // A city without coordinates gets the times of 0°N 0°E, about 06:00 and 18:00 UTC; the sunset
  // comes out a day early (negative) and only its time of day counts.
  EXPECT_EQ(util.Get_Sunrise_Time(date, 0, 0), 357);
  int sunset = util.Get_Sunset_Time(date, 0, 0);
  EXPECT_EQ(sunset, -354);
  EXPECT_EQ((sunset % 1440 + 1440) % 1440, 18 * 60 + 6);
  // An unreadable date gives day 0 of month 0, which still computes without trouble.
  EXPECT_NE(util.Get_Sunrise_Time(std::numeric_limits<double>::quiet_NaN(), 40.72f, -74.0f),
            Util::No_Sun_Event);
}

}  // namespace
