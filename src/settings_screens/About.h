// The about screen (form 5): version, maker, the store link and the support mail area.
#pragma once

#include "platform/Geometry.h"
#include "platform/View.h"

class About : public platform::View {
 public:
  static constexpr int Tag_Version = 10;
  static constexpr int Tag_Maker = 20;
  static constexpr int Tag_Back = 37;
  static constexpr int Tag_More_Apps = 38;
  static constexpr int Tag_More_Apps_Label = 39;
  // The label of the support mail bar, beside its envelope.
  static constexpr int Tag_Mail_Label = 41;
  // The support mail area, the same on every screen height.
  static constexpr platform::Rect Support_Mail_Area{15, 237, 292, 40};

  using View::View;
  const char* className() const override { return "About"; }

  // A touch in the support mail area clicks and writes the support mail.
  void touchesBegan(const platform::Touch& touch) override;
};
