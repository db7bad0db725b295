// The desktop mail composer: writes .eml messages into the outbox folder.
#include "platform/services/MailComposer.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/services/Choices.h"
#include "platform/services/Clipboard.h"
#include "platform/services/MailProgram.h"
#include "platform/services/ServiceSupport.h"

namespace platform {

namespace mime {

namespace {
// Builds a mail message and hands it over by one of two routes. With a window, attachments are
// written as files to the outbox folder and a mail program is asked to open a draft; if none does,
// the message goes to the outbox and its text is shown. Without a window it goes straight to the
// outbox as an .eml file. The mime encoders serve messageText(), and both routes report through
// tell(), which queues the result on the run loop. Callbacks hold the shared state weakly and
// reach the composer only while its owner pointer is set.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

// Three bytes become four characters, with "=" standing in for missing bytes: the single byte "M"
// (0x4D) gives the values 19 and 16, so "TQ==". A line_length of 0 means one unbroken line;
// otherwise a break goes before the group that would pass the limit, so the result never ends in
// one.
std::string base64(const uint8_t* data, size_t size, size_t line_length) {
  std::string out;
  out.reserve(size * 4 / 3 + size / 38 + 8);
  size_t column = 0;
  for (size_t i = 0; i < size; i += 3) {
    uint32_t n = static_cast<uint32_t>(data[i]) << 16;
    if (i + 1 < size) n |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (i + 2 < size) n |= data[i + 2];
    char quad[4] = {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63],
                    i + 1 < size ? kAlphabet[(n >> 6) & 63] : '=',
                    i + 2 < size ? kAlphabet[n & 63] : '='};
    if (line_length > 0 && column + 4 > line_length) {
      out += "\r\n";
      column = 0;
    }
    out.append(quad, 4);
    column += 4;
  }
  return out;
}

// Gathers six bits per character and writes a byte whenever eight are there. "TQ==" gives 19 * 64
// + 16 = 1232, twelve bits, and shifting out the lower four leaves 77, "M". Reading stops at the
// first "=", left-over bits are dropped, and bits that overflow the top of acc have been written
// already.
std::optional<std::vector<uint8_t>> decodeBase64(const std::string& text) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') break;
    // The length of 64 leaves out the array's closing zero, so a NUL byte in the text is refused.
    const char* p = std::char_traits<char>::find(kAlphabet, 64, c);
    if (!p) return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(p - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// Splits at "\n", drops a "\r" before it and joins with "\r\n", so both kinds of line ending come
// out alike. Other bytes outside printable ASCII, and "=" itself, become "=" and two hex digits: a
// UTF-8 "é" gives "=C3=A9".
std::string quotedPrintable(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t column = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      auto c = static_cast<unsigned char>(line[i]);
      bool last = i + 1 == line.size();
      std::string piece;
      // A blank at the end of a line is encoded because mail transport may strip it: "a " becomes
      // "a=20".
      if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last)) {
        piece = std::string(1, static_cast<char>(c));
      } else {
        piece = {'=', hex[c >> 4], hex[c & 15]};
      }
      // Lines stay within 76 characters, the soft break "=" included.
      if (column + piece.size() > 75) {
        out += "=\r\n";
        column = 0;
      }
      out += piece;
      column += piece.size();
    }
    if (end == text.size()) break;
    out += "\r\n";
    start = end + 1;
  }
  return out;
}

// Undoes soft breaks and hex pairs and turns "\r\n" into "\n". An "=" that starts neither is kept
// as it stands, so malformed text still decodes instead of failing.
std::string decodeQuotedPrintable(const std::string& text) {
  std::string out;
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=') {
      // With "=" as the last character, i + 1 equals the length, a position compare() still
      // accepts, so this does not throw.
      if (text.compare(i + 1, 2, "\r\n") == 0) {
        i += 2;
        continue;
      }
      if (i + 2 < text.size() && value(text[i + 1]) >= 0 && value(text[i + 2]) >= 0) {
        out.push_back(static_cast<char>(value(text[i + 1]) * 16 + value(text[i + 2])));
        i += 2;
        continue;
      }
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

// ASCII text is returned readable. Anything else becomes base64 encoded words, "é" giving
// "=?UTF-8?B?w6k=?=", folded with a line break and a space that mail readers drop between such
// words.
std::string headerText(const std::string& text) {
  std::string clean;
  // A line break in a header value would let the text add headers of its own.
  for (char c : text) clean.push_back(c == '\r' || c == '\n' ? ' ' : c);
  bool ascii = true;
  for (char c : clean)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  if (ascii) return clean;
  std::string out;
  size_t i = 0;
  while (i < clean.size()) {
    // At most 45 bytes per word (60 characters of base64), never splitting a character.
    size_t end = std::min(clean.size(), i + 45);
    // Steps back while the next word would begin with a UTF-8 continuation byte: if a two-byte
    // character covers bytes 44 and 45 of the word, it ends at 44 and the whole character moves
    // on.
    while (end < clean.size() && end > i && (static_cast<unsigned char>(clean[end]) & 0xC0) == 0x80)
      --end;
    // A run of nothing but continuation bytes would step back to the start; cutting at 45 bytes
    // anyway keeps the loop moving.
    if (end == i) end = std::min(clean.size(), i + 45);
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + base64(reinterpret_cast<const uint8_t*>(clean.data() + i), end - i, 0) +
           "?=";
    i = end;
  }
  return out;
}

// The names come from tables rather than strftime, so the locale cannot change them. Times are in
// UTC: 0 gives "Thu, 01 Jan 1970 00:00:00 +0000". Rounding down puts -0.5 in the last second of
// 1969.
std::string rfc5322Date(double seconds) {
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t t = static_cast<std::time_t>(std::floor(seconds));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday % 7],
                tm.tm_mday, months[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return buf;
}

}  // namespace mime

namespace {

// A file name for a MIME parameter: no quotes, backslashes or control characters.
std::string safeFileName(const std::string& name) {
  std::string out;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    // Slashes are replaced too, since presentInWindow() also uses the name in a path: "a/b.txt"
    // becomes "a_b.txt". Bytes from 0x80 up are kept.
    out.push_back(u < 0x20 || u == 0x7F || c == '"' || c == '\\' || c == '/' ? '_' : c);
  }
  return out.empty() ? "attachment" : out;
}

// messageText() joins recipients with commas on one header line, so a comma would make two of one,
// and a line break would end the header. The address syntax itself is not checked.
bool validAddress(const std::string& a) {
  return !a.empty() && a.find_first_of("\r\n,") == std::string::npos;
}

// Keeps only ASCII letters, digits, dots, underscores and hyphens of USER, so "j doe" gives
// "jdoe@localhost"; a fixed name stands in when nothing is left.
std::string senderAddress() {
  const char* user = std::getenv("USER");
  std::string name = user && *user ? user : "cirrodyne";
  std::string clean;
  for (char c : name)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '_' || c == '-')
      clean.push_back(c);
  return (clean.empty() ? "cirrodyne" : clean) + "@localhost";
}

}  // namespace

struct MailComposer::State {
  MailComposer* owner = nullptr;
  MailComposeDelegate* delegate = nullptr;
};

MailComposer::MailComposer() : state_(std::make_shared<State>()) {
  state_->owner = this;
}

MailComposer::~MailComposer() {
  state_->owner = nullptr;
  state_->delegate = nullptr;
}

bool MailComposer::canSendMail() {
  return outboxFolder().has_value();
}

void MailComposer::setDelegate(MailComposeDelegate* delegate) {
  state_->delegate = delegate;
}
void MailComposer::setSubject(std::string subject) {
  subject_ = std::move(subject);
}

// Replaces the earlier list; a refused entry does not stop the others.
void MailComposer::setToRecipients(std::vector<std::string> recipients) {
  to_.clear();
  for (auto& r : recipients) {
    if (validAddress(r)) {
      to_.push_back(std::move(r));
    } else {
      log("MailComposer: a recipient that is not one address was left out");
    }
  }
}

void MailComposer::setMessageBody(std::string body, bool is_html) {
  body_ = std::move(body);
  html_ = is_html;
}

void MailComposer::addAttachmentData(std::vector<uint8_t> data, std::string mime_type,
                                     std::string file_name) {
  // These characters would end the header line or the type's field in messageText(), so such a
  // type is replaced by the general binary one.
  if (mime_type.empty() || mime_type.find_first_of("\r\n\";") != std::string::npos)
    mime_type = "application/octet-stream";
  attachments_.push_back({std::move(data), std::move(mime_type), safeFileName(file_name)});
}

// Each call draws a new message id and boundary, so two calls for the same message give different
// texts.
std::string MailComposer::messageText(double date) const {
  std::string to;
  for (const auto& r : to_) to += (to.empty() ? "" : ", ") + r;
  std::string id = hexString(randomBytes(12));
  std::string m;
  m += "From: <" + senderAddress() + ">\r\n";
  if (!to.empty()) m += "To: " + to + "\r\n";
  m += "Subject: " + mime::headerText(subject_) + "\r\n";
  m += "Date: " + mime::rfc5322Date(date) + "\r\n";
  m += "Message-ID: <" + id + "@cirrodyne.invalid>\r\n";
  // Mail programs open a message marked unsent as one to send, not as one received.
  m += "X-Unsent: 1\r\n";
  m += "MIME-Version: 1.0\r\n";
  // Starts with its own headers so that it fits both forms: without attachments they continue the
  // message's headers, with attachments they open the first part.
  std::string text_part = std::string("Content-Type: text/") + (html_ ? "html" : "plain") +
                          "; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
                          mime::quotedPrintable(body_) + "\r\n";
  if (attachments_.empty()) return m + text_part;
  // "=_" cannot occur in quoted-printable or base64 output, so the boundary cannot turn up inside
  // a part.
  std::string boundary = "=_cirrodyne_" + hexString(randomBytes(12));
  m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  m += "This is a multi-part message in MIME format.\r\n";
  m += "--" + boundary + "\r\n" + text_part;
  for (const auto& a : attachments_) {
    m += "--" + boundary + "\r\n";
    m += "Content-Type: " + a.mime_type + "; name=\"" + a.file_name + "\"\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "Content-Disposition: attachment; filename=\"" + a.file_name + "\"\r\n\r\n";
    m += mime::base64(a.data.data(), a.data.size()) + "\r\n";
  }
  m += "--" + boundary + "--\r\n";
  return m;
}

// written_path_ is set only after a successful write, and error only on failure. The random part
// of the name keeps messages with the same time stamp apart.
bool MailComposer::writeToOutbox(double now, std::string& error) {
  written_path_.clear();
  auto folder = outboxFolder();
  if (!folder) {
    error = "There is no outbox folder.";
    return false;
  }
  std::string path = *folder + "/Mail_" + fileStamp(now) + "_" + hexString(randomBytes(3)) + ".eml";
  if (!Files::writeAtomically(path, messageText(now))) {
    error = "The message could not be written to the outbox.";
    return false;
  }
  written_path_ = path;
  return true;
}

// Meant for a person to read or paste, so nothing is encoded; attachments are not listed.
std::string MailComposer::composedText() const {
  std::string to;
  for (const auto& r : to_) to += (to.empty() ? "" : std::string(", ")) + r;
  return "To: " + to + "\nSubject: " + subject_ + "\n\n" + body_;
}

// Queued even with no delay, so the delegate is called after present() has returned and not from
// within it. The error is logged at once, even when there is no application to queue on.
void MailComposer::tell(MailComposeResult result, const std::string& error) {
  if (!error.empty()) log("MailComposer: " + error);
  Application* app = Application::currentOrNull();
  if (!app) return;
  std::weak_ptr<State> weak = state_;
  app->loop().after(0, [weak, result, error] {
    std::shared_ptr<State> s = weak.lock();
    if (!s || !s->owner || !s->delegate) return;
    s->delegate->mailComposeControllerDidFinish(*s->owner, result, error);
  });
}

void MailComposer::presentInWindow() {
  MailDraft draft;
  draft.to = to_;
  draft.subject = subject_;
  draft.body = body_;
  auto folder = outboxFolder();
  for (const auto& a : attachments_) {
    // The random prefix keeps attachments of the same name apart. Only files that were written
    // join the draft; without an outbox folder the path stays empty and none do.
    std::string path = folder ? *folder + "/" + hexString(randomBytes(3)) + "_" + a.file_name : "";
    if (!path.empty() &&
        Files::writeAtomically(
            path, std::string_view(reinterpret_cast<const char*>(a.data.data()), a.data.size())))
      draft.attachments.push_back(path);
  }
  std::weak_ptr<State> weak = state_;
  openMailProgram(draft, [weak](bool opened) {
    std::shared_ptr<State> s = weak.lock();
    if (!s || !s->owner) return;
    MailComposer& self = *s->owner;
    if (opened) {
      EventLog::shared().record("mail", self.subject_);
      // Saved, not sent: the answer tells only that a program opened, not what the user then does
      // with the draft.
      self.tell(MailComposeResult::Saved, "");
      return;
    }
    // No mail program took it: the message is shown to be sent by hand, and kept in the outbox.
    std::string error;
    bool kept = self.writeToOutbox(serviceNow(), error);
    std::string text = self.composedText();
    std::string message =
        "No mail program could be opened. Please send this message yourself:\n\n" + text +
        (kept ? "\nIt is kept in " + self.written_path_ : std::string());
    showChoices("Mail", message, "Ok", {"Copy Text"}, [weak, text, kept, error](int index) {
      // Uses the captured text and comes before the state check, so copying works even if the
      // composer is gone by the time the user answers.
      if (index == 1) copyTextToClipboard(text);
      std::shared_ptr<State> state = weak.lock();
      if (!state || !state->owner) return;
      if (kept) EventLog::shared().record("mail", state->owner->subject_);
      state->owner->tell(kept ? MailComposeResult::Saved : MailComposeResult::Failed, error);
    });
  });
}

void MailComposer::present() {
  log("MailComposer present");
  // Cleared on both routes, so a path from an earlier message does not linger when a mail program
  // takes this one.
  written_path_.clear();
  if (Application* app = Application::currentOrNull(); app && app->hasWindow()) {
    presentInWindow();
    return;
  }
  std::string error;
  if (writeToOutbox(serviceNow(), error)) {
    EventLog::shared().record("mail", subject_);
    tell(MailComposeResult::Saved, "");
  } else {
    tell(MailComposeResult::Failed, error);
  }
}

}  // namespace platform
