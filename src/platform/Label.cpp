// A line (or lines) of text in one font, colour and alignment, with an optional shadow.
#include "platform/Label.h"

namespace platform {

void Label::setText(const std::string& text) {
  if (text_ == text) return;
  text_ = text;
  setNeedsDisplay();
}

void Label::setFont(const Font& font) {
  if (font_ == font) return;
  // The text may reach further or less far than before.
  setNeedsDisplay();
  font_ = font;
  setNeedsDisplay();
}

void Label::setTextColor(const Color& c) {
  if (text_color_ == c) return;
  text_color_ = c;
  setNeedsDisplay();
}

void Label::setTextAlignment(int a) {
  if (alignment_ == a) return;
  alignment_ = a;
  setNeedsDisplay();
}

void Label::setShadowColor(const Color& c) {
  if (shadow_color_ == c) return;
  shadow_color_ = c;
  setNeedsDisplay();
}

void Label::setShadowOffset(Size s) {
  if (shadow_offset_ == s) return;
  // The text may reach further or less far than before.
  setNeedsDisplay();
  shadow_offset_ = s;
  setNeedsDisplay();
}

void Label::setAdjustsFontSizeToFitWidth(bool shrink) {
  if (shrink_ == shrink) return;
  shrink_ = shrink;
  setNeedsDisplay();
}

void Label::setMinimumFontSize(double size) {
  if (minimum_size_ == size) return;
  minimum_size_ = size;
  setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
  if (lines_ == lines) return;
  // The text may reach further or less far than before.
  setNeedsDisplay();
  lines_ = lines;
  setNeedsDisplay();
}

double Label::textWidth() const {
  return TextService::shared().measureWidth(text_, font_);
}

double Label::effectiveFontSize() const {
  if (!shrink_ || lines_ != 1) return font_.size;
  return TextService::shared().fittingSize(text_, font_, frame().width, minimum_size_);
}

Rect Label::inkRect() const {
  return textInkRect(frame().size(), font_.size, lines_, shadow_offset_);
}

void Label::describe(Dict& out) const {
  View::describe(out);
  out["text"] = text_;
  out["font"] = font_.name;
  out["font_size"] = font_.size;
  out["color"] = Value(Array{Value(text_color_.r), Value(text_color_.g), Value(text_color_.b),
                             Value(text_color_.a)});
  out["alignment"] = alignment_;
  if (lines_ != 1) out["lines"] = lines_;
}

}  // namespace platform
