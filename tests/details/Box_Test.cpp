// The detailed box: set-up, block offsets, snapping after drags, page turns by real touches, and
// opening and closing the enlarged view.
#include "Details_Fixture.h"
#include "home/Main_Form.h"

namespace {

using platform::Point;

// A point inside the small box (frame 6, 210, 150, 173 on the home form).
constexpr Point In_Box{80, 300};

TEST_F(DetailsTest, InitBoxMakesThePagesAndTheEnlargedContainer) {
  Start();
  ASSERT_NE(box().detailed_view_48, nullptr);
  ASSERT_NE(box().detailed_view_15, nullptr);
  EXPECT_EQ(box().detailed_view_48->frame(), (platform::Rect{0, 0, 150, 572}));
  EXPECT_EQ(box().detailed_view_48->tag(), 10);
  EXPECT_EQ(box().detailed_view_15->frame(), (platform::Rect{150, 0, 151, 572}));
  EXPECT_EQ(box().detailed_view_15->tag(), 20);
  EXPECT_EQ(box().detailed_view_48->superview(), &box());
  // Two pages of 150 across. The height lets the last of the eight 48-hour rows reach the top of
  // the 173-high box: 673 - 173 = 500, just past row 7 at 7 * 70 = 490.
  EXPECT_EQ(box().contentSize(), (platform::Size{300, 673}));
  EXPECT_TRUE(box().isDirectionalLockEnabled());
  EXPECT_EQ(box().delegate(), &box());
  ASSERT_NE(box().header_label, nullptr);
  EXPECT_EQ(box().header_label->text(), "48 Hour Forecast");
  ASSERT_NE(box().big_detailed_view, nullptr);
  // The container is held by the small box but lies in the enlarged one, so the drawing calls on
  // box() fill what big() shows.
  EXPECT_EQ(box().big_detailed_view->superview(), &big());
  EXPECT_EQ(box().big_detailed_view->frame(), (platform::Rect{0, 0, 320, 800}));
  EXPECT_EQ(big().delegate(), &box());
  ASSERT_NE(box().shadow_view, nullptr);
  EXPECT_EQ(box().shadow_view->imageName(), "Detailed_Big_Shadow.png");
}

// The step per block depends on the state: 70 down in the small box, where x is 150 times the
// page; 180 down in the enlarged portrait view; 345 across for the graphs and menu forms. Block 5
// thus gives 350, 900 or 1725. Only the rows on the home form store the block in
// home_scroll_block.
TEST_F(DetailsTest, MoveToBlockPicksTheOffsetByFormAndOverlay) {
  struct Case {
    int form, sub_form, page, block;
    Point offset;
    int home_block;  // -1: unchanged
  } cases[] = {
      {Form_Home, Sub_None, 0, 3, {0, 210}, 3},
      {Form_Home, Sub_None, 1, 4, {150, 280}, 4},
      {Form_Home, Sub_Detail_Enlarged, 1, 5, {0, 900}, 5},
      {Form_Options, Sub_None, 1, 2, {150, 140}, -1},
      {Form_Graphs, Sub_Detail_Enlarged, 0, 3, {1035, 0}, -1},
      {Form_Menu, Sub_None, 0, 1, {345, 0}, -1},
  };
  Interface& iface = Start();
  for (const Case& c : cases) {
    iface.settings.active_form = c.form;
    iface.sub_form = c.sub_form;
    iface.settings.main_forecast = c.page;
    iface.home_scroll_block = -1;
    platform::ScrollView target({0, 0, 150, 173});
    box().Move_To_Block(&target, c.block, false);
    EXPECT_EQ(target.contentOffset(), c.offset) << c.form << "/" << c.sub_form;
    EXPECT_EQ(iface.home_scroll_block, c.home_block) << c.form;
  }
  box().Move_To_Block(nullptr, 2, false);  // no box: nothing
}

TEST_F(DetailsTest, SnappingFindsTheBlockOfTheOffset) {
  struct Case {
    const char* name;
    int form, sub_form, page, direction;
    Point from;
    Point to;   // where it settles; `from` when it stays
    int block;  // the stored block; -1 unchanged
  } cases[] = {
      {"row 1 below half", Form_Home, Sub_None, 0, 4, {0, 104}, {0, 70}, 1},
      {"row 2 at half", Form_Home, Sub_None, 0, 3, {0, 105}, {0, 140}, 2},
      {"15-day page row", Form_Home, Sub_None, 1, 4, {150, 999}, {150, 980}, 14},
      {"past the last row", Form_Home, Sub_None, 0, 4, {0, 530}, {0, 530}, -1},
      {"above the top", Form_Home, Sub_None, 0, 3, {0, -20}, {0, -20}, -1},
      {"enlarged portrait", Form_Home, Sub_Detail_Enlarged, 0, 0, {0, 269}, {0, 180}, 1},
      {"enlarged portrait next", Form_Home, Sub_Detail_Enlarged, 0, 0, {0, 270}, {0, 360}, 2},
      {"landscape before threshold", Form_Graphs, Sub_Detail_Enlarged, 0, 0, {516, 0}, {345, 0}, 1},
      {"landscape at threshold", Form_Graphs, Sub_Detail_Enlarged, 0, 0, {517, 0}, {690, 0}, 2},
      {"sideways settles the page", Form_Home, Sub_None, 1, 0, {120, 77}, {150, 77}, -1},
  };
  Interface& iface = Start();
  for (const Case& c : cases) {
    iface.settings.active_form = c.form;
    iface.sub_form = c.sub_form;
    iface.settings.main_forecast = c.page;
    iface.home_scroll_block = -1;
    iface.landscape_scroll_block = -1;
    auto target = std::make_shared<platform::ScrollView>(platform::Rect{0, 0, 150, 173});
    target->setContentSize({6000, 6000});
    target->setContentOffset(c.from);
    // The direction is read from the box although another view is moved. With 3 or 4 the small box
    // settles on a row; with 0 only x settles, on 150 times the page, and y stays between rows, as
    // 77 does.
    box().direction = c.direction;
    box().Move_To_Nearest_Position(target.get(), false);
    Run(0.5);
    EXPECT_EQ(target->contentOffset(), c.to) << c.name;
    int stored = c.form == Form_Home ? iface.home_scroll_block : iface.landscape_scroll_block;
    EXPECT_EQ(stored, c.block) << c.name;
  }
}

TEST_F(DetailsTest, AVerticalDragSettlesOnARow) {
  struct Case {
    double drag;
    double settles;
    int block;
  } cases[] = {{104, 70, 1}, {105, 140, 2}, {20, 0, 0}};
  for (const Case& c : cases) {
    Interface& iface = Start();
    // The finger goes up, so the offset goes down the page; a rest before lifting throws nothing.
    Drag(In_Box, 0, -c.drag, 10, 0.3);
    EXPECT_EQ(box().direction, 4);
    Run(0.5);
    EXPECT_EQ(box().contentOffset(), (Point{0, c.settles})) << c.drag;
    EXPECT_EQ(iface.home_scroll_block, c.block);
    EXPECT_EQ(iface.sub_form, Sub_None);
  }
}

TEST_F(DetailsTest, AFlickDeceleratesAndThenSettlesOnARow) {
  Interface& iface = Start();
  Drag(In_Box, 0, -120, 4, 0);
  Run(3);
  double y = box().contentOffset().y;
  EXPECT_GT(y, 120);
  // How far the throw goes is left open; it must end past the finger's 120 points, on a multiple
  // of 70.
  EXPECT_EQ(static_cast<int>(y) % 70, 0) << y;
  EXPECT_EQ(box().contentOffset().x, 0);
  EXPECT_EQ(iface.home_scroll_block * 70, static_cast<int>(y));
}

TEST_F(DetailsTest, SidewaysDragsTurnThePageOnlyPastHalfAPage) {
  Interface& iface = Start();
  iface.settings.main_forecast = 0;
  // Less than half a page: the box settles back and the page stays.
  Drag(In_Box, -60, 0, 10, 0.3);
  // 60 is under half of the 150-point page, 75; the drags of 100 below are over it.
  Run(0.5);
  EXPECT_EQ(iface.settings.main_forecast, 0);
  EXPECT_EQ(box().contentOffset(), (Point{0, 0}));
  EXPECT_EQ(box().contentSize(), (platform::Size{300, 673}));

  // Past half a page to the 15 days: it opens at its top with the 15-day height.
  Drag(In_Box, 0, -140, 10, 0.3);
  Run(0.5);
  // Row 2 first, so that the jump to the top on turning the page can be seen.
  EXPECT_EQ(box().contentOffset(), (Point{0, 140}));
  Drag(In_Box, -100, 0, 10, 0.3);
  Run(0.5);
  EXPECT_EQ(iface.settings.main_forecast, 1);
  // Seven rows more than the 48 hours: 673 + 7 * 70 = 1163.
  EXPECT_EQ(box().contentSize(), (platform::Size{300, 1163}));
  EXPECT_EQ(box().contentOffset(), (Point{150, 0}));
  EXPECT_EQ(iface.home_scroll_block, 0);

  // And back.
  Drag(In_Box, 100, 0, 10, 0.3);
  Run(0.5);
  EXPECT_EQ(iface.settings.main_forecast, 0);
  EXPECT_EQ(box().contentSize(), (platform::Size{300, 673}));
  EXPECT_EQ(box().contentOffset(), (Point{0, 0}));
}

TEST_F(DetailsTest, TurningToTheFifteenDaysOnATallScreen) {
  Interface& iface = Start(568);
  Drag(In_Box, -100, 0, 10, 0.3);
  Run(0.5);
  EXPECT_EQ(iface.settings.main_forecast, 1);
  EXPECT_EQ(box().contentSize(), (platform::Size{300, 1168}));
}

TEST_F(DetailsTest, ADiagonalDragPinsTheAxisItStartedOn) {
  Interface& iface = Start();
  // Called by hand to start a drag without a finger: it stores the starting offset and clears both
  // axis flags. Each setContentOffset then reaches the box as its own delegate, where the axis is
  // chosen.
  box().scrollViewWillBeginDragging(&box());
  ASSERT_EQ(box().prevOffsetX, 0);
  ASSERT_EQ(box().prevOffsetY, 0);
  ASSERT_FALSE(box().scrollingHorizontally || box().scrollingVertically);
  // Equal movement on both axes decides nothing and pins nothing.
  box().setContentOffset({5, 5});
  EXPECT_FALSE(box().scrollingHorizontally || box().scrollingVertically);
  EXPECT_EQ(box().contentOffset(), (Point{5, 5}));
  // More down than across: vertical, and x goes back to where the drag began.
  box().setContentOffset({8, 30});
  EXPECT_TRUE(box().scrollingVertically);
  EXPECT_EQ(box().contentOffset(), (Point{0, 30}));
  // Nothing is pinned while the enlarged view is open.
  iface.sub_form = Sub_Detail_Enlarged;
  box().setContentOffset({12, 40});
  // The vertical choice was made just before, yet x keeps 12, so the open enlarged view outranks
  // it.
  EXPECT_EQ(box().contentOffset(), (Point{12, 40}));
}

TEST_F(DetailsTest, ATapOpensTheEnlargedViewAtTheShownRowAndASecondTapClosesIt) {
  Interface& iface = Start();
  Set_Forecast(Full_Part(Saturday, 1), Full_Day(Saturday));
  box().Move_To_Block(&box(), 5, false);
  ASSERT_EQ(iface.home_scroll_block, 5);

  Tap(In_Box);
  EXPECT_EQ(iface.sub_form, Sub_Detail_Enlarged) << Hit(In_Box);
  EXPECT_EQ(big().superview(), iface.context_view.get());
  EXPECT_EQ(box().shadow_view->superview(), iface.context_view.get());
  ASSERT_NE(iface.empty_view, nullptr);
  EXPECT_EQ(iface.empty_view->superview(), iface.context_view.get());
  EXPECT_EQ(iface.empty_view->frame(), (platform::Rect{0, 0, 960, 960}));
  EXPECT_DOUBLE_EQ(iface.empty_view->alpha(), 0.8);
  EXPECT_EQ(iface.empty_view->backgroundColor(), platform::Color::black());
  // Backdrop below the enlarged box, the shadow above it.
  const auto& layers = iface.context_view->subviews();
  // Later subviews lie on top, so a higher index means nearer to the viewer. A missing view gives
  // -1, which would pass as lowest; the superview checks above rule that out.
  auto place = [&](platform::View* v) {
    for (size_t i = 0; i < layers.size(); ++i)
      if (layers[i].get() == v) return static_cast<int>(i);
    return -1;
  };
  EXPECT_LT(place(iface.empty_view.get()), place(&big()));
  EXPECT_LT(place(&big()), place(box().shadow_view.get()));
  EXPECT_EQ(big().frame(), (platform::Rect{0, 0, 320, 480}));
  EXPECT_EQ(box().shadow_view->frame(), big().frame());
  EXPECT_EQ(big().contentOffset(), (Point{0, 900}));
  // The first four blocks now, the rest and the content size on the next turn of the loop.
  platform::View* blocks = box().big_detailed_view.get();
  // Tags in the enlarged view are 1100 + 300 * block + the element's own offset: 2050 is element
  // 50 of block 3, 2350 that of block 4.
  EXPECT_NE(Child(blocks, 1100 + 300 * 3 + 50), nullptr);
  EXPECT_EQ(Child(blocks, 1100 + 300 * 4 + 50), nullptr);
  Run(0.02);
  EXPECT_NE(Child(blocks, 1100 + 300 * 7 + 50), nullptr);
  // The last block can reach the top of the 480-high screen: 7 * 180 + 480 = 1740.
  EXPECT_EQ(big().contentSize(), (platform::Size{320, 1740}));

  // A tap on the enlarged view closes it; the small box shows the same row.
  big().Move_To_Block(&big(), 2, false);
  Tap({160, 240});
  EXPECT_EQ(iface.sub_form, Sub_None);
  EXPECT_EQ(big().superview(), nullptr);
  EXPECT_EQ(box().shadow_view->superview(), nullptr);
  EXPECT_EQ(iface.empty_view->superview(), nullptr);
  EXPECT_TRUE(box().stopScrolling);
  // Block 2 was chosen in the enlarged view; the small box takes it over at its own step, 2 * 70 =
  // 140.
  EXPECT_EQ(box().contentOffset(), (Point{0, 140}));
  EXPECT_EQ(iface.home_scroll_block, 2);
}

TEST_F(DetailsTest, TheFifteenDayPageOpensTheFifteenDayBlocks) {
  for (int height : {480, 568}) {
    Interface& iface = Start(height);
    Set_Forecast(Full_Part(Saturday, 1), Full_Day(Saturday));
    iface.settings.main_forecast = 1;
    // What a tap leads to, called directly. For the days the first part holds five blocks, 0 to 4,
    // and the rest up to 14 come on the next turn of the loop.
    box().touchProcess();
    platform::View* blocks = box().big_detailed_view.get();
    EXPECT_NE(Child(blocks, 1100 + 300 * 4 + 50), nullptr);
    EXPECT_EQ(Child(blocks, 1100 + 300 * 5 + 50), nullptr);
    Run(0.02);
    EXPECT_NE(Child(blocks, 1100 + 300 * 14 + 50), nullptr);
    EXPECT_EQ(big().contentSize(), (platform::Size{320, height == 568 ? 2908.0 : 3000.0}));
    EXPECT_EQ(big().frame(), (platform::Rect{0, 0, 320, static_cast<double>(height)}));
  }
}

TEST_F(DetailsTest, TheFullViewsInLandscapeAreWide) {
  struct Case {
    int height;
    bool days;
    platform::Size size;
  } cases[] = {{480, false, {2894, 320}},
               {568, false, {2983, 320}},
               {480, true, {5310, 320}},
               {568, true, {5398, 320}}};
  for (const Case& c : cases) {
    Interface& iface = Start(c.height);
    // The form alone selects the side-by-side layout; the screen is not turned. At height 568 the
    // width is the start of the last block plus one screen: 7 * 345 + 568 = 2983 for the 48 hours,
    // 14 * 345 + 568 = 5398 for the days.
    iface.settings.active_form = Form_Graphs;
    if (c.days)
      box().Show_Forecast_15_Full();
    else
      box().Show_Detailed_48_Full();
    EXPECT_EQ(big().contentSize(), c.size);
  }
}

TEST_F(DetailsTest, WithDoubleTapOnlyTheSecondTapOpensAndAMovedTapNever) {
  Interface& iface = Start();
  iface.settings.double_tap = 1;
  Tap(In_Box);
  EXPECT_EQ(iface.sub_form, Sub_None);
  Tap(In_Box, 2);
  EXPECT_EQ(iface.sub_form, Sub_Detail_Enlarged);
  Tap({160, 240}, 2);
  EXPECT_EQ(iface.sub_form, Sub_None);

  // Back to single taps, so that only the movement can keep the view closed.
  iface.settings.double_tap = 0;
  // A finger that moved a little (too little to drag) is no tap.
  app_->touchDown(In_Box);
  app_->touchMove({In_Box.x + 3, In_Box.y});
  app_->touchUp({In_Box.x + 3, In_Box.y});
  EXPECT_EQ(iface.sub_form, Sub_None);
}

TEST_F(DetailsTest, NothingOpensOverTheInformationBox) {
  Interface& iface = Start();
  iface.sub_form = Sub_Info_Box;
  box().touchProcess();
  EXPECT_EQ(iface.sub_form, Sub_Info_Box);
  EXPECT_EQ(big().superview(), nullptr);
}

TEST_F(DetailsTest, ScrollToNearestWithoutABoxFindsTheHomeBox) {
  Interface& iface = Start();
  box().setContentOffset({0, 130});
  // A vertical direction is needed for a row to be chosen: 130 / 70 is nearer to 2 than to 1, so
  // the box settles at 140.
  box().direction = 4;
  box().ScrollToNearest(nullptr);
  Run(0.5);
  EXPECT_EQ(box().contentOffset(), (Point{0, 140}));
  EXPECT_EQ(iface.home_scroll_block, 2);
}

// Going to the background settles the small box; with something open over the home form it
// stays on the page and row it shows, which are those the settings name.
TEST_F(DetailsTest, GoingToTheBackgroundWithAnOverlayOpenKeepsThePageShown) {
  Interface& iface = Start();
  // The same application serves the three rows, so each must close what it opened before the next
  // begins.
  struct Case {
    const char* what;
    void (*open)(Interface&);
    void (*close)(Interface&);
  };
  // The last row has touchProcess in both places because the same call closes the enlarged view
  // when it is open.
  const Case cases[] = {
      {"information box", [](Interface& i) { i.main_form->Open_Info(); },
       [](Interface& i) { i.main_form->Close_Info_Box(); }},
      {"satellite viewer", [](Interface& i) { i.main_form->Open_Satellite(); },
       [](Interface& i) { i.main_form->Close_Satellite(); }},
      {"enlarged view", [](Interface&) { the_detailed_box()->touchProcess(); },
       [](Interface&) { the_detailed_box()->touchProcess(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the move, which takes x from it: page 1 gives 150, row 3 gives 210.
    iface.settings.main_forecast = 1;
    box().Draw_Forecast_15_View();
    // Settled, as after a page turn: the axis lock of a drag does not hold the move.
    box().stopScrolling = true;
    box().Move_To_Block(&box(), 3, false);
    ASSERT_EQ(box().contentOffset(), (Point{150, 210}));
    c.open(iface);
    Run(0.5);
    // Without an open overlay the trip to the background would check only the plain home form.
    ASSERT_NE(iface.sub_form, Sub_None);
    app_->enterBackground();
    Run(1);
    app_->enterForeground();
    Run(1);
    c.close(iface);
    Run(1);
    EXPECT_EQ(iface.sub_form, Sub_None);
    EXPECT_EQ(iface.settings.main_forecast, 1);
    EXPECT_EQ(box().contentOffset(), (Point{150, 210}));
    EXPECT_EQ(iface.home_scroll_block, 3);
  }
}

}  // namespace
