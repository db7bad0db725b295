// The update cycle on the screens: the status display the home form and the graphs carry, the
// countdown label of the home form and the redraw of the screens that show an updated city.
#pragma once

#include "data/Status_Display.h"

namespace platform {
class Label;
class View;
}  // namespace platform

class Update_Status : public Status_Display {
 public:
  // The status display's views inside its container.
  static constexpr int Tag_Indicator = 800;
  static constexpr int Tag_Status_Label = 801;
  static constexpr int Tag_Failure_Mark = 802;
  // The label of main_view that counts down to next_update.
  static constexpr int Tag_Next_Update = 5000;

  int Shown_City() const override;
  void Show_Countdown(double now, double next) override;
  void Hide_Countdown() override;
  void Redraw_City(int index) override;

  // Fills the status display (tags 800, 801, 802) of `view` for city `index`. It needs nothing of
  // the update cycle, so the first frames show it before the cycle is made.
  static void Update_Progress(int index, platform::View* view, bool update_current,
                              bool update_forecast);

 private:
  // The countdown label of main_view, or nullptr before the home form is made.
  static platform::Label* Countdown();
  static void Redraw_Enlarged(bool fifteen_days);
};
