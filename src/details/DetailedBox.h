// The scrolling two-page detailed forecast box of the home form (48 hours, 15 days) and its
// enlarged view; the class of both detailed_box and detailed_big_box.
#pragma once

#include <memory>
#include <string>

#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/ScrollView.h"

// Geometry of the small box and of the enlarged view, in points.
constexpr int Detailed_Page_Width = 150;
constexpr int Detailed_Row_Pitch = 70;
constexpr int Detailed_Big_Pitch_Portrait = 180;
constexpr int Detailed_Big_Pitch_Landscape = 345;
constexpr int Detailed_Half_Page = 75;
constexpr int Detailed_Rows_48 = 8;
constexpr int Detailed_Rows_15 = 15;

// Tags of the page containers inside the small box.
constexpr int Tag_Detailed_View_48 = 10;
constexpr int Tag_Detailed_View_15 = 20;

// Tags of the elements the drawings place in the containers.
constexpr int Tag_Page_Header_Image = 1000;
constexpr int Tag_Page_Header_Label = 1020;
constexpr int Tag_First_Row = 1100;
constexpr int Tag_Row_Step = 100;
constexpr int Tag_Block_Step = 300;
constexpr int Tag_Last_Row_48 = 1870;    // elements above it in the 48-hour page are stale
constexpr int Tag_Last_Block_48 = 3380;  // elements above it in the enlarged 48-hour view are stale

class DetailedBox : public platform::ScrollView, public platform::ScrollViewDelegate {
 public:
  using ScrollView::ScrollView;
  const char* className() const override { return "DetailedBox"; }

  // One-time set-up of the small box's pages, the enlarged box's container and the delegates.
  void Init_Box();
  // Stores the page (0 = 48 hours, 1 = 15 days) in main_forecast and refreshes the options screen.
  void Switch_Page(int page);
  // Scrolls `box` to block `block`; nothing when there is no box.
  void Move_To_Block(platform::ScrollView* box, int block, bool animated);
  // Snaps `box` after a drag; toTop: the page has just changed and opens at its first row.
  void Move_To_Nearest_Position(platform::ScrollView* box, bool toTop);
  // Classifies the finished drag and turns the small box's page; answers whether it turned.
  bool Get_Direction(platform::ScrollView* box);
  // Snaps `box` (nullptr: the home form's tag-90 view) to the nearest block.
  void ScrollToNearest(platform::ScrollView* box);

  // Final content size of the enlarged view and its remaining blocks.
  void Show_Detailed_48_Full();
  void Show_Forecast_15_Full();
  // Opens the enlarged view when nothing is open over the home form, closes it when it is open.
  void touchProcess();
  void touchBegan(platform::Point location, int count);
  void touchEnded(platform::Point location, int count);

  // Whether the date falls on a Saturday or a Sunday in the device's time zone.
  static bool Is_Weekend(double date);
  // The common label style: clear background, black shadow (1, 1), shrinking down to 9 points.
  static void Label_Std_Properties(platform::Label* label, double size,
                                   const platform::Color& color, int alignment,
                                   const std::string& font_name);

  // The 48-hour page of the small box, and the enlarged 48-hour blocks 0…3 (first) or 4…7.
  void Draw_Detailed_48_View();
  void Draw_Detailed_48_Big_View(bool first);
  // The 15-day page of the small box, and the enlarged days 0…4 (first) or 5…14.
  void Draw_Forecast_15_View();
  void Draw_Forecast_15_Big_View(bool first);

  // Scroll delegate (detailed_box serves both boxes).
  void scrollViewWillBeginDragging(platform::ScrollView* box) override;
  void scrollViewDidScroll(platform::ScrollView* box) override;
  void scrollViewDidEndDragging(platform::ScrollView* box, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(platform::ScrollView* box) override;

  void touchesBegan(const platform::Touch& touch) override;
  void touchesMoved(const platform::Touch& touch) override;
  void touchesEnded(const platform::Touch& touch) override;
  void touchesCancelled(const platform::Touch& touch) override;
  void describe(platform::Dict& out) const override;

  platform::View* header_view = nullptr;
  platform::Label* header_label = nullptr;
  std::shared_ptr<platform::View> detailed_view_48;
  std::shared_ptr<platform::View> detailed_view_15;
  std::shared_ptr<platform::View> big_detailed_view;
  // The shadow laid over the enlarged view while it is open.
  std::shared_ptr<platform::ImageView> shadow_view;

  bool touch_down = false;
  int direction = 0;  // 0 none, 1 offset x fell, 2 x rose, 3 y fell, 4 y rose
  int originalTouch_x = 0;
  int originalTouch_y = 0;
  bool scrollingVertically = false;
  bool scrollingHorizontally = false;
  int prevOffsetX = 0;
  int prevOffsetY = 0;
  bool stopScrolling = false;
};
