// The tutorial overlay: a speech bubble, a text and a pointing hand over the element to try.
#pragma once

#include <string>

#include "platform/AlertView.h"
#include "platform/Geometry.h"
#include "platform/ScrollView.h"
#include "platform/View.h"

class Hints : public platform::View,
              public platform::AlertViewDelegate,
              public platform::ScrollViewDelegate {
 public:
  using View::View;
  const char* className() const override { return "Hints"; }

  // Subviews of the overlay.
  static constexpr int Tag_Bubble = 10;
  static constexpr int Tag_Hand = 20;
  static constexpr int Tag_Text = 30;
  static constexpr int Tag_Text_Shadow = 40;
  // Made in code: a control over the step's touch rectangle for a keyboard or a screen reader.
  static constexpr int Tag_Touch_Target = 50;

  // The steps; Last_Step + 1 means the tutorial has been walked through.
  static constexpr int First_Step = 0;
  static constexpr int Rotate_Step = 5;
  static constexpr int Graphs_Step = 6;
  static constexpr int Finished_Step = 7;

  // What one step shows and where a touch advances it.
  struct Step {
    const char* text;
    const char* double_tap_text;  // nullptr: the same text with double tap
    platform::Point bubble;
    bool has_hand;
    platform::Point hand;
    platform::Rect touch;
  };
  // The step `step` (0 … 6), or nullptr outside that range.
  static const Step* Step_At(int step);
  // The English text of a step as the settings choose it (before the lookup).
  static std::string Step_Text(int step, bool double_tap);

  // Clears the state, starts the hand animation and sets the fonts of 30 and 40.
  void Init_Hint();
  // Shows the current step when the tutorial is wanted, allowed and fits the form.
  void Show_Hint();
  // Takes the overlay out of its container; no hint is present afterwards.
  void Hide_Hint();
  // Goes to the next step; after the last one the tutorial ends and the end question follows.
  void Next_Hint();
  bool Is_Hint() const { return hint_present; }
  // While a tutorial runs only the rotation step allows turning; otherwise the device may turn.
  bool Can_Rotate() const;
  // Hides the hint and advances when the rotation step is current.
  void Rotated_To_Landscape();
  // The end question: "see this tutorial next time?".
  void Ask_Tutorial();
  // An update failed for good: the tutorial waits to start again from its first step.
  void Update_Failed();

  void alertViewDidDismissWithButtonIndex(platform::AlertView* alert, int index) override;
  // The shadow text follows the scroll position of the text.
  void scrollViewDidScroll(platform::ScrollView* scroll) override;

  // A touch in the step's area performs its action and advances; every touch stops here.
  void touchesBegan(const platform::Touch& touch) override;
  void touchesMoved(const platform::Touch&) override {}
  void touchesEnded(const platform::Touch&) override {}
  void touchesCancelled(const platform::Touch&) override {}

  void describe(platform::Dict& out) const override;

  platform::Rect touch_area;
  bool hint_present = false;
  bool can_rotate = false;

 private:
  // The control over the touch rectangle, named `text` (English), shown while the step has one.
  void Place_Touch_Target(const std::string& text);
  // What a touch in the area of `step` does for the user.
  static void Perform_Step_Action(int step);
};
