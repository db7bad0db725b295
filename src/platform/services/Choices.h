// A question with a list of answers, shown as an alert, whose answer goes to a function: the
// desktop's share sheet and its built-in file chooser.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class AlertView;

// Shows the alert; `answer` hears the pressed button's index (0 is `cancel`, then `choices` in
// order) once it has closed. Answers the alert so that a caller can close it from code.
std::shared_ptr<AlertView> showChoices(const std::string& title, const std::string& message,
                                       const std::string& cancel,
                                       const std::vector<std::string>& choices,
                                       std::function<void(int index)> answer);

}  // namespace platform
