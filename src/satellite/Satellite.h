// The satellite and radar viewer over the home form: five frames, shown, chosen and played.
#pragma once

class Satellite {
 public:
  // Will reset the viewer's state and start the frame loop one second later.
  void Init_Satellite();
  // Will refresh the satellite options screen and the globe's picture.
  void Set_Options();
};
