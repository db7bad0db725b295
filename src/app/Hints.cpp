// The tutorial overlay: seven steps over the home form and the landscape graphs.
#include "app/Hints.h"

#include <iterator>
#include <memory>
#include <vector>

#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Localization.h"
#include "cities/GEOlocation.h"
#include "data/Alerts.h"
#include "data/Cities.h"
#include "data/MyConnection.h"
#include "data/Update.h"
#include "details/DetailedBox.h"
#include "home/Bottom_Panel.h"
#include "home/Main_Form.h"
#include "platform/Application.h"
#include "platform/Image.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Later.h"
#include "push/Notifications.h"

namespace {

using platform::Point;
using platform::Rect;

// The hand points through three pictures and back.
constexpr double Hand_Cycle = 0.6;
// The end question follows the last step after this pause.
constexpr double Ask_Delay = 0.7;
constexpr const char* Hint_Font = "Helvetica-Bold";
constexpr double Hint_Font_Size = 13;
// What turns the device on the desktop, shown beside the screen during the rotation step.
constexpr const char* Rotate_Chrome_Hint =
    "To turn the device, make the window wider than tall, or press Ctrl+Left";

// Overlay frames on the portrait home form and the landscape graphs.
constexpr Rect Portrait_Frame{0, 0, 320, 480};
constexpr Rect Landscape_Frame{0, 0, 480, 320};

const Hints::Step Steps[] = {
    {"\nWeather information is updating now.\n\nPlease wait to continue viewing instructions.",
     nullptr,
     {19, 150},
     true,
     {2, 392},
     {0, 0, 0, 0}},
    {"Tap here to open extended forecast information.\nYou can scroll information vertically. "
     "Horizontal scroll is used to switch between 48 hours / 15 days forecast at Home screen.",
     "Double-Tap here to open extended forecast information.\nYou can scroll information "
     "vertically. Horizontal scroll is used to switch between 48 hours / 15 days forecast at "
     "Home screen.",
     {19, 122},
     true,
     {44, 280},
     {8, 232, 144, 158}},
    {"Tap the globe to open satellite view for current city region.\n\nYou can switch to Radar "
     "information for USA, Canada and Australia countries.",
     "Double-Tap the globe to open satellite view for current city region.\n\nYou can switch to "
     "Radar information for USA, Canada and Australia countries.",
     {19, 10},
     true,
     {250, 210},
     {170, 102, 150, 280}},
    {"Tap the \"i\" button to open city information.\n\nNew block contains information about "
     "local time, weather station and Sunrise/Sunset time.",
     nullptr,
     {19, 122},
     true,
     {60, 26},
     {0, 8, 160, 52}},
    {"\nTap the small globe icon to find your current location.\n\nYour current location will be "
     "added to the city list.",
     nullptr,
     {19, 122},
     true,
     {282, 22},
     {280, 0, 40, 50}},
    {"Please rotate device to Landscape orientation to see 15 days forecast information.\n\nJust "
     "rotate device back to return to the home screen.",
     nullptr,
     {19, 122},
     false,
     {},
     {0, 0, 0, 0}},
    {"Graphics show forecast information for 48 hours / 15 days.\n\nJust scroll graphics up and "
     "down to switch between 15 days / 48 hours mode.",
     nullptr,
     {99, 90},
     false,
     {},
     {0, 0, 480, 320}},
};
static_assert(std::size(Steps) == Hints::Finished_Step);

// Moves a view's origin, keeping its size.
void Move_To(platform::View* view, Point origin) {
  if (!view) return;
  Rect f = view->frame();
  view->setFrame({origin.x, origin.y, f.width, f.height});
}

// Whether the city on screen still waits for an update. Before the update cycle exists (early
// in start-up) the same question is put to the city list directly.
bool Need_Update_City(Interface& iface) {
  if (iface.update) return iface.update->Need_Update_City();
  if (!iface.bottom_panel || !iface.cities) return false;
  int i = iface.bottom_panel->Get_Current_Index();
  if (i == Cities::No_Index) return false;
  return iface.cities->Need_Update_Current(i) || iface.cities->Need_Update_Forecast(i);
}

}  // namespace

const Hints::Step* Hints::Step_At(int step) {
  if (step < First_Step || step >= Finished_Step) return nullptr;
  return &Steps[step];
}

std::string Hints::Step_Text(int step, bool double_tap) {
  const Step* s = Step_At(step);
  if (!s) return {};
  return double_tap && s->double_tap_text ? s->double_tap_text : s->text;
}

void Hints::Init_Hint() {
  can_rotate = false;
  hint_present = false;
  touch_area = {};
  if (auto* hand = viewWithTag<platform::ImageView>(Tag_Hand)) {
    std::vector<std::shared_ptr<platform::Image>> frames;
    for (const char* name :
         {"Hint_Anim1.png", "Hint_Anim2.png", "Hint_Anim3.png", "Hint_Anim2.png"})
      if (auto image = platform::Image::named(name)) frames.push_back(std::move(image));
    hand->setAnimationImages(std::move(frames));
    hand->setAnimationDuration(Hand_Cycle);
    hand->startAnimating();
  }
  for (int tag : {Tag_Text, Tag_Text_Shadow})
    if (auto* text = viewWithTag<platform::Label>(tag)) text->setFont(Hint_Font, Hint_Font_Size);
  // The layout may make the text a scroll view; its shadow then scrolls along with it.
  if (auto* scroll = viewWithTag<platform::ScrollView>(Tag_Text)) scroll->setDelegate(this);
}

void Hints::Show_Hint() {
  Interface* iface = the_interface();
  if (!iface) return;
  Settings& s = iface->settings;
  if (!s.show_tutorial || !iface->allow_tutorial || superview()) return;
  // A stored step outside the tutorial (or the finished one) shows nothing.
  if (!Step_At(s.hint_step)) return;
  const bool home = s.active_form == Form_Home;
  if (home ? s.hint_step == Graphs_Step : s.hint_step != Graphs_Step) return;
  if (s.hint_step == First_Step && !Need_Update_City(*iface)) s.hint_step = 1;

  iface->tutorial_mode = true;
  if (!iface->context_view) return;
  setFrame(home ? Portrait_Frame : Landscape_Frame);
  iface->context_view->addSubview(shared());
  can_rotate = s.hint_step == Rotate_Step;

  const Step& step = Steps[s.hint_step];
  Move_To(viewWithTag(Tag_Bubble), step.bubble);
  const std::string text = Localized(Step_Text(s.hint_step, s.double_tap != 0));
  if (auto* label = viewWithTag<platform::Label>(Tag_Text)) label->setText(text);
  Move_To(viewWithTag(Tag_Text), {step.bubble.x + 59, step.bubble.y});
  if (auto* label = viewWithTag<platform::Label>(Tag_Text_Shadow)) label->setText(text);
  Move_To(viewWithTag(Tag_Text_Shadow), {step.bubble.x + 60, step.bubble.y + 1});
  if (platform::View* hand = viewWithTag(Tag_Hand)) {
    hand->setHidden(!step.has_hand);
    if (step.has_hand) Move_To(hand, step.hand);
  }
  touch_area = step.touch;
  Place_Touch_Target(Step_Text(s.hint_step, s.double_tap != 0));
  hint_present = true;
  // The desktop turns the device by the window's shape or the keys; the step says so outside
  // the phone screen, where the phone's own text has no word for it.
  if (s.hint_step == Rotate_Step)
    if (platform::Application* app = platform::Application::currentOrNull())
      app->setChromeHint(Localized(Rotate_Chrome_Hint));
}

void Hints::Place_Touch_Target(const std::string& text) {
  platform::View* target = viewWithTag(Tag_Touch_Target);
  if (!target) {
    auto made = std::make_shared<platform::View>();
    made->setTag(Tag_Touch_Target);
    made->setAccessibilityKind(platform::View::AccessKind::Button);
    addSubview(made);
    target = made.get();
  }
  // Its touches go on to the overlay, which advances the step as for a finger. The step's text
  // is its name; the text itself is then read once, through it.
  bool active = touch_area.width > 0 && touch_area.height > 0;
  target->setFrame(touch_area);
  target->setHidden(!active);
  target->setAccessibilityLabel(text);
  if (platform::View* label = viewWithTag(Tag_Text))
    label->setAccessibilityKind(active ? platform::View::AccessKind::Ignored
                                       : platform::View::AccessKind::Automatic);
}

void Hints::Hide_Hint() {
  if (superview()) removeFromSuperview();
  hint_present = false;
  if (platform::Application* app = platform::Application::currentOrNull()) app->setChromeHint("");
}

void Hints::Next_Hint() {
  Interface* iface = the_interface();
  if (!iface) return;
  iface->settings.hint_step += 1;
  if (iface->settings.hint_step != Finished_Step) return;
  iface->tutorial_mode = false;
  iface->settings.show_tutorial = 0;
  // The update cycle was held while the tutorial ran.
  if (iface->connection_update) iface->connection_update->reset_busy();
  platform::later(Ask_Delay, weak_from_this(), [this] { Ask_Tutorial(); });
}

bool Hints::Can_Rotate() const {
  Interface* iface = the_interface();
  if (iface && iface->tutorial_mode) return can_rotate;
  return true;
}

void Hints::Rotated_To_Landscape() {
  Interface* iface = the_interface();
  if (!iface || iface->settings.hint_step != Rotate_Step) return;
  Hide_Hint();
  Next_Hint();
}

void Hints::Ask_Tutorial() {
  Interface* iface = the_interface();
  if (iface && iface->alerts) iface->alerts->Show(Alerts::Tag_Tutorial_End, this);
}

void Hints::alertViewDidDismissWithButtonIndex(platform::AlertView* alert, int index) {
  Interface* iface = the_interface();
  if (!iface) return;
  if (alert && alert->tag() == Alerts::Tag_Tutorial_End) {
    if (index == 1) {
      iface->settings.show_tutorial_at_start = 1;
      iface->settings.hint_step = First_Step;
    } else {
      iface->settings.show_tutorial_at_start = 0;
    }
  }
  // The first tutorial withdraws an enabled badge without a word.
  if (iface->notifications && iface->notifications->Enabled() && iface->first_startup)
    iface->notifications->Unregister(true);
  iface->first_startup = false;
}

void Hints::Update_Failed() {
  Interface* iface = the_interface();
  if (!iface || !iface->tutorial_mode) return;
  Hide_Hint();
  iface->settings.show_tutorial = 1;
  iface->tutorial_mode = false;
  iface->allow_tutorial = false;
  iface->settings.hint_step = First_Step;
}

void Hints::scrollViewDidScroll(platform::ScrollView* scroll) {
  if (!scroll || scroll->tag() != Tag_Text) return;
  if (auto* shadow = viewWithTag<platform::ScrollView>(Tag_Text_Shadow))
    shadow->setContentOffset(scroll->contentOffset());
}

void Hints::touchesBegan(const platform::Touch& touch) {
  if (!Is_Hint()) return;
  if (!platform::CGRectContainsPoint(touch_area, touch.locationInView(this))) return;
  Interface* iface = the_interface();
  if (!iface) return;
  const int step = iface->settings.hint_step;
  Hide_Hint();
  Perform_Step_Action(step);
  Next_Hint();
  // An action that ends at once (a location lookup with the service switched off) has already
  // put the old step back on screen; the new step takes its place.
  const bool shown_again = Is_Hint();
  if (shown_again) Hide_Hint();
  if (shown_again || iface->settings.hint_step == Rotate_Step) Show_Hint();
}

void Hints::Perform_Step_Action(int step) {
  Interface* iface = the_interface();
  if (!iface) return;
  switch (step) {
    case 1:
      if (DetailedBox* box = the_detailed_box()) box->touchProcess();
      break;
    case 2:
      if (iface->main_form) iface->main_form->Open_Satellite();
      break;
    case 3:
      iface->Open_City_Info();
      break;
    case 4:
      if (iface->geo) iface->geo->startUpdates();
      break;
    default:
      break;
  }
}

void Hints::describe(platform::Dict& out) const {
  View::describe(out);
  out["hint_present"] = platform::Value(hint_present);
  out["can_rotate"] = platform::Value(can_rotate);
  out["touch_area"] = platform::Value(
      platform::Array{platform::Value(touch_area.x), platform::Value(touch_area.y),
                      platform::Value(touch_area.width), platform::Value(touch_area.height)});
}
