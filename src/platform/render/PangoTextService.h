// Text in the layout's fonts through Pango over Cairo: measuring for the logic, drawing for the
// renderer and the off-screen picture contexts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Geometry.h"
#include "platform/TextService.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_font_options cairo_font_options_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoFontDescription PangoFontDescription;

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
// that draws.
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

  // The installed service when it is this one, else nullptr.
  static PangoTextService* installed();
  // Installs a Pango service as the shared text service unless one is installed already, and
  // answers it.
  static PangoTextService& ensureInstalled();

 private:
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

  PangoLayout* newLayout(PangoContext* context, const std::string& text, const Font& font) const;
  // The layout of `text` in `context` set as `setting`, made once and then kept: a screen draws
  // the same texts frame after frame. Owned by the cache.
  PangoLayout* layout(PangoContext* context, const std::string& text, const Font& font,
                      const Setting& setting) const;
  // The context to lay out text for drawing into `cr`, updated from it.
  PangoContext* drawContext(cairo_t* cr) const;
  PangoFontDescription* description(const Font& font) const;
  void clearLayouts() const;

  PangoFontMap* font_map_ = nullptr;
  PangoContext* measure_ = nullptr;
  PangoContext* draw_ = nullptr;  // for drawing in a way none of the kept contexts matches
  mutable std::vector<DrawContext> draw_contexts_;
  mutable std::unordered_map<LayoutKey, PangoLayout*, LayoutKeyHash> layouts_;
  mutable std::map<std::pair<std::string, double>, double> ascents_;
};

}  // namespace platform
