// A one-line editable text with a placeholder.
#include "platform/TextField.h"

#include "platform/Application.h"

namespace platform {

void TextField::setText(const std::string& text) {
  text_ = text;
  setNeedsDisplay();
}

void TextField::setPlaceholder(const std::string& p) {
  placeholder_ = p;
  setNeedsDisplay();
}

void TextField::setTextColor(const Color& c) {
  text_color_ = c;
  setNeedsDisplay();
}

void TextField::setFont(const Font& font) {
  font_ = font;
  setNeedsDisplay();
}

void TextField::setAdjustsFontSizeToFitWidth(bool shrink) {
  shrink_ = shrink;
  setNeedsDisplay();
}

void TextField::setMinimumFontSize(double size) {
  minimum_size_ = size;
  setNeedsDisplay();
}

Font TextField::displayFont() const {
  const std::string& shown = text_.empty() ? placeholder_ : text_;
  if (!shrink_ || shown.empty()) return font_;
  return {font_.name, TextService::shared().fittingSize(shown, font_, frame().width - Caret_Room,
                                                        minimum_size_)};
}

bool TextField::becomeFirstResponder() {
  Application* app = Application::currentOrNull();
  if (!app) return false;
  if (app->firstResponder() == this) return true;
  if (delegate_ && !delegate_->textFieldShouldBeginEditing(this)) return false;
  app->setFirstResponder(this);
  return true;
}

bool TextField::resignFirstResponder() {
  Application* app = Application::currentOrNull();
  if (app && app->firstResponder() == this) app->setFirstResponder(nullptr);
  return true;
}

bool TextField::isFirstResponder() const {
  Application* app = Application::currentOrNull();
  return app && app->firstResponder() == this;
}

void TextField::insertText(const std::string& utf8) {
  text_ += utf8;
  setNeedsDisplay();
}

void TextField::deleteBackward() {
  if (text_.empty()) return;
  // Remove one whole UTF-8 character.
  size_t i = text_.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) --i;
  text_.erase(i);
  setNeedsDisplay();
}

void TextField::returnKey() {
  if (delegate_) delegate_->textFieldShouldReturn(this);
}

void TextField::touchesEnded(const Touch&) {
  becomeFirstResponder();
}

void TextField::describe(Dict& out) const {
  View::describe(out);
  out["text"] = text_;
  out["placeholder"] = placeholder_;
  if (isFirstResponder()) out["focused"] = true;
}

}  // namespace platform
