// Text in the layout's fonts through Pango over Cairo: measuring for the logic, drawing for the
// renderer and the off-screen picture contexts.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Geometry.h"
#include "platform/TextService.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_font_options cairo_font_options_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _FcConfig FcConfig;

namespace platform {

// How a block of text is set into a rectangle.
struct TextStyle {
  Font font;
  Color color = Color::black();
  int alignment = 0;  // 0 left, 1 centre, 2 right
  Color shadow_color = Color::clear();
  Size shadow_offset{0, 0};
  int lines = 1;                  // 0 = as many as the rectangle holds
  bool centre_vertically = true;  // a label centres its text block in its height
  bool truncate = true;           // an ellipsis ends text that does not fit
};

// Layouts are kept between calls (the text, font, width, style and drawing scale are their key),
// so a screen that draws the same texts again shapes none of them again. Used from the thread
// that draws (and, until that first uses it, by the threads that lay out ahead).
class PangoTextService : public TextService {
 public:
  // With a font folder only the fonts found there are used, whatever the machine has installed,
  // so that pictures of text come out the same everywhere (the screenshot tests pin them so).
  explicit PangoTextService(const std::string& font_folder = "");
  ~PangoTextService() override;
  PangoTextService(const PangoTextService&) = delete;
  PangoTextService& operator=(const PangoTextService&) = delete;

  double measureWidth(const std::string& text, const Font& font) const override;
  Size measure(const std::string& text, const Font& font, double width) const override;
  int lineCount(const std::string& text, const Font& font, double width) const override;
  // The largest half-point step at which the line fits, found in two measurements: one at the
  // font's own size, and one at the size the proportion gives (unhinted widths grow in
  // proportion to the size), a half point less when that one is a hair too wide.
  double fittingSize(const std::string& text, const Font& font, double width,
                     double minimum) const override;

  // Sets `text` into `rect` (user space of `cr`, y down) with the style's font, colour,
  // alignment, shadow and line limit.
  void drawText(cairo_t* cr, const std::string& text, const TextStyle& style,
                const Rect& rect) const;
  // One line in the current source of `cr` with its left end of the baseline at `baseline`,
  // upright when y grows downwards in the user space.
  void drawLine(cairo_t* cr, const std::string& text, const Font& font, Point baseline) const;
  // Distance from the top of a line to its baseline.
  double ascent(const Font& font) const;

  // The face that text in `font` is actually set in, as "Family Style" ("Nimbus Sans Bold").
  std::string resolvedFace(const Font& font) const;

  // How a layout is set: its width in Pango units (-1 none), alignment, wrapping, ellipsis and
  // height (Pango's: negative for a number of lines).
  struct Setting {
    int width = -1;
    int alignment = 0;
    bool wrap = false;
    bool ellipsize = false;
    int height = -1;
    bool operator==(const Setting&) const = default;
  };
  // A layout as it was asked for: to measure text, or to draw it through a transformation
  // (xx, yx, xy, yy of a Cairo matrix).
  struct LaidOut {
    bool drawn = false;
    double xx = 1, yx = 0, xy = 0, yy = 1;
    std::string text;
    Font font;
    Setting setting;
    bool operator==(const LaidOut&) const = default;
  };
  // From now on each layout asked for is noted, once, up to `most` of them.
  void startNoting(size_t most);
  // What was noted since startNoting, in the order first asked for; noting ends.
  std::vector<LaidOut> stopNoting();
  // Makes and keeps the layout `laid_out` describes, so that the call that asks for it later
  // finds it made, its fonts loaded and its text shaped; a drawn one's glyphs are drawn once too.
  // A drawing transformation that none of the kept ways of drawing has takes one of their
  // places, while there are free ones.
  void layOutAhead(const LaidOut& laid_out);
  // The same for each of `texts`, on up to kAheadThreads threads, each loading its share of the
  // fonts and sizes into a font map of its own, a text in each font and size first. The first
  // call of any other method waits for the layouts under way and ends the rest, so that no
  // font map is ever used by two threads at once.
  void layOutAheadOnThreads(std::vector<LaidOut> texts);
  // The most ways of drawing layOutAhead makes places for, so that some stay for the others.
  static constexpr size_t kAheadContexts = 4;
  static constexpr size_t kAheadThreads = 4;

  // The installed service when it is this one, else nullptr.
  static PangoTextService* installed();
  // Installs a Pango service as the shared text service unless one is installed already, and
  // answers it.
  static PangoTextService& ensureInstalled();

 private:
  struct LayoutKey {
    PangoContext* context;
    std::string text;
    Font font;
    Setting setting;
    bool operator==(const LayoutKey&) const = default;
  };
  struct LayoutKeyHash {
    size_t operator()(const LayoutKey& k) const;
  };
  // A context whose transformation and font options never change, so that the layouts made in
  // it stay valid: one for each way text is drawn (the screen's scale, a flipped graph).
  struct DrawContext {
    double xx, yx, xy, yy;
    cairo_font_options_t* options;
    PangoContext* context;
  };
  // A font map with its contexts and the layouts made in them. A font map loads each font and
  // size once and may only be used by one thread at a time; each font and size lives in one of
  // them, so that several can be loaded at once, each by a thread of its own.
  struct Fonts {
    PangoFontMap* map = nullptr;
    PangoContext* measure = nullptr;
    PangoContext* draw = nullptr;  // for drawing in a way none of the kept contexts matches
    std::vector<DrawContext> draw_contexts;
    std::unordered_map<LayoutKey, PangoLayout*, LayoutKeyHash> layouts;
  };

  std::unique_ptr<Fonts> newFonts() const;
  // The font map `font` lives in: the one that loaded it ahead, else the first.
  Fonts& fontsFor(const Font& font) const;
  PangoLayout* newLayout(PangoContext* context, const std::string& text, const Font& font) const;
  // The layout of `text` in `context` of `fonts` set as `setting`, made once and then kept: a
  // screen draws the same texts frame after frame. Owned by the cache; noted when `asked`.
  PangoLayout* layout(Fonts& fonts, PangoContext* context, const std::string& text,
                      const Font& font, const Setting& setting, bool asked = true) const;
  // The context of `fonts` to lay out text for drawing into `cr`, updated from it: a kept one,
  // made and kept while fewer than `most` are, else the passing one (`fonts.draw`).
  static constexpr size_t kContexts = 8;
  PangoContext* drawContext(Fonts& fonts, cairo_t* cr, size_t most = kContexts) const;
  PangoFontDescription* description(const Font& font) const;
  void clearLayouts(Fonts& fonts) const;
  // Ends the threads that lay out ahead, if there are any, once their layouts under way are done.
  void finishAhead() const;
  // Lays out one text ahead in `fonts`; `scratch` is the thread's picture to draw glyphs in.
  void layOutOne(Fonts& fonts, const LaidOut& laid_out, cairo_t*& scratch) const;
  // Notes the layout of `key` made or found as `made`, while noting.
  void note(const LayoutKey& key, PangoLayout* made) const;

  FcConfig* config_ = nullptr;  // the font folder's set-up; nullptr for the machine's own
  mutable std::vector<std::unique_ptr<Fonts>> fonts_;
  mutable std::map<std::pair<std::string, double>, size_t> homes_;  // font → index in fonts_
  mutable std::map<std::pair<std::string, double>, double> ascents_;
  // What startNoting asked for: the layouts asked for since, each once.
  mutable bool noting_ = false;
  mutable size_t most_noted_ = 0;
  mutable std::vector<LaidOut> noted_;
  mutable std::unordered_set<PangoLayout*> noted_layouts_;
  mutable std::atomic<bool> ahead_running_{false};
  mutable std::atomic<bool> ahead_stop_{false};
  mutable std::mutex ahead_mutex_;
  mutable std::vector<std::thread> ahead_threads_;
};

}  // namespace platform
