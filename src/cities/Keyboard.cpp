// The backdrop of the search results screen.
#include "cities/Keyboard.h"

// Will send Keyboard_Remove to the interface; until then the touch goes up the tree as before.
void Keyboard::touchesBegan(const platform::Touch& touch) {
  View::touchesBegan(touch);
}
