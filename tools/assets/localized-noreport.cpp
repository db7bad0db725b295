// The "no weather" pictures in the languages whose "N/A" is written otherwise ("н/д", "k. A."):
// the English picture with its letters taken out (each column of their box filled down from the
// cloud above to the cloud below) and the language's text set in their place, in their colour and
// height. Reads and writes resources/pictures; run by tools/assets/generate after the English
// pictures.
//
// Usage: localized-noreport PICTURE_DIR
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The letters' colour in the English picture (the icon's dark fill recoloured light).
constexpr double Letter_R = 213 / 255.0, Letter_G = 222 / 255.0, Letter_B = 234 / 255.0;

// The texts as the interface tables write "N/A".
struct Language {
  const char* code;
  const char* text;
};
constexpr Language Languages[] = {{"ru", "н/д"}, {"de", "k. A."}, {"es", "N/D"},    {"fr", "N/D"},
                                  {"it", "N/D"}, {"pt", "N/D"},   {"pt-PT", "N/D"}, {"pl", "b/d"}};

bool Is_Letter(const unsigned char* q) {
  return q[3] > 200 && std::abs(q[2] - 213) < 20 && std::abs(q[1] - 222) < 20 &&
         std::abs(q[0] - 234) < 20;
}

int Make(const std::string& in, const std::string& out, const char* text) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(in.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "localized-noreport: cannot read %s\n", in.c_str());
    return 1;
  }
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  unsigned char* p = cairo_image_surface_get_data(s);
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (Is_Letter(p + y * stride + x * 4)) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  if (x1 < 0) {
    std::fprintf(stderr, "localized-noreport: no letters in %s\n", in.c_str());
    return 1;
  }
  // The letters' edges and outline reach a little past their colour.
  const int pad = std::max(2, w / 40);
  const int left = std::max(0, x0 - pad), right = std::min(w - 1, x1 + pad);
  const int top = std::max(0, y0 - pad), bottom = std::min(h - 1, y1 + pad);
  for (int x = left; x <= right; ++x) {
    const unsigned char* a = p + std::max(0, top - 1) * stride + x * 4;
    const unsigned char* b = p + std::min(h - 1, bottom + 1) * stride + x * 4;
    for (int y = top; y <= bottom; ++y) {
      double t = (y - top + 1.0) / (bottom - top + 2.0);
      unsigned char* q = p + y * stride + x * 4;
      for (int k = 0; k < 4; ++k)
        q[k] = static_cast<unsigned char>(std::lround(a[k] * (1 - t) + b[k] * t));
    }
  }
  cairo_surface_mark_dirty(s);

  // The text, its ink as tall as the English letters (a lower-case text as tall as their x-height
  // would look smaller: it is set at the capitals' size), centred on their box.
  cairo_t* cr = cairo_create(s);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_text(layout, text, -1);
  const double cap = y1 - y0 + 1, room = (x1 - x0 + 1) * 1.25;
  double size = cap * 1.4;
  PangoRectangle ink{}, logical{};
  for (int i = 0; i < 40; ++i) {
    PangoFontDescription* font = pango_font_description_from_string("Nimbus Sans Bold");
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    // Capitals set the size; a text wider than the letters' room is made smaller.
    PangoLayout* caps = pango_layout_copy(layout);
    pango_layout_set_text(caps, "N", -1);
    PangoRectangle cap_ink{}, unused{};
    pango_layout_get_pixel_extents(caps, &cap_ink, &unused);
    g_object_unref(caps);
    double scale = std::min(cap / std::max(1, cap_ink.height), room / std::max(1, ink.width));
    if (std::abs(scale - 1) < 0.01) break;
    size *= scale;
  }
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  PangoLayout* caps = pango_layout_copy(layout);
  pango_layout_set_text(caps, "N", -1);
  PangoRectangle cap_ink{}, unused{};
  pango_layout_get_pixel_extents(caps, &cap_ink, &unused);
  g_object_unref(caps);
  // The baseline where the English capitals stand.
  const double base_y = y1 + 1 - (cap_ink.y + cap_ink.height);
  const double centre_x = (x0 + x1 + 1) / 2.0 - (ink.x + ink.width / 2.0);
  cairo_move_to(cr, centre_x, base_y);
  cairo_set_source_rgba(cr, Letter_R, Letter_G, Letter_B, 1);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_destroy(cr);
  std::filesystem::create_directories(std::filesystem::path(out).parent_path());
  cairo_status_t written = cairo_surface_write_to_png(s, out.c_str());
  cairo_surface_destroy(s);
  if (written != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "localized-noreport: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: localized-noreport PICTURE_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  int failed = 0;
  for (const Language& l : Languages)
    for (const char* name : {"big_noreport", "small_noreport"})
      for (const char* scale : {"", "@2x"}) {
        std::string file = std::string(name) + scale + ".png";
        failed |= Make(dir + "/" + file, dir + "/" + l.code + "/" + file, l.text);
      }
  return failed;
}
