// The about screen.
#include "settings_screens/About.h"

#include <algorithm>
#include <cmath>

#include "app/AudioFX.h"
#include "app/Globals.h"
#include "app/Interface.h"
#include "platform/Label.h"
#include "platform/ScrollView.h"
#include "platform/TextService.h"
#include "sharing/MailComposerViewController.h"

// Lays out the scrolling attribution text each time the screen appears, and turns a touch on the
// support area into a support mail.
void About::didComeOnScreen() {
  Show_Credits();
}

void About::Show_Credits() {
  auto* scroll = viewWithTag<platform::ScrollView>(Tag_Credits_Scroll);
  auto* label = scroll ? scroll->viewWithTag<platform::Label>(Tag_Credits) : nullptr;
  if (!label) return;
  if (label->text() != Credits) label->setText(Credits);
  // The text wraps at the scroll view's width, so that width decides the height. Text measuring
  // 500 in a 12 point font gives 512, unless the view itself is taller.
  const double width = scroll->frame().width;
  // A line's room more than the text needs, so that no line is cut where measuring and drawing
  // differ by a point.
  const double height = std::max(
      scroll->frame().height,
      std::ceil(platform::TextService::shared().measure(Credits, label->font(), width).height) +
          label->font().size);
  label->setFrame({0, 0, width, height});
  scroll->setContentSize({width, height});
}

// The touch is converted to about_view's coordinates, in which the mail area is fixed. Touches
// outside it do nothing, not even click.
void About::touchesBegan(const platform::Touch& touch) {
  Interface* iface = the_interface();
  platform::View* screen = iface && iface->about_view ? iface->about_view.get() : this;
  if (!platform::CGRectContainsPoint(Support_Mail_Area, touch.locationInView(screen))) return;
  ButtonSound();
  if (iface && iface->send_mail) iface->send_mail->Send_Support();
}
