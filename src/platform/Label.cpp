// A line (or lines) of text in one font, colour and alignment, with an optional shadow.
#include "platform/Label.h"

#include <algorithm>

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
  if (!shrink_) return font_.size;
  const double width = frame().width;
  const uint64_t service = TextService::generation();
  if (fit_.width != width || fit_.minimum != minimum_size_ || fit_.service != service ||
      fit_.lines != lines_ || !(fit_.font == font_) || fit_.text != text_)
    fit_ = {text_, font_, width, minimum_size_, lines_, service, fittingSize()};
  return fit_.size;
}

double Label::fittingSize() const {
  TextService& ts = TextService::shared();
  if (lines_ == 1) return ts.fittingSize(text_, font_, frame().width, minimum_size_);
  // A text on several lines breaks between words; a word wider than the label would be broken
  // inside itself ("Автоанимац-ия"), so the text gets smaller until its longest word fits.
  double size = font_.size;
  size_t start = 0;
  while (start < text_.size()) {
    // Lines break at spaces and after hyphens.
    size_t end = std::min(text_.find_first_of(" \n-", start), text_.size());
    size_t next = end + 1;
    if (end < text_.size() && text_[end] == '-') end = next;  // the hyphen ends its part
    if (end > start) {
      std::string word = text_.substr(start, end - start);
      if (ts.measureWidth(word, {font_.name, size}) > frame().width)
        size = std::min(size, ts.fittingSize(word, font_, frame().width, minimum_size_));
    }
    start = next;
  }
  return size;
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
