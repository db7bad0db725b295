// A tappable control with a title and background picture.
#include "platform/Button.h"

#include "platform/DamageRegion.h"

namespace platform {

void Button::setTitle(const std::string& title) {
  title_ = title;
  setNeedsDisplay();
}

void Button::setFont(const Font& font) {
  if (font_ == font) return;
  // inkRect() depends on font_.size, so one request is made while it still gives the old extent
  // and one after it gives the new.
  setNeedsDisplay();
  font_ = font;
  setNeedsDisplay();
}

void Button::setTitleColor(const Color& c) {
  title_color_ = c;
  setNeedsDisplay();
}

void Button::setAdjustsFontSizeToFitWidth(bool shrink) {
  shrink_ = shrink;
  setNeedsDisplay();
}

void Button::setMinimumFontSize(double size) {
  minimum_size_ = size;
  setNeedsDisplay();
}

Font Button::titleFontForWidth(double room) const {
  if (!shrink_ || title_.empty()) return font_;
  return {font_.name, TextService::shared().fittingSize(title_, font_, room, minimum_size_)};
}

void Button::setBackgroundImage(std::shared_ptr<Image> image) {
  background_ = std::move(image);
  // The name follows the picture, and a null picture clears it.
  background_name_ = background_ ? background_->name() : std::string();
  setNeedsDisplay();
}

void Button::setBackgroundImageNamed(const std::string& name) {
  setBackgroundImage(Image::named(name));
  // Must come after the call above, which overwrites the name; the requested name then stays even
  // if no picture was found.
  background_name_ = name;
}

void Button::setImageNamed(const std::string& name) {
  image_ = Image::named(name);
  image_name_ = name;
  setNeedsDisplay();
}

void Button::setEnabled(bool enabled) {
  enabled_ = enabled;
  setNeedsDisplay();
}

void Button::setSelected(bool selected) {
  selected_ = selected;
  setNeedsDisplay();
}

void Button::sendAction() {
  if (!action_) return;
  // Keep the handler alive even if it replaces itself.
  Action a = action_;
  a(this);
}

View* Button::hitTest(Point p) {
  // A disabled button takes the point itself without asking its subviews, and touchesBegan() then
  // ignores the touch.
  if (!enabled_) return isHidden() || !CGRectContainsPoint(bounds(), p) ? nullptr : this;
  return View::hitTest(p);
}

void Button::touchesBegan(const Touch&) {
  if (!enabled_) return;
  tracking_ = true;
  highlighted_ = true;
  setNeedsDisplay();
}

void Button::touchesMoved(const Touch& touch) {
  if (!tracking_) return;
  // The platform keeps a button highlighted a little way outside its edges.
  Point p = touch.locationInView(this);
  // 70 points on each side: a button 100 wide accepts x from -70 up to 170.
  Rect slop{-70, -70, frame().width + 140, frame().height + 140};
  bool inside = CGRectContainsPoint(slop, p);
  if (inside != highlighted_) {
    highlighted_ = inside;
    setNeedsDisplay();
  }
}

void Button::touchesEnded(const Touch& touch) {
  if (!tracking_) return;
  tracking_ = false;
  touchesMoved(touch);
  bool fire = highlighted_;
  highlighted_ = false;
  setNeedsDisplay();
  // Runs last, so the handler already sees the button without its highlight.
  if (fire) sendAction();
}

void Button::touchesCancelled(const Touch&) {
  tracking_ = false;
  highlighted_ = false;
  setNeedsDisplay();
}

// In the button's own coordinates. The text part uses the full font size, even when
// titleFontForWidth() would give a smaller one.
Rect Button::inkRect() const {
  return unionRect({0, 0, frame().width, frame().height},
                   textInkRect(frame().size(), font_.size, 1, {0, 0}));
}

void Button::describe(Dict& out) const {
  View::describe(out);
  out["title"] = title_;
  // The optional keys appear only when they differ from the default, so a missing "enabled" means
  // the button is enabled.
  if (!background_name_.empty()) out["picture"] = background_name_;
  if (!image_name_.empty()) out["image"] = image_name_;
  if (!enabled_) out["enabled"] = false;
  if (selected_) out["selected"] = true;
}

}  // namespace platform
