// The focus ring's drawing.
#include "platform/access/FocusRing.h"

#include <cairo.h>

#include <algorithm>

namespace platform {

void paintFocusRing(cairo_surface_t* target, const Rect& r, double density) {
  if (!target || r.width <= 0 || r.height <= 0) return;
  cairo_t* cr = cairo_create(target);
  double band = 3 * density, edge = 1 * density;
  // Drawn inside the control, so that a control at the screen's edge shows all of it.
  double inset = -(band / 2 + edge);
  double radius = std::max(1.0, std::min({6 * density, r.width / 2, r.height / 2}));
  auto rounded = [&](double grow) {
    double x = r.x - grow, y = r.y - grow, w = r.width + 2 * grow, h = r.height + 2 * grow;
    double rr = std::max(0.5, radius + grow);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - rr, y + rr, rr, -1.5708, 0);
    cairo_arc(cr, x + w - rr, y + h - rr, rr, 0, 1.5708);
    cairo_arc(cr, x + rr, y + h - rr, rr, 1.5708, 3.14159);
    cairo_arc(cr, x + rr, y + rr, rr, 3.14159, 4.71239);
    cairo_close_path(cr);
  };
  // White lines on both sides of the band keep it apart from any picture beneath.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, band + 2 * edge);
  rounded(inset);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.1, 0.45, 0.9);
  cairo_set_line_width(cr, band);
  rounded(inset);
  cairo_stroke(cr);
  cairo_destroy(cr);
}

}  // namespace platform
