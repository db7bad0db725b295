// Settings and city files that no version of the application wrote (random records, values no
// weather has, coordinates off the globe): every form and overlay opens and draws, the files are
// written back, and the sanitizer build finds nothing undefined on the way.
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "AppFixture.h"
#include "app/Prefs.h"
#include "app/Settings.h"
#include "data/Cities.h"
#include "home/Bottom_Panel.h"
#include "home/Main_Form.h"
#include "platform/AlertView.h"
#include "platform/PropertyList.h"
#include "platform/render/Renderer.h"

namespace {

using platform::Value;

// Offsets of the record's doubles; every other field is four bytes or less.
constexpr size_t Double_Offsets[] = {60, 68, 76, 220, 260};

// Matches a double's first byte alone. That is enough because Random_Record walks in steps of four
// and jumps over a whole double once it meets one; offset 64, in the middle of the first double,
// gives false.
bool Is_Double(size_t offset) {
  for (size_t d : Double_Offsets)
    if (offset == d) return true;
  return false;
}

// The type of the argument decides how many bytes are written: four for the int32_t and float
// tables below, eight for the doubles. The caller must have that many bytes left from `at` on.
template <class T>
void Put(uint8_t* at, T value) {
  // Copied byte by byte because the target need not be aligned: the double at offset 60 does not
  // lie on a multiple of eight, and storing through a cast pointer there would be undefined.
  std::memcpy(at, &value, sizeof value);
}

// A record of random fields, each one random bits or one of the values that break arithmetic.
std::vector<uint8_t> Random_Record(uint32_t seed) {
  // The standard fixes the sequence of mt19937 for a given seed, so the seed named in a failing
  // trace is enough to build the same record again.
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(Settings::Size);
  // The whole record is filled first, so whatever the walk below leaves alone, single-byte fields
  // included, still holds random bits.
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  const int32_t ints[] = {0, 1, -1, 2, 7, 65535, 65536, INT_MIN, INT_MAX, INT_MIN + 1};
  const float floats[] = {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          3e38f,
                          -3e38f,
                          1e-38f,
                          -0.0f};
  const double doubles[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            1e300,
                            -1e300,
                            -1.0,
                            1e12};
  // No increment in the header, since the step depends on the field: 8 over a double, 4 elsewhere.
  // From 56 the walk goes to 60, 68, 76 and 84. The last double starts at 260 and ends at 268, the
  // record's size, so no write passes the end.
  for (size_t at = 0; at < Settings::Size;) {
    if (Is_Double(at)) {
      // About half of the doubles keep their random bits; the others take a value from the table.
      if (random() % 2) Put(&bytes[at], doubles[random() % std::size(doubles)]);
      at += 8;
      continue;
    }
    // A quarter of the four-byte steps gets an integer, a quarter a float, and the rest keeps its
    // random bits. The field's real type is not consulted, so an integer field can receive the
    // bits of a NaN, and one write can cover several smaller fields.
    switch (random() % 4) {
      case 0:
        Put(&bytes[at], ints[random() % std::size(ints)]);
        break;
      case 1:
        Put(&bytes[at], floats[random() % std::size(floats)]);
        break;
      default:
        break;
    }
    at += 4;
  }
  return bytes;
}

// Coordinates come in as Values and not as doubles so that a caller can pass any kind of value.
// The city has no weather until Give_Weather adds it.
Value City(const std::string& name, const std::string& code, Value latitude, Value longitude) {
  return Value(platform::Dict{{"city_name", Value(name)},
                              {"code", Value(code)},
                              {"country", Value("United States")},
                              {"latitude", std::move(latitude)},
                              {"longitude", std::move(longitude)}});
}

// Weather records whose every value is `v` (or -v): ordinary weather for a small v, far beyond
// any for a large one. The times are v × 10^7 seconds since 1970.
Value Weather(double v) {
  // For 50 this is 5e8 seconds, a date in 1985. For 1e300 it is 1e307, still a finite double, so
  // that case tests huge times and not infinite ones. A NaN stays a NaN.
  const double t = v * 1e7;
  // Nine of the ten entries are computed from `v`; the description is the one that is not. The
  // cases that ruin everything count on this when they expect a single entry to remain.
  platform::Dict current{{"temperature", Value::real(v)}, {"comfort", Value::real(-v)},
                         {"pressure", Value::real(v)},    {"wind_speed", Value::real(v)},
                         {"visibility", Value::real(v)},  {"humidity", Value::real(v)},
                         {"dew_point", Value::real(-v)},  {"image", Value::real(v)},
                         {"description", Value("Fog")},   {"date_time", Value::real(t)}};
  platform::Array parts, days;
  // Eight parts of 21600 seconds, six hours each, cover the 48 hours. part_of_day runs 1, 2, 3, 4
  // and again from 1, independent of `v`, and the temperature changes sign from part to part,
  // starting with -v.
  for (int i = 0; i < 8; ++i)
    parts.push_back(Value(platform::Dict{{"temperature", Value::real(i % 2 ? v : -v)},
                                         {"part_of_day", Value::integer(i % 4 + 1)},
                                         {"image", Value::real(v)},
                                         {"precip_prob", Value::real(v)},
                                         {"date_time", Value::real(t + i * 21600)}}));
  // Fifteen records 86400 seconds, one day, apart. With a positive `v` the low stays below the
  // high.
  for (int i = 0; i < 15; ++i)
    days.push_back(Value(platform::Dict{{"temp_high", Value::real(v)},
                                        {"temp_low", Value::real(-v)},
                                        {"precip_total", Value::real(v)},
                                        {"image", Value::real(v)},
                                        {"date_time", Value::real(t + i * 86400)}}));
  return Value(platform::Dict{{"current_weather", Value(current)},
                              {"forecast_48_hours", Value(parts)},
                              {"forecast_15_days", Value(days)}});
}

// Replaces the three weather entries of the city whole and leaves its name, code and coordinates
// as they are, so it can be called again on a city that already has weather.
void Give_Weather(Value& city, double v) {
  const Value weather = Weather(v);
  for (const auto& [key, w] : weather.asDict()) city[key] = w;
}

class HostileFilesTest : public AppTest {
 protected:
  // The order matters: the loop first carries out what is due, then the alerts it may have raised
  // are dealt with, and the frame is drawn last, from the state the application has reached.
  void Run(double seconds) {
    app().loop().runFor(seconds);
    Remove_Alerts();
    platform::Renderer::forApplication(app()).render();
  }

  // Every form, the home form's overlays, the turns of the carousel and of the globe, and a
  // move to the background and back, each drawn.
  void Visit_Everything(Interface& iface) {
    // Gives the start-up work that waits for the loop time to run before the first change of form.
    Run(1);
    // The home form stands at both ends of the list. The last entry is needed because the overlays
    // opened below belong to the home form.
    for (int form :
         {Form_Home, Form_Menu, Form_City_List, Form_Format_Settings, Form_About, Form_Options,
          Form_Satellite_Options, Form_Update_Notice, Form_Graphs, Form_Home}) {
      SCOPED_TRACE(form);
      iface.Goto_Form(form, 0);
      Run(0.5);
    }
    // Without a home form the overlays are skipped, and the rest of the visit still runs.
    if (Main_Form* home = iface.city_form()) {
      // Each overlay is opened and closed with a Run in between, so that it is drawn while open
      // and the home form is drawn again after it has gone.
      home->Open_Info();
      Run(0.5);
      home->Close_Info_Box();
      Run(0.5);
      home->Open_Satellite();
      Run(2);
      home->Close_Satellite();
      Run(0.5);
    }
    // Going to the background also writes the settings and the city list. Tests that read the
    // files after a visit, or start again from them, depend on this step.
    app().enterBackground();
    app().enterForeground();
    Run(2);
  }
};

}  // namespace

// Each case ruins one field or a small group in an otherwise plain record, starts the application
// on it and checks the value right after the start, before any form is opened.
TEST_F(HostileFilesTest, AStoredFieldOutOfItsRangeOpensEveryFormAndIsBroughtIntoIt) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  // `in_range` states the value expected after the start. With three cities, INT_MAX becomes 2,
  // the last index, and INT_MIN becomes 0. A next update at 1e300, infinity or NaN becomes 0,
  // while -1e300 is kept, being merely a time in the past.
  const struct {
    const char* name;
    std::function<void(Settings&)> set;
    std::function<bool(const Settings&)> in_range;
  } cases[] = {
      {"current city beyond the list", [](Settings& s) { s.current_city = INT_MAX; },
       [](const Settings& s) { return s.current_city == 2; }},
      {"current city below the list", [](Settings& s) { s.current_city = INT_MIN; },
       [](const Settings& s) { return s.current_city == 0; }},
      {"next update at 1e300", [](Settings& s) { s.next_update = 1e300; },
       [](const Settings& s) { return double(s.next_update) == 0.0; }},
      {"next update infinite", [](Settings& s) { s.next_update = inf; },
       [](const Settings& s) { return double(s.next_update) == 0.0; }},
      {"next update not a number", [](Settings& s) { s.next_update = nan; },
       [](const Settings& s) { return double(s.next_update) == 0.0; }},
      {"next update far back", [](Settings& s) { s.next_update = -1e300; },
       [](const Settings& s) { return double(s.next_update) == -1e300; }},
      {"detailed box page beyond both", [](Settings& s) { s.main_forecast = 1606823620; },
       [](const Settings& s) { return s.main_forecast == 1; }},
      {"detailed box page negative", [](Settings& s) { s.main_forecast = -3; },
       [](const Settings& s) { return s.main_forecast == 1; }},
      {"tutorial step beyond the last",
       [](Settings& s) {
         // The flag is stored together with the step, so the bad step meets a start with
         // show_tutorial on. The expected step is 7.
         s.hint_step = INT_MAX;
         s.show_tutorial = 1;
       },
       [](const Settings& s) { return s.hint_step == 7; }},
      {"tutorial step negative",
       [](Settings& s) {
         // Either end of the range is accepted here, 7 or 0; what matters is that the negative
         // step does not survive the start.
         s.hint_step = -1;
         s.show_tutorial_at_start = 1;
       },
       [](const Settings& s) { return s.hint_step == 7 || s.hint_step == 0; }},
      {"home city beyond the list", [](Settings& s) { s.home_city = INT_MAX; },
       [](const Settings&) { return true; }},
      {"preview stored at no time", [](Settings& s) { s.last_satellite_preview = nan; },
       [](const Settings&) { return true; }},
      {"satellite mode and graph page of no kind",
       [](Settings& s) {
         // Several fields at once, with no expected values: the predicate is true in any case, and
         // the case consists of starting and drawing with them.
         s.satellite_mode = INT_MIN;
         s.graphics_forecast_page = INT_MIN;
         s.speed_format = INT_MAX;
         s.press_format = -1;
         s.dist_format = 65535;
       },
       [](const Settings&) { return true; }},
  };
  platform::Array list;
  for (int i = 0; i < 3; ++i)
    list.push_back(City("City " + std::to_string(i), std::to_string(24384 + i),
                        Value::real(40.7 + i), Value::real(-74.0 + i)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, because the visit of the case before has sent the application to
    // the background and so saved the list over this file.
    ASSERT_TRUE(platform::PropertyList::writeToFile(Value(list), Path(Prefs::Cities_File)));
    Settings record;
    record.main_forecast = 1;
    record.landscape_first_form = Form_Graphs;
    record.home_city = 65535;
    // Applied after the base values so that a case can override them, as the two cases for
    // main_forecast do.
    c.set(record);
    // Needed even where only the cities matter: a start without a settings file ignores the city
    // list and shows the default cities.
    Write_File(Prefs::Settings_File, &record, Settings::Size);
    Interface& iface = Start();
    EXPECT_TRUE(c.in_range(iface.settings));
    Visit_Everything(iface);
    EXPECT_EQ(iface.cities->City_Count(), 3) << "the cities are kept";
  }
}

TEST_F(HostileFilesTest, RandomSettingsRecordsOpenEveryFormAndAreWrittenBackSane) {
  platform::Array list;
  for (int i = 0; i < 3; ++i)
    list.push_back(City("City " + std::to_string(i), std::to_string(24384 + i),
                        Value::real(40.7 + i), Value::real(-74.0 + i)));
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ASSERT_TRUE(platform::PropertyList::writeToFile(Value(list), Path(Prefs::Cities_File)));
    std::vector<uint8_t> record = Random_Record(seed);
    Write_File(Prefs::Settings_File, record.data(), record.size());
    Interface& iface = Start();
    Visit_Everything(iface);
    EXPECT_EQ(iface.cities->City_Count(), 3) << "the cities are kept";
    // Whatever the random bits put into the field, it must have become a valid index into the
    // three cities, 0 to 2, and must still be one after the visit.
    EXPECT_GE(iface.settings.current_city, 0);
    EXPECT_LT(iface.settings.current_city, 3);
    // The bytes are read after the visit, whose move to the background has saved the record.
    std::vector<uint8_t> written = Read_Bytes(Prefs::Settings_File);
    EXPECT_EQ(written.size(), Settings::Size);
  }
}

TEST_F(HostileFilesTest, WeatherAndCoordinatesNoScreenCanShowAreReadAsMissing) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Returns a function that changes one entry of the current weather. `key` is captured as a
  // pointer, so it must outlive the table of cases; the string literals passed here do.
  auto current = [](const char* key, Value v) {
    return [key, v](Value& city) { city["current_weather"][key] = v; };
  };
  // Changes the entry in every day part, though the checks look at the first part. The value used,
  // 99999999999, is an integer beyond the 32-bit limit of 2147483647.
  auto parts = [](const char* key, Value v) {
    return [key, v](Value& city) {
      for (Value& p : city["forecast_48_hours"].array()) p[key] = v;
    };
  };
  auto days = [](const char* key, Value v) {
    return [key, v](Value& city) {
      for (Value& d : city["forecast_15_days"].array()) d[key] = v;
    };
  };
  // Takes numbers as well as texts, since both forms are tried. The tightest case is 90.5 and
  // -180.01, just past the limits of 90 and -180 degrees.
  auto coordinates = [](Value latitude, Value longitude) {
    return [latitude, longitude](Value& city) {
      city["latitude"] = latitude;
      city["longitude"] = longitude;
    };
  };
  const struct {
    const char* name;
    std::function<void(Value&)> spoil;
    std::function<bool(const Value&)> missing;
  } cases[] = {
      {"a current temperature of 1e18", current("temperature", Value::real(1e18)),
       [](const Value& c) { return !c["current_weather"].has("temperature"); }},
      {"a pressure of 1e38", current("pressure", Value::real(1e38)),
       [](const Value& c) { return !c["current_weather"].has("pressure"); }},
      {"a wind speed that is no number", current("wind_speed", Value::real(nan)),
       [](const Value& c) { return !c["current_weather"].has("wind_speed"); }},
      {"day part temperatures of 99999999999", parts("temperature", Value::integer(99999999999)),
       [](const Value& c) { return !c["forecast_48_hours"].asArray()[0].has("temperature"); }},
      {"day highs of 1e18", days("temp_high", Value::real(1e18)),
       [](const Value& c) { return !c["forecast_15_days"].asArray()[0].has("temp_high"); }},
      {"day lows below any", days("temp_low", Value::real(-inf)),
       [](const Value& c) { return !c["forecast_15_days"].asArray()[0].has("temp_low"); }},
      {"coordinates of 1e30", coordinates(Value::real(1e30), Value::real(-1e30)),
       [](const Value& c) { return !c.has("latitude") && !c.has("longitude"); }},
      {"coordinates that are no numbers", coordinates(Value::real(nan), Value::real(inf)),
       [](const Value& c) { return !c.has("latitude") && !c.has("longitude"); }},
      {"coordinates as texts of huge numbers", coordinates(Value("1e39"), Value("-1e39")),
       [](const Value& c) { return !c.has("latitude") && !c.has("longitude"); }},
      {"coordinates just off the globe", coordinates(Value("90.5"), Value("-180.01")),
       [](const Value& c) { return !c.has("latitude") && !c.has("longitude"); }},
      {"everything at 1e300", [](Value& city) { Give_Weather(city, 1e300); },
       [](const Value& c) { return c["current_weather"].asDict().size() == 1; }},
      {"everything not a number", [](Value& city) { Give_Weather(city, nan); },
       [](const Value& c) { return c["current_weather"].asDict().size() == 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The city gets ordinary weather of 50 first and is spoiled last, so that an entry found
    // missing was dropped because of the case and not for want of data.
    Value spoilt = City("Far", "1", Value::real(48.85), Value::real(2.35));
    Give_Weather(spoilt, 50);
    c.spoil(spoilt);
    // The second city has no weather at all. It gives the carousel a place to turn to, and the
    // spoiled city stays at index 0, where the check looks.
    platform::Array list{spoilt, City("Near", "2", Value::real(10), Value::real(20))};
    ASSERT_TRUE(platform::PropertyList::writeToFile(Value(list), Path(Prefs::Cities_File)));
    // Both temperature units, and every pressure unit (the home form shows the pressure as it
    // starts).
    const struct {
      int temp_format, press_format;
      bool visit;
    } units[] = {{0, 0, true}, {1, 1, true}, {1, 2, false}, {0, 3, false}};
    // The list is written once per case but the application starts four times. After a visit, the
    // next start therefore reads the list as the application saved it, and the entry must still
    // count as missing.
    for (const auto& u : units) {
      Settings record;
      record.temp_format = u.temp_format;
      record.press_format = u.press_format;
      // Gives page 0 for pressure units 0 and 2 and page 1 for 1 and 3, so the two passes that
      // visit the forms cover both pages.
      record.main_forecast = u.press_format % 2;
      record.landscape_first_form = Form_Graphs;
      record.home_city = 65535;
      Write_File(Prefs::Settings_File, &record, Settings::Size);
      Interface& iface = Start();
      ASSERT_EQ(iface.cities->City_Count(), 2);
      EXPECT_TRUE(c.missing(iface.city(0)));
      // The last two pairs check the start alone, which keeps the test short.
      if (!u.visit) continue;
      Visit_Everything(iface);
      // The carousel turns to the other city and back.
      iface.bottom_panel->Auto_Rotate(1);
      Run(2);
      iface.bottom_panel->Auto_Rotate(0);
      Run(2);
    }
  }
}
