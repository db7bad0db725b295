// A one-line editable text with a placeholder.
#include "platform/TextField.h"

#include <cmath>

#include "platform/Application.h"

namespace platform {

// Holds one UTF-8 string that typing extends and deletes from at its end, and asks for a redraw
// when text or look changes. Focus is not stored here: the field compares itself with the
// application's first responder. Whether the caret shows is computed from the time since it last
// moved, while timers merely request a frame at the next change. caretMoved restarts that clock
// and, by a new generation number, retires the timers set before it.
void TextField::setText(const std::string& text) {
  text_ = text;
  setNeedsDisplay();
  if (isFirstResponder()) caretMoved();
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
  // The caret's room is taken off before fitting: a field 200 wide fits its text into 197.
  return {font_.name, TextService::shared().fittingSize(shown, font_, frame().width - Caret_Room,
                                                        minimum_size_)};
}

bool TextField::becomeFirstResponder() {
  Application* app = Application::currentOrNull();
  if (!app) return false;
  // A field that already has the focus succeeds without asking the delegate again.
  if (app->firstResponder() == this) return true;
  if (delegate_ && !delegate_->textFieldShouldBeginEditing(this)) return false;
  app->setFirstResponder(this);
  return true;
}

bool TextField::resignFirstResponder() {
  Application* app = Application::currentOrNull();
  // Clears the focus only if this field has it, so another field's focus is left alone.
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
  caretMoved();
}

void TextField::deleteBackward() {
  if (text_.empty()) return;
  // Remove one whole UTF-8 character.
  size_t i = text_.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) --i;
  // Cuts from the lead byte to the end: for a final "é" (C3 A9) the loop steps back from A9 to C3
  // and both bytes go.
  text_.erase(i);
  setNeedsDisplay();
  caretMoved();
}

bool TextField::caretVisibleAt(double now) const {
  if (!isFirstResponder()) return false;
  // One cycle lasts a second: 0.3 s after a move the caret shows, at 0.7 s it is hidden, at 1.2 s
  // it shows again.
  double phase = std::fmod(std::max(0.0, now - caret_since_), 2 * Caret_Blink);
  // A hair of slack: a frame drawn at the very moment of a change shows the new state.
  return phase < Caret_Blink - 1e-6 || phase > 2 * Caret_Blink - 1e-6;
}

void TextField::caretMoved() {
  Application* app = Application::currentOrNull();
  if (!app) return;
  caret_since_ = app->loop().now();
  // Without the new number, each key typed would add another chain of timers beside the running
  // one.
  blinkLater(++blink_generation_);
}

// Each change of the caret asks for one small frame; nothing is scheduled once the field has
// lost the keyboard or left the screen, so an idle screen without a focused field stays asleep.
void TextField::blinkLater(uint64_t generation) {
  Application* app = Application::currentOrNull();
  if (!app || !app->hasWindow() || !isFirstResponder() || !isOnScreen()) return;
  double elapsed = std::max(0.0, app->loop().now() - caret_since_);
  // The next multiple of the blink time: 0.7 s after a move gives 1.0, a wait of 0.3 s. The small
  // addition makes a timer that fires a hair early count as on time.
  double next = (std::floor(elapsed / Caret_Blink + 1e-6) + 1) * Caret_Blink;
  // A waiting timer does not keep the field alive; if the field is gone, the lock yields null and
  // the chain ends.
  std::weak_ptr<View> weak = weak_from_this();
  app->loop().after(std::max(next - elapsed, Caret_Blink / 2), [weak, generation] {
    auto self = std::static_pointer_cast<TextField>(weak.lock());
    if (!self || self->blink_generation_ != generation || !self->isFirstResponder()) return;
    self->setNeedsDisplay();
    self->blinkLater(generation);
  });
}

void TextField::returnKey() {
  // The delegate's answer is not used, and neither text nor focus changes here; closing the
  // keyboard is up to the delegate.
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
