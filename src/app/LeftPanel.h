// The landscape carousel strip along the left edge of the graphs form.
#pragma once

#include "platform/View.h"

// Its touch handlers (Move_Location_From:, Move_Location_To:, Release_Location:) come with the
// carousel; until then touches go up the tree.
class LeftPanel : public platform::View {
 public:
  using View::View;
  const char* className() const override { return "LeftPanel"; }
};
