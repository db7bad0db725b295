// The alert a guarded operation shows when it fails.
#include "app/Exception_Alert.h"

#include "platform/AlertView.h"

void Exception_Alert(const std::string& message) {
  platform::AlertView::show("Exception", message, nullptr, "Ok");
}
