// A line (or lines) of text in one font, colour and alignment, with an optional shadow.
#pragma once

#include "platform/TextService.h"
#include "platform/View.h"

namespace platform {

class Label : public View {
 public:
  using View::View;
  const char* className() const override { return "Label"; }

  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  void setFont(const std::string& name, double size) { setFont(Font{name, size}); }
  const Color& textColor() const { return text_color_; }
  void setTextColor(const Color& c);
  int textAlignment() const { return alignment_; }  // 0 left, 1 centre, 2 right
  void setTextAlignment(int a);
  const Color& shadowColor() const { return shadow_color_; }
  void setShadowColor(const Color& c);
  Size shadowOffset() const { return shadow_offset_; }
  void setShadowOffset(Size s);
  bool adjustsFontSizeToFitWidth() const { return shrink_; }
  void setAdjustsFontSizeToFitWidth(bool shrink);
  double minimumFontSize() const { return minimum_size_; }
  void setMinimumFontSize(double size);
  int numberOfLines() const { return lines_; }  // 0 = as many as needed
  void setNumberOfLines(int lines);

  // Width of the text in the label's font, on one line.
  double textWidth() const;
  // The font size the text is drawn at: the label's own, or smaller when it must shrink to fit.
  double effectiveFontSize() const;

  Rect inkRect() const override;
  void describe(Dict& out) const override;

 private:
  std::string text_;
  Font font_;
  Color text_color_ = Color::black();
  int alignment_ = 0;
  Color shadow_color_ = Color::clear();
  Size shadow_offset_{0, -1};
  bool shrink_ = false;
  double minimum_size_ = 0;
  int lines_ = 1;
  // The last shrink-to-fit answer and what it was found for: a label is drawn again and again
  // with the same text, font and width.
  struct Fit {
    std::string text;
    Font font;
    double width = -1;
    double minimum = 0;
    int lines = 1;
    uint64_t service = 0;
    double size = 0;
  };
  mutable Fit fit_;
  // The size the text fits at, measured.
  double fittingSize() const;
};

}  // namespace platform
