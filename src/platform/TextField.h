// A one-line editable text with a placeholder; keyboard input goes to the focused field.
#pragma once

#include "platform/TextService.h"
#include "platform/View.h"

namespace platform {

class TextField;

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField* field) = 0;
  virtual bool textFieldShouldReturn(TextField* field) = 0;
};

class TextField : public View {
 public:
  using View::View;
  const char* className() const override { return "TextField"; }

  // Points kept free after the text for the caret.
  static constexpr double Caret_Room = 3;

  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(const std::string& p);
  const Color& textColor() const { return text_color_; }
  void setTextColor(const Color& c);
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  // A text or placeholder too wide for the field gets smaller, down to the minimum size, before
  // it is cut (or, while typing, scrolled).
  bool adjustsFontSizeToFitWidth() const { return shrink_; }
  void setAdjustsFontSizeToFitWidth(bool shrink);
  double minimumFontSize() const { return minimum_size_; }
  void setMinimumFontSize(double size);
  // The font the field shows its text, or its placeholder when it has no text, in.
  Font displayFont() const;
  void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }
  TextFieldDelegate* delegate() const { return delegate_; }

  // Focus: the field that receives typed text (the keyboard is up while one has it).
  bool becomeFirstResponder();
  bool resignFirstResponder();
  bool isFirstResponder() const;

  // The caret blinks while the field has the keyboard: shown for the first half of each second
  // since it last moved (focus or typing), hidden for the second half.
  static constexpr double Caret_Blink = 0.5;
  bool caretVisibleAt(double now) const;
  // Focus came or the text changed: the caret shows at once and blinks from now on.
  void caretMoved();

  // Keyboard input while focused.
  void insertText(const std::string& utf8);
  void deleteBackward();
  void returnKey();

  void touchesEnded(const Touch& touch) override;
  void didComeOnScreen() override {
    if (isFirstResponder()) caretMoved();
  }
  void touchesBegan(const Touch&) override {}
  void describe(Dict& out) const override;

 private:
  std::string text_;
  std::string placeholder_;
  Color text_color_ = Color::black();
  Font font_{"Helvetica", 17};
  bool shrink_ = false;
  double minimum_size_ = 0;
  TextFieldDelegate* delegate_ = nullptr;
  double caret_since_ = 0;
  uint64_t blink_generation_ = 0;
  void blinkLater(uint64_t generation);
};

}  // namespace platform
