// The drawing steps the settings screens share.
#include "settings_screens/Screen_Controls.h"

#include "app/Globals.h"
#include "app/Interface.h"
#include "format/Util.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/ImageView.h"
#include "platform/Label.h"

void Set_Control_Picture(platform::View* control, const std::string& picture) {
  if (auto* image = dynamic_cast<platform::ImageView*>(control))
    image->setImageNamed(picture);
  else if (auto* button = dynamic_cast<platform::Button*>(control))
    button->setBackgroundImageNamed(picture);
}

void Mark_Caption(platform::View* caption, int setting, int value) {
  auto* label = dynamic_cast<platform::Label*>(caption);
  if (!label) return;
  Interface* iface = the_interface();
  if (iface && iface->util) {
    iface->util->Set_Label(label, setting, value);
    return;
  }
  // The mark keeps no state of its own, so a start-up that failed before util still draws it.
  Util().Set_Label(label, setting, value);
}

int Find_Rect(const platform::Rect* small, const platform::Rect* tall, int count,
              platform::Point point, bool tall_screen) {
  const platform::Rect* rects = tall_screen ? tall : small;
  for (int i = 0; i < count; ++i)
    if (platform::CGRectContainsPoint(rects[i], point)) return i;
  return -1;
}
