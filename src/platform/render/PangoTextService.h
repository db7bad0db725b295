// Text in the layout's fonts through Pango over Cairo: measuring for the logic, drawing for the
// renderer and the off-screen picture contexts.
#pragma once

#include <memory>
#include <string>

#include "platform/Geometry.h"
#include "platform/TextService.h"

typedef struct _cairo cairo_t;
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
  // The same answer as stepping down half a point at a time, found in a few measurements:
  // unhinted widths grow in proportion to the size.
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
  PangoLayout* newLayout(PangoContext* context, const std::string& text, const Font& font) const;
  PangoFontDescription* description(const Font& font) const;

  PangoFontMap* font_map_ = nullptr;
  PangoContext* measure_ = nullptr;
  PangoContext* draw_ = nullptr;
};

}  // namespace platform
