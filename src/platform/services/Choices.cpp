// Alerts whose answers go to functions.
#include "platform/services/Choices.h"

#include <map>

#include "platform/AlertView.h"

namespace platform {

namespace {

// One delegate for every such alert: it keeps each alert's function until the alert closes.
class Answers : public AlertViewDelegate {
 public:
  static Answers& shared() {
    // Created on first use and never deleted, so the delegate pointer that each alert is given
    // stays valid until the process ends.
    static Answers* a = new Answers();
    return *a;
  }
  void add(AlertView* alert, std::function<void(int)> answer) {
    pending_[alert] = std::move(answer);
  }
  void alertViewDidDismissWithButtonIndex(AlertView* alert, int index) override {
    auto it = pending_.find(alert);
    if (it == pending_.end()) return;
    // The function leaves the map before it runs, so an answer that shows another alert can add
    // its own entry, and a second dismissal of this alert finds nothing to call.
    auto answer = std::move(it->second);
    pending_.erase(it);
    if (answer) answer(index);
  }

 private:
  std::map<AlertView*, std::function<void(int)>> pending_;
};

}  // namespace

std::shared_ptr<AlertView> showChoices(const std::string& title, const std::string& message,
                                       const std::string& cancel,
                                       const std::vector<std::string>& choices,
                                       std::function<void(int index)> answer) {
  auto alert = std::make_shared<AlertView>(title, message, &Answers::shared(), cancel, choices);
  // Stored before the alert is shown, so a dismissal finds its function; the raw pointer key does
  // not keep the alert alive.
  Answers::shared().add(alert.get(), std::move(answer));
  alert->show();
  return alert;
}

}  // namespace platform
