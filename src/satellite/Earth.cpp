// The globe of the home form.
#include "satellite/Earth.h"

// Will also give the marker its animation and pick the built-in map or the preview tiles.
void Earth::Init() {
  position = 0;
}

// Will lay out the tiles (Make_Rotation) after storing the position.
void Earth::Set_Position(int value) {
  position = value;
}
