// The flag carousel.
#include "home/Bottom_Panel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/AudioFX.h"
#include "app/Globals.h"
#include "app/Interface.h"
#include "data/Cities.h"
#include "format/Util.h"
#include "home/Flag.h"
#include "home/Flag_Table.h"
#include "home/Main_Form.h"
#include "platform/Application.h"
#include "satellite/Earth.h"

namespace {

// Where the carousel's top lies on the home view, for the hit test of the bottom layout.
constexpr double Bottom_Top = 416;
constexpr double Bottom_Top_Tall = 501;

// The flags drawn at all: those whose picture lies wholly inside this band of the container.
constexpr platform::Rect Bottom_Band{-40, 0, 400, 64};
// The bottom band with its axes exchanged, for the carousel that runs down the left side.
constexpr platform::Rect Left_Band{0, -40, 64, 400};

// Touching the edge still counts as inside; one pixel beyond it hides the flag.
bool whollyInside(const platform::Rect& r, const platform::Rect& band) {
  return r.x >= band.x && r.y >= band.y && r.maxX() <= band.maxX() && r.maxY() <= band.maxY();
}

}  // namespace

Bottom_Panel::Bottom_Panel() = default;

Bottom_Panel::~Bottom_Panel() = default;

// Gives null both for an index outside the queue and for an empty slot, so callers need a single
// test.
const Flag* Bottom_Panel::flag(int index) const {
  if (index < 0 || index >= Max_Flags) return nullptr;
  return flag_queue[static_cast<size_t>(index)].get();
}

// ---------------------------------------------------------------------------------------------
// Attaching.

void Bottom_Panel::Attach(int index, platform::View* view, int layout) {
  Interface* iface = the_interface();
  // A snap cut off by the new attachment would otherwise leave this set, and Move_Location_To
  // would ignore drags.
  if (iface) iface->animation = false;
  speed = 0;
  current = index;
  current_city = index;
  current_view = view;
  int count = iface && iface->cities ? iface->cities->City_Count() : 0;
  // Without an interface or cities the count is 0, so the loop below, which uses iface unchecked,
  // does not run.
  flag_count = std::clamp(count, 0, static_cast<int>(Max_Flags));
  direction = layout;
  // The panel is its own listener: Make_Animation calls Rotation_Done through this pointer once
  // the carousel has come to rest.
  rotation_done = this;
  // From now on Get_Current_Index goes by the flags' positions instead of current_city.
  attached_ = true;
  Remove_All_Flags();
  for (int i = 0; i < flag_count; ++i) {
    Add_Flag_To_Queue(i, iface->cities->City_Name(i).value_or(""), iface->cities->Country(i));
    // Flags are queued with flag 0 on the centre slot; this shift puts the chosen city there
    // instead. With index 2, flag 2 ends on Center_Slot and flag 0 two pitches before it.
    if (Flag* f = flag_queue[static_cast<size_t>(i)].get()) f->position_x -= Pitch * index;
  }
}

void Bottom_Panel::Attach_Flags_Bottom(int index, platform::View* view) {
  Attach(index, view, 0);
  Apply_Frames_Bottom();
}

// Besides placing the flags, this turns the earth to the city that is now in the centre. The
// positions must be set by Attach first, as the index is read back from them.
void Bottom_Panel::Attach_Flags_Left(int index, platform::View* view) {
  Attach(index, view, 1);
  Apply_Frames_Left();
  Interface* iface = the_interface();
  if (iface && iface->util && iface->cities && iface->earth) {
    int i = Get_Current_Index();
    platform::Point p =
        iface->util->LatLon_To_XY(iface->cities->Get_Latitude(i), iface->cities->Get_Longitude(i));
    iface->earth->Set_Position(static_cast<int>(250.0 - p.x));
  }
  if (view) view->setClipsToBounds(true);
}

// Replaces whatever the slot held. Without a current view the flag is still queued and can be
// moved, but its picture and label are not shown anywhere.
void Bottom_Panel::Add_Flag_To_Queue(int index, const std::string& city,
                                     const std::optional<std::string>& country) {
  if (index < 0 || index >= Max_Flags) return;
  int picture = Flag_Table::Country_To_Flag(country);
  auto& slot = flag_queue[static_cast<size_t>(index)];
  slot.reset();
  slot = std::make_unique<Flag>();
  slot->Add(picture, city, Center_Slot + Pitch * index);
  if (!current_view) return;
  if (slot->image_view) {
    current_view->addSubview(slot->image_view);
    current_view->bringSubviewToFront(slot->image_view.get());
  }
  if (slot->label) {
    current_view->addSubview(slot->label);
    current_view->bringSubviewToFront(slot->label.get());
  }
}

void Bottom_Panel::Remove_Flag_From_Queue(int index) {
  if (index < 0 || index >= Max_Flags) return;
  flag_queue[static_cast<size_t>(index)].reset();
}

void Bottom_Panel::Remove_All_Flags() {
  for (auto& slot : flag_queue) slot.reset();
}

// Before the first attachment this is the stored city, if it exists. Afterwards it is the flag
// within 30 of position 161, and No_Index when the centre lies between two flags.
int Bottom_Panel::Get_Current_Index() const {
  if (!attached_) {
    Interface* iface = the_interface();
    int count = iface && iface->cities ? iface->cities->City_Count() : 0;
    // Compared unsigned, so that a negative index is no city either.
    if (static_cast<unsigned>(current_city) >= static_cast<unsigned>(count))
      return Cities::No_Index;
    return current_city;
  }
  for (int i = 0; i < flag_count; ++i) {
    const Flag* f = flag(i);
    if (f && f->position_x >= 131 && f->position_x <= 191) return i;
  }
  return Cities::No_Index;
}

// ---------------------------------------------------------------------------------------------
// Geometry.

Flag_Rect Bottom_Panel::Flag_Rect_Left_At(int x, float* property) {
  // The steps keep the precision they were tuned with: t in double stored as float, the shift in
  // float, the size factor in double stored as float.
  float t = static_cast<float>((160.0 - x) / 160.0);
  // The product t·|t| is a square that keeps its sign, so flags on either side are pulled towards
  // the centre, more strongly the farther out they are. For x = 80, t is 0.5 and the shift 6.25,
  // so e = 86, p is about 0.72 and the size about 31.7. At x = 160 there is no shift, p = 1 and
  // the size is 44.
  float shift = 0.25f * t * std::fabs(t) * 100.0f;
  // Far out the square would outgrow the distance worth correcting: at x = -260 the shift is 172
  // and is dropped.
  if (std::abs(static_cast<int>(shift)) > 170) shift = 0;
  int e = static_cast<int>(static_cast<float>(x) + shift);
  float p;
  if (e >= 42 && e <= 160)
    p = static_cast<float>(1.0 - 0.45 * (160 - e) / 119.0);
  else if (e >= 161 && e <= 279)
    p = static_cast<float>(0.55 + 0.45 * (279 - e) / 119.0);
  else
    p = 0.55f;
  if (property) *property = p;
  float size = 44.0f * p;
  return {30, static_cast<double>(x + static_cast<int>(shift)), size, size};
}

// The left layout runs along y at a fixed x of 30; exchanging the centre's coordinates gives the
// bottom layout. The size is square and needs no exchange.
Flag_Rect Bottom_Panel::Flag_Rect_Bottom_At(int x, float* property) {
  Flag_Rect r = Flag_Rect_Left_At(x, property);
  std::swap(r.center_x, r.center_y);
  return r;
}

// An index without a flag is treated as position 0.
Flag_Rect Bottom_Panel::Get_Flag_Rect_Left(int index, float* property) const {
  const Flag* f = flag(index);
  return Flag_Rect_Left_At(f ? f->position_x : 0, property);
}

Flag_Rect Bottom_Panel::Get_Flag_Rect_Bottom(int index, float* property) const {
  const Flag* f = flag(index);
  return Flag_Rect_Bottom_At(f ? f->position_x : 0, property);
}

// Turns positions into frames, and has to run after each change of position_x for the change to be
// seen. Size, opacity and label all follow p, which is 1 at the centre and falls to 0.55 outwards.
void Bottom_Panel::Apply_Frames_Bottom() {
  for (int i = 0; i < flag_count; ++i) {
    Flag* f = flag_queue[static_cast<size_t>(i)].get();
    if (!f || !f->image_view) continue;
    float p = 0;
    Flag_Rect r = Get_Flag_Rect_Bottom(i, &p);
    platform::Rect frame{r.center_x - std::trunc(r.width / 2),
                         r.center_y - std::trunc(r.height / 2), r.width, r.height};
    bool shown = whollyInside(frame, Bottom_Band);
    f->image_view->setHidden(!shown);
    if (f->label) f->label->setHidden(!shown);
    // A hidden flag keeps its old frame; it gets a new one when it comes back into the band.
    if (!shown) continue;
    f->image_view->setFrame(frame);
    f->image_view->setAlpha(p * p);
    if (!f->label) continue;
    double lw = p >= 0.8f ? 66 : 52;
    f->label->setFrame({r.center_x - std::trunc(lw / 2), std::trunc(22 * p + 27), lw, 14});
    // The label fades and shrinks less than the picture so that it stays readable: at p = 0.55, q
    // is 0.7, which gives an opacity of 0.49 and font size 8.
    float q = std::max(p, 0.7f);
    f->label->setAlpha(q * q);
    f->label->setFont("Helvetica", std::trunc(12 * q));
  }
}

void Bottom_Panel::Apply_Frames_Left() {
  for (int i = 0; i < flag_count; ++i) {
    Flag* f = flag_queue[static_cast<size_t>(i)].get();
    if (!f || !f->image_view) continue;
    float p = 0;
    Flag_Rect r = Get_Flag_Rect_Left(i, &p);
    platform::Rect frame{r.center_x - r.width / 2, r.center_y - r.height / 2, r.width, r.height};
    bool shown = whollyInside(frame, Left_Band);
    f->image_view->setHidden(!shown);
    if (f->label) f->label->setHidden(!shown);
    if (!shown) continue;
    f->image_view->setFrame(frame);
    f->image_view->setAlpha(p * p);
    if (!f->label) continue;
    // The label moves closer as the flag shrinks: its top lies 20 below the flag's centre at p = 1
    // and 8 below at p = 0.55.
    f->label->setFrame({0, r.center_y + std::trunc(26 * p - 6), 60, 14});
    float q = std::max(p, 0.7f);
    f->label->setAlpha(q * q);
    f->label->setFont("Helvetica", std::trunc(12 * q));
  }
}

void Bottom_Panel::Apply_Frames() {
  if (direction != 0)
    Apply_Frames_Left();
  else
    Apply_Frames_Bottom();
}

// Returns the flag under a touch, or -1. Each flag has a touch area 44 long along the carousel,
// however small it is drawn; where areas overlap the lower index wins.
int Bottom_Panel::Position_To_City_Index(platform::Point point) const {
  // In the bottom layout the point comes in the home view's coordinates and is moved into the
  // carousel's own. The left layout uses it as it is.
  if (direction == 0) point.y -= platform::Application::tallScreen() ? Bottom_Top_Tall : Bottom_Top;
  for (int i = 0; i < flag_count; ++i) {
    if (!flag(i)) continue;
    platform::Rect area;
    if (direction == 0) {
      Flag_Rect r = Get_Flag_Rect_Bottom(i, nullptr);
      area = {r.center_x - 22, 0, 44, 64};
    } else {
      Flag_Rect r = Get_Flag_Rect_Left(i, nullptr);
      area = {0, r.center_y - 22, 64, 44};
    }
    if (platform::CGRectContainsPoint(area, point)) return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Dragging.

void Bottom_Panel::Move_Location_From(platform::Point point) {
  // start_location moves along with each drag event, while beginner keeps the first point for the
  // tap test on release.
  offset = 0;
  start_location = point;
  beginner = point;
}

// Moves the flags by the distance since the previous event. The last such distance stays in offset
// and becomes the starting speed on release. Drags are ignored while a snap is running.
void Bottom_Panel::Move_Location_To(platform::Point point) {
  Interface* iface = the_interface();
  if (iface && iface->animation) return;
  move_to = 0;
  double delta = direction == 0 ? point.x - start_location.x : point.y - start_location.y;
  offset = static_cast<int>(delta);
  start_location = point;
  Rotate_Flag_Queue();
}

void Bottom_Panel::Release_Location(platform::Point point) {
  // The two axes are added: 3 across and 4 down make 7, which is still a tap.
  int d = std::abs(static_cast<int>(beginner.x - point.x)) +
          std::abs(static_cast<int>(beginner.y - point.y));
  beginner = {0, 0};
  // A touch that hardly moved is a tap on a flag.
  if (d <= 10 && Auto_Rotate(Position_To_City_Index(point))) return;
  // Reached by a drag, and also by a tap that hit no flag, since Auto_Rotate then returns false.
  speed = static_cast<float>(offset);
  speed_prop = 0.5f;
  Interface* iface = the_interface();
  if (iface && iface->settings.active_form == Form_Home && iface->earth)
    iface->earth->Reset_Aprox();
  Apply_Rotation();
}

// ---------------------------------------------------------------------------------------------
// Motion.

void Bottom_Panel::Move_All(int distance) {
  for (int i = 0; i < flag_count; ++i)
    if (Flag* f = flag_queue[static_cast<size_t>(i)].get()) f->position_x += distance;
}

// Lays the row out again with flag 0 on the centre slot and stops the motion; this is the
// carousel's stop at its first end.
void Bottom_Panel::Center_First() {
  for (int i = 0; i < flag_count; ++i)
    if (Flag* f = flag_queue[static_cast<size_t>(i)].get()) f->position_x = Center_Slot + Pitch * i;
  offset = 0;
  speed = 0;
}

// The same stop at the other end: with three flags they lie two pitches before the centre, one
// pitch before it, and on it.
void Bottom_Panel::Center_Last() {
  for (int j = 0; j < flag_count; ++j)
    if (Flag* f = flag_queue[static_cast<size_t>(j)].get())
      f->position_x = Center_Slot - Pitch * (flag_count - 1 - j);
  offset = 0;
  speed = 0;
}

// Applies offset to the row, but tests both ends first, so that neither the first flag passes the
// centre to the right nor the last one to the left. An empty queue is left alone.
void Bottom_Panel::Rotate_Flag_Queue() {
  const Flag* first = flag(0);
  const Flag* last = flag(flag_count - 1);
  if (flag_count <= 0 || !first || !last) return;
  if (first->position_x + offset >= Center_Slot + 1)
    Center_First();
  else if (last->position_x + offset < Center_Slot)
    Center_Last();
  else
    Move_All(offset);
  Apply_Frames();
}

int Bottom_Panel::Snap_Distance(int first_position) {
  // The remainder tells how far the row is off its slots, and keeps the sign of the dividend. Up
  // to 34 it is undone directly, so 10 gives -10; beyond that the row goes on to the next slot, so
  // Pitch - 5 gives 5.
  int r = (first_position + 119) % Pitch;
  if (std::abs(r) <= 34) return -r;
  return r >= 0 ? Pitch - r : -Pitch - r;
}

// One step of the motion, which queues itself until the row rests. It glides while there is speed
// and no destination, else heads for the destination, and finally snaps to the nearest slot.
void Bottom_Panel::Apply_Rotation() {
  auto queue_next = [this] {
    // Allows one pending step at a time; a second call during a glide would otherwise start a
    // second chain and double the pace.
    if (rotation_queued_) return;
    rotation_queued_ = true;
    platform::later(Motion_Step, lifetime_, [this] {
      rotation_queued_ = false;
      Apply_Rotation();
    });
  };

  if (destination_index == -1 && speed != 0) {
    offset = static_cast<int>(speed);
    if (speed > 0) {
      speed -= speed_prop;
      if (speed < 0) speed = 0;
    } else {
      speed += speed_prop;
      if (speed > 0) speed = 0;
    }
    // The braking itself grows, so the glide ends soon: a speed of 5 moves the row by 5, 4, 3, 2
    // and 1, then stops.
    speed_prop += 0.3f;
    Rotate_Flag_Queue();
    queue_next();
    return;
  }
  // A destination that is no flag any more (the list was attached anew with fewer cities) could
  // never be reached; the carousel settles where it is instead.
  if (destination_index >= 0 && !flag(destination_index)) destination_index = -1;
  if (destination_index >= 0) {
    int index = Get_Current_Index();
    if (index != destination_index) {
      // Between two slots no city is current; the destination's own position tells the way then,
      // where a comparison with 0xFFFF would always head for the first city and, for a city past
      // the gap, go back and forth without end.
      bool towards_first = index == Cities::No_Index
                               ? flag(destination_index)->position_x < Center_Slot
                               : destination_index < index;
      // Lower indices lie to the left, so the row moves right to reach them. Steps of 30 can't
      // jump over the window of 131 to 191 in which a flag counts as current.
      offset = towards_first ? 30 : -30;
      Rotate_Flag_Queue();
      queue_next();
      return;
    }
    // Clearing the destination lets the next drag glide again; what is left of the distance is
    // covered by the snap below.
    offset = 0;
    destination_index = -1;
  }
  // At rest: the nearest flag goes onto the centre slot.
  const Flag* first = flag(0);
  if (!first) return;
  move_to = Snap_Distance(first->position_x);
  int index = Get_Current_Index();
  // A new city that already lies exactly on its slot still needs the call, as that is what leads
  // to Rotation_Done. With the same city and nothing to move, nothing is reported.
  if (index != current || move_to != 0) Make_Animation();
  current = index;
}

// Moves the row by the remaining move_to in small steps, queueing itself after each. The animation
// flag blocks drags until move_to reaches 0; then it is cleared and the listener is told.
void Bottom_Panel::Make_Animation() {
  Interface* iface = the_interface();
  if (iface) iface->animation = true;
  if (move_to == 0) {
    if (iface) iface->animation = false;
    if (rotation_done) rotation_done->Rotation_Done();
    return;
  }
  const Flag* first = flag(0);
  const Flag* last = flag(flag_count - 1);
  if (move_to > 0) {
    if (first && first->position_x >= Center_Slot + 1) {
      Center_First();
    } else {
      // At most 6 per step: a move_to of 14 is done as 6, 6 and 2, and the fourth call finds 0 and
      // finishes.
      int step = std::min(move_to, 6);
      move_to -= step;
      Move_All(step);
    }
  } else {
    if (last && last->position_x <= Center_Slot - 1) {
      Center_Last();
    } else {
      // The same for negative distances, where the larger value is the shorter step: -14 goes as
      // -6, -6 and -2.
      int step = std::max(move_to, -6);
      move_to -= step;
      Move_All(step);
    }
  }
  int form = iface ? iface->settings.active_form : Form_Home;
  if (form == Form_Home || form == Form_Reserved)
    Apply_Frames_Bottom();
  else
    Apply_Frames_Left();
  if (animation_queued_) return;
  animation_queued_ = true;
  platform::later(Snap_Step, lifetime_, [this] {
    animation_queued_ = false;
    Make_Animation();
  });
}

// Shows the new city at once, but goes to it only after a delay. The form is tested again in the
// delayed call, as it may have changed by then.
void Bottom_Panel::Rotation_Done() {
  Interface* iface = the_interface();
  if (!iface) return;
  Play_Sound(iface->snd_bottom_bar_stop.get());
  if (iface->main_form) iface->main_form->Draw_City_Animated();
  platform::later(Goto_City_Delay, iface->weak_from_this(), [iface] {
    if (iface->main_form) iface->main_form->Goto_City();
  });
}

// Sends the carousel to the given flag. False means there is no such flag and nothing was changed,
// so the caller can treat the touch as a drag.
bool Bottom_Panel::Auto_Rotate(int index) {
  if (index < 0 || index >= flag_count || !flag(index)) return false;
  // Leftover speed must go, or the row would start gliding again once the destination is reached
  // and cleared.
  Stop();
  destination_index = index;
  Apply_Rotation();
  return true;
}

// Clears the motion but not destination_index, which Auto_Rotate sets right afterwards.
void Bottom_Panel::Stop() {
  move_to = 0;
  offset = 0;
  speed = 0;
  speed_prop = 0;
}

// ---------------------------------------------------------------------------------------------
// The flag table.

int Bottom_Panel::Country_To_Flag(const std::optional<std::string>& country) const {
  return Flag_Table::Country_To_Flag(country);
}

std::string Bottom_Panel::Flag_Index_To_Image(int index) const {
  return Flag_Table::Flag_Index_To_Image(index);
}

std::string Bottom_Panel::Country_To_Flag_Image(const std::optional<std::string>& country) const {
  return Flag_Table::Country_To_Flag_Image(country);
}
