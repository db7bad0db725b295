// The mail composer of the desktop. In a window the message (subject, recipients, body,
// attachments) goes to the person's mail program; when none can be opened it is shown to be sent
// by hand and kept in the outbox. Without a window (the automation driver) it is written as a
// standard .eml file (RFC 5322, MIME) into the outbox folder. The delegate hears the result
// later on the run loop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

class MailComposer;

class MailComposeDelegate {
 public:
  virtual ~MailComposeDelegate() = default;
  // `error` is empty unless the result is Failed.
  virtual void mailComposeControllerDidFinish(MailComposer& composer, MailComposeResult result,
                                              const std::string& error) = 0;
};

struct MailAttachment {
  std::vector<uint8_t> data;
  std::string mime_type;
  std::string file_name;
};

class MailComposer {
 public:
  MailComposer();
  ~MailComposer();
  MailComposer(const MailComposer&) = delete;
  MailComposer& operator=(const MailComposer&) = delete;

  // True when the outbox folder exists or can be made.
  static bool canSendMail();

  void setDelegate(MailComposeDelegate* delegate);
  void setSubject(std::string subject);
  void setToRecipients(std::vector<std::string> recipients);
  void setMessageBody(std::string body, bool is_html);
  void addAttachmentData(std::vector<uint8_t> data, std::string mime_type, std::string file_name);

  // Hands the message on (above); the delegate gets Saved (or Failed with the reason) on the
  // run loop.
  void present();
  // The file the last present() wrote, "" before or when it failed.
  const std::string& writtenPath() const { return written_path_; }

  // The whole message as it is written, dated `date` (seconds since 1970).
  std::string messageText(double date) const;

  struct State;

 private:
  bool writeToOutbox(double now, std::string& error);
  // Recipients, subject and body as a person reads them.
  std::string composedText() const;
  void tell(MailComposeResult result, const std::string& error);
  void presentInWindow();

  std::string subject_;
  std::vector<std::string> to_;
  std::string body_;
  bool html_ = false;
  std::vector<MailAttachment> attachments_;
  std::string written_path_;
  std::shared_ptr<State> state_;
};

// Encodings of mail messages, shared with the tests that read the messages back.
namespace mime {
std::string base64(const uint8_t* data, size_t size, size_t line_length = 76);
std::optional<std::vector<uint8_t>> decodeBase64(const std::string& text);
std::string quotedPrintable(const std::string& text);
// Line breaks come back as "\n".
std::string decodeQuotedPrintable(const std::string& text);
// A header value: unchanged when it is plain ASCII, else RFC 2047 encoded words.
std::string headerText(const std::string& text);
// "Sat, 02 Mar 2024 10:05:00 +0000".
std::string rfc5322Date(double seconds);
}  // namespace mime

}  // namespace platform
