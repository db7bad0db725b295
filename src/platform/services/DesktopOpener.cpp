// Opens web addresses through xdg-open, without a shell.
#include "platform/services/DesktopOpener.h"

#include <algorithm>
#include <utility>

#include "platform/Log.h"
#include "platform/services/ChildProcess.h"
#include "platform/services/Choices.h"
#include "platform/services/Clipboard.h"

namespace platform {

namespace {

bool webAddress(const std::string& url) {
  bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
  return web && std::none_of(url.begin(), url.end(), [](char c) {
           // Without the cast, a signed char would make UTF-8 bytes negative, and they would be
           // refused as control characters.
           return static_cast<unsigned char>(c) <= ' ' || c == 0x7F;
         });
}

}  // namespace

// A refused address calls `done` before this returns; otherwise the call comes through runChild
// once xdg-open has ended.
void openWithDesktop(const std::string& url, std::function<void(bool opened)> done) {
  if (!webAddress(url)) {
    log("openWithDesktop refused: not a web address");
    if (done) done(false);
    return;
  }
  // xdg-open answers 0 once a browser has the address; 3 when it finds none, 4 when it failed.
  runChild({"xdg-open", url}, "", [done = std::move(done)](const ChildResult& r) {
    if (!r.started) log("openWithDesktop: cannot start xdg-open");
    if (done) done(r.started && r.exit_code == 0);
  });
}

std::function<void(const std::string&)> desktopOpener() {
  return [](const std::string& url) {
    // `url` is captured by value because the answer can come after the caller's string has gone.
    openWithDesktop(url, [url](bool opened) {
      if (opened) return;
      showChoices("Link",
                  "No web browser could be opened. Please open this address yourself:\n\n" + url,
                  "Ok", {"Copy Address"}, [url](int index) {
                    // Index 0 is "Ok", so 1 is "Copy Address".
                    if (index == 1) copyTextToClipboard(url);
                  });
    });
  };
}

}  // namespace platform
