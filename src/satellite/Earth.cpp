// The globe of the home form.
#include "satellite/Earth.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/Interface.h"
#include "data/Cities.h"
#include "format/Util.h"
#include "home/Bottom_Panel.h"
#include "home/Main_Form.h"
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/ImageView.h"

namespace {

// The fastest spin a release gives, in points per step.
constexpr float Max_Spin = 40;
// The tiles' tops: the map's y in the marker's placement.
constexpr double Map_Top = 100;
// Below this distance a turn to a longitude only redraws the marker.
constexpr float Near_Enough = 30;

// Null before the interface or its map exists. The helpers below accept that null, so a rotation
// made too early still updates position and simply draws nothing.
platform::View* mapView() {
  Interface* iface = the_interface();
  return iface ? iface->map_view.get() : nullptr;
}

// Tiles count from 1 and their tags follow each other, so tile 4 is looked up as 1001 + 4 - 1 =
// 1004.
platform::ImageView* tile(platform::View* map, int k) {
  return map ? map->viewWithTag<platform::ImageView>(Earth::Tag_First_Tile + k - 1) : nullptr;
}

// Changes x alone; the tile's height on screen and its size stay as they were laid out.
void placeTile(platform::View* map, int k, double x) {
  platform::ImageView* t = tile(map, k);
  if (!t) return;
  platform::Rect f = t->frame();
  f.x = x;
  t->setFrame(f);
  t->setHidden(false);
}

void hideTile(platform::View* map, int k) {
  if (platform::ImageView* t = tile(map, k)) t->setHidden(true);
}

}  // namespace

void Earth::Init() {
  position = 0;
  need_aprox = 0;
  Init_Point();
  Update_Image();
  stopped = true;
}

void Earth::Init_Point() {
  platform::View* map = mapView();
  auto* marker = map ? map->viewWithTag<platform::ImageView>(Tag_Marker) : nullptr;
  if (!marker) return;
  // Pictures that cannot be found are left out, so the animation runs with fewer frames instead of
  // holding a null.
  std::vector<std::shared_ptr<platform::Image>> frames;
  for (int i = 1; i <= 5; ++i)
    if (auto picture = platform::Image::named("Point_" + std::to_string(i) + ".png"))
      frames.push_back(std::move(picture));
  marker->setAnimationImages(std::move(frames));
  marker->setAnimationDuration(0.7);
  marker->startAnimating();
}

// Adds position, so the marker travels with the map. With p.x 300, position -50 and a marker 20
// wide, x becomes 240, which puts its middle at 250, the centre line.
void Earth::Draw_Point(platform::Point p) {
  platform::View* map = mapView();
  auto* marker = map ? map->viewWithTag(Tag_Marker) : nullptr;
  if (!marker) return;
  if (p.x == 0 && p.y == 0) {
    marker->setHidden(true);
    return;
  }
  platform::Rect f = marker->frame();
  f.x = p.x + position - f.width / 2;
  f.y = p.y + Map_Top - f.height / 2;
  marker->setFrame(f);
  marker->setHidden(false);
}

// All four previews are loaded before a tile is changed, and one missing file drops the whole set,
// so the globe does not mix pieces of two maps.
void Earth::Update_Image() {
  Interface* iface = the_interface();
  platform::View* map = mapView();
  if (!map) return;
  std::array<std::shared_ptr<platform::Image>, 4> pictures;
  bool preview = false;
  if (iface && iface->settings.satellite_global) {
    platform::Application* app = platform::Application::currentOrNull();
    double scale = app ? app->screenScale() : 1;
    std::optional<std::string> folder = platform::Files::documentsFolder();
    preview = folder.has_value();
    for (int k = 1; k <= 4 && preview; ++k) {
      std::string name = "Satellite_Preview_" + std::to_string(k) + (scale == 2.0 ? "@2x" : "");
      pictures[static_cast<size_t>(k - 1)] =
          platform::Image::fromFile(*folder + "/" + name + ".png", scale);
      if (!pictures[static_cast<size_t>(k - 1)]) preview = false;
    }
  }
  for (int k = 1; k <= 4; ++k) {
    platform::ImageView* t = tile(map, k);
    if (!t) continue;
    if (preview) {
      t->setImage(pictures[static_cast<size_t>(k - 1)]);
    } else {
      t->setImageNamed("Map-" + std::to_string(k) + ".png");
    }
  }
}

// Shifts by one map width at most, so the value may lie outside the range by no more than that.
// 161 becomes -473 and -475 becomes 159; -474 and 160 are the same turn of the globe.
int Earth::Wrap_Position(int value) {
  if (value < Min_Position) value += Map_Width;
  if (value > Max_Position) value -= Map_Width;
  return value;
}

// The sum is cut to a whole point, so position 10 with offset 2.7 gives 12. Two tiles are shown at
// a time: at -100, tile 2 stands at 60 and tile 3 at 220.
void Earth::Make_Rotation() {
  position = Wrap_Position(static_cast<int>(offset + static_cast<float>(position)));
  platform::View* map = mapView();
  int p = position;
  // Here the map's end meets its beginning: at -400 tile 4 starts at 80 and tile 1 follows at 234.
  if (p >= -474 && p <= -315) {
    placeTile(map, 4, p + 480);
    placeTile(map, 1, p + 634);
    hideTile(map, 2);
    hideTile(map, 3);
  } else if (p >= -314 && p <= -161) {
    placeTile(map, 3, p + 320);
    placeTile(map, 4, p + 480);
    hideTile(map, 1);
    hideTile(map, 2);
  } else if (p >= -160 && p <= -1) {
    placeTile(map, 2, p + 160);
    placeTile(map, 3, p + 320);
    hideTile(map, 1);
    hideTile(map, 4);
  } else if (p >= 0 && p <= 159) {
    placeTile(map, 1, p);
    placeTile(map, 2, p + 160);
    hideTile(map, 3);
    hideTile(map, 4);
  }
  // At 160 the tiles stay where they were.
  Draw_Point(point);
}

void Earth::Scroll_Location_From(platform::Point p) {
  offset = 0;
  speed = 0;
  start_location = p;
}

// Each move is measured from the previous touch, not from the first one, so offset is the step
// just made and can serve as the speed on release.
void Earth::Scroll_Location_To(platform::Point p) {
  offset = static_cast<float>(p.x - start_location.x);
  start_location = p;
  stopped = false;
  Make_Rotation();
}

void Earth::Scroll_Release(platform::Point) {
  // The last drag step becomes the speed, held within 40 points either way: a step of 55 starts
  // the spin at 40.
  speed = std::fmax(-Max_Spin, std::fmin(Max_Spin, offset));
  speed_prop = std::fabs(speed) / 30;
  // Asks the end of the spin to settle on the nearest city.
  Set_Aprox();
  Apply_Rotation();
  start_location = {0, 0};
}

// Slows the speed, moves the map and queues itself again until the speed falls below 1 point a
// step. The end then either starts the settling turn or marks the globe as stopped.
void Earth::Apply_Rotation() {
  bool end = std::fabs(speed) < 0.04f;
  if (!end) {
    if (speed > 0) {
      speed -= speed_prop;
      if (speed < 0) speed = offset = 0;
    } else {
      speed += speed_prop;
      if (speed > 0) speed = offset = 0;
    }
    // Each later step keeps 29/30 of the speed.
    speed_prop = std::fabs(speed) / 30;
    if (speed != 0 && std::fabs(speed) < 1) {
      offset = speed > 0 ? 1 : -1;
      end = true;
    } else {
      offset = speed;
      // A drag and release can arrive while a step is waiting; the waiting one then carries on
      // with the new speed.
      if (!step_queued_) {
        step_queued_ = true;
        platform::later(Spin_Step, lifetime_, [this] {
          step_queued_ = false;
          Apply_Rotation();
        });
      }
      Make_Rotation();
      return;
    }
  }
  if (need_aprox) {
    // Cleared before the call, because Auto_Scroll leads back into this method and would otherwise
    // ask for settling again at the end of its own turn.
    need_aprox = 0;
    Auto_Scroll();
  } else {
    stopped = true;
  }
}

// Compares how far each city is from the centre line at the present position. At position -50 a
// city at x 280 is 20 points away. On a tie the earlier city in the list wins.
void Earth::Auto_Scroll() {
  Interface* iface = the_interface();
  if (!iface || !iface->cities || !iface->util) return;
  int count = iface->cities->City_Count();
  if (count <= 0) return;
  int best = -1;
  int best_distance = 5000;
  for (int i = 0; i < count; ++i) {
    platform::Point p =
        iface->util->LatLon_To_XY(iface->cities->Get_Latitude(i), iface->cities->Get_Longitude(i));
    // The point (0, 0) stands for a city without a place on the map.
    if (p.x == 0 && p.y == 0) continue;
    int distance = std::abs(static_cast<int>(Center_Line - p.x - position));
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  if (best < 0) return;
  Stop();
  if (iface->bottom_panel) iface->bottom_panel->Auto_Rotate(best);
  Apply_Rotation_To_Longitude(iface->cities->Get_Longitude(best));
}

void Earth::Apply_Rotation_To_Longitude(float longitude) {
  stopped = false;
  Interface* iface = the_interface();
  platform::Point p =
      iface && iface->util ? iface->util->LatLon_To_XY(longitude, longitude) : platform::Point{};
  if (p.x == 0 && p.y == 0) {
    stopped = true;
    return;
  }
  float d = static_cast<float>(Center_Line - p.x - position);
  speed_prop = 0;
  if (std::fabs(d) < Near_Enough) {
    if (iface->main_form) iface->main_form->Draw_Point();
    speed = 0;
  } else {
    // The starting speed whose spin, slowing by 1/30 a step, covers the distance: grow the speed
    // by 1/30 a step from a small start until the steps add up to d.
    speed = d / 180;
    // For a d of 180 the speed starts at 1 and grows for 59 steps, until their sum passes 180 at a
    // speed of about 6.9. Apply_Rotation then runs this backwards as a slowing spin.
    float e = d;
    do {
      speed_prop = std::fabs(speed) / 30;
      speed += speed > 0 ? speed_prop : -speed_prop;
      e -= speed;
    } while (d > 0 ? e > 0 : e < 0);
  }
  offset = 0;
  // After the short-distance branch the speed is 0, so this call moves nothing and goes straight
  // to the end of the spin.
  Apply_Rotation();
}

// A step already queued is not cancelled; it finds speed 0 when it runs and ends without moving
// the map.
void Earth::Stop() {
  offset = 0;
  speed = 0;
  speed_prop = 0;
  stopped = true;
}

// Make_Rotation still adds the current offset, so the globe lands exactly on value only when
// offset is 0, as after Stop.
void Earth::Set_Position(int value) {
  position = value;
  Make_Rotation();
}
