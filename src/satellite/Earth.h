// The globe of the home form: a 634-point world map in four tiles that slides sideways behind the
// globe window and wraps around, turned by the finger with inertia, with the city marker.
#pragma once

#include "platform/Geometry.h"
#include "platform/Later.h"

class Earth {
 public:
  // Tags of the pictures inside map_view.
  static constexpr int Tag_First_Tile = 1001;
  static constexpr int Tag_Marker = 66;
  // The map's width and the range of `position`.
  static constexpr int Map_Width = 634;
  static constexpr int Min_Position = -474;
  static constexpr int Max_Position = 160;
  // The x at which a city is centred, and the time between two steps of a spin.
  static constexpr int Center_Line = 250;
  static constexpr double Spin_Step = 0.03;

  // Position 0, the marker animation, the tile pictures; at rest.
  void Init();
  // Gives the marker its five blinking frames.
  void Init_Point();
  void Set_Point(platform::Point p) { point = p; }
  // Places the marker over map coordinates `p`; (0, 0) hides it.
  void Draw_Point(platform::Point p);
  // The preview tiles when they are wanted and all four exist, else the built-in map.
  void Update_Image();
  // Applies `offset`, wraps `position` and lays out the tiles.
  void Make_Rotation();
  // One step of the inertial spin.
  void Apply_Rotation();
  // Turns the map with the easing until the longitude reaches the centre line.
  void Apply_Rotation_To_Longitude(float longitude);
  // Settles on the city nearest to the centre line and turns the carousel to it.
  void Auto_Scroll();
  void Scroll_Location_From(platform::Point p);
  void Scroll_Location_To(platform::Point p);
  void Scroll_Release(platform::Point p);
  void Set_Aprox() { need_aprox = 1; }
  void Reset_Aprox() { need_aprox = 0; }
  void Stop();
  void Set_Position(int value);
  bool Is_Stopped() const { return stopped; }

  // The position after the wrap-around of Make_Rotation.
  static int Wrap_Position(int value);

  platform::Point start_location;
  float offset = 0;
  int position = 0;
  float speed = 0;
  float speed_prop = 0;
  bool stopped = true;
  platform::Point point;
  unsigned char need_aprox = 0;

 private:
  // A spin step is queued; a second chain of steps is never started beside it.
  bool step_queued_ = false;
  // Binds this component's delayed calls to it: they do nothing once it is gone.
  platform::Lifetime lifetime_;
};
