// A tappable control with a title and background picture; a tap that ends inside it sends the
// button to its one handler.
#pragma once

#include <functional>

#include "platform/Image.h"
#include "platform/TextService.h"
#include "platform/View.h"

namespace platform {

class Button : public View {
 public:
  using Action = std::function<void(Button* sender)>;
  using View::View;
  const char* className() const override { return "Button"; }

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  const Color& titleColor() const { return title_color_; }
  void setTitleColor(const Color& c);
  // A title too wide for its room gets smaller, down to the minimum size, before it is cut.
  bool adjustsFontSizeToFitWidth() const { return shrink_; }
  void setAdjustsFontSizeToFitWidth(bool shrink);
  double minimumFontSize() const { return minimum_size_; }
  void setMinimumFontSize(double size);
  // The font the title is drawn in when it has `room` points beside the picture.
  Font titleFontForWidth(double room) const;
  const std::shared_ptr<Image>& backgroundImage() const { return background_; }
  void setBackgroundImage(std::shared_ptr<Image> image);
  void setBackgroundImageNamed(const std::string& name);
  const std::string& backgroundImageName() const { return background_name_; }
  const std::shared_ptr<Image>& image() const { return image_; }
  void setImageNamed(const std::string& name);
  const std::string& imageName() const { return image_name_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isHighlighted() const { return highlighted_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);

  void setAction(Action action) { action_ = std::move(action); }
  // Runs the handler as a completed tap would.
  void sendAction();

  void touchesBegan(const Touch& touch) override;
  void touchesMoved(const Touch& touch) override;
  void touchesEnded(const Touch& touch) override;
  void touchesCancelled(const Touch& touch) override;
  View* hitTest(Point p) override;
  Rect inkRect() const override;
  void describe(Dict& out) const override;

 private:
  std::string title_;
  Font font_{"Helvetica-Bold", 15};
  Color title_color_ = Color::white();
  bool shrink_ = false;
  double minimum_size_ = 0;
  std::shared_ptr<Image> background_;
  std::string background_name_;
  std::shared_ptr<Image> image_;
  std::string image_name_;
  bool enabled_ = true;
  bool highlighted_ = false;
  bool selected_ = false;
  bool tracking_ = false;
  Action action_;
};

}  // namespace platform
