// A modal question or message with a title, a text and buttons.
#include "platform/AlertView.h"

#include "platform/Application.h"
#include "platform/Log.h"

namespace platform {

// Keeps an alert's texts and buttons and takes it through one showing at a time. Showing hands a
// shared reference to the current application; a press or a dismissal from code both end in close,
// which takes the alert off the application and then tells the delegate.
AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
                     std::string cancel_button, std::vector<std::string> other_buttons)
    : View(Rect{20, 140, 280, 200}),
      title_(std::move(title)),
      message_(std::move(message)),
      delegate_(delegate),
      has_cancel_(!cancel_button.empty()) {
  if (has_cancel_) buttons_.push_back(std::move(cancel_button));
  // Empty titles take no index: cancel "No" with others "" and "Yes" puts "Yes" at 1.
  for (auto& b : other_buttons)
    if (!b.empty()) buttons_.push_back(std::move(b));
}

std::shared_ptr<AlertView> AlertView::show(const std::string& title, const std::string& message,
                                           AlertViewDelegate* delegate, const std::string& cancel,
                                           std::vector<std::string> others, int tag) {
  auto alert = std::make_shared<AlertView>(title, message, delegate, cancel, std::move(others));
  alert->setTag(tag);
  alert->show();
  return alert;
}

void AlertView::show() {
  if (visible_) return;
  Application* app = Application::currentOrNull();
  // Returning before visible_ is set lets a later show succeed once an application exists.
  if (!app) return;
  visible_ = true;
  app->presentAlert(std::static_pointer_cast<AlertView>(shared()));
}

int AlertView::defaultButtonIndex() const {
  int n = static_cast<int>(buttons_.size());
  return n == 1 || n == 2 ? n - 1 : -1;
}

void AlertView::press(int index) {
  close(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool) {
  close(index, false);
}

void AlertView::close(int index, bool clicked) {
  if (!visible_) return;
  // Cleared before the delegate is called, so a press or dismissal from inside a callback returns
  // at the check above.
  visible_ = false;
  // Hold on to ourselves: the delegate often drops its reference while it is told.
  auto self = std::static_pointer_cast<AlertView>(shared());
  if (Application* app = Application::currentOrNull()) app->removeAlert(this);
  if (clicked && delegate_) delegate_->alertViewClickedButtonAtIndex(this, index);
  // delegate_ is tested again because the clicked callback may have cleared it through
  // setDelegate.
  if (delegate_) delegate_->alertViewDidDismissWithButtonIndex(this, index);
}

void AlertView::describe(Dict& out) const {
  View::describe(out);
  out["title"] = title_;
  out["message"] = message_;
  Array b;
  for (auto& s : buttons_) b.emplace_back(s);
  out["buttons"] = Value(std::move(b));
}

}  // namespace platform
