// Handing a message to the desktop's mail program.
#include "platform/services/MailProgram.h"

#include <memory>

#include "platform/Log.h"
#include "platform/services/ChildProcess.h"

namespace platform {

namespace {

// Turns a draft into a command line for xdg-email and, when that fails, into a mailto: address for
// xdg-open. openMailProgram builds the address before the first child starts, and only for a draft
// without attachments, so an empty address later means there is nothing to fall back on. Both
// builders drop the same recipients: empty ones, ones starting with '-', and ones holding a space,
// a control character or one of the separators ',', '?' and '&'.
bool usableAddress(const std::string& a) {
  if (a.empty() || a.front() == '-') return false;
  for (char c : a)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F || c == ',' || c == '?' || c == '&')
      return false;
  return true;
}

// `address` keeps the "@" of a mail address readable.
std::string percentEncoded(const std::string& text, bool address = false) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || (address && c == '@');
    if (plain) {
      out.push_back(ch);
    } else if (c == '\n') {
      out += "%0D%0A";  // a line break in a mailto: body is CRLF
    } else if (c != '\r') {
      // High half first: '&' is 0x26 and becomes %26, so it cannot end the subject early. A
      // carriage return never gets here, so "\r\n" gives one %0D%0A and not two.
      out += {'%', hex[c >> 4], hex[c & 15]};
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> xdgEmailArguments(const MailDraft& draft) {
  std::vector<std::string> args{"xdg-email",   "--utf8", "--subject",
                                draft.subject, "--body", draft.body};
  for (const auto& file : draft.attachments) {
    args.push_back("--attach");
    args.push_back(file);
  }
  for (const auto& to : draft.to)
    if (usableAddress(to)) args.push_back(to);
  return args;
}

std::string mailtoAddress(const MailDraft& draft) {
  std::string to;
  for (const auto& a : draft.to)
    if (usableAddress(a)) {
      if (!to.empty()) to += ',';
      to += percentEncoded(a, true);
    }
  return "mailto:" + to + "?subject=" + percentEncoded(draft.subject) +
         "&body=" + percentEncoded(draft.body);
}

void openMailProgram(const MailDraft& draft, std::function<void(bool opened)> done) {
  // Both callbacks hold this one handler, so it outlives the call whichever child's result is the
  // last.
  auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
  std::string mailto = draft.attachments.empty() ? mailtoAddress(draft) : "";
  runChild(xdgEmailArguments(draft), "", [finish, mailto](const ChildResult& r) {
    if (r.started && r.exit_code == 0) {
      (*finish)(true);
      return;
    }
    log(r.started ? "MailProgram: xdg-email could not open a mail program"
                  : "MailProgram: xdg-email is not installed");
    // A draft with attachments ends here as not opened, rather than as a message without its
    // files.
    if (mailto.empty()) {
      (*finish)(false);
      return;
    }
    runChild({"xdg-open", mailto}, "", [finish](const ChildResult& o) {
      if (!(o.started && o.exit_code == 0)) log("MailProgram: xdg-open could not open mailto:");
      (*finish)(o.started && o.exit_code == 0);
    });
  });
}

}  // namespace platform
