// A modal question or message with a title, a text and buttons; its delegate hears which button
// closed it. Button 0 is the cancel button when there is one, the others follow in order.
#pragma once

#include <string>
#include <vector>

#include "platform/View.h"

namespace platform {

class AlertView;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void alertViewClickedButtonAtIndex(AlertView*, int /*index*/) {}
  virtual void alertViewDidDismissWithButtonIndex(AlertView*, int /*index*/) {}
};

class AlertView : public View {
 public:
  AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
            std::string cancel_button, std::vector<std::string> other_buttons);
  const char* className() const override { return "AlertView"; }

  // Builds and shows an alert in one step; answers it so the caller can close it later.
  static std::shared_ptr<AlertView> show(const std::string& title, const std::string& message,
                                         AlertViewDelegate* delegate, const std::string& cancel,
                                         std::vector<std::string> others = {}, int tag = 0);

  const std::string& title() const { return title_; }
  const std::string& message() const { return message_; }
  void setMessage(const std::string& m) {
    message_ = m;
    setNeedsDisplay();
  }
  void setTitle(const std::string& t) {
    title_ = t;
    setNeedsDisplay();
  }
  AlertViewDelegate* delegate() const { return delegate_; }
  void setDelegate(AlertViewDelegate* d) { delegate_ = d; }
  // Every button title in index order.
  const std::vector<std::string>& buttonTitles() const { return buttons_; }
  int cancelButtonIndex() const { return has_cancel_ ? 0 : -1; }
  // The button a question leads to, which the Return key presses: the only button of a message,
  // the second of two side by side; a stack of choices has none (-1).
  int defaultButtonIndex() const;
  bool isVisible() const { return visible_; }

  // Puts the alert on top of the screen; several can wait, the newest on top.
  void show();
  // Closes the alert as if button `index` was pressed: the delegate hears clicked (unless closed
  // from code), then did-dismiss.
  void dismissWithClickedButtonIndex(int index, bool animated);
  // A person's press of button `index`.
  void press(int index);

  void describe(Dict& out) const override;

 private:
  friend class Application;
  void close(int index, bool clicked);

  std::string title_;
  std::string message_;
  AlertViewDelegate* delegate_;
  std::vector<std::string> buttons_;
  bool has_cancel_;
  bool visible_ = false;
};

}  // namespace platform
