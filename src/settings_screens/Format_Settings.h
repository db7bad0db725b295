// The units and formats screen (form 4): clock, date order, temperature, distance, speed and
// pressure units.
#pragma once

#include <cstdint>

#include "platform/View.h"

struct Settings;

class Format_Settings : public platform::View {
 public:
  // Two-way switch pictures and their captions (left caption: value 0, right caption: value 1).
  static constexpr int Tag_Time_Switch = 11;
  static constexpr int Tag_Date_Switch = 21;
  static constexpr int Tag_Temp_Switch = 31;
  static constexpr int Tag_Distance_Switch = 41;
  // Four-way selectors: segments first..first+3, captions first+4..first+7, one per value 0..3.
  static constexpr int Tag_Speed_First_Segment = 51;
  static constexpr int Tag_Pressure_First_Segment = 61;
  static constexpr int Tag_Back = 80;
  // The rows' titles.
  static constexpr int Tag_Time_Title = 10;
  static constexpr int Tag_Date_Title = 20;
  static constexpr int Tag_Temp_Title = 30;
  static constexpr int Tag_Distance_Title = 40;
  static constexpr int Tag_Speed_Title = 50;
  static constexpr int Tag_Pressure_Title = 60;
  // The caption of a selector's value (0 to 3); a switch's are Switch_Caption's.
  static constexpr int Segment_Caption(int first_segment, int value) {
    return first_segment + 4 + value;
  }

  // The controls in the order a touch tests them.
  enum Control {
    Time_Switch,
    Date_Switch,
    Temp_Switch,
    Distance_Switch,
    Speed_Segment_0,
    Speed_Segment_1,
    Speed_Segment_2,
    Speed_Segment_3,
    Pressure_Segment_0,
    Pressure_Segment_1,
    Pressure_Segment_2,
    Pressure_Segment_3,
    Control_Count
  };

  using View::View;
  const char* className() const override { return "Format_Settings"; }

  // Brings every picture and caption of the interface's format_view into line with the record,
  // whichever object receives it.
  void Set_Format();
  // The touched control changes the record; the screen and the click follow.
  void touchesBegan(const platform::Touch& touch) override;

  // The control whose touch rectangle holds `point` (format_view coordinates) on a screen of that
  // height, or -1 outside every rectangle.
  static int Control_At(platform::Point point, bool tall_screen);
  // Changes the record as a touch on `control` does: a switch toggles, a segment chooses its
  // value.
  static void Apply(Settings& settings, int control);
};
