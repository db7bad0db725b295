// The satellite and radar viewer: start-up, the options screen, the frames shown, the frame loop,
// buttons and switches.
#include "satellite/Satellite.h"

#include <cmath>
#include <functional>
#include <new>
#include <utility>

#include "app/AudioFX.h"
#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Localization.h"
#include "data/Cities.h"
#include "data/Update.h"
#include "format/Util.h"
#include "home/Bottom_Panel.h"
#include "home/Main_Form.h"
#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Config.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "satellite/Earth.h"

namespace {

// Entry i is the caption of frame i + 1, so "Current" belongs to frame 5 on button 904. The
// strings are the keys that Show_Selector passes to Localized.
const char* const kSatelliteTitles[Satellite::Frame_Count] = {"-8 hours", "-6 hours", "-4 hours",
                                                              "-2 hours", "Current"};
const char* const kRadarTitles[Satellite::Frame_Count] = {"-120 min", "-90 min", "-60 min",
                                                          "-30 min", "Current"};

// The satellite-radar switch of the viewer and the two switches of the options screen.
constexpr platform::Rect kModeSwitchRect{0, 223, 320, 42};
// The options switches sit at different heights on 480 and 568 point screens. The touch area's
// filter and touchesBegan both test these rectangles, so a layout change has to be made here for
// taps to land.
constexpr platform::Rect kGlobalRect480{109, 102, 211, 49};
constexpr platform::Rect kAutoPlayRect480{109, 177, 211, 49};
constexpr platform::Rect kGlobalRect568{109, 121, 211, 49};
constexpr platform::Rect kAutoPlayRect568{109, 212, 211, 49};

// The left and top edges count as inside, the right and bottom edges do not: the mode switch takes
// y from 223 up to, but not including, 265.
bool Contains(const platform::Rect& r, platform::Point p) {
  return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

// Takes the touches of the satellite-radar switch or of the options screen's switches, in front
// of the view's other elements; every other point passes through to them.
class Satellite_Touch_Area : public platform::View {
 public:
  explicit Satellite_Touch_Area(std::function<bool(platform::Point)> accepts)
      : accepts_(std::move(accepts)) {}
  const char* className() const override { return "Satellite_Touch_Area"; }

  // Returning nullptr is what lets a touch reach the views behind. The predicate runs on each hit
  // test, so it can depend on state that changes after installation.
  platform::View* hitTest(platform::Point p) override {
    if (isHidden() || !isUserInteractionEnabled()) return nullptr;
    return accepts_(p) ? this : nullptr;
  }
  // The controller is looked up at the moment of the touch instead of being held by the view, so a
  // touch that arrives without one is dropped.
  void touchesBegan(const platform::Touch& touch) override {
    Interface* iface = the_interface();
    if (!iface || !iface->satellite) return;
    // The area covers its parent from the parent's origin, so its points are the parent's.
    iface->satellite->touchesBegan(touch.locationInView(this));
  }
  // A switch acts on touch-down, so the rest of the touch has no effect.
  void touchesMoved(const platform::Touch&) override {}
  void touchesEnded(const platform::Touch&) override {}
  void touchesCancelled(const platform::Touch&) override {}

 private:
  std::function<bool(platform::Point)> accepts_;
};

// The tag doubles as the mark that an area is already there: a second call for the same parent
// changes nothing, which lets Connect_Views run again. The area takes its size from the parent
// once, at installation.
void Install_Touch_Area(platform::View* parent, std::function<bool(platform::Point)> accepts) {
  if (!parent || parent->viewWithTag(Satellite::Tag_Touch_Area)) return;
  auto area = std::make_shared<Satellite_Touch_Area>(std::move(accepts));
  area->setTag(Satellite::Tag_Touch_Area);
  area->setFrame({0, 0, parent->frame().width, parent->frame().height});
  parent->addSubview(area);
}

}  // namespace

Satellite::~Satellite() = default;

// Used for loading pictures and for placing the marker. Without a running application the
// configured scale stands in.
double Satellite::Screen_Scale() {
  platform::Application* app = platform::Application::currentOrNull();
  return app ? app->screenScale() : platform::config().scale;
}

std::optional<std::string> Satellite::Documents_Path(const std::string& name) {
  std::optional<std::string> folder = platform::Files::documentsFolder();
  if (!folder) return std::nullopt;
  return *folder + "/" + name;
}

// ---------------------------------------------------------------------------------------------
// Start-up and the options screen.

void Satellite::Init_Satellite() {
  animation = false;
  state = 5;
  satellite_connection.reset();
  connection_busy = false;
  download_frame = 1;
  satellite_error.Init_Error();
  Connect_Views();
  // Fixes the beat for good: every later step falls on this time plus a whole number of
  // Frame_Step, however often playing is stopped and started.
  beat_origin_ = Now() + First_Frame_Step;
  if (animation) Schedule_Frame_Step();
}

// Keeps at most one step queued. The flag is cleared in Animate_Satellite, so pressing play twice
// quickly cannot start a second chain that would double the speed.
void Satellite::Schedule_Frame_Step() {
  if (step_scheduled_) return;
  step_scheduled_ = true;
  double now = Now();
  // The next beat after now: the first one, or a whole number of steps after it.
  double next = beat_origin_;
  // With the origin at 1.0 and now at 1.7, 0.7 / 0.3 is 2.33, floored to 2, plus 1 gives 3 steps,
  // so the next beat is 1.9. The 1e-6 covers a call made right on a beat: a quotient rounded to
  // just under a whole number would otherwise select that same beat again with almost no delay.
  if (now >= next) next += (std::floor((now - next) / Frame_Step + 1e-6) + 1) * Frame_Step;
  platform::later(next - now, lifetime_, [this] { Animate_Satellite(); });
}

void Satellite::Connect_Views() {
  Interface* iface = the_interface();
  if (!iface) return;
  if (platform::View* viewer = iface->satellite_view.get()) {
    // Captures nothing and finds the controller at the time of the tap, so the buttons hold no
    // pointer to this object.
    auto to_satellite = [](platform::Button* sender) {
      if (Interface* i = the_interface(); i && i->satellite) i->satellite->button_click(sender);
    };
    for (int tag : {900, 901, 902, 903, 904, Tag_Previous, Tag_Play, Tag_Next, Tag_Close})
      if (auto* button = viewer->viewWithTag<platform::Button>(tag))
        button->setAction(to_satellite);
    Install_Touch_Area(viewer, [](platform::Point p) { return Contains(kModeSwitchRect, p); });
  }
  // The screen height is asked for on each touch, and only the two switches are claimed; the back
  // button and the rest of the screen stay reachable.
  Install_Touch_Area(iface->satellite_options_view.get(), [](platform::Point p) {
    bool tall = platform::Application::tallScreen();
    return Contains(tall ? kGlobalRect568 : kGlobalRect480, p) ||
           Contains(tall ? kAutoPlayRect568 : kAutoPlayRect480, p);
  });
}

void Satellite::Set_Options() {
  Interface* iface = the_interface();
  if (!iface) return;
  platform::View* options = iface->satellite_options_view.get();
  // Both captions receive the current value together with the value they stand for, 1 for on and 0
  // for off. Views that are not found are skipped.
  auto show_switch = [&](int image_tag, int on_tag, int off_tag, bool on) {
    if (auto* image = Find<platform::ImageView>(options, image_tag))
      image->setImageNamed(on ? "Segment_Left.png" : "Segment_Right.png");
    if (iface->util) {
      iface->util->Set_Label(Find<platform::Label>(options, on_tag), on ? 1 : 0, 1);
      iface->util->Set_Label(Find<platform::Label>(options, off_tag), on ? 1 : 0, 0);
    }
  };
  show_switch(Tag_Global_Switch, Tag_Global_On, Tag_Global_Off, iface->settings.satellite_global);
  show_switch(Tag_Auto_Play_Switch, Tag_Auto_Play_On, Tag_Auto_Play_Off,
              iface->settings.satellite_auto_play);
  // Runs on each call, so a tap on the auto-play switch refreshes the globe as well.
  if (iface->earth) iface->earth->Update_Image();
}

// ---------------------------------------------------------------------------------------------
// The current city.

int Satellite::Current_City() const {
  Interface* iface = the_interface();
  if (!iface || !iface->bottom_panel || !iface->cities) return No_City;
  int index = iface->bottom_panel->Get_Current_Index();
  if (index < 0 || index >= iface->cities->City_Count()) return No_City;
  return index;
}

// A city has radar exactly when its coordinates fall inside an area known to Get_Country_Name; the
// country stored with the city plays no part.
bool Satellite::Is_Radar_City(int index) const {
  Interface* iface = the_interface();
  if (index == No_City || !iface || !iface->cities) return false;
  return Get_Country_Name(iface->cities->Get_Latitude(index), iface->cities->Get_Longitude(index))
      .has_value();
}

// Mode 1 means radar, any other value satellite. The result is empty without a city, without a
// city code or for a frame outside 1 to 5, and Show then stops before loading anything.
std::optional<std::string> Satellite::Frame_File(int frame) const {
  Interface* iface = the_interface();
  int index = Current_City();
  if (!iface || index == No_City) return std::nullopt;
  std::optional<std::string> code = iface->cities->Code(index);
  std::optional<std::string> name = iface->settings.satellite_mode == 1
                                        ? Get_File_Name_Radar(frame)
                                        : Get_File_Name_Satellite(frame);
  if (!code || !name) return std::nullopt;
  return Cache_File_Name(*name, *code);
}

platform::View* Satellite::Viewer() const {
  Interface* iface = the_interface();
  return iface ? iface->satellite_view.get() : nullptr;
}

double Satellite::Now() const {
  platform::Application* app = platform::Application::currentOrNull();
  return app ? app->loop().now() : 0;
}

// ---------------------------------------------------------------------------------------------
// The viewer.

void Satellite::First_Show_Satellite() {
  Interface* iface = the_interface();
  if (!iface) return;
  int index = Current_City();
  // The mode is a setting shared by all cities, so radar chosen for the last city has to be
  // dropped when this one has none.
  if (index == No_City || !Is_Radar_City(index)) iface->settings.satellite_mode = 0;
  state = 5;
  animation = false;
  if (iface->settings.satellite_auto_play) {
    Show_Satellite_Header();
    // Auto play needs the frames in place first. If they are not, the download begins at frame 1
    // and the viewer does not start playing here.
    if (!Satellite_Exist()) {
      download_frame = 1;
      Start_Download();
      return;
    }
    // Satellite_Play is a toggle; it starts the loop here only because animation was set to false
    // above.
    Satellite_Play();
  }
  Point_Animated();
  Show();
}

// Draws the frame in `state` from its cached file, then decides whether to fetch it. Both the
// buttons and the frame loop come through here, so a missing or old frame met while playing also
// starts a download.
void Satellite::Show() {
  Interface* iface = the_interface();
  if (!iface) return;
  double now = Now();
  // The marker is shown and placed before the error test, so it is in position even when no frame
  // can be drawn.
  Show_Point();
  Set_Point();
  if (satellite_error.Is_Err()) {
    Stop_Animation();
    return;
  }
  Show_Selector();
  bool radar = iface->settings.satellite_mode == 1;
  double date = radar ? Get_City_Radar_Date(state) : Get_City_Satellite_Date(state);
  std::optional<std::string> name = Frame_File(state);
  std::optional<std::string> path = name ? Documents_Path(*name) : std::nullopt;
  if (!path) return;
  std::shared_ptr<platform::Image> picture = platform::Image::fromFile(*path, Screen_Scale());
  Set_Buttons();
  Show_Satellite_Header();
  if (picture) {
    // An old picture is put up before its age is checked, so the user sees it while a newer one is
    // fetched.
    if (auto* view = Find<platform::ImageView>(Viewer(), Tag_Picture)) view->setImage(picture);
    if (Is_Fresh(date, now)) return;
  }
  // With auto play the download starts over at frame 1, since the loop needs all the frames;
  // otherwise it starts at the frame on screen, for example 3 when state is 3.
  download_frame = iface->settings.satellite_auto_play ? 1 : state;
  Start_Download();
}

void Satellite::Show_Selector() {
  Interface* iface = the_interface();
  platform::View* viewer = Viewer();
  if (!iface || !viewer) return;
  int index = Current_City();
  platform::View* switch_image = viewer->viewWithTag(Tag_Switch);
  auto* satellite_caption = viewer->viewWithTag<platform::Label>(Tag_Switch_Satellite);
  auto* radar_caption = viewer->viewWithTag<platform::Label>(Tag_Switch_Radar);
  bool radar_city = Is_Radar_City(index);
  // The casts give the list one element type. No_City counts as a city without radar, so the
  // switch is hidden then too.
  for (platform::View* v : {switch_image, static_cast<platform::View*>(satellite_caption),
                            static_cast<platform::View*>(radar_caption)})
    if (v) v->setHidden(!radar_city);
  // The titles follow the mode of the frames shown, also for a city without radar, whose mode
  // opening has set back to satellite: else the last radar city's minutes would stay on them.
  int mode = iface->settings.satellite_mode;
  const char* const* titles = mode == 1 ? kRadarTitles : kSatelliteTitles;
  for (int i = 0; i < Frame_Count; ++i)
    if (auto* button = viewer->viewWithTag<platform::Button>(Tag_First_Frame_Button + i))
      button->setTitle(Localized(titles[i]));
  if (!radar_city) return;
  if (satellite_caption) satellite_caption->setText(Localized("Satellite"));
  if (radar_caption) radar_caption->setText(Localized("Radar"));
  // The switch was fetched as a plain view so that it can be hidden whatever its class; its
  // picture is set only if it really is an image view.
  if (auto* image = dynamic_cast<platform::ImageView*>(switch_image))
    image->setImageNamed(mode == 1 ? "Sat_Button_Right.png" : "Sat_Button_Left.png");
  if (iface->util) {
    iface->util->Set_Label(satellite_caption, mode, 0);
    iface->util->Set_Label(radar_caption, mode, 1);
  }
}

void Satellite::Show_Satellite_Header() {
  Interface* iface = the_interface();
  platform::View* viewer = Viewer();
  int index = Current_City();
  if (!iface || !viewer || index == No_City) return;
  std::optional<std::string> country = iface->cities->Country(index);
  std::optional<std::string> region = iface->cities->State(index);
  if (auto* name = viewer->viewWithTag<platform::Label>(Tag_City_Name))
    name->setText(iface->cities->City_Name(index).value_or(""));
  if (auto* line = viewer->viewWithTag<platform::Label>(Tag_Region)) {
    // The region comes first, as in "Texas, USA"; without a region the country stands alone, with
    // no leading comma.
    if (region && !region->empty())
      line->setText(*region + ", " + country.value_or(""));
    else
      line->setText(country.value_or(""));
  }
  if (auto* flag = viewer->viewWithTag<platform::ImageView>(Tag_Flag);
      flag && iface->bottom_panel) {
    std::string picture = iface->bottom_panel->Country_To_Flag_Image(country);
    // With no flag picture for the country, the view keeps the one it had.
    if (!picture.empty()) flag->setImageNamed(picture);
  }
  if (auto* scale = viewer->viewWithTag<platform::ImageView>(Tag_Scale)) {
    if (iface->settings.satellite_mode == 1) {
      // The scale goes by the country stored with the city, while the credit below goes by the
      // radar area its coordinates fall in.
      scale->setImageNamed(country && *country == "USA" ? "USA_DBZ.png" : "World_DBZ.png");
      scale->setHidden(false);
    } else {
      scale->setHidden(true);
    }
  }
  // The credit the picture's source asks for, by the mode and the radar's country.
  if (auto* credit = viewer->viewWithTag<platform::Label>(Tag_Credit); credit && iface->update) {
    bool radar = iface->settings.satellite_mode == 1;
    std::optional<std::string> radar_country =
        radar ? Get_Country_Name(iface->cities->Get_Latitude(index),
                                 iface->cities->Get_Longitude(index))
              : std::nullopt;
    credit->setText(iface->update->provider.Picture_Credit(radar, radar_country.value_or("")));
  }
}

void Satellite::Set_Buttons() {
  platform::View* viewer = Viewer();
  if (!viewer) return;
  // All five buttons are switched off before the current one is lit, so no earlier highlight
  // remains. State 5 lights tag 900 + 5 - 1 = 904; a state outside 1 to 5 lights none.
  for (int i = 0; i < Frame_Count; ++i)
    if (auto* button = viewer->viewWithTag<platform::Button>(Tag_First_Frame_Button + i))
      button->setBackgroundImageNamed("Sat_Button_Off.png");
  if (auto* play = viewer->viewWithTag<platform::Button>(Tag_Play)) {
    play->setBackgroundImageNamed(animation ? "Button_Radar_Stop.png" : "Button_Radar_Play.png");
    play->setAccessibilityLabel(animation ? "Stop" : "Play");
  }
  if (state >= 1 && state <= Frame_Count)
    if (auto* button = viewer->viewWithTag<platform::Button>(Tag_First_Frame_Button + state - 1))
      button->setBackgroundImageNamed("Sat_Button_On.png");
}

// Starting only queues a step, so the picture changes at the next beat. Stopping leaves a queued
// step in place; it finds animation false and ends the chain.
void Satellite::Satellite_Play() {
  animation = !animation;
  if (animation) Schedule_Frame_Step();
  Set_Buttons();
}

// The flag is cleared before Show, whose Set_Buttons call then draws the play picture.
void Satellite::Stop_and_Show() {
  animation = false;
  Show();
}

void Satellite::Stop_Animation() {
  animation = false;
  Set_Buttons();
}

void Satellite::Animate_Satellite() {
  // Must come before Schedule_Frame_Step, which returns at once while the flag is set; the loop
  // would otherwise end after one step.
  step_scheduled_ = false;
  if (!animation) return;
  Schedule_Frame_Step();
  // The next step is already queued, so during a download the loop keeps its beat but holds the
  // frame, and it resumes without a new start.
  if (connection_busy) return;
  state = Next_State(state);
  if (satellite_error.Is_Err()) {
    animation = false;
    Set_Buttons();
  } else {
    Show();
  }
}

void Satellite::Close_Viewer() {
  animation = false;
  Stop_Download();
  if (Interface* iface = the_interface(); iface && iface->main_form)
    iface->main_form->Close_Satellite();
}

void Satellite::button_click(platform::Button* sender) {
  platform::View* viewer = Viewer();
  // Tags are only meaningful inside the viewer, so a button from another view with an equal tag is
  // ignored.
  if (!sender || !viewer || !sender->isDescendantOfView(viewer)) return;
  int tag = sender->tag();
  // Handled ahead of the busy test, so the viewer can be closed during a download; the other
  // buttons wait for it to end.
  if (tag == Tag_Close) {
    Close_Viewer();
    return;
  }
  if (connection_busy) return;
  if (tag == Tag_Play) {
    Satellite_Play();
  } else if (tag >= Tag_First_Frame_Button && tag < Tag_First_Frame_Button + Frame_Count) {
    // Tag 902 gives state 3.
    state = tag - Tag_First_Frame_Button + 1;
    Stop_and_Show();
  } else if (tag == Tag_Next) {
    state = Next_State(state);
    Stop_and_Show();
  } else if (tag == Tag_Previous) {
    state = Previous_State(state);
    Stop_and_Show();
  }
}

// ---------------------------------------------------------------------------------------------
// The city marker.

void Satellite::Point_Animated() {
  auto* marker = Find<platform::ImageView>(Viewer(), Tag_Marker);
  if (!marker) return;
  std::vector<std::shared_ptr<platform::Image>> frames;
  // Pictures that cannot be loaded are left out, and the marker blinks with those that were found.
  for (int i = 1; i <= 5; ++i)
    if (auto image = platform::Image::named("Point_" + std::to_string(i) + ".png"))
      frames.push_back(std::move(image));
  marker->setAnimationImages(std::move(frames));
  marker->setAnimationDuration(0.7);
  marker->startAnimating();
}

void Satellite::Show_Point() {
  if (platform::View* marker = Find<platform::View>(Viewer(), Tag_Marker)) marker->setHidden(false);
}

void Satellite::Hide_Point() {
  if (platform::View* marker = Find<platform::View>(Viewer(), Tag_Marker)) marker->setHidden(true);
}

void Satellite::Set_Point() {
  Interface* iface = the_interface();
  platform::View* marker = Find<platform::View>(Viewer(), Tag_Marker);
  int index = Current_City();
  if (!iface || !marker || index == No_City) return;
  // The new frame is computed from the marker's present one and the city's latitude; longitude
  // does not enter into it.
  marker->setFrame(
      Marker_Frame(marker->frame(), iface->cities->Get_Latitude(index), Screen_Scale()));
}

// ---------------------------------------------------------------------------------------------
// Switch taps.

void Satellite::touchesBegan(platform::Point location) {
  Interface* iface = the_interface();
  if (!iface) return;
  Settings& s = iface->settings;
  if (s.active_form == Form_Satellite_Options) {
    bool tall = platform::Application::tallScreen();
    if (Contains(tall ? kGlobalRect568 : kGlobalRect480, location)) {
      s.satellite_global = s.satellite_global ? 0 : 1;
    } else if (Contains(tall ? kAutoPlayRect568 : kAutoPlayRect480, location)) {
      s.satellite_auto_play = s.satellite_auto_play ? 0 : 1;
    } else {
      return;
    }
    // The setting is changed first, since Set_Options redraws both switches from the settings.
    Set_Options();
    ButtonSound();
    return;
  }
  if (s.active_form == Form_Home && iface->sub_form == Sub_Satellite &&
      Contains(kModeSwitchRect, location) && Is_Radar_City(Current_City())) {
    ButtonSound();
    s.satellite_mode = s.satellite_mode == 1 ? 0 : 1;
    // The running download belongs to the mode just left, so it is stopped before Show, which may
    // start one for the new mode. There is no busy test here: the mode can be switched in the
    // middle of a download.
    Stop_Download();
    Show();
  }
}
