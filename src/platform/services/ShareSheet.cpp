// The desktop share sheet: saves the shared text and picture into the outbox folder.
#include "platform/services/ShareSheet.h"

#include <algorithm>
#include <string_view>

#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/services/ChildProcess.h"
#include "platform/services/Choices.h"
#include "platform/services/Clipboard.h"
#include "platform/services/FileChooser.h"
#include "platform/services/MailComposer.h"
#include "platform/services/ServiceSupport.h"

namespace platform {

// What outlives a call to present(): the services finish later, so their callbacks hold this state
// weakly and do nothing once the sheet's owner has dropped it. Each outcome in a window goes
// through complete(), which sets the error before it calls the handler, so the handler can already
// read lastError().
struct ShareSheet::State {
  std::function<void(const std::string&, bool)> completion;
  std::string text;
  std::optional<std::vector<uint8_t>> png;
  std::function<std::string(const std::string&)> provider;
  std::string error;
  bool cancelled = false;
  std::weak_ptr<AlertView> sheet;
  // The mail being handed on, and who hears how it went.
  std::unique_ptr<MailComposer> mail;
  std::unique_ptr<MailComposeDelegate> mail_ending;

  std::string textFor(const std::string& activity) const {
    return provider ? provider(activity) : text;
  }
  void complete(const std::string& activity, bool completed, const std::string& why) {
    error = completed ? "" : why;
    // The provider is asked again here, after the service has already asked it for the text, so it
    // may run more than once for one share.
    if (completed) EventLog::shared().record("share", textFor(activity));
    if (completion) {
      // The handler may destroy the ShareSheet, whose destructor clears `completion`; the copy
      // keeps the function alive while it runs.
      auto c = completion;
      c(activity, completed);
    }
  }
};

namespace {

std::string pictureName() {
  return "Cirrodyne_" + fileStamp(serviceNow()) + ".png";
}

// A view without a copy: the vector must outlive it and stay unchanged.
std::string_view bytes(const std::vector<uint8_t>& v) {
  return {reinterpret_cast<const char*>(v.data()), v.size()};
}

// The window's services, one after the person's choice.
void perform(const std::shared_ptr<ShareSheet::State>& state, const std::string& activity) {
  std::weak_ptr<ShareSheet::State> weak = state;
  if (activity == ShareSheet::ActivityTypeCopyText) {
    bool ok = copyTextToClipboard(state->textFor(activity));
    state->complete(activity, ok, "there is no clipboard to copy the text to");
    return;
  }
  auto folder = outboxFolder();
  if (activity == ShareSheet::ActivityTypeCopyPicture) {
    if (!folder) {
      state->complete(activity, false, "there is no folder for the picture");
      return;
    }
    // Four random bytes give eight hexadecimal digits, so copies that overlap do not share a
    // scratch file.
    std::string scratch = *folder + "/Clipboard_" + hexString(randomBytes(4)) + ".png";
    copyPictureToClipboard(*state->png, scratch,
                           [weak, activity, scratch](bool copied, const std::string& reason) {
                             // Removed before the state is looked up, so the scratch file goes
                             // even when the sheet's owner is gone.
                             Files::remove(scratch);
                             if (auto s = weak.lock()) s->complete(activity, copied, reason);
                           });
    return;
  }
  if (activity == ShareSheet::ActivityTypeSavePicture) {
    chooseSavePath(pictureName(), [weak, activity](const std::string& path) {
      auto s = weak.lock();
      if (!s) return;
      // An empty path is taken as the person's cancelling: it is reported with no activity and no
      // error text.
      if (path.empty()) {
        s->cancelled = true;
        s->complete("", false, "");
        return;
      }
      bool ok = Files::writeAtomically(path, bytes(*s->png));
      s->complete(activity, ok, "the picture could not be saved as " + path);
    });
    return;
  }
  if (activity == ShareSheet::ActivityTypeMail) {
    // The mail goes the way the support mail goes: to the mail program, else shown to be sent by
    // hand with its text to copy, and kept in the outbox.
    struct Ending : MailComposeDelegate {
      // Weak because the state owns this delegate through `mail_ending`; a shared pointer would
      // form a cycle and neither would be freed.
      std::weak_ptr<ShareSheet::State> state;
      std::string activity;
      void mailComposeControllerDidFinish(MailComposer&, MailComposeResult result,
                                          const std::string& error) override {
        auto s = state.lock();
        if (!s) return;
        // Saved counts as completed too: it is the result the composer gives for a message it has
        // handed on.
        bool sent = result == MailComposeResult::Saved || result == MailComposeResult::Sent;
        if (result == MailComposeResult::Cancelled) s->cancelled = true;
        s->complete(result == MailComposeResult::Cancelled ? "" : activity, sent, error);
      }
    };
    auto ending = std::make_unique<Ending>();
    ending->state = weak;
    ending->activity = activity;
    // The new composer replaces an earlier one before `mail_ending` is replaced, so an old
    // composer is gone before the delegate it points to. Both stay in the state because the result
    // comes after this function has returned.
    state->mail = std::make_unique<MailComposer>();
    state->mail_ending = std::move(ending);
    state->mail->setDelegate(state->mail_ending.get());
    state->mail->setSubject("Cirrodyne");
    state->mail->setMessageBody(state->textFor(activity), false);
    if (state->png) state->mail->addAttachmentData(*state->png, "image/png", pictureName());
    state->mail->present();
  }
}

}  // namespace

ShareSheet::ShareSheet(std::string text, std::optional<std::vector<uint8_t>> png)
    : text_(std::move(text)), png_(std::move(png)), state_(std::make_shared<State>()) {
  state_->text = text_;
  state_->png = png_;
}

ShareSheet::~ShareSheet() {
  // Cleared first, so nothing that closing the sheet sets off, and no service still under way,
  // reaches the handler of an owner that is going away.
  state_->completion = nullptr;
  // A sheet still on screen closes with its owner.
  if (auto sheet = state_->sheet.lock(); sheet && sheet->isVisible())
    sheet->dismissWithClickedButtonIndex(0, false);
}

void ShareSheet::setItemProvider(std::function<std::string(const std::string&)> provider) {
  // Kept twice: present() without a window asks this copy, while the window's services reach only
  // the state.
  provider_ = provider;
  state_->provider = std::move(provider);
}

const std::string& ShareSheet::lastError() const {
  return state_->error;
}

bool ShareSheet::wasCancelled() const {
  return state_->cancelled;
}

// The pointer is borrowed and null once the alert is hidden or gone; it should be fetched anew
// rather than kept.
AlertView* ShareSheet::sheet() const {
  auto s = state_->sheet.lock();
  return s && s->isVisible() ? s.get() : nullptr;
}

void ShareSheet::presentInWindow() {
  struct Service {
    const char* label;
    const char* activity;
    bool needs_picture;
  };
  static const Service services[] = {
      {"Copy Picture", ActivityTypeCopyPicture, true},
      {"Copy Text", ActivityTypeCopyText, false},
      {"Save Picture As\u2026", ActivityTypeSavePicture, true},
      {"Send by Mail", ActivityTypeMail, false},
  };
  std::vector<std::string> labels, activities;
  for (const auto& s : services) {
    if (s.needs_picture && !png_) continue;
    if (std::find(excluded_.begin(), excluded_.end(), s.activity) != excluded_.end()) continue;
    // Both lists grow together, so a label and its activity share one position even when services
    // are skipped.
    labels.push_back(s.label);
    activities.push_back(s.activity);
  }
  state_->error.clear();
  state_->cancelled = false;
  if (labels.empty()) {
    log("ShareSheet: no service left to offer");
    state_->complete("", false, "there is no service to share with");
    return;
  }
  std::weak_ptr<State> weak = state_;
  state_->sheet =
      showChoices("Share", state_->text, "Cancel", labels, [weak, activities](int index) {
        auto s = weak.lock();
        if (!s) return;
        // Index 0 is Cancel and the services count from 1. Without a picture and with nothing
        // excluded the labels are Copy Text and Send by Mail, so index 2 picks activities[1], the
        // mail.
        if (index < 1 || index > static_cast<int>(activities.size())) {
          s->cancelled = true;
          s->complete("", false, "");
          return;
        }
        perform(s, activities[static_cast<size_t>(index - 1)]);
      });
}

void ShareSheet::setExcludedActivityTypes(std::vector<std::string> types) {
  excluded_ = std::move(types);
}

void ShareSheet::setCompletionHandler(std::function<void(const std::string&, bool)> completion) {
  state_->completion = std::move(completion);
}

void ShareSheet::present() {
  log("ShareSheet present");
  text_path_.clear();
  picture_path_.clear();
  if (Application* app = Application::currentOrNull(); app && app->hasWindow()) {
    presentInWindow();
    return;
  }
  std::string activity;
  bool completed = false;
  bool offered =
      std::find(excluded_.begin(), excluded_.end(), ActivityTypeSaveToFolder) == excluded_.end();
  if (!offered) {
    log("ShareSheet: no service left to offer");
  } else if (auto folder = outboxFolder()) {
    // Set before writing, so a failed write is reported under this service with false, whereas an
    // excluded service or a lacking folder is reported as "".
    activity = ActivityTypeSaveToFolder;
    std::string text = provider_ ? provider_(activity) : text_;
    // One stem for both files keeps them paired, as in "Share_20240131_120000_a1b2c3"; the three
    // random bytes tell apart shares made in the same second.
    std::string stem =
        *folder + "/Share_" + fileStamp(serviceNow()) + "_" + hexString(randomBytes(3));
    bool ok = true;
    if (png_) {
      ok = Files::writeAtomically(
          stem + ".png",
          std::string_view(reinterpret_cast<const char*>(png_->data()), png_->size()));
      // The path is set only after a successful write, which also lets the failure branch below
      // know whether there is a picture to remove.
      if (ok) picture_path_ = stem + ".png";
    }
    if (ok) {
      ok = Files::writeAtomically(stem + ".txt", text);
      if (ok) text_path_ = stem + ".txt";
    }
    if (ok) {
      completed = true;
      EventLog::shared().record("share", text);
    } else {
      log("ShareSheet: the shared items could not be written");
      // The text failed after the picture was written: the picture is taken away again so that no
      // half of a share stays behind.
      if (!picture_path_.empty()) Files::remove(picture_path_);
      picture_path_.clear();
    }
  } else {
    log("ShareSheet: there is no outbox folder");
  }
  Application* app = Application::currentOrNull();
  // Without an application there is no run loop, so the files may be written but the handler is
  // not called.
  if (!app) return;
  std::weak_ptr<State> weak = state_;
  // Put off to the run loop so the handler does not run inside present(). It is looked up on
  // delivery: one set after present() is still heard, and a sheet destroyed meanwhile is not.
  app->loop().after(0, [weak, activity, completed] {
    std::shared_ptr<State> s = weak.lock();
    if (!s || !s->completion) return;
    auto completion = s->completion;
    completion(activity, completed);
  });
}

}  // namespace platform
