// Text through Pango over Cairo, fonts through fontconfig.
#include "platform/render/PangoTextService.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Hinting would snap advances to whole pixels and make widths depend on the scale; the layout
// is in points, so metrics stay unhinted and glyph positions unrounded. Outlines keep a slight
// vertical hinting for crisp text.
cairo_font_options_t* fontOptions() {
  static cairo_font_options_t* options = [] {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    return o;
  }();
  return options;
}

PangoContext* newContext(PangoFontMap* map) {
  PangoContext* c = pango_font_map_create_context(map);
  pango_cairo_context_set_font_options(c, fontOptions());
  pango_cairo_context_set_resolution(c, 72);
  pango_context_set_round_glyph_positions(c, FALSE);
  return c;
}

// Pango needs valid UTF-8; typed or downloaded text might not be.
std::string validUtf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

double points(int pango_units) {
  return static_cast<double>(pango_units) / PANGO_SCALE;
}
int pangoUnits(double pts) {
  return static_cast<int>(std::lround(pts * PANGO_SCALE));
}

}  // namespace

PangoTextService::PangoTextService(const std::string& font_folder) {
  font_map_ = pango_cairo_font_map_new();
  if (!font_folder.empty()) {
    FcConfig* config = FcConfigCreate();
    // The user's font cache serves this set too; without one fontconfig complains on each run.
    static const char kCache[] =
        "<?xml version=\"1.0\"?><fontconfig><cachedir "
        "prefix=\"xdg\">fontconfig</cachedir></fontconfig>";
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kCache), FcFalse);
    FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(font_folder.c_str()));
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(font_map_), config);
    FcConfigDestroy(config);
  }
  measure_ = newContext(font_map_);
  draw_ = newContext(font_map_);
}

PangoTextService::~PangoTextService() {
  g_object_unref(draw_);
  g_object_unref(measure_);
  g_object_unref(font_map_);
}

// "Helvetica-Bold" is the bold weight of "Helvetica"; as a family name it would silently fall
// back to another font. Nimbus Sans is metric-compatible with Helvetica and stands in for it
// where Helvetica itself is not installed.
PangoFontDescription* PangoTextService::description(const Font& font) const {
  std::string family = font.name, style;
  if (size_t dash = family.find('-'); dash != std::string::npos) {
    style = family.substr(dash + 1);
    family = family.substr(0, dash);
  }
  if (family.empty()) family = "Helvetica";
  if (family == "Helvetica") family += ",Nimbus Sans,Liberation Sans,sans-serif";
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, family.c_str());
  pango_font_description_set_weight(
      d, style.find("Bold") != std::string::npos ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  if (style.find("Oblique") != std::string::npos || style.find("Italic") != std::string::npos)
    pango_font_description_set_style(d, PANGO_STYLE_OBLIQUE);
  double size = std::isfinite(font.size) ? std::clamp(font.size, 0.5, 2000.0) : 17.0;
  pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
  return d;
}

PangoLayout* PangoTextService::newLayout(PangoContext* context, const std::string& text,
                                         const Font& font) const {
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* d = description(font);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  std::string valid = validUtf8(text);
  pango_layout_set_text(layout, valid.data(), static_cast<int>(valid.size()));
  return layout;
}

double PangoTextService::measureWidth(const std::string& text, const Font& font) const {
  if (text.empty()) return 0;
  PangoLayout* layout = newLayout(measure_, text, font);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return points(logical.width);
}

Size PangoTextService::measure(const std::string& text, const Font& font, double width) const {
  if (text.empty()) return {0, 0};
  PangoLayout* layout = newLayout(measure_, text, font);
  if (width > 0) {
    pango_layout_set_width(layout, pangoUnits(width));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return {points(logical.width), points(logical.height)};
}

int PangoTextService::lineCount(const std::string& text, const Font& font, double width) const {
  if (text.empty()) return 0;
  PangoLayout* layout = newLayout(measure_, text, font);
  if (width > 0) {
    pango_layout_set_width(layout, pangoUnits(width));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  int lines = pango_layout_get_line_count(layout);
  g_object_unref(layout);
  return lines;
}

double PangoTextService::fittingSize(const std::string& text, const Font& font, double width,
                                     double minimum) const {
  double own = font.size;
  if (!(own > minimum)) return std::max(own, minimum);
  double full = measureWidth(text, font);
  if (full <= width) return own;
  // Where the proportional estimate lands on the half-point steps, then a step or two either way
  // for what kerning and shaping do not scale exactly.
  double estimate = full > 0 ? own * std::max(0.0, width) / full : own;
  double steps = std::ceil((own - estimate) * 2 - 1e-9);
  double size = std::max(own - 0.5 * steps, minimum);
  Font f = font;
  auto fits = [&](double s) {
    f.size = s;
    return measureWidth(text, f) <= width;
  };
  while (size > minimum && !fits(size)) size -= 0.5;
  while (size + 0.5 < own && fits(size + 0.5)) size += 0.5;
  return std::max(size, minimum);
}

double PangoTextService::ascent(const Font& font) const {
  PangoLayout* layout = newLayout(measure_, "Hg", font);
  double a = points(pango_layout_get_baseline(layout));
  g_object_unref(layout);
  return a;
}

void PangoTextService::drawText(cairo_t* cr, const std::string& text, const TextStyle& style,
                                const Rect& rect) const {
  if (text.empty() || rect.width <= 0) return;
  pango_cairo_update_context(cr, draw_);
  PangoLayout* layout = newLayout(draw_, text, style.font);
  pango_layout_set_width(layout, pangoUnits(rect.width));
  pango_layout_set_alignment(layout, style.alignment == 1   ? PANGO_ALIGN_CENTER
                                     : style.alignment == 2 ? PANGO_ALIGN_RIGHT
                                                            : PANGO_ALIGN_LEFT);
  if (style.lines == 1) {
    if (style.truncate) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  } else {
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if (style.truncate) {
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
      // A negative height is a number of lines; without a limit the rectangle's height is one.
      pango_layout_set_height(layout, style.lines > 0 ? -style.lines : pangoUnits(rect.height));
    }
  }
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  double y = rect.y;
  if (style.centre_vertically) y += (rect.height - points(logical.height)) / 2;
  // With a width set, the logical rectangle already holds the alignment offset.
  auto paint = [&](const Color& c, double dx, double dy) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_move_to(cr, rect.x + dx, y + dy);
    pango_cairo_show_layout(cr, layout);
  };
  cairo_save(cr);
  if (!style.shadow_color.isClear() &&
      (style.shadow_offset.width != 0 || style.shadow_offset.height != 0))
    paint(style.shadow_color, style.shadow_offset.width, style.shadow_offset.height);
  paint(style.color, 0, 0);
  cairo_restore(cr);
  g_object_unref(layout);
}

void PangoTextService::drawLine(cairo_t* cr, const std::string& text, const Font& font,
                                Point baseline) const {
  if (text.empty()) return;
  pango_cairo_update_context(cr, draw_);
  PangoLayout* layout = newLayout(draw_, text, font);
  cairo_move_to(cr, baseline.x, baseline.y - points(pango_layout_get_baseline(layout)));
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

std::string PangoTextService::resolvedFace(const Font& font) const {
  PangoFontDescription* d = description(font);
  PangoFont* f = pango_font_map_load_font(font_map_, measure_, d);
  pango_font_description_free(d);
  if (!f) return "";
  std::string face;
  if (FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(f))) {
    FcChar8* family = nullptr;
    FcChar8* style = nullptr;
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch)
      face = reinterpret_cast<const char*>(family);
    if (FcPatternGetString(pattern, FC_STYLE, 0, &style) == FcResultMatch)
      face += std::string(" ") + reinterpret_cast<const char*>(style);
  }
  g_object_unref(f);
  return face;
}

PangoTextService* PangoTextService::installed() {
  return dynamic_cast<PangoTextService*>(&TextService::shared());
}

PangoTextService& PangoTextService::ensureInstalled() {
  if (PangoTextService* s = installed()) return *s;
  auto service = std::make_unique<PangoTextService>();
  PangoTextService* raw = service.get();
  TextService::install(std::move(service));
  return *raw;
}

}  // namespace platform
