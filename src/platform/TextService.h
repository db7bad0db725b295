// Measuring and laying out text in the layout's fonts. The window's renderer installs the real
// service (fonts through fontconfig); without it a simple estimate keeps the logic working.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Geometry.h"

namespace platform {

struct Font {
  std::string name = "Helvetica";  // "Helvetica" or "Helvetica-Bold"
  double size = 17;
  bool operator==(const Font&) const = default;
};

// Where text set into a box of `size` (centred vertically, cut to the box's width) may put ink,
// in the box's coordinates: a block of `lines` lines (0 = as many as fit, at least one) of a
// font of `font_size` points may reach above and below a short box, glyphs a little past its
// sides, and a shadow by its offset.
Rect textInkRect(Size size, double font_size, int lines, Size shadow_offset);

class TextService {
 public:
  virtual ~TextService() = default;
  // Width of one line of text in points.
  virtual double measureWidth(const std::string& text, const Font& font) const;
  // Size of the text broken into lines no wider than `width` (0 = no limit).
  virtual Size measure(const std::string& text, const Font& font, double width) const;
  // Number of lines the text takes at that width.
  virtual int lineCount(const std::string& text, const Font& font, double width) const;
  // Largest size between `minimum` and the font's own, in steps of half a point down from the
  // font's own, at which the line fits `width`.
  virtual double fittingSize(const std::string& text, const Font& font, double width,
                             double minimum) const;

  static TextService& shared();
  static void install(std::unique_ptr<TextService> service);
  // Counts the services installed, so that what was measured with an earlier one is measured
  // again.
  static uint64_t generation();
};

}  // namespace platform
