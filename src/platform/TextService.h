// Measuring and laying out text in the layout's fonts. The window's renderer installs the real
// service (fonts through fontconfig); without it a simple estimate keeps the logic working.
#pragma once

#include <memory>
#include <string>

#include "platform/Geometry.h"

namespace platform {

struct Font {
  std::string name = "Helvetica";  // "Helvetica" or "Helvetica-Bold"
  double size = 17;
  bool operator==(const Font&) const = default;
};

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
};

}  // namespace platform
