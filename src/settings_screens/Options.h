// The main options screen (form 10): sounds, main forecast, double tap, tutorial, temperature on
// the icon.
#pragma once

#include "platform/AlertView.h"
#include "platform/View.h"

class Options : public platform::View, public platform::AlertViewDelegate {
 public:
  // Switch pictures; the two captions of a row follow its switch (Switch_Caption).
  static constexpr int Tag_Sounds_Switch = 11;
  static constexpr int Tag_Main_Forecast_Switch = 21;
  static constexpr int Tag_Double_Tap_Switch = 31;
  static constexpr int Tag_Tutorial_Switch = 41;
  static constexpr int Tag_Icon_Temperature_Switch = 51;
  static constexpr int Tag_Back = 91;
  // The rows' titles.
  static constexpr int Tag_Sounds_Title = 10;
  static constexpr int Tag_Main_Forecast_Title = 20;
  static constexpr int Tag_Double_Tap_Title = 30;
  static constexpr int Tag_Tutorial_Title = 40;
  static constexpr int Tag_Icon_Temperature_Title = 50;

  // The rows in the order a touch tests them.
  enum Row {
    Sounds_Row,
    Main_Forecast_Row,
    Double_Tap_Row,
    Tutorial_Row,
    Icon_Temperature_Row,
    Row_Count
  };

  using View::View;
  const char* className() const override { return "Options"; }

  // Brings the five rows of the interface's options_view into line with the record, whichever
  // object receives it.
  void Set_Format();
  // The touched row acts (each row clicks first, so the sounds row follows the old setting).
  void touchesBegan(const platform::Touch& touch) override;
  // The answer to the double-tap reminder: "Don't remind" (button 0) stops it for good.
  void alertViewDidDismissWithButtonIndex(platform::AlertView* alert, int index) override;

  // The row whose touch rectangle holds `point` (options_view coordinates) on a screen of that
  // height, or -1 outside every rectangle.
  static int Row_At(platform::Point point, bool tall_screen);

 private:
  void Show_Tap_Reminder();
};
