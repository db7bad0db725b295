// The about screen.
#include "settings_screens/About.h"

#include "app/AudioFX.h"
#include "app/Globals.h"
#include "app/Interface.h"
#include "sharing/MailComposerViewController.h"

void About::touchesBegan(const platform::Touch& touch) {
  // The area is in about_view coordinates, so the touch is converted to that view, or to this one
  // when it is missing. Touches elsewhere make no sound.
  Interface* iface = the_interface();
  platform::View* screen = iface && iface->about_view ? iface->about_view.get() : this;
  if (!platform::CGRectContainsPoint(Support_Mail_Area, touch.locationInView(screen))) return;
  ButtonSound();
  if (iface && iface->send_mail) iface->send_mail->Send_Support();
}
