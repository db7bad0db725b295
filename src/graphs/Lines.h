// One smooth curve of a forecast graph: a not-a-knot cubic spline through points added in
// increasing x, built once and then sampled at every x of the screen.
#pragma once

#include <optional>
#include <vector>

#include "platform/Geometry.h"

class Lines {
 public:
  static constexpr int Max_Points = 200;

  // One added point; the curve uses only x and y, the rest travels along for the caller.
  struct Point_Record {
    double x = 0;
    double y = 0;
    double date = 0;
    int image_num = 0;
  };

  Lines() { init(); }

  // Creates the empty point array if there is none.
  Lines& init();
  // Appends a point (x and y kept as doubles); starts a new array when it was removed.
  void Add_Point(platform::Point point, double date, int image_num);
  // Releases the point array; the next Add_Point starts a new one.
  void Remove_Points();
  // Computes Coef from the points: 0 on success, -1 when there are fewer than 3 or more than
  // Max_Points points or their x do not increase strictly (Coef is then left as it was).
  int Build_Spline();
  // The curve's value at x; below the first point the first piece extrapolates, at or beyond
  // the last point the last piece does.
  double Interpolate(double x) const;

  const std::optional<std::vector<Point_Record>>& points() const { return points_; }
  int Point_Count() const { return points_ ? static_cast<int>(points_->size()) : 0; }

  // Cubic coefficients of each piece: Coef[k] is c0 + c1·t + c2·t² + c3·t³ with t = x - x_k.
  double Coef[Max_Points][4] = {};

 private:
  std::optional<std::vector<Point_Record>> points_;
};
