// The ring that shows which control has the keyboard's focus, drawn over the window's pixels.
#pragma once

#include "platform/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

// Draws the ring around `r` (window pixels) on `target`, `density` pixels per window point: a
// blue band between two white lines, which shows on the screen's light and dark pictures alike.
void paintFocusRing(cairo_surface_t* target, const Rect& r, double density);

}  // namespace platform
