// Dates: patterns in several languages and time zones, reading dates back, calendar components,
// offsets from UTC, and the date texts and weekday arithmetic of Util.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/Util.h"
#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Dates.h"

using platform::DateComponents;
using platform::Dates;

namespace {

// 5 March 2013, 15:07:00 UTC (a Tuesday).
constexpr double March_5_2013_1507 = 1362496020;
// 1 July 2013, 12:00:00 UTC.
constexpr double July_1_2013_1200 = 1372680000;

// Builds a moment from UTC fields. The last field, the weekday, is passed as 0 because it plays no
// part in finding the date. The optional is dereferenced unchecked, so pass only fields that
// Dates::date accepts; days beyond the month carry over, which the turn-of-the-year test uses.
double utc(int year, int month, int day, int hour = 0, int minute = 0) {
  return *Dates::date({year, month, day, hour, minute, 0, 0}, "UTC");
}

// Keeps the device's time zone of the process configuration as the test found it.
class DeviceZone : public ::testing::Test {
 protected:
  // The zone is global to the process, so a test that changes it would otherwise leak into tests
  // that run later.
  void SetUp() override { saved_ = platform::config().tz; }
  // TearDown also runs after a fatal assertion has ended a test early, so the zone is restored on
  // failure too.
  void TearDown() override { platform::config().tz = saved_; }
  std::string saved_;
};

TEST(DatesTest, PatternsInSeveralLanguagesAndZones) {
  struct Case {
    double date;
    const char* locale;
    const char* zone;
    const char* pattern;
    const char* expected;
  };
  // The clock times follow from each zone's offset at the given date: 15:07 UTC is 10:07 in New
  // York (-5 hours) and 19:07 in Moscow, which was at +4 hours in 2013. Both spellings of a
  // locale, "pt-PT" and "pt_PT", are accepted.
  const Case cases[] = {
      {March_5_2013_1507, "en", "America/New_York", "d MMM / HH':'mm", "5 Mar / 10:07"},
      {March_5_2013_1507, "en_US", "America/New_York", "MMM d / hh':'mm a", "Mar 5 / 10:07 AM"},
      {March_5_2013_1507, "en", "Europe/Moscow", "d MMM YYYY HH':'mm", "5 Mar 2013 19:07"},
      {March_5_2013_1507, "en_US", "UTC", "EEE", "Tue"},
      {March_5_2013_1507, "en_US", "UTC", "e", "3"},
      {March_5_2013_1507, "en_US", "America/New_York", "Z", "-0500"},
      {July_1_2013_1200, "en_US", "America/New_York", "HH':'mm Z", "08:00 -0400"},
      {March_5_2013_1507, "en_US", "Europe/Moscow", "Z", "+0400"},
      {March_5_2013_1507, "ru", "Europe/Moscow", "d MMM / HH':'mm", "5 мар. / 19:07"},
      {March_5_2013_1507, "ru", "Europe/Moscow", "EEEE", "вторник"},
      // The weekday number follows the language's week, which starts on Monday in Russian.
      {March_5_2013_1507, "ru", "Europe/Moscow", "e", "2"},
      {March_5_2013_1507, "pt-PT", "America/New_York", "MMM d / hh':'mm a",
       "mar. 5 / 10:07 da manhã"},
      {March_5_2013_1507, "pt_PT", "Europe/Moscow", "EEEE, d MMMM", "terça-feira, 5 março"},
      {March_5_2013_1507, "en", "UTC", "'at' HH':'mm", "at 15:07"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locale << " " << c.zone << " \"" << c.pattern << "\"");
    EXPECT_EQ(Dates::format(c.date, c.pattern, c.locale, c.zone), c.expected);
    // The static call and a formatter object are separate ways in, and both have to give the same
    // text for the same pattern, locale and zone.
    platform::DateFormatter formatter(c.pattern, c.locale, c.zone);
    EXPECT_EQ(formatter.format(c.date), c.expected);
  }
}

// "YYYY" is the year that owns the week, so it depends on the day a week starts and on how many
// days of the new year make a week its first.
TEST(DatesTest, WeekBasedYearFollowsTheLanguagesWeekRules) {
  struct Case {
    int year, month, day;
    const char* locale;
    const char* expected;
  };
  // 31 December 2014 is a Wednesday. The Russian week, Monday to Sunday, holds four days of
  // January and so belongs to 2015. The Portuguese week starts on Sunday and holds only three, so
  // it stays in 2014. In English one day of January is enough, so 30 December 2013 already gives
  // 2014.
  const Case cases[] = {
      {2013, 12, 30, "en", "2014"}, {2013, 12, 28, "en", "2013"},    {2014, 12, 31, "en", "2015"},
      {2014, 12, 31, "ru", "2015"}, {2014, 12, 31, "pt-PT", "2014"}, {2016, 1, 1, "ru", "2015"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.locale);
    EXPECT_EQ(Dates::format(utc(c.year, c.month, c.day, 12), "YYYY", c.locale, "UTC"), c.expected);
  }
  // Lower-case "yyyy" is the calendar year: the same day that gives 2014 with "YYYY" gives 2013
  // here.
  EXPECT_EQ(Dates::format(utc(2013, 12, 30, 12), "yyyy", "en", "UTC"), "2013");
}

TEST(DatesTest, ReadingTextNeedsTheWholeTextInThePattern) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* zone;
    // An empty value means that the text must be refused.
    std::optional<const char*> expected;  // in the zone, "yyyy-MM-dd HH:mm"
  };
  // The refused texts each break one thing: day 32, hour 25, a digit too few, a digit too many, no
  // date at all, bytes that are not UTF-8, a trailing letter, weekday 9, month 13. In the accepted
  // "4-03-06-2013" the leading 4 is Wednesday counted from Sunday, which agrees with 6 March 2013.
  const Case cases[] = {
      {"050320131530", "ddMMyyyyHHmm", "America/New_York", "2013-03-05 15:30"},
      {"050320131530", "ddMMyyyyHHmm", "Europe/Moscow", "2013-03-05 15:30"},
      {"4-03-06-2013", "e-MM-dd-yyyy", "Europe/Moscow", "2013-03-06 00:00"},
      {"4-03-06-2013", "e-MM-dd-yyyy", "America/New_York", "2013-03-06 00:00"},
      // The hour that the change to summer time skips reads as the moment after the change.
      {"100320130230", "ddMMyyyyHHmm", "America/New_York", "2013-03-10 03:30"},
      {"320320131530", "ddMMyyyyHHmm", "UTC", std::nullopt},
      {"050320132530", "ddMMyyyyHHmm", "UTC", std::nullopt},
      {"05032013153", "ddMMyyyyHHmm", "UTC", std::nullopt},
      {"0503201315300", "ddMMyyyyHHmm", "UTC", std::nullopt},
      {"", "ddMMyyyyHHmm", "UTC", std::nullopt},
      {"N/A", "ddMMyyyyHHmm", "UTC", std::nullopt},
      {"\xff\xfe\xfd", "ddMMyyyyHHmm", "UTC", std::nullopt},
      {"4-03-06-2013x", "e-MM-dd-yyyy", "UTC", std::nullopt},
      {"9-03-06-2013", "e-MM-dd-yyyy", "UTC", std::nullopt},
      {"4-13-06-2013", "e-MM-dd-yyyy", "UTC", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" in " << c.zone);
    std::optional<double> date = Dates::parse(c.text, c.pattern, Dates::Fixed_Locale, c.zone);
    if (!c.expected) {
      EXPECT_FALSE(date.has_value());
    } else {
      // This has to be a fatal assertion, because the next line dereferences the optional.
      ASSERT_TRUE(date.has_value());
      // Writing the date back in the zone it was read in makes one expected text serve for both
      // zones, although 15:30 in New York and 15:30 in Moscow are different moments.
      EXPECT_EQ(Dates::format(*date, "yyyy-MM-dd HH:mm", Dates::Fixed_Locale, c.zone), *c.expected);
    }
  }
  // 15:30 in New York in winter is 20:30 UTC.
  EXPECT_EQ(Dates::parse("050320131530", "ddMMyyyyHHmm", "en_US", "America/New_York"),
            1362515400.0);
  // A text that names its own offset fixes the moment whatever the formatter's zone.
  EXPECT_EQ(Dates::parse("2013-03-05 15:07 +0300", "yyyy-MM-dd HH:mm Z", "en_US", "Asia/Tokyo"),
            utc(2013, 3, 5, 12, 7));
}

TEST(DatesTest, ComponentsCountWeekdaysFromSunday) {
  struct Case {
    double date;
    const char* zone;
    DateComponents expected;
  };
  // The seventh component is the weekday, from 1 for Sunday to 7 for Saturday. The New York row
  // crosses a year as well as a day: 02:00 UTC on 1 January 2013 is 21:00 on Monday, 31 December
  // 2012, hence weekday 2.
  const Case cases[] = {
      {utc(2013, 3, 3, 12), "UTC", {2013, 3, 3, 12, 0, 0, 1}},
      {utc(2013, 3, 9, 12), "UTC", {2013, 3, 9, 12, 0, 0, 7}},
      {March_5_2013_1507, "UTC", {2013, 3, 5, 15, 7, 0, 3}},
      // Late evening in UTC is already the next day in Moscow.
      {utc(2013, 3, 5, 23, 30), "Europe/Moscow", {2013, 3, 6, 3, 30, 0, 4}},
      {utc(2013, 1, 1, 2), "America/New_York", {2012, 12, 31, 21, 0, 0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.date << " in " << c.zone);
    EXPECT_EQ(Dates::components(c.date, c.zone), c.expected);
  }
  // Fields beyond their range carry over, and the weekday is not used to find the date.
  EXPECT_EQ(Dates::date({2012, 13, 1, 0, 0, 0, 1}, "UTC"), utc(2013, 1, 1));
  // Midnight in Moscow at +4 hours is 20:00 UTC on the day before. The weekday given, 1,
  // contradicts 6 March, a Wednesday, and must not shift the result.
  EXPECT_EQ(Dates::date({2013, 3, 6, 0, 0, 0, 1}, "Europe/Moscow"), utc(2013, 3, 5, 20));
}

// Offsets are in seconds, positive east of UTC, and belong to a moment rather than to a zone
// alone.
TEST(DatesTest, OffsetsFromUtcIncludeSummerTime) {
  EXPECT_EQ(Dates::utcOffset(March_5_2013_1507, "America/New_York"), -5 * 3600);
  EXPECT_EQ(Dates::utcOffset(July_1_2013_1200, "America/New_York"), -4 * 3600);
  EXPECT_EQ(Dates::utcOffset(March_5_2013_1507, "Europe/Moscow"), 4 * 3600);
  // Moscow was at +4 hours in March 2013 and at +3 in March 2015, so a single fixed offset per
  // zone would fail one of these two checks.
  EXPECT_EQ(Dates::utcOffset(utc(2015, 3, 5), "Europe/Moscow"), 3 * 3600);
  EXPECT_EQ(Dates::utcOffset(March_5_2013_1507, "UTC"), 0);
}

// Calls that leave out the zone use the device's zone, which is taken from the configuration.
TEST_F(DeviceZone, TheDeviceZoneComesFromTheConfigurationWhenKnown) {
  platform::config().tz = "Europe/Moscow";
  EXPECT_EQ(Dates::deviceTimeZone(), "Europe/Moscow");
  EXPECT_EQ(Dates::deviceUtcOffset(March_5_2013_1507), 4 * 3600);
  EXPECT_EQ(Dates::format(March_5_2013_1507, "HH':'mm", "en_US"), "19:07");
  EXPECT_EQ(Dates::components(March_5_2013_1507).hour, 19);

  // Changing the zone after it has already been used must take effect at the next call, so a zone
  // remembered from the first call would fail here.
  platform::config().tz = "America/New_York";
  EXPECT_EQ(Dates::format(March_5_2013_1507, "HH':'mm", "en_US"), "10:07");

  // A name that the time zone data lacks must be replaced by some known zone. Which one is left
  // open, because it may depend on the machine that runs the test.
  platform::config().tz = "Mars/Olympus_Mons";
  EXPECT_FALSE(Dates::isKnownZone("Mars/Olympus_Mons"));
  EXPECT_NE(Dates::deviceTimeZone(), "Mars/Olympus_Mons");
  EXPECT_TRUE(Dates::isKnownZone(Dates::deviceTimeZone()));
}

// An empty locale and one without a language part both still have to give a readable month name.
TEST(DatesTest, AnUnknownLocaleFallsBackToEnglish) {
  EXPECT_EQ(Dates::format(March_5_2013_1507, "MMM", "", "UTC"), "Mar");
  EXPECT_EQ(Dates::format(March_5_2013_1507, "MMM", "--", "UTC"), "Mar");
}

// Adds a Util whose language and zone a test can change at any point: assigning to language or to
// the configuration's tz is enough, with no need to set up util again.
class UtilDatesTest : public DeviceZone {
 protected:
  void SetUp() override {
    // The base class must save the zone first; after the next line the original value would be
    // lost and TearDown would restore "UTC" instead.
    DeviceZone::SetUp();
    platform::config().tz = "UTC";
    // The lambda captures this and reads the member at each call, so a later assignment to
    // language reaches util.
    util.set_language_source([this] { return language; });
  }
  Util util;
  std::string language = "en";
};

TEST_F(UtilDatesTest, DateTextsFollowTheDayAndTimeFormats) {
  struct Case {
    int day_format;
    int time_format;
    const char* without_year;
    const char* with_year;
  };
  // Day format 1 gives "5 Mar" and 0 gives "Mar 5"; time format 1 gives 15:07 and 0 gives 03:07
  // PM. The text without a year separates day and time with a slash, the one with a year does not.
  const Case cases[] = {
      {1, 1, "5 Mar / 15:07", "5 Mar 2013 15:07"},
      {1, 0, "5 Mar / 03:07 PM", "5 Mar 2013 03:07 PM"},
      {0, 1, "Mar 5 / 15:07", "Mar 5 2013 15:07"},
      {0, 0, "Mar 5 / 03:07 PM", "Mar 5 2013 03:07 PM"},
      // Only 1 means a 24-hour clock; any day format other than 0 puts the day first.
      {2, 2, "5 Mar / 03:07 PM", "5 Mar 2013 03:07 PM"},
      {-1, 1, "5 Mar / 15:07", "5 Mar 2013 15:07"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "day " << c.day_format << " time " << c.time_format);
    EXPECT_EQ(util.Get_Date_String(March_5_2013_1507, c.day_format, c.time_format), c.without_year);
    EXPECT_EQ(util.Get_Date_String_Year(March_5_2013_1507, c.day_format, c.time_format),
              c.with_year);
  }
}

TEST_F(UtilDatesTest, DateTextsUseTheInterfaceLanguageAndTheDeviceZone) {
  // Neither call below receives a zone or a language, so both must come from the configuration and
  // the language source.
  platform::config().tz = "Europe/Moscow";
  language = "ru";
  EXPECT_EQ(util.Get_Date_String(March_5_2013_1507, 1, 1), "5 мар. / 19:07");
  EXPECT_EQ(util.DateToString(March_5_2013_1507, "EEE"), "вт");

  platform::config().tz = "America/New_York";
  language = "pt-PT";
  EXPECT_EQ(util.Get_Date_String(March_5_2013_1507, 0, 0), "mar. 5 / 10:07 da manhã");
  EXPECT_EQ(util.Get_Date_String_Year(March_5_2013_1507, 1, 1), "5 mar. 2013 10:07");
}

// The four-digit numbers of a text, in order.
std::vector<std::string> Four_Digit_Numbers(const std::string& text) {
  std::vector<std::string> found;
  size_t i = 0;
  // Walks from one run of digits to the next, with i at the start of a run and j just past its
  // end. "28 Dec 2012 23:30" has the runs 28, 2012, 23 and 30, and only 2012 is kept.
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    if (j - i == 4) found.push_back(text.substr(i, 4));
    // With no digit at i, j equals i and the loop must step on by one, or it would never end.
    // Otherwise it jumps past the whole run, so that no part of a longer number is counted as four
    // digits.
    i = j == i ? i + 1 : j;
  }
  return found;
}

TEST_F(UtilDatesTest, DateTextsWithYearShowTheCalendarYearAroundTheTurnOfTheYear) {
  // 28 December to 3 January of three turns of the year. In each of them the week-based year
  // differs from the calendar year on some of these days: late December counts in the next year
  // in every language, early January in the previous one in German and Russian (2016, 2021).
  const int turns[] = {2012, 2015, 2020};
  const char* languages[] = {"en", "de", "ru"};
  const char* zones[] = {"UTC", "America/New_York", "Europe/Moscow"};
  for (const char* lang : languages) {
    language = lang;
    // Counts the moments at which the week-based year differs from the calendar year. If there
    // were none, the checks below would pass even for a text built with the wrong kind of year.
    int week_year_differs = 0;
    for (int turn : turns) {
      for (int k = 0; k < 7; ++k) {
        // 28 December + k days, at 23:30 and at 00:30 UTC, shown in several zones.
        for (int minute : {30, 23 * 60 + 30}) {
          // From k = 4 on the day is past 31 and carries into January: 28 + 4 is 32 December, that
          // is 1 January. The minute of the day is split into hour and minute, so 1410 becomes
          // 23:30.
          double date = utc(turn, 12, 28 + k, minute / 60, minute % 60);
          for (const char* zone : zones) {
            platform::config().tz = zone;
            // The expected year is the local one, read in the zone set just above. 00:30 UTC on 1
            // January 2013 is 19:30 on 31 December 2012 in New York, so 2012 is expected there.
            platform::DateComponents local = Dates::components(date);
            std::string calendar_year = std::to_string(local.year);
            if (util.DateToString(date, "YYYY") != calendar_year) ++week_year_differs;
            for (int day_format : {0, 1}) {
              for (int time_format : {0, 1}) {
                std::string text = util.Get_Date_String_Year(date, day_format, time_format);
                SCOPED_TRACE(testing::Message()
                             << lang << " " << zone << " " << local.year << "-" << local.month
                             << "-" << local.day << " day " << day_format << " time " << time_format
                             << ": " << text);
                // Comparing the whole list also demands that the year appears exactly once. The
                // time cannot interfere, because its colon splits it into runs of two digits.
                EXPECT_EQ(Four_Digit_Numbers(text), std::vector<std::string>{calendar_year});
              }
            }
          }
        }
      }
    }
    EXPECT_GT(week_year_differs, 0) << lang << ": the table never reaches a week-based year";
  }
}

TEST_F(UtilDatesTest, DateTextsWithYearAtTheTurnOfTheYearInEachLanguage) {
  struct Case {
    const char* language;
    int year, month, day, hour;
    int day_format;
    int time_format;
    const char* expected;
  };
  // Most of these days lie in a week that belongs to another year. 3 January 2016 is the Sunday of
  // a German week that began on 28 December 2015, so its week-based year is 2015, yet the text
  // must say 2016. The hours appear unchanged because SetUp set the zone to UTC.
  const Case cases[] = {
      {"en", 2012, 12, 31, 12, 0, 0, "Dec 31 2012 12:00 PM"},
      {"en", 2012, 12, 31, 12, 1, 1, "31 Dec 2012 12:00"},
      {"en", 2015, 12, 28, 9, 0, 1, "Dec 28 2015 09:00"},
      {"en", 2016, 1, 1, 21, 1, 0, "1 Jan 2016 09:00 PM"},
      {"de", 2014, 12, 30, 18, 1, 1, "30 Dez. 2014 18:00"},
      {"de", 2016, 1, 3, 8, 0, 0, "Jan. 3 2016 08:00 AM"},
      {"ru", 2014, 12, 29, 7, 1, 1, "29 дек. 2014 07:00"},
      {"ru", 2021, 1, 2, 15, 0, 0, "янв. 2 2021 03:00 PM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.language << " " << c.year << "-" << c.month << "-" << c.day);
    language = c.language;
    double date = utc(c.year, c.month, c.day, c.hour);
    EXPECT_EQ(util.Get_Date_String_Year(date, c.day_format, c.time_format), c.expected);
  }
}

TEST_F(UtilDatesTest, AFailedLanguageLookupShowsTheExceptionAndFormatsInEnglish) {
  // The application has to exist before the lookup fails, since the alert is read from it
  // afterwards.
  platform::Application app{std::make_unique<platform::VirtualClock>(0), 480, 1};
  // The return type must be spelled out: the body only throws, so it would otherwise be deduced as
  // void and not fit a source of strings.
  util.set_language_source([]() -> std::string { throw std::runtime_error("no localization"); });
  EXPECT_EQ(util.DateToString(March_5_2013_1507, "EEE d MMM"), "Tue 5 Mar");
  // Fatal, because the following lines dereference the alert.
  ASSERT_NE(app.topAlert(), nullptr);
  EXPECT_EQ(app.topAlert()->title(), "Exception");
  EXPECT_EQ(app.topAlert()->message(), "DateToString: no localization");
  EXPECT_EQ(app.topAlert()->buttonTitles(), std::vector<std::string>{"Ok"});
}

TEST(UtilWeekTest, DayOffsetToTheNearestDayWithTheWeekday) {
  Util util;
  struct Case {
    int week;
    int to_week;
    int expected;
  };
  // The first number is the weekday wanted, the second the one to start from, and the shorter way
  // round the week wins. From 5 to 1 it is three days forward (6, 7, 1) rather than four back, and
  // from 7 to 4 three days back.
  const Case cases[] = {
      {1, 7, 1},  {7, 1, -1}, {4, 2, 2}, {2, 6, 3}, {6, 2, -3}, {4, 4, 0},
      {3, 4, -1}, {5, 4, 1},  {6, 4, 2}, {1, 5, 3}, {5, 1, -3}, {4, 7, -3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.week << " from " << c.to_week);
    EXPECT_EQ(util.Get_Day_Offset_By_Week(c.week, c.to_week), c.expected);
  }
  // For every pair of weekdays the offset is within three days and lands on the weekday.
  for (int w = 1; w <= 7; ++w) {
    for (int t = 1; t <= 7; ++t) {
      int offset = util.Get_Day_Offset_By_Week(w, t);
      EXPECT_LE(std::abs(offset), 3) << w << " from " << t;
      // Moves t by the offset on a week numbered from 0, then returns to 1 to 7. The added 7 is
      // needed because the remainder of a negative number is negative in C++: for t = 1 and offset
      // -1, -1 becomes 6 and then weekday 7.
      EXPECT_EQ(((t - 1 + offset) % 7 + 7) % 7 + 1, w) << w << " from " << t;
    }
  }
}

TEST(UtilWeekTest, PartsOfTheDay) {
  Util util;
  // The brackets mark what went through the translation, which shows that names are translated
  // while picture file names are not.
  util.set_text_lookup([](const std::string& english) { return "[" + english + "]"; });
  struct Case {
    int part;
    std::optional<std::string> name;
    const char* image;
  };
  // A part outside 1 to 4 has no name but still gets a picture, the one for night, so a caller
  // must handle a missing name but never a missing picture.
  const Case cases[] = {
      {1, "[Morning]", "Morning.png"}, {2, "[Afternoon]", "Afternoon.png"},
      {3, "[Evening]", "Evening.png"}, {4, "[Night]", "Night.png"},
      {0, std::nullopt, "Night.png"},  {5, std::nullopt, "Night.png"},
      {-1, std::nullopt, "Night.png"}, {65535, std::nullopt, "Night.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "part " << c.part);
    EXPECT_EQ(util.GetPartOfDay(c.part), c.name);
    EXPECT_EQ(util.GetPartOfDayImage(c.part), c.image);
  }
}

}  // namespace
