// The weather answer parsers on recorded answers (golden records), missing values, short and
// rejected answers with their exact messages, the weekday dating of the 48 hours, the numeric
// readers and the request encoding.
#include "data/Weather_Answers.h"
#include "data/Answer_Limits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "data/MyConnection.h"
#include "platform/Dates.h"
#include "support/Expected_Output.h"

using platform::Dict;
using platform::Value;
using W = Weather_Answers;

namespace {

// Wednesday 6 March 2013, 14:30 UTC: the moment the recorded answers were fetched.
constexpr double Recorded_At = 1362580200;

// Runs the answer parsers on recorded texts and on altered copies of them, always with a fixed
// clock and zone, so that the dates come out the same on any machine. Complete_Detailed() splits a
// recorded answer into fields, a test overwrites some by index, and Join() puts the text together
// again for the parser. Whole results are flattened by Dump() and compared with golden files,
// while the other tests look at single keys, verdicts and messages. The last tests cover the
// numeric, UTF-8, splitting and request-encoding helpers on their own.
W::Reading At(double now, std::string zone = "UTC") {
  W::Reading r;
  r.now = now;
  r.zone = std::move(zone);
  return r;
}

std::string Data_Path(const std::string& name) {
  return std::string(CIRRODYNE_TEST_DATA) + "/weather/" + name;
}

// Opened in binary mode so that the "\r\n" between fields survives on every platform. A file that
// can't be opened gives an empty string, not an error.
std::string Read(const std::string& name) {
  std::ifstream in(Data_Path(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Undoes Split_Fields(): the separator goes between fields and not after the last, so {"a", ""}
// becomes "a\r\n" and splits into the same two fields again.
std::string Join(const W::Fields& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) out += (i ? "\r\n" : "") + fields[i];
  return out;
}

// One line per value: its path, type and value, sorted by key.
void Dump(const Value& v, const std::string& path, std::string& out) {
  char number[64];
  // Containers recurse with a longer path and leaves write one line, such as
  // "current_weather.temperature = int 43". An empty dictionary or list writes nothing, so a
  // golden file can't show one.
  switch (v.type()) {
    case Value::Type::Dictionary:
      for (const auto& [key, child] : v.asDict())
        Dump(child, path.empty() ? key : path + "." + key, out);
      return;
    case Value::Type::List:
      for (size_t i = 0; i < v.asArray().size(); ++i)
        Dump(v.asArray()[i], path + "[" + std::to_string(i) + "]", out);
      return;
    case Value::Type::String:
      out += path + " = string \"" + v.asString() + "\"\n";
      return;
    case Value::Type::Integer:
      out += path + " = int " + std::to_string(v.asInteger()) + "\n";
      return;
    case Value::Type::Real:
      // Whole numbers (dates) in full, decimals to the precision the records keep.
      std::snprintf(
          number, sizeof number,
          v.asDouble() == static_cast<double>(static_cast<int64_t>(v.asDouble())) ? "%.0f" : "%.9g",
          v.asDouble());
      out += path + " = real " + number + "\n";
      return;
    case Value::Type::Boolean:
      out += path + " = bool " + (v.asBool() ? "true" : "false") + "\n";
      return;
    case Value::Type::Nil:
      out += path + " = nil\n";
      return;
  }
}

// The verdict and the link are not part of the text, so tests that need them check them
// separately.
std::string Dump(const W::Result& r) {
  std::string out;
  Dump(Value(r.fields), "", out);
  for (const std::string& e : r.exceptions) out += "exception " + e + "\n";
  return out;
}

// Compares with the golden file.
void Expect_Golden(const std::string& actual, const std::string& golden_name) {
  test_support::Expect_Text_Matches_File(actual, Data_Path(golden_name));
}

// A complete detailed answer with every field set to its index's text, fields 0 and 1 proper.
W::Fields Complete_Detailed() {
  // The fields are those of the recorded 24384 answer, so a test that changes one index leaves
  // real values in all the others.
  return W::Split_Fields(Read("detailed_24384.txt"));
}

}  // namespace

TEST(WeatherAnswers, RecordedAnswersGiveTheirGoldenRecords) {
  for (const char* code : {"24384", "74456"}) {
    SCOPED_TRACE(code);
    std::string detailed = Read(std::string("detailed_") + code + ".txt");
    // A missing data file reads as an empty text; stopping here shows that cause instead of a
    // rejected answer.
    ASSERT_FALSE(detailed.empty());
    // Both parsers read the same detailed answer, each taking its own fields. The golden file
    // holds the two dumps in this order, current weather first.
    W::Result current = W::String_To_Current_Weather(detailed, At(Recorded_At));
    W::Result hours = W::String_To_48_Hours(detailed, At(Recorded_At));
    ASSERT_TRUE(current.stored());
    ASSERT_TRUE(hours.stored());
    EXPECT_TRUE(current.exceptions.empty());
    EXPECT_TRUE(hours.exceptions.empty());
    ASSERT_EQ(hours.fields["forecast_48_hours"].asArray().size(), 8u);
    Expect_Golden(Dump(current) + Dump(hours), std::string("detailed_") + code + ".golden");

    std::string expanded = Read(std::string("expanded_15_") + code + ".txt");
    W::Result days = W::String_To_Forecast_15(expanded, At(Recorded_At));
    ASSERT_TRUE(days.stored());
    EXPECT_TRUE(days.exceptions.empty());
    ASSERT_EQ(days.fields["forecast_15_days"].asArray().size(), 15u);
    Expect_Golden(Dump(days), std::string("expanded_15_") + code + ".golden");
  }
}

TEST(WeatherAnswers, MissingValuesLeaveTheirKeyOutAndTextsStayAsSent) {
  W::Fields f = Complete_Detailed();
  // 17 leading fields and 8 day parts of 13 fields each make 17 + 8 * 13 = 121. The indexes
  // written below rely on this layout.
  ASSERT_GE(f.size(), 121u);
  f[9] = "N/A";       // wind speed
  f[6] = "N/A";       // description
  f[10] = "N/A";      // pressure, a decimal
  // Field_To_Int() returns 65535 for "N/A", so a 65535 that was really sent is treated as missing
  // too.
  f[12] = "65535";    // humidity: the parser's own missing mark
  f[17 + 8] = "N/A";  // dew point of the first day part
  W::Result r = W::String_To_Current_Weather(Join(f), At(Recorded_At));
  ASSERT_TRUE(r.stored());
  const Value& w = r.fields["current_weather"];
  EXPECT_FALSE(w.has("wind_speed"));
  EXPECT_FALSE(w.has("pressure"));
  EXPECT_FALSE(w.has("humidity"));
  // The description is text and isn't read as a number, so "N/A" is kept as it came.
  EXPECT_EQ(w["description"], Value("N/A"));
  EXPECT_TRUE(w["temperature"].isInteger());
  EXPECT_TRUE(w["visibility"].isReal());
  // The current dew point is an integer, while the one in a day part below is a real number; the
  // stored type is part of what is checked.
  EXPECT_TRUE(w["dew_point"].isInteger());

  W::Result h = W::String_To_48_Hours(Join(f), At(Recorded_At));
  const Value& first = h.fields["forecast_48_hours"].asArray()[0];
  EXPECT_FALSE(first.has("dew_point"));
  // The second part has its dew point at 17 + 13 + 8 = 38, which the test left alone, so a gap in
  // one part doesn't spread to the next.
  EXPECT_TRUE(h.fields["forecast_48_hours"].asArray()[1]["dew_point"].isReal());
}

TEST(WeatherAnswers, TimesBeyondAnyYearReadAsUnreadableOnes) {
  // Read leniently, the digits of a long time give a year in the millions or beyond.
  for (const std::string& time : {std::string("06032013093000000000"), std::string("0603201309300"),
                                  std::string(40, '9'), std::string("0603999999999930")}) {
    SCOPED_TRACE(time);
    W::Fields f = Complete_Detailed();
    f[4] = time;
    W::Result r = W::String_To_Current_Weather(Join(f), At(Recorded_At));
    ASSERT_TRUE(r.stored());
    // date_time holds the observation time minus now. Adding Recorded_At back gives the time
    // itself, which must lie within the limits.
    const double offset = r.fields["date_time"].asDouble();
    EXPECT_TRUE(Answer_Limits::Seconds_Fit(offset + Recorded_At)) << offset;
  }
  // A first day part on a weekday that is none is dated today, not millions of days away.
  for (const std::string& weekday :
       {std::string("2147483647"), std::string("-40"), std::string("0")}) {
    SCOPED_TRACE(weekday);
    W::Fields f = Complete_Detailed();
    // Field 17 is the weekday of the first day part, from which the whole row of parts is dated.
    f[17] = weekday;
    W::Result r = W::String_To_48_Hours(Join(f), At(Recorded_At));
    ASSERT_TRUE(r.stored());
    for (const Value& part : r.fields["forecast_48_hours"].asArray()) {
      const double t = part["date_time"].asDouble();
      EXPECT_GE(t, Recorded_At);
      // Eight parts starting today can't reach further than a week, whatever the later weekdays in
      // the recorded answer are.
      EXPECT_LE(t, Recorded_At + 7 * 86400.0);
    }
  }
}

TEST(WeatherAnswers, RejectedAnswersStoreNothing) {
  W::Fields f = Complete_Detailed();
  W::Fields spaced = f;
  // The marker must match exactly: a single trailing space is enough to reject an otherwise
  // complete answer.
  spaced[0] = "[START] ";
  W::Fields no_data = f;
  // Field 1 normally holds the city; "-1" there says that the server has no data.
  no_data[1] = "-1";
  std::string days = Read("expanded_15_24384.txt");
  W::Fields days_no_data = W::Split_Fields(days);
  days_no_data[1] = "-1";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"marker with a space", Join(spaced)},
      {"no data", Join(no_data)},
      {"a server error page", "<html><body><h1>Internal Server Error</h1></body></html>"},
      {"15 days without data", Join(days_no_data)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The three parsers share one signature, so each bad text goes through all of them, including
    // those made for the other kind of answer.
    for (auto parse :
         {&W::String_To_Current_Weather, &W::String_To_48_Hours, &W::String_To_Forecast_15}) {
      W::Result r = parse(c.text, At(Recorded_At));
      EXPECT_EQ(r.verdict, W::Verdict::Rejected);
      EXPECT_TRUE(r.fields.empty());
      EXPECT_TRUE(r.exceptions.empty());
    }
  }
}

TEST(WeatherAnswers, AnOutOfDateAnswerCarriesItsLink) {
  // The link is the field after the marker. Without that field, as in the second call, the verdict
  // stays the same and the link is empty.
  W::Result r =
      W::String_To_Current_Weather("[OUT_OF_DATE]\r\nhttp://example.test/new", At(Recorded_At));
  EXPECT_EQ(r.verdict, W::Verdict::Out_Of_Date);
  EXPECT_EQ(r.link, "http://example.test/new");
  EXPECT_TRUE(r.fields.empty());
  W::Result bare = W::String_To_Forecast_15("[OUT_OF_DATE]", At(Recorded_At));
  EXPECT_EQ(bare.verdict, W::Verdict::Out_Of_Date);
  EXPECT_EQ(bare.link, "");
}

TEST(WeatherAnswers, ShortAnswersGiveOneMessagePerMissingFieldAndWhatCouldBeRead) {
  W::Result r = W::String_To_Current_Weather("[START]\r\nNew York\r\nNY", At(Recorded_At));
  ASSERT_TRUE(r.stored());
  // The observation step reads several fields but stops at the first one missing, so it gives a
  // single message, for index 3.
  std::vector<std::string> expected = {
      "String_To_Current_Weather(observation): index 3 beyond bounds [0 .. 2]"};
  // The eleven steps below read one field each, indexes 5 to 15, and a missing one doesn't stop
  // the next.
  int index = 5;
  for (const char* step :
       {"image", "description", "temperature", "comfort", "wind speed", "pressure",
        "wind_direction", "humidity", "visibility", "dew point", "baro tendency"}) {
    expected.push_back(std::string("String_To_Current_Weather(") + step + "): index " +
                       std::to_string(index++) + " beyond bounds [0 .. 2]");
  }
  EXPECT_EQ(r.exceptions, expected);
  // The city was sent as field 1, yet it isn't stored, because the observation step broke off at
  // index 3.
  EXPECT_FALSE(r.fields.count("observation_city"));
  EXPECT_EQ(r.fields["current_weather"], Value(Dict{}));
  // A missing observation time reads as an unreadable one.
  EXPECT_EQ(r.fields["date_time"].asDouble(), -Recorded_At);

  W::Result only_marker = W::String_To_Current_Weather("[START]", At(Recorded_At));
  // Stops the test before the two elements below are read from a list that may be too short.
  ASSERT_GE(only_marker.exceptions.size(), 2u);
  EXPECT_EQ(only_marker.exceptions[0],
            "String_To_Current_Weather(second): index 1 beyond bounds [0 .. 0]");
  EXPECT_EQ(only_marker.exceptions[1],
            "String_To_Current_Weather(observation): index 1 beyond bounds [0 .. 0]");

  // The 48 hours of an answer cut after the first day part: the other seven parts are dated and
  // every one of their fields has its message.
  W::Fields f = Complete_Detailed();
  // 17 leading fields and the 13 of the first day part make 30, so the cut falls exactly between
  // two parts.
  f.resize(30);
  W::Result h = W::String_To_48_Hours(Join(f), At(Recorded_At));
  ASSERT_TRUE(h.stored());
  // Seven parts with 13 missing fields each give 91 messages, running from index 30 to 17 + 8 * 13
  // - 1 = 120.
  EXPECT_EQ(h.exceptions.size(), 7u * 13u);
  EXPECT_EQ(h.exceptions.front(), "String_To_48_Hours(time): index 30 beyond bounds [0 .. 29]");
  EXPECT_EQ(h.exceptions[1], "String_To_48_Hours(part of day): index 31 beyond bounds [0 .. 29]");
  EXPECT_EQ(h.exceptions.back(),
            "String_To_48_Hours(precip_total): index 120 beyond bounds [0 .. 29]");
  const auto& parts = h.fields["forecast_48_hours"].asArray();
  ASSERT_EQ(parts.size(), 8u);
  EXPECT_TRUE(parts[0].has("precip_total"));
  EXPECT_EQ(parts[7].asDict().size(), 1u);  // only its date

  // The date field reads weekday, month, day, year: Wednesday (4), 6 March 2013. The 25 after it
  // is the image of the first day.
  W::Result d = W::String_To_Forecast_15("[START]\r\nNew York\r\n4-03-06-2013\r\n25",
                                         At(Recorded_At, "America/New_York"));
  ASSERT_TRUE(d.stored());
  // The first day has its date and image and lacks ten fields; each of the other 14 days gives
  // eleven messages, 164 in all.
  EXPECT_EQ(d.exceptions.size(), 10u + 14u * 11u);
  EXPECT_EQ(d.exceptions.front(),
            "String_To_Forecast_15(description): index 4 beyond bounds [0 .. 3]");
  const auto& days = d.fields["forecast_15_days"].asArray();
  EXPECT_EQ(days[0]["image"], Value(25));
  // A day whose date is missing still gets an entry, dated 0.0, so the list keeps its 15 places.
  EXPECT_EQ(days[1]["date_time"], Value(0.0));

  // The check for "-1" needs field 1. A marker on its own therefore gives a message instead of a
  // rejection.
  W::Result cut_marker = W::String_To_Forecast_15("[START]", At(Recorded_At));
  EXPECT_EQ(cut_marker.exceptions.front(),
            "String_To_Forecast_15(marker): index 1 beyond bounds [0 .. 0]");
}

TEST(WeatherAnswers, DayPartsAreDatedByTheirWeekdays) {
  struct Case {
    const char* name;
    double now;
    // Weekdays count from 1 for Sunday, so the Wednesday of Recorded_At is 4 and the Saturday
    // three days later is 7.
    std::vector<int> weekdays;
    // Whole days from now. Tuesday seen on a Wednesday is 3 - 4 = -1 and stays yesterday, while
    // Sunday seen on a Saturday is 1 - 7 = -6 and becomes -6 + 7 = 1.
    std::vector<int> offsets;
  } cases[] = {
      // Wednesday 6 March 2013.
      {"the same week", Recorded_At, {4, 4, 4, 5, 5, 5, 5, 6}, {0, 0, 0, 1, 1, 1, 1, 2}},
      {"the server still on Tuesday night",
       Recorded_At,
       {3, 4, 4, 4, 4, 5, 5, 5},
       {-1, 0, 0, 0, 0, 1, 1, 1}},
      // Saturday 9 March 2013: Sunday is tomorrow, not six days ago.
      {"over the week's end",
       Recorded_At + 3 * 86400,
       {1, 1, 1, 1, 2, 2, 2, 2},
       {1, 1, 1, 1, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    W::Fields f = Complete_Detailed();
    // The weekday opens each part of 13 fields, so part k has it at 17 + 13 * k: 17, 30 and so on
    // up to 108.
    for (int k = 0; k < 8; ++k) f[17 + 13 * static_cast<size_t>(k)] = std::to_string(c.weekdays[k]);
    W::Result r = W::String_To_48_Hours(Join(f), At(c.now));
    const auto& parts = r.fields["forecast_48_hours"].asArray();
    ASSERT_EQ(parts.size(), 8u);
    // A part keeps the time of day of now; only whole days of 86400 seconds are added or taken
    // away.
    for (int k = 0; k < 8; ++k)
      EXPECT_EQ(parts[static_cast<size_t>(k)]["date_time"].asDouble(),
                c.now + c.offsets[k] * 86400.0)
          << "day part " << k;
  }
}

TEST(WeatherAnswers, TheObservationTimeGivesTheCitysClockOffset) {
  W::Fields f = Complete_Detailed();
  // Day, month, year, hour and minute without separators: 5 March 2013, 15:30 by the city's clock.
  f[4] = "050320131530";
  // The device's clock shows 5 March 2013, 14:30 in its own zone.
  double device_now = platform::Dates::date({2013, 3, 5, 14, 30, 0, 3}, "Europe/Berlin").value();
  // The city's time is read as if it were in the device's zone, so 15:30 against 14:30 gives 3600
  // seconds, the distance between the two clocks.
  W::Result r = W::String_To_Current_Weather(Join(f), At(device_now, "Europe/Berlin"));
  EXPECT_DOUBLE_EQ(r.fields["date_time"].asDouble(), 3600.0);

  f[4] = "not a date";
  W::Result unreadable = W::String_To_Current_Weather(Join(f), At(device_now, "Europe/Berlin"));
  // A time that is present but unreadable gives no message; messages are for fields that are
  // missing. The offset falls back to minus now.
  EXPECT_TRUE(unreadable.exceptions.empty());
  EXPECT_DOUBLE_EQ(unreadable.fields["date_time"].asDouble(), -device_now);
}

TEST(WeatherAnswers, FifteenDayDatesAreMidnightInTheDevicesZone) {
  std::string text = Read("expanded_15_24384.txt");
  W::Fields f = W::Split_Fields(text);
  // A day takes 12 fields starting at index 2. Index 12 is thus the UV text of the first day and
  // index 14 the date of the second.
  f[2] = "4-03-06-2013";
  f[2 + 10] = "2 Low, burn time 60 minutes";
  f[14] = "garbage";
  W::Result r = W::String_To_Forecast_15(Join(f), At(Recorded_At, "America/New_York"));
  const auto& days = r.fields["forecast_15_days"].asArray();
  // Midnight in New York on that day is 05:00 UTC, so a parser working in UTC would be five hours
  // early.
  EXPECT_EQ(days[0]["date_time"].asDouble(),
            platform::Dates::date({2013, 3, 6, 0, 0, 0, 4}, "America/New_York").value());
  // The UV field stays a string even though it begins with a number.
  EXPECT_EQ(days[0]["uv_index"], Value("2 Low, burn time 60 minutes"));
  EXPECT_EQ(days[1]["date_time"], Value(0.0));
}

// Both readers take the longest number at the start of the text and give 0 if there is none. "1e3"
// is 1 as an int, which stops at the "e", but 1000 as a float; "2e" has an unfinished exponent and
// stays 2. An int that is too large ends at 2147483647.
TEST(WeatherAnswers, NumbersAreReadAsThePlatformReadsThem) {
  struct Case {
    const char* text;
    int whole;
    float decimal;
  } cases[] = {
      {"12abc", 12, 12.0f}, {"abc", 0, 0.0f},
      {" -7", -7, -7.0f},   {"29.92", 29, 29.92f},
      {"+5", 5, 5.0f},      {".5", 0, 0.5f},
      {"1e3", 1, 1000.0f},  {"2e", 2, 2.0f},
      {"", 0, 0.0f},        {"99999999999", 2147483647, 99999999999.0f},
      {"-", 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(W::Leading_Int(c.text), c.whole);
    EXPECT_FLOAT_EQ(W::Leading_Float(c.text), c.decimal);
  }
  W::Fields f = {"N/A", "n/a"};
  // "N/A" must match in upper case to give the missing mark 65535; "n/a" is read as a number with
  // no digits and gives 0.
  EXPECT_EQ(W::Field_To_Int(f, 0), 65535);
  EXPECT_EQ(W::Field_To_Float(f, 0), 65535.0f);
  EXPECT_EQ(W::Field_To_Int(f, 1), 0);
  // An index past the last field throws instead of giving the missing mark, which keeps a field
  // that wasn't sent apart from one sent as "N/A".
  EXPECT_THROW(W::Field_To_Int(f, 2), W::Field_Missing);
}

TEST(WeatherAnswers, OnlyValidUtf8IsText) {
  auto decode = [](const std::string& s) {
    return W::Decode_UTF8(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  };
  EXPECT_EQ(decode("Москва \xE2\x82\xAC"), std::optional<std::string>("Москва \xE2\x82\xAC"));
  // In order: a lead byte without its continuation, a byte UTF-8 never uses, a surrogate, an
  // overlong form of "/", a five-byte form, and a character cut off after good text. The last
  // shows that a valid beginning isn't returned by itself.
  for (const char* bad :
       {"\xC3\x28", "\xFF", "\xED\xA0\x80", "\xC0\xAF", "\xF8\x88\x80\x80\x80", "abc\xE2\x82"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(decode(bad).has_value());
  }
}

TEST(WeatherAnswers, FieldsAreSplitAtEveryLineBreakPairWithNothingTrimmed) {
  // An empty text has no fields at all, not one empty field.
  EXPECT_EQ(W::Split_Fields(""), W::Fields{});
  // Two breaks in a row and a break at the end each give an empty field, so later indexes don't
  // shift. A lone "\n" and the spaces stay inside their field.
  EXPECT_EQ(W::Split_Fields("a\r\n\r\n b \nc\r\n"), (W::Fields{"a", "", " b \nc", ""}));
}

// A space becomes %20 and a real "+" becomes %2B, since form decoding turns a bare "+" into a
// space.
TEST(RequestEncoding, PercentEncodingKeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(MyConnection::Percent_Encode("24384"), "24384");
  EXPECT_EQ(MyConnection::Percent_Encode("Ann's phone & co = 1"),
            "Ann%27s%20phone%20%26%20co%20%3D%201");
  EXPECT_EQ(MyConnection::Percent_Encode("a-b.c_d~e%f+g/h"), "a-b.c_d~e%25f%2Bg%2Fh");
  // Encoding works on UTF-8 bytes, so the one letter "ü" gives two escapes.
  EXPECT_EQ(MyConnection::Percent_Encode("Zürich"), "Z%C3%BCrich");
  // The pairs come out sorted by key, not in the order given, and an empty value keeps its "=".
  EXPECT_EQ(MyConnection::Encode_Form({{"push", ""}, {"owner id", "4"}}), "owner%20id=4&push=");
  // The first four letters are compared, which holds for http and https alike and leaves the host
  // open.
  EXPECT_EQ(MyConnection::Url_For("detailed.php").substr(0, 4), "http");
}
