// The desktop mail composer and share sheet: what they write into the outbox folder and what
// their delegates hear.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "platform/Files.h"
#include "platform/services/MailComposer.h"
#include "platform/services/ShareSheet.h"

namespace services_test {
namespace {

using platform::MailComposer;
using platform::MailComposeResult;
using platform::ShareSheet;

// These tests drive the composer and the share sheet through present(), run the application's loop
// so that the deferred result arrives, then read the written files back. This listener records
// what the composer reports, and parsePart() and filesIn() turn messages and folders into values
// that can be compared. Results are checked after runFor(), because nothing is delivered inside
// present(). Delegates, handlers and the objects presented must live until the loop has run,
// except where a test destroys the composer on purpose.
class MailListener : public platform::MailComposeDelegate {
 public:
  void mailComposeControllerDidFinish(MailComposer&, MailComposeResult r,
                                      const std::string& e) override {
    results.push_back(r);
    error = e;
  }
  std::vector<MailComposeResult> results;
  std::string error;
};

// A parsed message part: its headers (names in lower case) and its body.
struct Part {
  std::map<std::string, std::string> headers;
  std::string body;
};

// Serves both the whole message and each part of a multipart body, as both are headers, a blank
// line and a body. Without a blank line the whole text counts as headers and the body is empty.
// Folded header lines are not joined, and a repeated name keeps its last value.
Part parsePart(const std::string& text) {
  Part p;
  size_t end = text.find("\r\n\r\n");
  std::string head = text.substr(0, end);
  p.body = end == std::string::npos ? "" : text.substr(end + 4);
  size_t pos = 0;
  while (pos < head.size()) {
    size_t e = head.find("\r\n", pos);
    if (e == std::string::npos) e = head.size();
    std::string line = head.substr(pos, e - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      p.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    pos = e + 2;
  }
  return p;
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> out;
  // With the error code, a folder that doesn't exist gives an empty list instead of an exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    out.push_back(entry.path().string());
  // Directory order is unspecified; sorting lets tests compare against a fixed list.
  std::sort(out.begin(), out.end());
  return out;
}

class MailAndShareTest : public ServiceTest {};

TEST_F(MailAndShareTest, MailIsAStandardMessageWithItsAttachment) {
  // Covers what quoted-printable must handle: leading blank lines, an equals sign, a non-ASCII
  // letter, a line beyond 76 characters and a space before a line end.
  const std::string body =
      "\n\nPlease don't edit below this line:\n_______________________________\n"
      "App: Cirrodyne-HD 3.26\nDevice: Café = \"home\"\nOS: Linux 6.1\n" +
      std::string(120, 'x') + "\ntrailing space \n";
  std::vector<uint8_t> attachment;
  // The cast keeps the value modulo 256, so i = 37 gives 259 - 256 = 3. As 7 is odd, the first 256
  // steps go through all byte values, zero included.
  for (int i = 0; i < 1000; ++i) attachment.push_back(static_cast<uint8_t>(i * 7));

  MailComposer composer;
  MailListener listener;
  composer.setDelegate(&listener);
  composer.setSubject("Cirrodyne-HD support");
  // The second recipient tries to smuggle in a Bcc header through its line break. The checks below
  // expect that recipient to be left out altogether and no Bcc header to appear.
  composer.setToRecipients({"support@example.com", "evil@example.com\r\nBcc: x@example.com"});
  composer.setMessageBody(body, false);
  composer.addAttachmentData(attachment, "image/png", "Shot \"1\".png");
  ASSERT_TRUE(MailComposer::canSendMail());
  composer.present();
  EXPECT_TRUE(listener.results.empty()) << "the result must come later on the loop";
  app().loop().runFor(1);
  EXPECT_EQ(listener.results, std::vector<MailComposeResult>{MailComposeResult::Saved});
  EXPECT_EQ(Events("mail"), std::vector<std::string>{"Cirrodyne-HD support"});

  ASSERT_FALSE(composer.writtenPath().empty());
  EXPECT_EQ(std::filesystem::path(composer.writtenPath()).parent_path(),
            std::filesystem::path(documents() + "/Outbox"));
  EXPECT_EQ(std::filesystem::path(composer.writtenPath()).extension(), ".eml");
  auto text = platform::Files::readBytes(composer.writtenPath());
  ASSERT_TRUE(text);
  // Looks at the character before each '\n'; a bare one, or one at the very start, fails the test.
  for (size_t pos = 0; (pos = text->find('\n', pos)) != std::string::npos; ++pos)
    ASSERT_TRUE(pos > 0 && (*text)[pos - 1] == '\r') << "every line ends in CRLF";

  Part message = parsePart(*text);
  EXPECT_EQ(message.headers["to"], "support@example.com");
  EXPECT_EQ(message.headers.count("bcc"), 0u);
  EXPECT_EQ(message.headers["subject"], "Cirrodyne-HD support");
  EXPECT_EQ(message.headers["mime-version"], "1.0");
  EXPECT_TRUE(message.headers.count("date") && message.headers.count("from") &&
              message.headers.count("message-id"));
  const std::string& type = message.headers["content-type"];
  ASSERT_EQ(type.rfind("multipart/mixed; boundary=\"", 0), 0u) << type;
  // The prefix up to the opening quote is 27 characters, and 28 also takes off the closing quote.
  // With the boundary "abc" the value is 31 long, leaving 3 characters from position 27.
  std::string boundary = type.substr(27, type.size() - 28);

  std::vector<Part> parts;
  std::string delimiter = "--" + boundary;
  size_t pos = message.body.find(delimiter);
  ASSERT_NE(pos, std::string::npos);
  // At the top of each round pos is at the start of a delimiter. After skipping it, "--" marks the
  // closing one and ends the walk; otherwise the part starts after the CRLF and runs to the CRLF
  // before the next delimiter, which belongs to the delimiter and not to the part. Adding 2 to
  // next puts pos on a delimiter again.
  while (true) {
    pos += delimiter.size();
    if (message.body.compare(pos, 2, "--") == 0) break;
    size_t next = message.body.find("\r\n" + delimiter, pos);
    ASSERT_NE(next, std::string::npos);
    parts.push_back(parsePart(message.body.substr(pos + 2, next - pos - 2)));
    pos = next + 2;
  }
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].headers["content-type"], "text/plain; charset=UTF-8");
  EXPECT_EQ(parts[0].headers["content-transfer-encoding"], "quoted-printable");
  std::string decoded = platform::mime::decodeQuotedPrintable(parts[0].body);
  EXPECT_EQ(decoded, body);
  // Checks the encoded lines, not the decoded ones: at most 76 characters each, without the CRLF.
  // The 120 x's in the body force at least one soft break.
  for (size_t s = 0, e; s < parts[0].body.size(); s = e + 2) {
    e = parts[0].body.find("\r\n", s);
    if (e == std::string::npos) e = parts[0].body.size();
    EXPECT_LE(e - s, 76u);
  }

  // The quotes in the file name became underscores, as they would otherwise end the quoted
  // parameter early.
  EXPECT_EQ(parts[1].headers["content-type"], "image/png; name=\"Shot _1_.png\"");
  EXPECT_EQ(parts[1].headers["content-disposition"], "attachment; filename=\"Shot _1_.png\"");
  EXPECT_EQ(parts[1].headers["content-transfer-encoding"], "base64");
  auto bytes = platform::mime::decodeBase64(parts[1].body);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, attachment);
}

TEST_F(MailAndShareTest, HeadersStayOneLineAndPlainAscii) {
  EXPECT_EQ(platform::mime::headerText("Hello"), "Hello");
  // CR and LF each become a space, hence the two spaces, and the text can't start a header of its
  // own.
  EXPECT_EQ(platform::mime::headerText("a\r\nBcc: b"), "a  Bcc: b");
  EXPECT_EQ(platform::mime::headerText("Привет"), "=?UTF-8?B?0J/RgNC40LLQtdGC?=");
  // 40 letters and 20 two-byte characters make 80 bytes, too many for one encoded word. Of its 75
  // characters 12 are framing, which leaves room for 60 of base64, or 45 bytes. The letters and
  // two "é" fill 44, so the 45th byte would split the third "é" and the word has to end earlier.
  std::string long_text(40, 'a');
  for (int i = 0; i < 20; ++i) long_text += "é";
  std::string encoded = platform::mime::headerText(long_text);
  // Words are separated by CRLF and a space, 3 characters, which is why s moves on to e + 3.
  for (size_t s = 0, e; s < encoded.size(); s = e + 3) {
    e = encoded.find("\r\n ", s);
    if (e == std::string::npos) e = encoded.size();
    std::string word = encoded.substr(s, e - s);
    EXPECT_LE(word.size(), 75u);
    // Strips the 10 characters of "=?UTF-8?B?" and the final "?=".
    auto decoded = platform::mime::decodeBase64(word.substr(10, word.size() - 12));
    ASSERT_TRUE(decoded);
    // No word ends inside a character.
    EXPECT_NE(decoded->back() & 0xC0, 0xC0);
  }
  EXPECT_EQ(platform::mime::rfc5322Date(0), "Thu, 01 Jan 1970 00:00:00 +0000");
  // This date follows the leap day of 2024, so a calendar that missed it would be a day off.
  EXPECT_EQ(platform::mime::rfc5322Date(1709373900), "Sat, 02 Mar 2024 10:05:00 +0000");
}

TEST_F(MailAndShareTest, MailWithoutAttachmentIsOnePart) {
  MailComposer composer;
  composer.setSubject("Hi");
  composer.setMessageBody("short", false);
  std::string text = composer.messageText(0);
  Part message = parsePart(text);
  EXPECT_EQ(message.headers["content-type"], "text/plain; charset=UTF-8");
  // The body gains a final line break here. The body in the attachment test already ends in one
  // and comes back unchanged.
  EXPECT_EQ(platform::mime::decodeQuotedPrintable(message.body), "short\n");
}

TEST_F(MailAndShareTest, OutboxFolderIsASettingAndMayBeImpossible) {
  // The test doesn't create this folder; presenting has to make it.
  platform::config().mail_dir = Folder() + "/mails";
  MailComposer composer;
  MailListener listener;
  composer.setDelegate(&listener);
  composer.setSubject("s");
  composer.present();
  app().loop().runFor(1);
  EXPECT_EQ(filesIn(Folder() + "/mails").size(), 1u);

  std::ofstream(Folder() + "/plain") << "x";
  // A folder can't exist below a plain file, so this path can't be created.
  platform::config().mail_dir = Folder() + "/plain/mails";
  EXPECT_FALSE(MailComposer::canSendMail());
  // Presenting in spite of canSendMail() must still answer, with Failed and a reason, and must
  // clear the path left by the first mail.
  composer.present();
  app().loop().runFor(1);
  EXPECT_EQ(listener.results,
            (std::vector<MailComposeResult>{MailComposeResult::Saved, MailComposeResult::Failed}));
  EXPECT_FALSE(listener.error.empty());
  EXPECT_TRUE(composer.writtenPath().empty());
}

TEST_F(MailAndShareTest, ComposerGoneBeforeTheResultHearsNothing) {
  MailListener listener;
  {
    // The composer dies with its result still pending. Delivering it later would hand the listener
    // a reference to a destroyed object.
    MailComposer composer;
    composer.setDelegate(&listener);
    composer.present();
  }
  app().loop().runFor(1);
  EXPECT_TRUE(listener.results.empty());
}

TEST_F(MailAndShareTest, ShareSheetSavesPictureBesideText) {
  // Line breaks, 0x1A and a zero byte would expose a writer that uses text mode or stops at the
  // first zero.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 1, 2};
  ShareSheet sheet("2 Mar 10:05 New York 21 °C", png);
  std::vector<std::string> asked;
  // The provider's text differs from the constructor's, so the file and the event show which one
  // was used.
  sheet.setItemProvider([&](const std::string& activity) {
    asked.push_back(activity);
    return std::string("2 Mar 10:05 New York 21 °C.\nBy BrightLoom.");
  });
  std::vector<std::pair<std::string, bool>> done;
  sheet.setCompletionHandler([&](const std::string& a, bool ok) { done.emplace_back(a, ok); });
  sheet.present();
  EXPECT_TRUE(done.empty());
  app().loop().runFor(1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0], std::make_pair(std::string(ShareSheet::ActivityTypeSaveToFolder), true));
  EXPECT_EQ(asked, std::vector<std::string>{ShareSheet::ActivityTypeSaveToFolder});

  // Cuts off the 4 characters of ".txt"; picture and text must share the rest of the path.
  std::string stem = sheet.writtenTextPath().substr(0, sheet.writtenTextPath().size() - 4);
  EXPECT_EQ(sheet.writtenPicturePath(), stem + ".png");
  EXPECT_EQ(filesIn(documents() + "/Outbox"),
            (std::vector<std::string>{stem + ".png", stem + ".txt"}));
  EXPECT_EQ(*platform::Files::readBytes(stem + ".txt"),
            "2 Mar 10:05 New York 21 °C.\nBy BrightLoom.");
  EXPECT_EQ(*platform::Files::readBytes(stem + ".png"), std::string(png.begin(), png.end()));
  EXPECT_EQ(Events("share"),
            std::vector<std::string>{"2 Mar 10:05 New York 21 °C.\nBy BrightLoom."});
}

TEST_F(MailAndShareTest, ShareSheetWithoutPictureOrService) {
  {
    ShareSheet sheet("text only", std::nullopt);
    sheet.present();
    app().loop().runFor(1);
    EXPECT_TRUE(sheet.writtenPicturePath().empty());
    EXPECT_EQ(*platform::Files::readBytes(sheet.writtenTextPath()), "text only");
  }
  ShareSheet sheet("nothing", std::nullopt);
  // With its saving activity excluded the sheet has nothing to offer: the handler still hears
  // once, with an empty activity and false. The single file counted at the end is the text from
  // the first sheet.
  sheet.setExcludedActivityTypes({ShareSheet::ActivityTypeSaveToFolder});
  std::vector<std::pair<std::string, bool>> done;
  sheet.setCompletionHandler([&](const std::string& a, bool ok) { done.emplace_back(a, ok); });
  sheet.present();
  app().loop().runFor(1);
  EXPECT_EQ(done, (std::vector<std::pair<std::string, bool>>{{"", false}}));
  EXPECT_EQ(filesIn(documents() + "/Outbox").size(), 1u);
}

}  // namespace
}  // namespace services_test
