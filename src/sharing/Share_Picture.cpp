// The shared picture, its text and the share sheet.
#include "sharing/Share_Picture.h"

#include <utility>

#include "app/Exception_Alert.h"
#include "platform/AlertView.h"
#include "platform/render/GraphicsContext.h"
#include "platform/services/ShareSheet.h"
#include "sharing/CustomActivityItemProvider.h"

namespace {

// One sheet is on screen at a time; it must live until it has told its completion.
std::unique_ptr<platform::ShareSheet>& Sheet_On_Screen() {
  static std::unique_ptr<platform::ShareSheet> sheet;
  return sheet;
}

}  // namespace

std::shared_ptr<platform::Image> Make_Share_Picture(const platform::View* context,
                                                    platform::Size size, bool landscape) {
  // One pixel per point, as a picture of the screen is shared on every screen scale.
  platform::GraphicsContext gc(size, false, 1);
  if (!gc.isValid()) return nullptr;
  if (context) gc.drawLayer(*context);
  // The watermark is placed in y-up coordinates whose origin is 480 (320 in landscape) points
  // down, so on a tall portrait screen it sits above the bottom edge, not on it.
  if (auto watermark = platform::Image::named(Watermark_Picture)) {
    gc.saveGState();
    gc.scaleCTM(1, -1);
    gc.translateCTM(0, landscape ? -320 : -480);
    gc.drawImage(Watermark_Rect, *watermark);
    gc.restoreGState();
  }
  auto drawn = gc.image();
  if (!drawn) return nullptr;
  std::vector<uint8_t> png = drawn->pngData();
  if (png.empty()) return nullptr;
  return platform::Image::fromData(png);
}

std::string Share_Text(const std::string& date, const std::string& city, int temperature,
                       const std::string& unit) {
  return date + " " + city + " " + std::to_string(temperature) + " " + unit;
}

void Present_Share_Sheet(const std::string& text, std::shared_ptr<platform::Image> picture) {
  std::optional<std::vector<uint8_t>> png;
  if (picture) {
    png = picture->pngData();
    if (png->empty()) png.reset();
  }
  auto sheet = std::make_unique<platform::ShareSheet>(text, std::move(png));
  CustomActivityItemProvider provider(text);
  sheet->setItemProvider(
      [provider](const std::string& activity_type) { return provider.item(activity_type); });
  sheet->setExcludedActivityTypes({Activity_Type_Assign_To_Contact, Activity_Type_Print,
                                   Activity_Type_Post_To_Weibo, Activity_Type_Copy_To_Pasteboard});
  // A sheet that saved nothing (no outbox, or a write that failed) must not pass for a share.
  sheet->setCompletionHandler([](const std::string& activity_type, bool completed) {
    platform::ShareSheet* shown = Current_Share_Sheet();
    if (completed || (shown && shown->wasCancelled())) return;
    std::string reason = shown && !shown->lastError().empty() ? shown->lastError()
                         : activity_type.empty()              ? "there is no folder to share into"
                                                 : "the picture and the text could not be saved";
    Exception_Alert("Share: " + reason);
  });
  Sheet_On_Screen() = std::move(sheet);
  Sheet_On_Screen()->present();
}

platform::ShareSheet* Current_Share_Sheet() {
  return Sheet_On_Screen().get();
}
