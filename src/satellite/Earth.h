// The globe of the home form: map tiles turned by the finger with inertia and the city marker.
#pragma once

class Earth {
 public:
  // Will reset the position, start the marker animation and choose the tile pictures.
  void Init();
  // Will store the position and lay out the tiles for it.
  void Set_Position(int value);

  int position = 0;
};
