// A small box over the whole screen that shows a text with a spinning wheel while the server is
// asked something, then a completion text, and goes away by itself.
#pragma once

#include <memory>
#include <string>

#include "platform/Later.h"

namespace platform {
class View;
class Label;
class ActivityIndicator;
}  // namespace platform

class Activity_Overlay {
 public:
  // Seconds the completion text stays on screen.
  static constexpr double Done_Time = 1.0;
  // Tags inside the box, for the driver and the tests.
  static constexpr int Tag_Text = 1;
  static constexpr int Tag_Wheel = 2;

  Activity_Overlay();
  ~Activity_Overlay();
  Activity_Overlay(const Activity_Overlay&) = delete;
  Activity_Overlay& operator=(const Activity_Overlay&) = delete;

  // Puts the box on top of the window with the text and a turning wheel.
  void Show(const std::string& text);
  // Replaces the text by the completion text, stops the wheel and takes the box away shortly.
  void Show_Done(const std::string& text);
  // Takes the box away at once.
  void Hide();

  bool Is_Shown() const;
  std::string Text() const;

 private:
  void Build();

  std::shared_ptr<platform::View> box_;
  platform::Label* label_ = nullptr;
  platform::ActivityIndicator* wheel_ = nullptr;
  // Bumped by every Show and Hide, so that the delayed removal of an older Show_Done does nothing.
  unsigned generation_ = 0;
  platform::Lifetime lifetime_;
};
