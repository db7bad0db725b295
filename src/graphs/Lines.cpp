// The not-a-knot cubic spline of the forecast graphs.
#include "graphs/Lines.h"

#include <array>

Lines& Lines::init() {
  if (!points_) points_.emplace();
  return *this;
}

void Lines::Add_Point(platform::Point point, double date, int image_num) {
  if (!points_) points_.emplace();
  // The coordinates arrive as the screen's floats and are kept as doubles from here on.
  points_->push_back({static_cast<double>(static_cast<float>(point.x)),
                      static_cast<double>(static_cast<float>(point.y)), date, image_num});
}

void Lines::Remove_Points() {
  points_.reset();
}

int Lines::Build_Spline() {
  const int n = Point_Count();
  if (n < 3 || n > Max_Points) return -1;
  const std::vector<Point_Record>& pt = *points_;
  for (int k = 0; k + 1 < n; ++k)
    if (!(pt[k + 1].x > pt[k].x)) return -1;

  std::array<double, Max_Points> h{}, delta{}, s{};
  for (int k = 0; k + 1 < n; ++k) {
    h[k] = pt[k + 1].x - pt[k].x;
    delta[k] = (pt[k + 1].y - pt[k].y) / h[k];
  }

  if (n == 3) {
    // With three points both end conditions are the same equation, so the system has no single
    // answer; the one parabola through the points is the not-a-knot curve (both pieces are one
    // polynomial), and its slopes give it exactly.
    const double a = (delta[1] - delta[0]) / (h[0] + h[1]);
    s[0] = delta[0] - a * h[0];
    s[1] = delta[0] + a * h[0];
    s[2] = delta[0] + a * (h[0] + 2 * h[1]);
  } else {
    const double x31 = pt[2].x - pt[0].x;
    const double xn = pt[n - 1].x - pt[n - 3].x;
    std::array<double, Max_Points> a{}, b{}, c{}, r{};
    b[0] = h[1];
    c[0] = x31;
    r[0] = ((h[0] + 2 * x31) * h[1] * delta[0] + h[0] * h[0] * delta[1]) / x31;
    for (int k = 1; k <= n - 2; ++k) {
      a[k] = h[k];
      b[k] = 2 * (h[k - 1] + h[k]);
      c[k] = h[k - 1];
      r[k] = 3 * (h[k] * delta[k - 1] + h[k - 1] * delta[k]);
    }
    a[n - 1] = xn;
    b[n - 1] = h[n - 3];
    r[n - 1] =
        (h[n - 2] * h[n - 2] * delta[n - 3] + (2 * xn + h[n - 2]) * h[n - 3] * delta[n - 2]) / xn;

    // Forward elimination and back substitution without pivoting; the two scratch arrays.
    std::vector<double> p(n - 1), q(n - 1);
    p[0] = -c[0] / b[0];
    q[0] = r[0] / b[0];
    for (int k = 1; k <= n - 2; ++k) {
      const double d = b[k] + a[k] * p[k - 1];
      p[k] = -c[k] / d;
      q[k] = (r[k] - a[k] * q[k - 1]) / d;
    }
    s[n - 1] = (r[n - 1] - a[n - 1] * q[n - 2]) / (b[n - 1] + a[n - 1] * p[n - 2]);
    for (int k = n - 2; k >= 0; --k) s[k] = p[k] * s[k + 1] + q[k];
  }

  for (int k = 0; k + 1 < n; ++k) {
    Coef[k][0] = pt[k].y;
    Coef[k][1] = s[k];
    Coef[k][2] = (3 * delta[k] - 2 * s[k] - s[k + 1]) / h[k];
    Coef[k][3] = (s[k] + s[k + 1] - 2 * delta[k]) / (h[k] * h[k]);
  }
  return 0;
}

double Lines::Interpolate(double x) const {
  const int n = Point_Count();
  if (n == 0) return Coef[0][0];
  const std::vector<Point_Record>& pt = *points_;
  int i = 0;
  while (i < n && pt[i].x <= x) ++i;
  int j = i > 0 ? i - 1 : 0;
  // The last point starts no piece of its own: beyond it the last piece goes on.
  if (j > n - 2) j = n > 1 ? n - 2 : 0;
  if (j > Max_Points - 1) j = Max_Points - 1;
  const double t = x - pt[j].x;
  const double* c = Coef[j];
  return c[0] + t * c[1] + t * (t * c[2]) + t * (t * (t * c[3]));
}
