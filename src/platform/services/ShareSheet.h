// The share sheet of the desktop. In a window it shows its services: copy the picture, copy the
// text, save the picture where the person chooses, send both by mail. Without a window (the
// automation driver) the shared text and picture are saved side by side in the outbox folder
// ("Share_<time>.txt" and "Share_<time>.png").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class AlertView;

class ShareSheet {
 public:
  // The service of this share sheet: saving into the outbox folder.
  static constexpr const char* ActivityTypeSaveToFolder = "org.cirrodyne.save-to-folder";
  // The services of the window's sheet.
  static constexpr const char* ActivityTypeCopyPicture = "org.cirrodyne.copy-picture";
  static constexpr const char* ActivityTypeCopyText = "org.cirrodyne.copy-text";
  static constexpr const char* ActivityTypeSavePicture = "org.cirrodyne.save-picture";
  static constexpr const char* ActivityTypeMail = "org.cirrodyne.mail";

  // `png` holds the PNG bytes of the picture, when there is one.
  ShareSheet(std::string text, std::optional<std::vector<uint8_t>> png);
  ~ShareSheet();
  ShareSheet(const ShareSheet&) = delete;
  ShareSheet& operator=(const ShareSheet&) = delete;

  // Gives the text for the chosen service; without one the text given above is shared.
  void setItemProvider(std::function<std::string(const std::string& activity_type)> provider);
  // Services not to offer; with the folder service excluded nothing is shared.
  void setExcludedActivityTypes(std::vector<std::string> types);
  // Hears, on the run loop, which service was used ("" for none) and whether it completed.
  void setCompletionHandler(std::function<void(const std::string& activity_type, bool completed)>);

  // Shows the sheet in a window, else saves the text and the picture; the completion handler
  // hears of it on the run loop.
  void present();

  const std::string& writtenTextPath() const { return text_path_; }
  const std::string& writtenPicturePath() const { return picture_path_; }
  // Why the last service did not complete ("" when it did, or when the person cancelled).
  const std::string& lastError() const;
  bool wasCancelled() const;
  // The sheet's alert while it is on screen.
  AlertView* sheet() const;

  struct State;

 private:
  std::string text_;
  std::optional<std::vector<uint8_t>> png_;
  std::function<std::string(const std::string&)> provider_;
  std::vector<std::string> excluded_;
  std::string text_path_;
  std::string picture_path_;
  void presentInWindow();
  std::shared_ptr<State> state_;
};

}  // namespace platform
