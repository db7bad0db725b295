// The backdrop of the city list screen.
#include "cities/Keyboard.h"

#include "app/Globals.h"
#include "app/Interface.h"

void Keyboard::touchesBegan(const platform::Touch&) {
  if (Interface* iface = the_interface()) iface->Keyboard_Remove();
}
