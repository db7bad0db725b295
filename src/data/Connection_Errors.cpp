// The one pending picture-download error.
#include "data/Connection_Errors.h"

#include <cstdio>
#include <string>

#include "app/Localization.h"
#include "platform/Application.h"

// Keeps at most one error code and turns it into one localized alert when asked. A code without a
// branch here still alerts, titled "Unknown error" with an empty message.
Connection_Errors& Connection_Errors::Init_Error() {
  error_id = No_Error;
  return *this;
}

void Connection_Errors::Error_Alert() {
  if (error_id == No_Error) return;
  std::string title = Localized("Unknown error");
  std::string message;
  if (error_id >= 1 && error_id <= 7) {
    // The number shown is the code plus 100, so code 3 reads "#103".
    title = Localized("Internal error") + " #" + std::to_string(error_id + 100);
    message = Fill(Localized("Please contact support at %@."), Support_Address);
  } else if (error_id == Connection_Broken) {
    title = Localized("Connection broken");
    message = Localized("Can't get information from server. Please check connection settings.");
  } else if (error_id == Connection_Error) {
    title = Localized("Connection error");
    message = Localized("Can't connect to server. Please check connection settings.");
  } else if (error_id == Radar_Info) {
    title = Localized("Radar Info");
    message = Localized("You have latest radar information already.");
  }
  // Cleared before the platform check, so the error is dropped even when no application is running
  // to show it.
  error_id = No_Error;
  if (platform::Application::currentOrNull())
    platform::AlertView::show(title, message, this, Localized("Ok"));
}
