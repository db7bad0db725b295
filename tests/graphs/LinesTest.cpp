// The graphs' spline: exact reproduction of lines and cubics, continuity, the not-a-knot ends and
// the refused builds.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "graphs/Lines.h"

namespace {

Lines Curve_Through(const std::vector<double>& xs, const std::function<double(double)>& f) {
  Lines curve;
  for (double x : xs) curve.Add_Point({x, f(x)}, 0, 0);
  return curve;
}

// Derivatives of piece k at t.
double D1(const Lines& c, int k, double t) {
  return c.Coef[k][1] + 2 * c.Coef[k][2] * t + 3 * c.Coef[k][3] * t * t;
}
double D2(const Lines& c, int k, double t) {
  return 2 * c.Coef[k][2] + 6 * c.Coef[k][3] * t;
}

struct Polynomial_Case {
  const char* name;
  std::vector<double> xs;
  double a0, a1, a2, a3;  // y = a0 + a1·x + a2·x² + a3·x³
};

class PolynomialTest : public ::testing::TestWithParam<Polynomial_Case> {};

// Test reports name the case, not its bytes.
void PrintTo(const Polynomial_Case& c, std::ostream* out) {
  *out << c.name;
}

// Lines and cubics lie in the space of each piece, and the not-a-knot conditions hold for them,
// so the spline must give them back exactly, between the points as well. The points pass through
// floats on the way in, so "exactly" is to a float's precision of the values.
TEST_P(PolynomialTest, ReproducesThePolynomial) {
  const Polynomial_Case& p = GetParam();
  auto f = [&](double x) { return p.a0 + p.a1 * x + p.a2 * x * x + p.a3 * x * x * x; };
  Lines curve = Curve_Through(p.xs, f);
  ASSERT_EQ(curve.Build_Spline(), 0);
  const double scale = std::fabs(f(p.xs.back())) + std::fabs(f(p.xs.front())) + 1;
  for (double x = p.xs.front(); x < p.xs.back(); x += 0.25)
    EXPECT_NEAR(curve.Interpolate(x), f(x), 1e-6 * scale) << p.name << " at x = " << x;
  if (p.a2 == 0 && p.a3 == 0) {
    for (size_t k = 0; k + 1 < p.xs.size(); ++k) {
      EXPECT_NEAR(curve.Coef[k][1], p.a1, 1e-6) << p.name << " piece " << k;
      EXPECT_NEAR(curve.Coef[k][2], 0, 1e-8) << p.name << " piece " << k;
      EXPECT_NEAR(curve.Coef[k][3], 0, 1e-10) << p.name << " piece " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PolynomialTest,
    ::testing::Values(Polynomial_Case{"flat line, 4 points", {0, 1, 2, 3}, 135, 0, 0, 0},
                      Polynomial_Case{
                          "rising line, uneven", {-18, 17, 52, 60, 120}, 72, 0.75, 0, 0},
                      Polynomial_Case{"falling line, graph columns",
                                      {-24, 24, 72, 120, 168, 216, 264, 312, 360},
                                      198,
                                      -0.35,
                                      0,
                                      0},
                      Polynomial_Case{"parabola", {0, 2, 3, 7, 8}, 1, -2, 0.5, 0},
                      Polynomial_Case{"cubic, 4 points", {0, 1, 3, 4}, 2, -1, 0.5, -0.1},
                      Polynomial_Case{"cubic, uneven", {-5, -2, 0, 1.5, 4, 9}, -3, 0.2, 0.05, 0.01},
                      Polynomial_Case{"cubic, 16 day columns",
                                      {-18, 17, 52, 87, 122, 157, 192, 227, 262, 297, 332, 367, 402,
                                       437, 472, 507},
                                      100,
                                      0.3,
                                      -0.002,
                                      0.000003}),
    [](const auto& test) {
      // "flat line, 4 points" is named flat_line_4_points.
      std::string name;
      for (const char* c = test.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
          name += *c;
        else if (!name.empty() && name.back() != '_')
          name += '_';
      return name;
    });

// Through graph-like data the curve meets every point, has continuous slope and bend at the inner
// points, and its first two and last two pieces are one cubic each (equal third derivative).
TEST(Lines, SmoothThroughEveryPointWithNotAKnotEnds) {
  std::vector<double> xs = {-24, 24, 72, 120, 168, 216, 264, 312, 360};
  std::vector<double> ys = {110, 110, 150, 198, 140, 72, 90, 130, 120};
  Lines curve;
  for (size_t k = 0; k < xs.size(); ++k) curve.Add_Point({xs[k], ys[k]}, 0, 0);
  ASSERT_EQ(curve.Build_Spline(), 0);
  const int n = static_cast<int>(xs.size());
  for (int k = 0; k < n - 1; ++k) {
    EXPECT_DOUBLE_EQ(curve.Interpolate(xs[k]), ys[k]) << "point " << k;
    double h = xs[k + 1] - xs[k];
    double end = curve.Coef[k][0] + curve.Coef[k][1] * h + curve.Coef[k][2] * h * h +
                 curve.Coef[k][3] * h * h * h;
    EXPECT_NEAR(end, ys[k + 1], 1e-9) << "end of piece " << k;
    if (k + 1 < n - 1) {
      EXPECT_NEAR(D1(curve, k, h), D1(curve, k + 1, 0), 1e-9) << "slope at " << k + 1;
      EXPECT_NEAR(D2(curve, k, h), D2(curve, k + 1, 0), 1e-9) << "bend at " << k + 1;
    }
  }
  EXPECT_NEAR(curve.Coef[0][3], curve.Coef[1][3], 1e-12);
  EXPECT_NEAR(curve.Coef[n - 3][3], curve.Coef[n - 2][3], 1e-12);
}

TEST(Lines, EvaluationPicksThePieceByTheLeadingPoints) {
  Lines curve = Curve_Through({0, 10, 20, 30, 40}, [](double x) { return x * x / 10; });
  ASSERT_EQ(curve.Build_Spline(), 0);
  // Below the first point the first piece goes on; at and beyond the last, the last piece.
  EXPECT_NEAR(curve.Interpolate(-10), 10, 1e-9);
  EXPECT_NEAR(curve.Interpolate(40), 160, 1e-9);
  EXPECT_NEAR(curve.Interpolate(45), 202.5, 1e-9);
  // An inner point is the start of its own piece: t = 0 gives its y exactly.
  EXPECT_EQ(curve.Interpolate(20), 40);
}

TEST(Lines, RefusedBuildsKeepTheCoefficients) {
  struct Case {
    const char* name;
    std::vector<double> xs;
  };
  const Case cases[] = {
      {"no points", {}},           {"one point", {5}},        {"two points", {5, 9}},
      {"x repeats", {0, 1, 1, 2}}, {"x falls", {0, 2, 1, 3}},
  };
  for (const Case& c : cases) {
    Lines curve;
    curve.Coef[0][0] = 7;
    curve.Coef[0][1] = 0.5;
    for (double x : c.xs) curve.Add_Point({x, x * 2}, 0, 0);
    EXPECT_EQ(curve.Build_Spline(), -1) << c.name;
    EXPECT_EQ(curve.Coef[0][0], 7) << c.name;
    EXPECT_EQ(curve.Coef[0][1], 0.5) << c.name;
    EXPECT_EQ(curve.Coef[1][0], 0) << c.name;
    if (!c.xs.empty()) {
      // Evaluation uses what was there before: 7 + 0.5·t from the first point.
      EXPECT_DOUBLE_EQ(curve.Interpolate(c.xs[0] + 0.5), 7.25) << c.name;
    }
  }
}

TEST(Lines, ThreePointsGiveTheirParabola) {
  Lines curve = Curve_Through({0, 1, 4}, [](double x) { return 3 - 2 * x + x * x; });
  ASSERT_EQ(curve.Build_Spline(), 0);
  for (double x = 0; x < 4; x += 0.5) {
    EXPECT_TRUE(std::isfinite(curve.Interpolate(x)));
    EXPECT_NEAR(curve.Interpolate(x), 3 - 2 * x + x * x, 1e-12) << x;
  }
}

TEST(Lines, TooManyPointsAreRefused) {
  Lines curve;
  for (int i = 0; i <= Lines::Max_Points; ++i) curve.Add_Point({double(i), 1}, 0, 0);
  EXPECT_EQ(curve.Build_Spline(), -1);
  EXPECT_EQ(curve.Coef[0][0], 0);
}

TEST(Lines, PointsAreRecordsAndCanBeStartedAfresh) {
  Lines curve;
  curve.Add_Point({1.5, 2.25}, 1234.0, 7);
  ASSERT_TRUE(curve.points().has_value());
  EXPECT_EQ(curve.points()->at(0).x, 1.5);
  EXPECT_EQ(curve.points()->at(0).y, 2.25);
  EXPECT_EQ(curve.points()->at(0).date, 1234.0);
  EXPECT_EQ(curve.points()->at(0).image_num, 7);

  curve.Remove_Points();
  EXPECT_FALSE(curve.points().has_value());
  EXPECT_EQ(curve.Point_Count(), 0);
  curve.Add_Point({3, 4}, 0, 0);
  EXPECT_EQ(curve.Point_Count(), 1);
  curve.init();
  EXPECT_EQ(curve.Point_Count(), 1);
}

}  // namespace
