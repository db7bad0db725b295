// The update cycle on the screens.
#include "home/Update_Status.h"

#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Localization.h"
#include "data/Cities.h"
#include "data/Update.h"
#include "details/DetailedBox.h"
#include "format/Util.h"
#include "graphs/GraphicsBox.h"
#include "home/Bottom_Panel.h"
#include "home/Main_Form.h"
#include "platform/ActivityIndicator.h"
#include "platform/Application.h"
#include "platform/Label.h"

namespace {

// The status label's frame: x, y and width; the height is always 17.
struct Label_Place {
  double x, y, width;
};
// Columns: home and tall, home, other form and tall, other form.
constexpr Label_Place Failed_Places[] = {
    {23, 480, 157}, {27, 393, 157}, {427, 26, 138}, {340, 26, 138}};
constexpr Label_Place Progress_Places[] = {
    {27, 478, 157}, {27, 393, 157}, {425, 26, 138}, {340, 26, 138}};
// On the home form this text starts at x = 2, not 27, because neither the indicator nor the
// failure mark is shown beside it.
constexpr Label_Place Last_Update_Places[] = {
    {2, 478, 157}, {2, 393, 157}, {425, 26, 138}, {340, 26, 138}};
constexpr double Label_Height = 17;
constexpr double Indicator_Size = 14;

constexpr int Align_Left = 0;
constexpr int Align_Right = 2;

// Picks the column for the form and screen height: home adds 0 and any other form 2, a tall screen
// 0 and any other 1. The graphs on a normal screen thus use 2 + 1 = 3. Taking the table as an
// array of exactly four makes the compiler reject one of another length.
void Place_Label(platform::Label* label, const Label_Place (&places)[4], bool home) {
  Interface* iface = the_interface();
  bool tall = platform::Application::tallScreen();
  const Label_Place& p = places[(home ? 0 : 2) + (tall ? 0 : 1)];
  platform::Rect rect{p.x, p.y, p.width, Label_Height};
  // The tables hold unscaled coordinates, and PathRect turns them into the frame to use. Without
  // util they are used as they stand.
  if (iface && iface->util) rect = iface->util->PathRect(rect);
  label->setFrame(rect);
}

}  // namespace

int Update_Status::Shown_City() const {
  Interface* iface = the_interface();
  return iface && iface->bottom_panel ? iface->bottom_panel->Get_Current_Index() : Cities::No_Index;
}

// The text is replaced before the label is revealed, so a countdown hidden earlier does not
// reappear with its old time.
void Update_Status::Show_Countdown(double now, double next) {
  if (platform::Label* countdown = Countdown()) {
    countdown->setText(
        Fill(Localized("Next update after %@"), Update::Next_Update_String(now, next)));
    countdown->setHidden(false);
  }
}

void Update_Status::Hide_Countdown() {
  if (platform::Label* countdown = Countdown()) countdown->setHidden(true);
}

// The label is looked up by its tag on each call and no pointer is kept, so nothing can dangle
// when the views are rebuilt.
platform::Label* Update_Status::Countdown() {
  Interface* iface = the_interface();
  return iface && iface->main_view ? iface->main_view->viewWithTag<platform::Label>(Tag_Next_Update)
                                   : nullptr;
}

// Redraws the open enlarged forecast box on the page `fifteen_days` says: the first blocks now,
// the rest and the full content size on the next turn of the loop.
void Update_Status::Redraw_Enlarged(bool fifteen_days) {
  // Although it is queued first, the delayed call runs after the immediate drawing at the end,
  // once control is back in the loop. The page is captured by value, so both steps draw the same
  // one even if the setting changes in between. The weak pointer covers a box that is gone by
  // then.
  DetailedBox* box = the_detailed_box();
  if (!box) return;
  platform::later(0.01, box->weak_from_this(), [box, fifteen_days] {
    if (fifteen_days)
      box->Show_Forecast_15_Full();
    else
      box->Show_Detailed_48_Full();
  });
  if (fifteen_days)
    box->Draw_Forecast_15_Big_View(true);
  else
    box->Draw_Detailed_48_Big_View(true);
}

// Redraws what shows the city that was just updated.
void Update_Status::Redraw_City(int index) {
  Interface* iface = the_interface();
  // An update of a city other than the current one changes nothing on the screen, so it costs no
  // drawing.
  if (!iface || index != iface->settings.current_city) return;
  if (iface->settings.active_form == Form_Graphs) {
    if (GraphicsBox* box = the_graphics_box()) box->Draw_Forecast();
    // Each form keeps its own choice of forecast page: the graphs read graphics_forecast_page
    // here, the home form main_forecast below. The enlarged box must be redrawn from the setting
    // of the form it was opened over.
    if (iface->sub_form == Sub_Detail_Enlarged)
      Redraw_Enlarged(iface->settings.graphics_forecast_page != 0);
  } else if (iface->settings.active_form == Form_Home) {
    if (iface->main_form) {
      iface->main_form->Draw_City();
      if (iface->sub_form == Sub_Info_Box)
        iface->main_form->Draw_Info();
      else if (iface->sub_form == Sub_Detail_Enlarged)
        Redraw_Enlarged(iface->settings.main_forecast == 1);
    }
  }
}

// Shows one of three states, tested in this order: failed, in progress, last update. Each state
// sets the indicator, the mark and the label completely, because the views still carry whatever
// the previous call left.
void Update_Status::Update_Progress(int index, platform::View* view, bool update_current,
                                    bool update_forecast) {
  Interface* iface = the_interface();
  if (!iface || !view) return;
  auto* indicator = view->viewWithTag<platform::ActivityIndicator>(Tag_Indicator);
  auto* label = view->viewWithTag<platform::Label>(Tag_Status_Label);
  platform::View* mark = view->viewWithTag(Tag_Failure_Mark);
  // The three views are filled together or not at all.
  if (!indicator || !label || !mark) return;
  bool home = iface->settings.active_form == Form_Home;

  // The failure flag belongs to the whole interface and not to `index`, and it wins even when this
  // city still needs data.
  if (iface->update_failed) {
    indicator->stopAnimating();
    indicator->setHidden(true);
    mark->setHidden(false);
    label->setText(Localized("Update failed"));
    label->setTextAlignment(Align_Left);
    Place_Label(label, Failed_Places, home);
    return;
  }
  mark->setHidden(true);
  Cities* cities = iface->cities.get();
  // Only the kinds of data the caller asks about count: with update_current false, outdated
  // current weather alone does not show as progress.
  bool in_progress = cities && ((update_current && cities->Need_Update_Current(index)) ||
                                (update_forecast && cities->Need_Update_Forecast(index)));
  if (in_progress) {
    double scale = iface->util ? iface->util->Scale_Factor() : 1.0;
    platform::Rect frame = indicator->frame();
    // The size is computed from the constant and not from the present frame, so repeated calls do
    // not enlarge it further. A scale of 2 gives 28 each time, and the position is kept.
    indicator->setFrame({frame.x, frame.y, Indicator_Size * scale, Indicator_Size * scale});
    indicator->setHidden(false);
    indicator->startAnimating();
    label->setText(Localized("Update in progress"));
    label->setTextAlignment(Align_Left);
    Place_Label(label, Progress_Places, home);
    return;
  }
  indicator->stopAnimating();
  indicator->setHidden(true);
  // -1.0 stands for no update yet, and a missing city list is treated the same way. The time shown
  // is the forecast's, whichever kinds the caller asked about.
  double stamp = cities ? cities->Last_Update_Forecast(index) : -1.0;
  if (stamp != -1.0 && iface->util) {
    label->setText(Localized("Last update") + ": " +
                   iface->util->Get_Date_String(stamp, iface->settings.day_format,
                                                iface->settings.time_format));
  } else {
    label->setText(Localized("Last update: Never"));
  }
  Place_Label(label, Last_Update_Places, home);
  // Away from the home form the text is set against the right edge of its frame, while the other
  // two states align left everywhere. The alignment therefore has to be set in every state.
  label->setTextAlignment(home ? Align_Left : Align_Right);
}
