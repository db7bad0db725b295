// The window's panels, set with the screen's own text service.
#include "platform/window/ChromePanels.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/render/CairoDrawing.h"
#include "platform/render/PangoTextService.h"
#include "platform/window/Shortcuts.h"

namespace platform {

namespace {

// In points, as are the other lengths here. Both panels take it off twice before wrapping text and
// add it back for the picture.
constexpr double kPad = 10;
constexpr double kRadius = 9;

// A picture of `pw` × `ph` points with the dark panel drawn, and its context scaled to points.
cairo_t* panel(double pw, double ph, double density, double opacity, int& w, int& h,
               cairo_surface_t*& surface) {
  // Rounding up keeps a fractional size whole: 100.5 points at density 1.5 are 150.75 pixels, so
  // 151. The floor of 1 avoids an empty picture.
  w = std::max(1, static_cast<int>(std::ceil(pw * density)));
  h = std::max(1, static_cast<int>(std::ceil(ph * density)));
  surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, density, density);
  // The half-point inset puts the outer side of the one-point edge exactly on the picture's
  // border; without it half the line would be clipped.
  addRoundedRect(cr, {0.5, 0.5, pw - 1, ph - 1}, kRadius);
  cairo_set_source_rgba(cr, 0.08, 0.09, 0.11, opacity);
  // The path is preserved because the stroke below reuses it.
  cairo_fill_preserve(cr);
  // A thin light edge parts the panel from the dark bars and from a dark screen below it.
  cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  return cr;
}

// Callers pass a rectangle sized by measuring the same text in the same font, so it starts at the
// top and is not shortened.
TextStyle textStyle(const Font& font, Color color) {
  TextStyle style;
  style.font = font;
  style.color = color;
  style.lines = 0;
  style.centre_vertically = false;
  style.truncate = false;
  return style;
}

}  // namespace

cairo_surface_t* hintPanel(const std::string& text, int max_width, double font_size, double density,
                           int& w, int& h) {
  const PangoTextService& pango = PangoTextService::ensureInstalled();
  Font font{"Helvetica", font_size};
  // The wrapping width in points: 500 pixels at density 2 give 250 - 20 = 230. With less than 60
  // points of room the floor of 40 decides, so callers compare the returned size with their space.
  double width = std::max(40.0, max_width / density - 2 * kPad);
  Size measured = pango.measure(text, font, width);
  // Short text shrinks the panel. The spare point keeps a line from wrapping again when drawn at
  // its measured width: 101.3 becomes 103, and the panel 123.
  double pw = std::min(width, std::ceil(measured.width) + 1) + 2 * kPad;
  double ph = std::ceil(measured.height) + 2 * kPad;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = panel(pw, ph, density, 0.9, w, h, surface);
  pango.drawText(cr, text, textStyle(font, Color::white()),
                 {kPad, kPad, pw - 2 * kPad, ph - 2 * kPad});
  // The surface outlives its context and passes to the caller, who destroys it.
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

cairo_surface_t* keysPanel(int max_width, int max_height, double text_scale, double density, int& w,
                           int& h, const Translator& translate) {
  const PangoTextService& pango = PangoTextService::ensureInstalled();
  // An empty function must not be called, since that throws; the English text then stands.
  auto text = [&](const char* english) { return translate ? translate(english) : english; };
  int count = 0;
  const Shortcut* shortcuts = desktopShortcuts(count);
  struct Row {
    std::string keys, what;
  };
  std::vector<Row> list;
  for (int i = 0; i < count; ++i)
    list.push_back({text(shortcuts[i].keys), text(shortcuts[i].what)});
  const std::string title = text("Keys and pointer");
  const std::string footer = text("F1 or Escape closes this list.");
  // Leaves 8 points free on each side of the centred panel, unless the floor of 120 applies.
  double room_w = std::max(120.0, max_width / density - 16);
  double room_h = std::max(120.0, max_height / density - 16);
  // The table at the size asked for, else a step smaller until it fits the window.
  for (double scale = text_scale;; scale -= 0.1) {
    // The first scale at or below 0.6 is drawn even if too tall, which is what ends the loop.
    bool last = scale <= 0.6;
    Font key_font{"Helvetica-Bold", 13 * scale}, what_font{"Helvetica", 13 * scale};
    Font title_font{"Helvetica-Bold", 16 * scale}, footer_font{"Helvetica", 12 * scale};
    double gap = 12 * scale, row_gap = 6 * scale;
    double keys_w = 0;
    for (int i = 0; i < count; ++i)
      keys_w = std::max(
          keys_w, std::ceil(pango.measureWidth(list[static_cast<size_t>(i)].keys, key_font)) + 1);
    // The keys take at most two fifths of the width; what they do wraps in the rest.
    double inner = std::min(room_w - 2 * kPad, keys_w + gap + 330 * scale);
    // With room_w 400, scale 1 and keys 200 wide, inner is 380, the keys get 152 and the
    // descriptions 380 - 152 - 12 = 216.
    keys_w = std::min(keys_w, inner * 0.4);
    double what_w = std::max(40.0, inner - keys_w - gap);
    std::vector<double> rows;
    // This sum and the steps of y below must add the same heights and gaps, or the footer leaves
    // its place.
    double ph = kPad + std::ceil(pango.measure(title, title_font, inner).height) + 10 * scale;
    for (int i = 0; i < count; ++i) {
      double row =
          std::max(pango.measure(list[static_cast<size_t>(i)].keys, key_font, keys_w).height,
                   pango.measure(list[static_cast<size_t>(i)].what, what_font, what_w).height);
      // A row is as high as the taller of its two wrapped cells; the rounded height serves both
      // the sum and the drawing.
      rows.push_back(std::ceil(row));
      ph += rows.back() + row_gap;
    }
    ph += 6 * scale + std::ceil(pango.measure(footer, footer_font, inner).height) + kPad;
    double pw = inner + 2 * kPad;
    // Tested before any surface exists, so a rejected size leaves nothing to release.
    if (ph > room_h && !last) continue;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = panel(pw, ph, density, 0.95, w, h, surface);
    double y = kPad;
    Size t = pango.measure(title, title_font, inner);
    pango.drawText(cr, title, textStyle(title_font, Color::white()), {kPad, y, inner, t.height});
    y += std::ceil(t.height) + 10 * scale;
    const Color key_colour{0.62, 0.80, 1.0, 1};
    const Color what_colour{0.92, 0.93, 0.95, 1};
    for (int i = 0; i < count; ++i) {
      TextStyle key = textStyle(key_font, key_colour);
      pango.drawText(cr, list[static_cast<size_t>(i)].keys, key, {kPad, y, keys_w, rows[i]});
      pango.drawText(cr, list[static_cast<size_t>(i)].what, textStyle(what_font, what_colour),
                     {kPad + keys_w + gap, y, what_w, rows[i]});
      y += rows[i] + row_gap;
    }
    y += 6 * scale;
    // The footer gets whatever height is left, bottom padding included.
    pango.drawText(cr, footer, textStyle(footer_font, Color{0.65, 0.67, 0.7, 1}),
                   {kPad, y, inner, ph - y});
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
  }
}

}  // namespace platform
