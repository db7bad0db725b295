// The flag carousel through which the user turns between cities: along the bottom in portrait,
// along the left edge in landscape.
#pragma once

namespace platform {
class View;
}

class Bottom_Panel {
 public:
  static constexpr int No_Index = 0xFFFF;

  // Will lay the flags out along the bottom of `view` with city `index` current.
  void Attach_Flags_Bottom(int index, platform::View* view);
  // Will lay the flags out along the left edge of `view` with city `index` current.
  void Attach_Flags_Left(int index, platform::View* view);
  // The current city, or 0xFFFF when there is none.
  int Get_Current_Index() const;

  int destination_index = 0;
  // The city the carousel shows.
  int current_city = 0;
};
