// The desktop share sheet: saves the shared text and picture into the outbox folder.
#include "platform/services/ShareSheet.h"

#include <algorithm>
#include <string_view>

#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/services/ServiceSupport.h"

namespace platform {

struct ShareSheet::State {
  std::function<void(const std::string&, bool)> completion;
};

ShareSheet::ShareSheet(std::string text, std::optional<std::vector<uint8_t>> png)
    : text_(std::move(text)), png_(std::move(png)), state_(std::make_shared<State>()) {}

ShareSheet::~ShareSheet() {
  state_->completion = nullptr;
}

void ShareSheet::setItemProvider(std::function<std::string(const std::string&)> provider) {
  provider_ = std::move(provider);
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
  std::string activity;
  bool completed = false;
  bool offered =
      std::find(excluded_.begin(), excluded_.end(), ActivityTypeSaveToFolder) == excluded_.end();
  if (!offered) {
    log("ShareSheet: no service left to offer");
  } else if (auto folder = outboxFolder()) {
    activity = ActivityTypeSaveToFolder;
    std::string text = provider_ ? provider_(activity) : text_;
    std::string stem =
        *folder + "/Share_" + fileStamp(serviceNow()) + "_" + hexString(randomBytes(3));
    bool ok = true;
    if (png_) {
      ok = Files::writeAtomically(
          stem + ".png",
          std::string_view(reinterpret_cast<const char*>(png_->data()), png_->size()));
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
      if (!picture_path_.empty()) Files::remove(picture_path_);
      picture_path_.clear();
    }
  } else {
    log("ShareSheet: there is no outbox folder");
  }
  Application* app = Application::currentOrNull();
  if (!app) return;
  std::weak_ptr<State> weak = state_;
  app->loop().after(0, [weak, activity, completed] {
    std::shared_ptr<State> s = weak.lock();
    if (!s || !s->completion) return;
    auto completion = s->completion;
    completion(activity, completed);
  });
}

}  // namespace platform
