// The flag carousel through which the user turns between cities: along the bottom in portrait,
// along the left edge in landscape. The flag resting in the centre slot is the current city.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/Geometry.h"
#include "platform/Later.h"

namespace platform {
class View;
}
class Flag;

// A flag's place on the carousel: its centre and its size.
struct Flag_Rect {
  double center_x = 0;
  double center_y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Flag_Rect&) const = default;
};

class Bottom_Panel {
 public:
  static constexpr int Max_Flags = 100;
  // Flag positions on the carousel axis: the centre slot and the distance between neighbours.
  static constexpr int Center_Slot = 161;
  static constexpr int Pitch = 70;
  // The timer steps of a flick or an automatic rotation, and of the snapping animation.
  static constexpr double Motion_Step = 0.03;
  static constexpr double Snap_Step = 0.04;
  // The globe turns to the city this long after the carousel has settled.
  static constexpr double Goto_City_Delay = 0.55;

  Bottom_Panel();
  ~Bottom_Panel();
  Bottom_Panel(const Bottom_Panel&) = delete;
  Bottom_Panel& operator=(const Bottom_Panel&) = delete;

  // Builds the flags in `view` along the bottom with city `index` centred.
  void Attach_Flags_Bottom(int index, platform::View* view);
  // The same along the left edge; also turns the globe to the city and clips the view.
  void Attach_Flags_Left(int index, platform::View* view);
  // The first flag inside the centre slot (131 ... 191), or 0xFFFF.
  int Get_Current_Index() const;
  // The flag under a point (home view coordinates in the bottom layout, the strip's in the left
  // layout), or -1.
  int Position_To_City_Index(platform::Point point) const;

  // The finger on the carousel.
  void Move_Location_From(platform::Point point);
  void Move_Location_To(platform::Point point);
  void Release_Location(platform::Point point);
  // Turns to city `index`; refused (false) for an index that is not a flag.
  bool Auto_Rotate(int index);
  // Clears all motion; steps already queued find nothing to do and settle.
  void Stop();
  // A motion has settled: the stop sound, the redraw, and the globe a little later.
  void Rotation_Done();

  void Add_Flag_To_Queue(int index, const std::string& city,
                         const std::optional<std::string>& country);
  void Remove_Flag_From_Queue(int index);
  void Remove_All_Flags();

  // Geometry of a flag at a carousel position: its centre and size, and its size factor in
  // `property` (1 in the centre slot, down to 0.55).
  static Flag_Rect Flag_Rect_Left_At(int position, float* property);
  static Flag_Rect Flag_Rect_Bottom_At(int position, float* property);
  // The same for flag `index` of the queue.
  Flag_Rect Get_Flag_Rect_Left(int index, float* property) const;
  Flag_Rect Get_Flag_Rect_Bottom(int index, float* property) const;
  // Places, sizes and fades every flag and its label.
  void Apply_Frames_Left();
  void Apply_Frames_Bottom();

  // Motion steps.
  void Rotate_Flag_Queue();
  void Apply_Rotation();
  void Make_Animation();
  // The signed distance that puts the flag nearest to the centre slot on it, for a first-flag
  // position.
  static int Snap_Distance(int first_position);

  // The flag table.
  int Country_To_Flag(const std::optional<std::string>& country) const;
  std::string Flag_Index_To_Image(int index) const;
  std::string Country_To_Flag_Image(const std::optional<std::string>& country) const;

  // The flag of a city, or nullptr.
  const Flag* flag(int index) const;

  int move_to = 0;
  int offset = 0;
  platform::Point start_location;
  platform::Point beginner;
  float speed = 0;
  float speed_prop = 0;
  int destination_index = -1;
  int current = 0;
  int direction = 0;
  platform::View* current_view = nullptr;
  int flag_count = 0;
  std::array<std::unique_ptr<Flag>, Max_Flags> flag_queue;
  Bottom_Panel* rotation_done = nullptr;

  // The city the carousel was last attached at. Before the first attach the carousel has no flags
  // yet and answers this city, when the list holds it, as the current one.
  int current_city = 0;

 private:
  void Attach(int index, platform::View* view, int layout);
  void Center_First();
  void Center_Last();
  void Apply_Frames();
  void Move_All(int distance);

  bool attached_ = false;
  // A motion or snapping step is queued; a second chain of steps is never started beside it.
  bool rotation_queued_ = false;
  bool animation_queued_ = false;
  // Binds this component's delayed calls to it: they do nothing once it is gone.
  platform::Lifetime lifetime_;
};
