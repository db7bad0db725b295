// Unit conversions with their precision and rounding, and the unit names.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "format/Util.h"

namespace {

// Checks the unit conversions and unit names of Util, and the Format helper, against tables of
// worked values. A row gives an input, a unit code and the expected result; a loop feeds each row
// to the getter, which picks the conversion by the code. The trace set in most loops names the
// failing row.
struct IntCase {
  int value;
  int units;
  int expected;
};

// The expected value is a float because not every conversion gives a whole number: 0.5 miles is
// 0.8 km.
struct FloatCase {
  float value;
  int units;
  float expected;
};

// Only code 0 converts to Celsius; 1 and the unknown 7 return the input. 22 °F is -5.56 °C and
// gives -6, while 24 °F is -4.44 and gives -4.
TEST(UnitsTest, TemperatureRoundsHalvesAwayFromZero) {
  Util util;
  const IntCase cases[] = {
      {-40, 0, -40}, {32, 0, 0},      {33, 0, 1},        {31, 0, -1},       {98, 1, 98},
      {212, 0, 100}, {0, 0, -18},     {23, 0, -5},       {22, 0, -6},       {24, 0, -4},
      {50, 0, 10},   {-459, 0, -273}, {65535, 0, 36391}, {65535, 1, 65535}, {-40, 7, -40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " °F, units " << c.units);
    EXPECT_EQ(util.Get_Temp(c.value, c.units), c.expected);
  }
  // The extremes of int convert without overflow.
  EXPECT_EQ(util.F_To_C(INT_MAX), 1193046453);
  // Subtracting 32 from INT_MIN leaves the range of int, so the conversion has to compute in a
  // wider type: -2147483680 × 5 / 9 is -1193046488.9.
  EXPECT_EQ(util.F_To_C(INT_MIN), -1193046489);
}

// Codes 1, 2 and 3 convert; 0, 4 and -1 return the input. 9 mph is 14.4 km/h and gives 14. INT_MAX
// times 1.6 does not fit an int, so the result stays at the limit, likewise for INT_MIN.
TEST(UnitsTest, SpeedTruncatesKilometresAndRoundsTheOthers) {
  Util util;
  const IntCase cases[] = {
      {10, 1, 16},           {9, 1, 14},   {10, 2, 4},   {10, 3, 9},
      {10, 0, 10},           {10, 4, 10},  {10, -1, 10}, {-10, 1, -16},
      {-9, 1, -14},          {-10, 2, -4}, {-10, 3, -9}, {1250, 2, 556},
      {-1250, 2, -556},      {0, 1, 0},    {1, 3, 1},    {INT_MAX, 1, INT_MAX},
      {INT_MIN, 1, INT_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " mph, units " << c.units);
    EXPECT_EQ(util.Get_Speed(c.value, c.units), c.expected);
  }
  // Kilometres are not rounded; metres per second and knots are (1250 × 0.4444 is exactly 555.5).
  EXPECT_FLOAT_EQ(util.Miles_To_Km(9), 14.4f);
  EXPECT_EQ(util.MPH_To_MS(1250), 556.0f);
  // The negative half fixes the direction: -555.5 must go to -556, not up to -555.
  EXPECT_EQ(util.MPH_To_MS(-1250), -556.0f);
  EXPECT_EQ(util.MPH_To_Knot(10), 9.0f);
}

TEST(UnitsTest, PressureDistanceAndRain) {
  Util util;
  // Codes 0, 2 and 3 convert and round to whole numbers: 29.92 × 25.4 is 759.97, so 760. Codes 1
  // and 4 return the input unrounded.
  const FloatCase pressure[] = {
      {29.92f, 0, 1013},
      {29.92f, 2, 760},
      {29.92f, 3, 101},
      {29.92f, 1, 29.92f},
      {29.92f, 4, 29.92f},
      {-29.92f, 0, -1013},
      {0, 0, 0},
      // Products that are exactly a half in single precision round away from zero.
      {0.0147650372f, 0, 1},
      {-0.0147650372f, 0, -1},
      {0.0984251946f, 2, 3},
      {-0.0984251946f, 2, -3},
  };
  for (const auto& c : pressure) {
    SCOPED_TRACE(testing::Message() << c.value << " inHg, units " << c.units);
    EXPECT_EQ(util.Get_Pressure(c.value, c.units), c.expected);
  }

  const FloatCase distance[] = {
      {10, 0, 16.0f}, {10, 1, 10}, {0.5f, 0, 0.8f}, {-3, 0, -4.8f}, {10, 2, 10},
  };
  for (const auto& c : distance) {
    SCOPED_TRACE(testing::Message() << c.value << " mi, units " << c.units);
    // Distances are not rounded, so the comparison allows for float error; the whole or untouched
    // values of the other two tables can be compared exactly.
    EXPECT_FLOAT_EQ(util.Get_Distance(c.value, c.units), c.expected);
  }

  // Code 0 gives whole millimetres, so very light rain disappears: 0.01 in is 0.254 mm and gives
  // 0, while 0.02 in is 0.508 mm and gives 1.
  const FloatCase rain[] = {
      {0.3f, 0, 8}, {0.3f, 1, 0.3f}, {0.01f, 0, 0}, {0.02f, 0, 1}, {-0.3f, 0, -8},
  };
  for (const auto& c : rain) {
    SCOPED_TRACE(testing::Message() << c.value << " in, units " << c.units);
    EXPECT_EQ(util.Get_Precip(c.value, c.units), c.expected);
  }
}

// Code 0 takes the converting, and where there is one the rounding, path of all three getters. NaN
// never equals itself, hence isnan.
TEST(UnitsTest, NotANumberPassesThroughWithoutTrouble) {
  Util util;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(util.Get_Pressure(nan, 0)));
  EXPECT_TRUE(std::isnan(util.Get_Distance(nan, 0)));
  EXPECT_TRUE(std::isnan(util.Get_Precip(nan, 0)));
}

TEST(UnitsTest, UnitNames) {
  Util util;
  struct NameCase {
    int units;
    const char* temp;
    const char* speed;
    const char* pressure;
    const char* distance;
    const char* precip;
  };
  // The same code means different things per quantity: 0 is Celsius but miles per hour. 4 and -1
  // share one row of fallback names.
  const NameCase cases[] = {
      {0, "C", "mph", "mb", "km", "mm"},   {1, "F", "km/h", "in", "ml", "''"},
      {2, "F", "m/s", "torr", "ml", "''"}, {3, "F", "knots", "kPa", "ml", "''"},
      {4, "F", "mph", "torr", "ml", "''"}, {-1, "F", "mph", "torr", "ml", "''"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "units " << c.units);
    EXPECT_EQ(util.Get_Temp_String(c.units), c.temp);
    EXPECT_EQ(util.Get_Speed_String(c.units), c.speed);
    EXPECT_EQ(util.Get_Pressure_String(c.units), c.pressure);
    EXPECT_EQ(util.Get_Distance_String(c.units), c.distance);
    EXPECT_EQ(util.Get_Precip_String(c.units), c.precip);
  }
}

TEST(UnitsTest, UnitWordsAreTranslatedTheTemperatureLetterAndTheInchMarksAreNot) {
  Util util;
  // The brackets mark every text that went through the lookup, so a bare result shows that it was
  // bypassed.
  util.set_text_lookup([](const std::string& english) { return "<" + english + ">"; });
  EXPECT_EQ(util.Get_Speed_String(1), "<km/h>");
  EXPECT_EQ(util.Get_Pressure_String(2), "<torr>");
  EXPECT_EQ(util.Get_Distance_String(0), "<km>");
  EXPECT_EQ(util.Get_Temp_String(0), "C");
  EXPECT_EQ(util.Get_Precip_String(0), "<mm>");
  EXPECT_EQ(util.Get_Precip_String(1), "''");
}

TEST(UnitsTest, FormatWritesTextsOfAnyLength) {
  // With its two brackets the result is 302 characters long, so a short fixed buffer would cut it
  // off.
  const std::string long_name(300, 'x');
  const struct {
    std::string actual;
    std::string expected;
  } cases[] = {
      {Format("%d%%", 42), "42%"},
      {Format("%.02f N", 40.7128), "40.71 N"},
      {Format("%s: %d%s", "Comfort", -3, "\u00b0"), "Comfort: -3\u00b0"},
      {Format("%s", ""), ""},
      {Format("<%s>", long_name.c_str()), "<" + long_name + ">"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

}  // namespace
