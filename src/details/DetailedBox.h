// The scrolling two-page detailed forecast box of the home form (48 hours, 15 days) and its
// enlarged view; the class of both detailed_box and detailed_big_box.
#pragma once

#include <memory>

#include "platform/ScrollView.h"

class DetailedBox : public platform::ScrollView, public platform::ScrollViewDelegate {
 public:
  using ScrollView::ScrollView;
  const char* className() const override { return "DetailedBox"; }

  // Will set up the page containers, the block container and the scroll delegates.
  void Init_Box();
  // Will scroll `box` to block `block`.
  void Move_To_Block(platform::ScrollView* box, int block, bool animated);
  // Will snap `box` (nullptr: the home form's tag-90 view) to the nearest block.
  void ScrollToNearest(platform::ScrollView* box);

  // The shadow laid under the enlarged view while it is open.
  std::shared_ptr<platform::View> shadow_view;
};
