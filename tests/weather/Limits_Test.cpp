// What the update cycle accepts from the server: answers with a field or a value no screen can
// show, and texts a city file cannot hold.
#include "Weather_Fixture.h"
#include "data/Answer_Limits.h"
#include "data/Weather_Answers.h"
#include "platform/PropertyList.h"

using namespace weather_test;
using platform::Value;

namespace {

class LimitsTest : public Weather_Fixture {
 protected:
  Cities& cities() { return *iface_->cities; }
  // The pointer is dereferenced unchecked, so the index must name a city that exists.
  CityRecord& city(int i) { return *cities().City_Pointer(i); }

  // Feeds an answer straight into the update without a server. The index and the type must be set
  // before Connection_Ready, as they say which city and which kind of data the bytes belong to.
  void Deliver(int index, int type, const std::string& answer) {
    iface_->update->index_in_update = index;
    iface_->update->update_type = type;
    std::vector<uint8_t> bytes(answer.begin(), answer.end());
    iface_->update->Connection_Ready(&bytes);
  }

  // The recorded answer with field `index` replaced.
  static std::string With_Field(const std::string& answer, std::size_t index,
                                const std::string& value) {
    // Splitting with the program's own function keeps the field numbers in the tests equal to
    // those the parser uses. at() throws if the answer has no such field.
    Weather_Answers::Fields f = Weather_Answers::Split_Fields(answer);
    f.at(index) = value;
    std::string out;
    for (std::size_t i = 0; i < f.size(); ++i) out += (i ? "\r\n" : "") + f[i];
    return out;
  }
};

}  // namespace

// One overlong field makes the whole answer unusable: nothing is stored for the city and a single
// alert is shown. The longest permitted length is tested beside one byte more to pin the limit.
TEST_F(LimitsTest, AFieldLongerThanAnyScreenShowsRejectsTheAnswer) {
  const std::string detailed = Read_Data("detailed_24384.txt");
  const std::string forecast = Read_Data("expanded_15_24384.txt");
  const std::string longest(Answer_Limits::Max_Field_Bytes, 'a');
  const std::string too_long(Answer_Limits::Max_Field_Bytes + 1, 'a');
  const struct {
    const char* name;
    int type;
    std::string answer;
    bool stored;
  } cases[] = {
      {"description of the longest length", Update::Type_Current, With_Field(detailed, 6, longest),
       true},
      {"description one byte longer", Update::Type_Current, With_Field(detailed, 6, too_long),
       false},
      {"a day part's description of 1 MiB", Update::Type_Current,
       With_Field(detailed, 20, std::string(1 << 20, 'x')), false},
      {"a day's UV text too long", Update::Type_Forecast, With_Field(forecast, 12, too_long),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both entries are removed so that data stored by an earlier case cannot pass for the result
    // of this one.
    city(0).dict().erase("current_weather");
    city(0).dict().erase("forecast_15_days");
    while (!app().alerts().empty()) app().removeAlert(app().alerts().front().get());
    Deliver(0, c.type, c.answer);
    const char* key = c.type == Update::Type_Current ? "current_weather" : "forecast_15_days";
    EXPECT_EQ(city(0).has(key), c.stored);
    if (c.stored) {
      EXPECT_TRUE(app().alerts().empty());
    } else {
      ASSERT_EQ(app().alerts().size(), 1u);
      EXPECT_EQ(app().alerts().front()->title(), "Can't get information.");
    }
  }
}

// Unlike an overlong text, an out-of-range number costs only its own field; the rest of the answer
// is stored. For temperature, 99999 is kept and 100000 is dropped. 99999999999 does not fit a
// 32-bit integer, 1e39 does not fit a float, and -2147483648 has no positive counterpart in 32
// bits.
TEST_F(LimitsTest, AValueBeyondAnyWeatherIsTakenAsMissing) {
  const std::string detailed = Read_Data("detailed_24384.txt");
  const struct {
    std::size_t field;
    const char* key;
    std::string value;
    bool kept;
  } cases[] = {
      {7, "temperature", "99999", true},       {7, "temperature", "-99999", true},
      {7, "temperature", "100000", false},     {7, "temperature", "99999999999", false},
      {10, "pressure", "1e38", false},         {10, "pressure", "1e39", false},
      {10, "pressure", "-1e39", false},        {10, "pressure", "29.92", true},
      {14, "dew_point", "-2147483648", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    Deliver(0, Update::Type_Current, With_Field(detailed, c.field, c.value));
    // The weather must still be there, otherwise a wholly rejected answer would look like a
    // dropped field.
    ASSERT_TRUE(city(0).has("current_weather"));
    // The third case finds no temperature although the second stored one, so a new answer replaces
    // the old values instead of merging with them.
    EXPECT_EQ(city(0)["current_weather"].has(c.key), c.kept);
  }
}

TEST_F(LimitsTest, ControlCharactersOfAnAnswerAreNotStored) {
  const std::string detailed = Read_Data("detailed_24384.txt");
  // The length 17 is given because the text holds a zero byte, at which a plain C string would end
  // and lose the '!'. Three control characters go, leaving 14.
  Deliver(0, Update::Type_Current,
          With_Field(detailed, 6, std::string("Partly\x01 cloudy\x07\0!", 17)));
  EXPECT_EQ(city(0)["current_weather"]["description"], Value("Partly cloudy!"));
}

TEST_F(LimitsTest, ACityFileWithValuesNoScreenCanShowIsReadSafely) {
  // Unusable numbers and a text where a number belongs stand beside a good humidity, to show that
  // one bad entry does not cost its neighbours.
  platform::Dict weather{{"temperature", Value::real(1e18)},
                         {"pressure", Value::real(1e38)},
                         {"humidity", Value::integer(55)},
                         {"comfort", Value("warm")},
                         {"description", Value(std::string(5 << 20, 'x'))}};
  platform::Dict day{{"temp_high", Value::integer(99999999999)},
                     {"temp_low", Value::integer(40)},
                     {"date_time", Value::real(1e300)}};
  platform::Dict record{{"city_name", Value("Paris")},
                        {"code", Value("1")},
                        {"country", Value("France")},
                        {"last_update_current", Value::real(1e300)},
                        {"last_update_forecast", Value::real(1.7e9)},
                        {"date_time", Value::real(-1e200)},
                        {"current_weather", Value(weather)},
                        {"forecast_15_days", Value(platform::Array{Value(day)})}};
  Value list(platform::Array{Value(record)});
  // The record goes through a real file and a separate Cities object, so the checks below see what
  // loading does with it, not what was built in memory.
  ASSERT_TRUE(platform::PropertyList::writeToFile(list, Folder() + "/list.plist"));
  Cities loaded;
  loaded.Init_Cities();
  loaded.load_from_file(Folder() + "/list.plist");
  ASSERT_EQ(loaded.City_Count(), 1);
  const CityRecord& c = *loaded.City_Pointer(0);
  const Value& w = c["current_weather"];
  EXPECT_FALSE(w.has("temperature"));
  EXPECT_FALSE(w.has("pressure"));
  EXPECT_FALSE(w.has("comfort"));
  EXPECT_EQ(w["humidity"], Value::integer(55));
  // The 5 MiB text is cut to the longest field length and kept, whereas an answer from the server
  // with such a field is refused.
  EXPECT_EQ(w["description"].asString().size(), Answer_Limits::Max_Field_Bytes);
  const Value& d = c["forecast_15_days"].asArray().at(0);
  EXPECT_FALSE(d.has("temp_high"));
  EXPECT_FALSE(d.has("date_time"));
  EXPECT_EQ(d["temp_low"], Value::integer(40));
  // An unusable time of 1e300 reads back as -1, while the plausible 1.7e9 next to it is kept
  // unchanged.
  EXPECT_EQ(loaded.Last_Update_Current(0), -1.0);
  EXPECT_EQ(loaded.Last_Update_Forecast(0), 1.7e9);
  EXPECT_FALSE(c.has("date_time"));
}
