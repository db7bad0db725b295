// Text through Pango over Cairo, fonts through fontconfig.
#include "platform/render/PangoTextService.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <system_error>
#include <tuple>
#include <utility>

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
  if (!font_folder.empty()) {
    config_ = FcConfigCreate();
    // The user's font cache serves this set too; without one fontconfig complains on each run.
    static const char kCache[] =
        "<?xml version=\"1.0\"?><fontconfig><cachedir "
        "prefix=\"xdg\">fontconfig</cachedir></fontconfig>";
    FcConfigParseAndLoadFromMemory(config_, reinterpret_cast<const FcChar8*>(kCache), FcFalse);
    FcConfigAppFontAddDir(config_, reinterpret_cast<const FcChar8*>(font_folder.c_str()));
  }
  fonts_.push_back(newFonts());
}

std::unique_ptr<PangoTextService::Fonts> PangoTextService::newFonts() const {
  auto f = std::make_unique<Fonts>();
  f->map = pango_cairo_font_map_new();
  if (config_) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(f->map), config_);
  f->measure = newContext(f->map);
  // Text is measured with the font options of a drawing into a picture, which the window's
  // frame is too: the two then share their fonts, and each font and size is loaded once. The
  // metrics are the same either way (unhinted).
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(picture);
  pango_cairo_update_context(cr, f->measure);
  cairo_destroy(cr);
  cairo_surface_destroy(picture);
  f->draw = newContext(f->map);
  return f;
}

PangoTextService::~PangoTextService() {
  finishAhead();
  for (auto& f : fonts_) {
    clearLayouts(*f);
    for (DrawContext& d : f->draw_contexts) {
      g_object_unref(d.context);
      cairo_font_options_destroy(d.options);
    }
    g_object_unref(f->draw);
    g_object_unref(f->measure);
    g_object_unref(f->map);
  }
  if (config_) FcConfigDestroy(config_);
}

PangoTextService::Fonts& PangoTextService::fontsFor(const Font& font) const {
  // Most services never lay out ahead: no key is made for them.
  if (!homes_.empty())
    if (auto it = homes_.find({font.name, font.size}); it != homes_.end())
      return *fonts_[it->second];
  return *fonts_.front();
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

size_t PangoTextService::LayoutKeyHash::operator()(const LayoutKey& k) const {
  size_t h = std::hash<std::string>()(k.text);
  auto mix = [&](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<const void*>()(k.context));
  mix(std::hash<std::string>()(k.font.name));
  mix(std::hash<double>()(k.font.size));
  mix(std::hash<int>()(k.setting.width));
  mix(static_cast<size_t>(k.setting.alignment * 8 + k.setting.wrap * 2 + k.setting.ellipsize));
  mix(std::hash<int>()(k.setting.height));
  return h;
}

void PangoTextService::clearLayouts(Fonts& fonts) const {
  for (auto& [key, layout] : fonts.layouts) {
    noted_layouts_.erase(layout);
    g_object_unref(layout);
  }
  fonts.layouts.clear();
}

void PangoTextService::note(const LayoutKey& key, PangoLayout* made) const {
  if (noted_.size() >= most_noted_ || !noted_layouts_.insert(made).second) return;
  LaidOut l{.text = key.text, .font = key.font, .setting = key.setting};
  const DrawContext* drawn = nullptr;
  for (const auto& f : fonts_) {
    if (key.context == f->measure) break;
    for (const DrawContext& d : f->draw_contexts)
      if (d.context == key.context) drawn = &d;
    if (drawn) break;
    if (key.context == f->draw) return;  // drawn in a passing way, not kept
  }
  if (drawn) {
    l.drawn = true;
    l.xx = drawn->xx;
    l.yx = drawn->yx;
    l.xy = drawn->xy;
    l.yy = drawn->yy;
  }
  noted_.push_back(std::move(l));
}

void PangoTextService::startNoting(size_t most) {
  finishAhead();
  noting_ = true;
  most_noted_ = most;
  noted_.clear();
  noted_layouts_.clear();
}

std::vector<PangoTextService::LaidOut> PangoTextService::stopNoting() {
  finishAhead();
  noting_ = false;
  noted_layouts_.clear();
  return std::exchange(noted_, {});
}

void PangoTextService::layOutAhead(const LaidOut& l) {
  finishAhead();
  cairo_t* scratch = nullptr;
  layOutOne(fontsFor(l.font), l, scratch);
  if (scratch) cairo_destroy(scratch);
}

void PangoTextService::layOutOne(Fonts& fonts, const LaidOut& l, cairo_t*& scratch) const {
  PangoContext* context = fonts.measure;
  if (l.drawn) {
    if (!scratch) {
      // Image surfaces all have the same font options, the window's frame among them. Glyphs
      // drawn here are kept by their fonts for the frame; one the scratch cuts off is drawn the
      // first time it is shown.
      cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_A8, 1024, 128);
      scratch = cairo_create(picture);
      cairo_surface_destroy(picture);
    }
    cairo_matrix_t m{l.xx, l.yx, l.xy, l.yy, 0, 0};
    cairo_matrix_t inverse = m;
    // One that cannot be inverted would leave the scratch in an error state for good.
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return;
    cairo_set_matrix(scratch, &m);
    context = drawContext(fonts, scratch, kAheadContexts);
    if (context == fonts.draw) return;
  }
  PangoLayout* made = layout(fonts, context, l.text, l.font, l.setting, false);
  PangoRectangle logical;
  pango_layout_get_extents(made, nullptr, &logical);
  // Glyphs larger than any a screen's text has (a damaged list) are left to be drawn when shown.
  constexpr double kLargestGlyph = 256;
  double scale = std::max(std::hypot(l.xx, l.yx), std::hypot(l.xy, l.yy));
  if (l.drawn && l.font.size * scale <= kLargestGlyph) {
    cairo_move_to(scratch, 0, 0);
    pango_cairo_show_layout(scratch, made);
  }
}

void PangoTextService::layOutAheadOnThreads(std::vector<LaidOut> texts) {
  finishAhead();
  // A font and size is loaded by the first layout that uses it, which costs many times what
  // shaping a text costs. The fonts and sizes are shared out among the threads' font maps, and
  // each thread lays out one text in each of its fonts first, so that all are loaded early.
  std::vector<std::pair<std::string, double>> fonts;
  for (const LaidOut& l : texts) {
    std::pair<std::string, double> f{l.font.name, l.font.size};
    if (std::find(fonts.begin(), fonts.end(), f) == fonts.end()) fonts.push_back(f);
  }
  size_t maps = std::min(kAheadThreads, fonts.size());
  while (fonts_.size() < maps) fonts_.push_back(newFonts());
  for (size_t i = 0; i < fonts.size(); ++i) homes_.try_emplace(fonts[i], i % maps);

  std::vector<std::vector<LaidOut>> first(fonts_.size()), then(fonts_.size());
  std::vector<std::tuple<double, double, double, double, std::string, double>> met;
  for (LaidOut& l : texts) {
    double xx = l.drawn ? l.xx : 1, yx = l.drawn ? l.yx : 0;
    double xy = l.drawn ? l.xy : 0, yy = l.drawn ? l.yy : 1;
    auto way = std::make_tuple(xx, yx, xy, yy, l.font.name, l.font.size);
    bool is_new = std::find(met.begin(), met.end(), way) == met.end();
    if (is_new) met.push_back(way);
    size_t home = homes_.at({l.font.name, l.font.size});
    (is_new ? first : then)[home].push_back(std::move(l));
  }
  ahead_stop_ = false;
  for (size_t i = 0; i < fonts_.size(); ++i) {
    if (first[i].empty()) continue;
    first[i].insert(first[i].end(), std::make_move_iterator(then[i].begin()),
                    std::make_move_iterator(then[i].end()));
    try {
      ahead_threads_.emplace_back([this, &fonts = *fonts_[i], texts = std::move(first[i])] {
        cairo_t* scratch = nullptr;
        for (const LaidOut& l : texts) {
          if (ahead_stop_) break;
          layOutOne(fonts, l, scratch);
        }
        if (scratch) cairo_destroy(scratch);
      });
    } catch (const std::system_error&) {
      break;  // no thread to spare: the rest is laid out when it is asked for
    }
  }
  ahead_running_ = !ahead_threads_.empty();
}

void PangoTextService::finishAhead() const {
  if (!ahead_running_) return;
  std::lock_guard<std::mutex> lock(ahead_mutex_);
  if (ahead_threads_.empty()) return;
  ahead_stop_ = true;
  for (std::thread& t : ahead_threads_) t.join();
  ahead_threads_.clear();
  ahead_running_ = false;
}

PangoLayout* PangoTextService::layout(Fonts& fonts, PangoContext* context, const std::string& text,
                                      const Font& font, const Setting& setting, bool asked) const {
  LayoutKey key{context, text, font, setting};
  if (auto it = fonts.layouts.find(key); it != fonts.layouts.end()) {
    if (noting_ && asked) note(it->first, it->second);
    return it->second;
  }
  // Texts change (a clock, new weather); the old ones go all at once now and then.
  constexpr size_t kKept = 4096;
  if (fonts.layouts.size() >= kKept) clearLayouts(fonts);
  PangoLayout* made = newLayout(context, text, font);
  if (setting.width >= 0) pango_layout_set_width(made, setting.width);
  pango_layout_set_alignment(made, setting.alignment == 1   ? PANGO_ALIGN_CENTER
                                   : setting.alignment == 2 ? PANGO_ALIGN_RIGHT
                                                            : PANGO_ALIGN_LEFT);
  if (setting.wrap) pango_layout_set_wrap(made, PANGO_WRAP_WORD_CHAR);
  if (setting.ellipsize) pango_layout_set_ellipsize(made, PANGO_ELLIPSIZE_END);
  if (setting.height != -1) pango_layout_set_height(made, setting.height);
  if (noting_ && asked) note(key, made);
  fonts.layouts.emplace(std::move(key), made);
  return made;
}

PangoContext* PangoTextService::drawContext(Fonts& fonts, cairo_t* cr, size_t most) const {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_surface_get_font_options(cairo_get_target(cr), options);
  PangoContext* found = nullptr;
  for (const DrawContext& d : fonts.draw_contexts)
    if (d.xx == m.xx && d.yx == m.yx && d.xy == m.xy && d.yy == m.yy &&
        cairo_font_options_equal(d.options, options)) {
      found = d.context;
      break;
    }
  // A few ways of drawing cover the screens; one drawn in any other way (a view in the middle of
  // a scale animation) is laid out anew each time instead of filling the cache.
  // Updating a context, even to what it already holds, makes every layout in it lay its text
  // out again; a kept context is brought up to `cr` once, when it is made.
  if (!found && fonts.draw_contexts.size() < most) {
    found = newContext(fonts.map);
    pango_cairo_update_context(cr, found);
    fonts.draw_contexts.push_back({m.xx, m.yx, m.xy, m.yy, options, found});
    options = nullptr;
  }
  if (options) cairo_font_options_destroy(options);
  if (found) return found;
  pango_cairo_update_context(cr, fonts.draw);
  return fonts.draw;
}

double PangoTextService::measureWidth(const std::string& text, const Font& font) const {
  finishAhead();
  if (text.empty()) return 0;
  PangoRectangle logical;
  Fonts& f = fontsFor(font);
  pango_layout_get_extents(layout(f, f.measure, text, font, {}), nullptr, &logical);
  return points(logical.width);
}

Size PangoTextService::measure(const std::string& text, const Font& font, double width) const {
  finishAhead();
  if (text.empty()) return {0, 0};
  Setting setting;
  if (width > 0) {
    setting.width = pangoUnits(width);
    setting.wrap = true;
  }
  PangoRectangle logical;
  Fonts& f = fontsFor(font);
  pango_layout_get_extents(layout(f, f.measure, text, font, setting), nullptr, &logical);
  return {points(logical.width), points(logical.height)};
}

int PangoTextService::lineCount(const std::string& text, const Font& font, double width) const {
  finishAhead();
  if (text.empty()) return 0;
  Setting setting;
  if (width > 0) {
    setting.width = pangoUnits(width);
    setting.wrap = true;
  }
  Fonts& f = fontsFor(font);
  return pango_layout_get_line_count(layout(f, f.measure, text, font, setting));
}

double PangoTextService::fittingSize(const std::string& text, const Font& font, double width,
                                     double minimum) const {
  finishAhead();
  double own = font.size;
  if (!(own > minimum)) return std::max(own, minimum);
  double full = measureWidth(text, font);
  if (full <= width) return own;
  // The proportional size, down to the half-point steps; checked once, and a step smaller when
  // kerning and shaping, which do not scale exactly, make it a hair too wide.
  double estimate = full > 0 ? own * std::max(0.0, width) / full : own;
  double size = std::floor(estimate * 2 + 1e-9) / 2;
  size = std::clamp(size, minimum, own - 0.5);
  if (size <= minimum) return minimum;
  Font f = font;
  f.size = size;
  if (measureWidth(text, f) > width) size -= 0.5;
  return std::max(size, minimum);
}

double PangoTextService::ascent(const Font& font) const {
  finishAhead();
  auto key = std::make_pair(font.name, font.size);
  if (auto it = ascents_.find(key); it != ascents_.end()) return it->second;
  Fonts& f = fontsFor(font);
  double a = points(pango_layout_get_baseline(layout(f, f.measure, "Hg", font, {})));
  if (ascents_.size() >= 256) ascents_.clear();
  ascents_.emplace(key, a);
  return a;
}

void PangoTextService::drawText(cairo_t* cr, const std::string& text, const TextStyle& style,
                                const Rect& rect) const {
  finishAhead();
  if (text.empty() || rect.width <= 0) return;
  Setting setting;
  setting.width = pangoUnits(rect.width);
  setting.alignment = style.alignment;
  if (style.lines == 1) {
    setting.ellipsize = style.truncate;
  } else {
    setting.wrap = true;
    if (style.truncate) {
      setting.ellipsize = true;
      // A negative height is a number of lines; without a limit the rectangle's height is one.
      setting.height = style.lines > 0 ? -style.lines : pangoUnits(rect.height);
    }
  }
  Fonts& f = fontsFor(style.font);
  PangoLayout* layout = this->layout(f, drawContext(f, cr), text, style.font, setting);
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
}

void PangoTextService::drawLine(cairo_t* cr, const std::string& text, const Font& font,
                                Point baseline) const {
  finishAhead();
  if (text.empty()) return;
  Fonts& f = fontsFor(font);
  PangoLayout* layout = this->layout(f, drawContext(f, cr), text, font, {});
  cairo_move_to(cr, baseline.x, baseline.y - points(pango_layout_get_baseline(layout)));
  pango_cairo_show_layout(cr, layout);
}

std::string PangoTextService::resolvedFace(const Font& font) const {
  finishAhead();
  PangoFontDescription* d = description(font);
  Fonts& fonts = fontsFor(font);
  PangoFont* f = pango_font_map_load_font(fonts.map, fonts.measure, d);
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
