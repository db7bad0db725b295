// The desktop's mail program: a message to write is handed to it through xdg-email, or through
// xdg-open with a mailto: address, each started with its arguments as given (no shell).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct MailDraft {
  std::vector<std::string> to;
  std::string subject;
  std::string body;
  std::vector<std::string> attachments;  // files to attach
};

// The xdg-email command line for `draft` (recipients that could be read as options left out).
std::vector<std::string> xdgEmailArguments(const MailDraft& draft);
// "mailto:ADDRESS?subject=...&body=..." with everything percent-encoded as RFC 6068 asks.
std::string mailtoAddress(const MailDraft& draft);

// Opens the mail program with `draft`; `done` hears on the run loop whether one took it.
// Attachments need xdg-email: a mailto: address cannot carry them.
void openMailProgram(const MailDraft& draft, std::function<void(bool opened)> done);

}  // namespace platform
