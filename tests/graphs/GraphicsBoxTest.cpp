// The forecast graphs form: page measures, set-up, date labels, the curve's points, page snapping,
// the direction lock and the taps that open the enlarged detailed box.
#include <gtest/gtest.h>

#include "Graphs_Fixture.h"
#include "details/DetailedBox.h"
#include "platform/render/GraphicsContext.h"

namespace {

using platform::Color;
using platform::Rect;

// Label colours pass through the floats of the colour helper.
void Expect_Color(const Color& actual, const Color& expected, const std::string& what) {
  // A channel such as 0.58 has no exact float form and comes back off by around 1e-8, so an exact
  // comparison could fail; 1e-6 absorbs that and still tells two shades apart.
  EXPECT_NEAR(actual.r, expected.r, 1e-6) << what;
  EXPECT_NEAR(actual.g, expected.g, 1e-6) << what;
  EXPECT_NEAR(actual.b, expected.b, 1e-6) << what;
  EXPECT_NEAR(actual.a, expected.a, 1e-6) << what;
}

// ---- Pure measures --------------------------------------------------------------------------

TEST(GraphGeometry, APageSaysTheRangeOfItsTemperatures) {
  // The range comes from the smallest and largest value wherever they stand in the list: -12 is in
  // the middle of its case. A single value is both ends, and an empty list leaves the title alone
  // with no range after it.
  const struct {
    std::vector<float> values;
    const char* spoken;
  } cases[] = {
      {{41, 45, 52, 47}, "48 Hour Forecast: from 41 to 52 degrees"},
      {{-3, -12, 0}, "48 Hour Forecast: from -12 to 0 degrees"},
      {{7}, "48 Hour Forecast: from 7 to 7 degrees"},
      {{}, "48 Hour Forecast"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GraphicsBox::Spoken_Page("48 Hour Forecast", c.values), c.spoken);
}

TEST(GraphGeometry, TapsMapToColumns) {
  struct Case {
    bool tall;
    int page;
    double x;
    int column;
  };
  // The columns start at x = 21 and the quotient is cut down, not rounded: 68 gives 47 / 48 = 0
  // and 69 gives 48 / 48 = 1. A tall screen divides by 57 on page 0, so its first step is at 78.
  // Page 1 divides by 35 on both screens, stepping at 56. Touches outside are held to the end
  // columns, 0 and 7 or 0 and 14.
  const Case cases[] = {
      {false, 0, 100, 1},  {false, 0, 10, 0},  {false, 0, 21, 0},   {false, 0, 68, 0},
      {false, 0, 69, 1},   {false, 0, 380, 7}, {false, 0, 2000, 7}, {false, 0, -50, 0},
      {false, 1, 500, 13}, {false, 1, 55, 0},  {false, 1, 56, 1},   {false, 1, 540, 14},
      {false, 1, 900, 14}, {true, 0, 100, 1},  {true, 0, 77, 0},    {true, 0, 78, 1},
      {true, 0, 450, 7},   {true, 1, 500, 13},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Graph_Geometry{c.tall}.Column_At(c.x, c.page), c.column)
        << "tall " << c.tall << " page " << c.page << " x " << c.x;
}

// The boundary is 267, the height of the first picture, and not the middle between the resting
// offsets 0 and 287. A fraction below it does not round up: 266.9 is still page 0.
TEST(GraphGeometry, OffsetsSnapToPages) {
  EXPECT_EQ(Graph_Geometry::Page_For_Offset(0), 0);
  EXPECT_EQ(Graph_Geometry::Page_For_Offset(266), 0);
  EXPECT_EQ(Graph_Geometry::Page_For_Offset(266.9), 0);
  EXPECT_EQ(Graph_Geometry::Page_For_Offset(267), 1);
  EXPECT_EQ(Graph_Geometry::Page_For_Offset(287), 1);
}

TEST(GraphGeometry, TemperaturesSpanTheBand) {
  struct Case {
    double t;
    float min, max;
    int y;
  };
  // The band runs from 72 at the minimum to 198 at the maximum, so warmer means a larger y. For 0
  // in -3…2 that is 72 + 126 · 3 / 5 = 147.6, cut to 147. Equal bounds would divide by zero, so
  // they have a case of their own.
  const Case cases[] = {
      {50, 50, 60, 72}, {60, 50, 60, 198}, {55, 50, 60, 135}, {-3, -3, 2, 72},
      {2, -3, 2, 198},  {0, -3, 2, 147},   {40, 40, 40, 135},  // equal: the middle of the band
  };
  for (const Case& c : cases)
    EXPECT_EQ(Graph_Geometry::Point_Y(c.t, c.min, c.max), c.y)
        << c.t << " in " << c.min << "…" << c.max;
}

// Points sit in the middle of their columns: 24 + 7 · 48 = 360, and on the tall screen 28 + 7 · 57
// = 427, with half of 57 cut to 28. The tall picture is 454 wide, two less than eight columns of
// 57, so its width cannot be worked out from the column. The 15-day columns are 35 apart on either
// screen: 17 + 14 · 35 = 507.
TEST(GraphGeometry, ColumnsOfBothScreens) {
  Graph_Geometry small{false}, tall{true};
  EXPECT_EQ(small.Column_48(), 48);
  EXPECT_EQ(tall.Column_48(), 57);
  EXPECT_EQ(small.Picture_Width_48(), 384);
  EXPECT_EQ(tall.Picture_Width_48(), 454);
  EXPECT_EQ(small.Point_X_48(0), 24);
  EXPECT_EQ(small.Point_X_48(7), 360);
  EXPECT_EQ(tall.Point_X_48(7), 427);
  EXPECT_EQ(Graph_Geometry::Point_X_15(0), 17);
  EXPECT_EQ(Graph_Geometry::Point_X_15(14), 507);
  EXPECT_EQ(small.Part_Image_X(2), 132);
  EXPECT_EQ(tall.Part_Image_X(2), 153);
}

// Both results are set afresh even when there is nothing to measure, which leaves the inverted
// pair 1000 and -1000; a caller must not take that for a range. With two series the bounds may
// come from different ones: here 38 from the lows and 70 from the highs.
TEST(GraphGeometry, MinMaxOverOneOrTwoSeries) {
  float lo = 0, hi = 0;
  GraphicsBox::Get_Min_Max({}, nullptr, &lo, &hi);
  EXPECT_EQ(lo, 1000);
  EXPECT_EQ(hi, -1000);
  std::vector<float> high = {60, 70, 65}, low = {40, 52, 38};
  GraphicsBox::Get_Min_Max(high, nullptr, &lo, &hi);
  EXPECT_EQ(lo, 60);
  EXPECT_EQ(hi, 70);
  GraphicsBox::Get_Min_Max(high, &low, &lo, &hi);
  EXPECT_EQ(lo, 38);
  EXPECT_EQ(hi, 70);
}

// ---- Set-up and drawing ---------------------------------------------------------------------

TEST_F(GraphsTest, SetUpFollowsTheStoredPage) {
  for (int height : {480, 568}) {
    for (int page : {0, 1}) {
      Start(height);
      // The stored page has to be in place before Init_Box, which takes the content width and the
      // starting offset from it.
      iface().settings.graphics_forecast_page = page;
      box().Init_Box();
      SCOPED_TRACE(testing::Message() << "height " << height << " page " << page);
      ASSERT_TRUE(box().graphics_view);
      EXPECT_EQ(box().graphics_view->tag(), GraphicsBox::Tag_Graphics_View);
      EXPECT_EQ(box().graphics_view->frame(), (Rect{0, 0, 525, 554}));
      EXPECT_EQ(box().graphics_view->superview(), &box());
      // The box is its own scroll delegate, which is why the paging tests call the delegate
      // methods on the box and pass the box itself.
      EXPECT_EQ(box().delegate(), &box());
      EXPECT_TRUE(box().isDirectionalLockEnabled());
      double narrow = height == 568 ? 454 : 384;
      // Only page 0 depends on the screen. Page 1 is 565 wide on both, the 525 of the picture with
      // 20 on each side, and the height of 554 is 287 + 267, both pictures with the gap between
      // them.
      EXPECT_EQ(box().contentSize(), (platform::Size{page ? 565 : narrow, 554}));
      EXPECT_EQ(box().contentOffset(), (platform::Point{0, page ? 287.0 : 0.0}));
    }
  }
}

TEST_F(GraphsTest, PicturesAndRegionOfTheCurrentCity) {
  for (int height : {480, 568}) {
    // A screen scale of 2 makes the picture's pixel size differ from its frame, so the checks
    // below can tell points from pixels: 267 points high is 534 pixels.
    Start(height, 2);
    Give_Forecast();
    Show_Graphs();
    SCOPED_TRACE(height);
    double w48 = height == 568 ? 454 : 384;
    ASSERT_TRUE(picture(GraphicsBox::Tag_Picture_48));
    ASSERT_TRUE(picture(GraphicsBox::Tag_Picture_15));
    EXPECT_EQ(picture(GraphicsBox::Tag_Picture_48)->frame(), (Rect{20, 0, w48, 267}));
    EXPECT_EQ(picture(GraphicsBox::Tag_Picture_15)->frame(), (Rect{20, 287, 525, 267}));
    auto image = picture(GraphicsBox::Tag_Picture_48)->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), w48 * 2);
    EXPECT_EQ(image->pixelHeight(), 534);
    auto* name = iface().forecast->viewWithTag<platform::Label>(GraphicsBox::Tag_City_Name);
    auto* region = iface().forecast->viewWithTag<platform::Label>(GraphicsBox::Tag_Region);
    ASSERT_TRUE(name && region);
    EXPECT_EQ(name->text(), iface().cities->City_Name(0).value_or("?"));
    std::string state = iface().cities->State(0).value_or("");
    std::string country = iface().cities->Country(0).value_or("");
    // The state is put in front of the country only when there is one, so no stray comma appears
    // for cities without a state.
    EXPECT_EQ(region->text(), state.empty() ? country : state + ", " + country);

    // A redraw replaces the pictures instead of adding new views.
    size_t views = content().subviews().size();
    box().Draw_Forecast();
    EXPECT_EQ(content().subviews().size(), views);
    EXPECT_NE(picture(GraphicsBox::Tag_Picture_48)->image(), image);
  }
}

TEST_F(GraphsTest, DateLabelsWithWeekendColours) {
  Start();
  Give_Forecast();
  Show_Graphs();
  const Color weekend{1, 0.58, 0.58, 1};
  // Day parts 0-3 are on Saturday, 4-7 on Sunday; days 0 and 1 are the weekend, 2 a Monday.
  platform::Label* date = label(GraphicsBox::Tag_Date_48);
  // Tags go up by 10 for each column, so + 40 is day part 4, the first on Sunday. Its x follows
  // the same index: 20 + 4 · 48 = 212.
  platform::Label* weekday = label(GraphicsBox::Tag_Weekday_48 + 40);
  ASSERT_TRUE(date && weekday);
  EXPECT_EQ(date->text(), "6 Dec");
  EXPECT_EQ(weekday->text(), "Sun");
  EXPECT_EQ(date->frame(), (Rect{20, 220, 48, 14}));
  EXPECT_EQ(weekday->frame(), (Rect{212, 234, 48, 14}));
  EXPECT_TRUE(date->adjustsFontSizeToFitWidth());
  EXPECT_FALSE(weekday->adjustsFontSizeToFitWidth());
  Expect_Color(date->textColor(), weekend, "date of a Saturday");
  EXPECT_EQ(date->font(), (platform::Font{"Helvetica-Bold", 12}));
  EXPECT_EQ(date->minimumFontSize(), 9);
  EXPECT_EQ(date->shadowOffset(), (platform::Size{1, 1}));
  // Day part 2 has part_of_day 2 % 4 + 1 = 3 in the fixture, which selects the evening picture; x
  // = 132 is what Part_Image_X(2) gives on the small screen.
  auto* part = picture(GraphicsBox::Tag_Part_Image_48 + 20);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->frame(), (Rect{132, 248, 18, 18}));
  EXPECT_EQ(part->imageName(), "Evening.png");

  struct Case {
    int tag;
    std::string text;
    Rect frame;
    double size;
    bool weekend;
  };
  // Each day's x is 20 + 35 · day, so day 14 stands at 510. It is 20 December, a Saturday again,
  // which shows that the colour follows the date and not the first two columns.
  const Case days[] = {
      {GraphicsBox::Tag_Day_15, "6", {20, 515, 35, 14}, 12, true},
      {GraphicsBox::Tag_Month_15 + 10, "Dec", {55, 527, 35, 13}, 11, true},
      {GraphicsBox::Tag_Weekday_15 + 20, "Mon", {90, 540, 35, 13}, 11, false},
      {GraphicsBox::Tag_Day_15 + 140, "20", {510, 515, 35, 14}, 12, true},
  };
  for (const Case& c : days) {
    platform::Label* l = label(c.tag);
    ASSERT_TRUE(l) << c.tag;
    EXPECT_EQ(l->text(), c.text) << c.tag;
    EXPECT_EQ(l->frame(), c.frame) << c.tag;
    EXPECT_EQ(l->font().size, c.size) << c.tag;
    EXPECT_TRUE(l->adjustsFontSizeToFitWidth()) << c.tag;
    Expect_Color(l->textColor(), c.weekend ? weekend : Color::white(), std::to_string(c.tag));
  }

  // The same labels turn white again when the dates move to weekdays, and show nothing when the
  // date is missing; the part-of-day picture stays as it was.
  std::shared_ptr<CityRecord> city = iface().cities->City_Pointer(0);
  // The reference edits the city's own record, so the next Draw_Forecast sees the new dates
  // without another forecast being given.
  auto& parts = (*city)["forecast_48_hours"].array();
  for (int i = 0; i < 8; ++i)
    parts[static_cast<size_t>(i)]["date_time"] = platform::Value(Saturday + 2 * Day + 8 * 3600);
  // The erasing has to follow the loop, which would otherwise write a date back into part 2.
  parts[2].dict().erase("date_time");
  parts[2].dict().erase("part_of_day");
  box().Draw_Forecast();
  EXPECT_EQ(label(GraphicsBox::Tag_Date_48)->text(), "8 Dec");
  EXPECT_EQ(label(GraphicsBox::Tag_Date_48)->textColor(), Color::white());
  EXPECT_EQ(label(GraphicsBox::Tag_Weekday_48 + 40)->textColor(), Color::white());
  EXPECT_EQ(label(GraphicsBox::Tag_Date_48 + 20)->text(), "");
  EXPECT_EQ(label(GraphicsBox::Tag_Weekday_48 + 20)->text(), "");
  EXPECT_EQ(picture(GraphicsBox::Tag_Part_Image_48 + 20)->imageName(), "Evening.png");
}

TEST_F(GraphsTest, CurvePointsSpanTheBand) {
  Start();
  // Equal day parts except one 10 degrees higher: lowest at 72, highest at 198.
  Give_Forecast({50, 50, 50, 60, 50, 50, 50, 50});
  Show_Graphs();
  // The points are in the picture's own coordinates, so the first column is at 24, without the 20
  // by which the picture is inset in the view.
  platform::GraphicsContext gc({384, 267}, false, 1);
  ASSERT_TRUE(box().Draw_Graph_Points_48(gc));
  ASSERT_EQ(box().lines.size(), 1u);
  const auto& points = *box().lines[0]->points();
  ASSERT_EQ(points.size(), 9u);
  EXPECT_EQ(points[0].x, -24);  // the leading point, one column before the first
  EXPECT_EQ(points[0].y, 72);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(points[static_cast<size_t>(i) + 1].x, 24 + 48 * i);
    EXPECT_EQ(points[static_cast<size_t>(i) + 1].y, i == 3 ? 198 : 72) << i;
  }

  // The 15-day curve ends holding the low series, on one shared range with the highs.
  ASSERT_TRUE(box().Draw_Graph_Points_15(gc));
  ASSERT_EQ(box().lines.size(), 1u);
  const auto& low = *box().lines[0]->points();
  ASSERT_EQ(low.size(), 16u);
  // One column before the first: 17 - 35 = -18. With this leading point the fifteen days make
  // sixteen points.
  EXPECT_EQ(low[0].x, -18);
  EXPECT_EQ(low[15].x, 507);
  // In the fixture a day's low is at most base - 4 and its high is base + 8, so no low can reach
  // the shared maximum. Scaled on their own, the lows would touch 198.
  for (const auto& p : low) {
    EXPECT_GE(p.y, 72);
    EXPECT_LT(p.y, 198);  // the highs hold the top of the range
  }
}

TEST_F(GraphsTest, WithoutAReceivedForecastOnlyIconsAndPrecipitation) {
  Start();
  Show_Graphs();
  // No Give_Forecast here, so the update time is still -1. Both point methods then return false
  // and add no curve, while the picture view is made all the same.
  ASSERT_EQ(iface().cities->Last_Update_Forecast(0), -1);
  platform::GraphicsContext gc({525, 267}, false, 1);
  EXPECT_FALSE(box().Draw_Graph_Points_48(gc));
  EXPECT_FALSE(box().Draw_Graph_Points_15(gc));
  EXPECT_TRUE(box().lines.empty());
  EXPECT_TRUE(picture(GraphicsBox::Tag_Picture_15));
}

// ---- Paging ---------------------------------------------------------------------------------

TEST_F(GraphsTest, SnapsToTheNearerPage) {
  struct Case {
    double x, y;
    int page;
    platform::Point offset;
    double width;
  };
  // The page is chosen by y alone. Page 1 keeps the sideways position, as with x = 60, while page
  // 0 goes back to x = 0 and to the narrow content.
  const Case cases[] = {
      {0, 266, 0, {0, 0}, 384},     {0, 267, 1, {0, 287}, 565}, {0, 10, 0, {0, 0}, 384},
      {60, 400, 1, {60, 287}, 565}, {100, 200, 0, {0, 0}, 384},  // the content narrows only after
                                                                 // the retry
  };
  for (const Case& c : cases) {
    Start();
    Give_Forecast();
    Show_Graphs();
    // The wide content of page 1 is set first, so that sideways offsets such as 60 and 100 have
    // room and the narrowing to 384 can be seen.
    box().setContentSize({565, 554});
    box().stopScrolling = true;  // placed as a drag would leave it, without the lock
    box().setContentOffset({c.x, c.y});
    box().Move_To_Nearest_Position();
    Run(1.2);
    SCOPED_TRACE(testing::Message() << "from " << c.x << ", " << c.y);
    EXPECT_EQ(iface().settings.graphics_forecast_page, c.page);
    EXPECT_EQ(box().contentOffset(), c.offset);
    EXPECT_EQ(box().contentSize().width, c.width);
  }
}

TEST_F(GraphsTest, DirectionLockHoldsTheOtherAxis) {
  Start();
  Give_Forecast();
  Show_Graphs();
  box().stopScrolling = true;
  box().setContentOffset({40, 287});
  // The start of a drag records the offset (40, 287) and releases the lock's bypass; the later
  // moves are judged against that point.
  box().scrollViewWillBeginDragging(&box());
  EXPECT_FALSE(box().stopScrolling);
  box().setContentOffset({43, 290});  // equal steps decide nothing
  EXPECT_FALSE(box().scrollingHorizontally || box().scrollingVertically);
  // Now x has not moved and y has moved by 47, so the drag becomes vertical. From here x is held
  // at its starting 40, whatever offset is asked for.
  box().setContentOffset({40, 240});
  EXPECT_TRUE(box().scrollingVertically);
  box().setContentOffset({90, 200});
  EXPECT_EQ(box().contentOffset(), (platform::Point{40, 200}));

  // A new drag starts from (40, 200) and decides again: 30 across against 5 down is horizontal.
  // The held y is the starting 200, not the 205 of the deciding move.
  box().scrollViewWillBeginDragging(&box());
  box().setContentOffset({70, 205});
  EXPECT_TRUE(box().scrollingHorizontally);
  box().setContentOffset({80, 150});
  EXPECT_EQ(box().contentOffset(), (platform::Point{80, 200}));

  // The box's own snapping is not locked; a drag that ends snaps.
  box().scrollViewDidEndDragging(&box(), false);
  EXPECT_TRUE(box().stopScrolling);
  Run(1.2);
  EXPECT_EQ(box().contentOffset(), (platform::Point{0, 0}));
  EXPECT_EQ(iface().settings.graphics_forecast_page, 0);
}

TEST_F(GraphsTest, ADragLetGoOfInMotionSnapsToItsPageAtOnce) {
  struct Case {
    const char* what;
    double start_y;  // the content offset before the drag
    double finger;   // how far the finger moves down (negative: up)
    int steps;       // of 1/60 s
    double page_y;   // where the content comes to rest
    int page;
  };
  // The finger moves against the offset: the pull goes from 287 to about 137, under the boundary
  // of 267. The flick covers only some 200, also short of 267, but does so in 0.1 s and must still
  // turn the page, so distance alone does not decide.
  for (const Case& c : {Case{"slow pull from the 15-day page", 287, 150, 40, 0, 0},
                        Case{"small slow push on the 48-hour page", 0, -30, 30, 0, 0},
                        Case{"flick up from the 48-hour page", 0, -200, 6, 287, 1}}) {
    Start();
    Give_Forecast();
    Show_Graphs();
    box().setContentSize({565, 554});
    box().setContentOffset({0, c.start_y});
    iface().settings.graphics_forecast_page = c.start_y > 0 ? 1 : 0;
    platform::Point o = box().originOnScreen();
    // A downward drag starts near the top and an upward one lower down, so the whole path stays
    // over the box: 40 to 190, or 240 to 40.
    platform::Point from{o.x + 200, o.y + (c.finger > 0 ? 40 : 240)};
    app().touchDown(from);
    for (int i = 1; i <= c.steps; ++i) {
      // The clock moves on before each touch, which gives the drag its speed; without it all moves
      // would fall on one instant.
      Run(1.0 / 60);
      app().touchMove({from.x, from.y + c.finger * i / c.steps});
    }
    app().touchUp({from.x, from.y + c.finger});
    // The snap's own animation takes 0.3 s; the deceleration alone would take seconds.
    Run(0.4);
    EXPECT_EQ(box().contentOffset(), (platform::Point{0, c.page_y})) << c.what;
    EXPECT_FALSE(box().isDecelerating()) << c.what;
    EXPECT_EQ(iface().settings.graphics_forecast_page, c.page) << c.what;
    // A second look later on shows that nothing still running carries the content away from its
    // page.
    Run(1);
    EXPECT_EQ(box().contentOffset(), (platform::Point{0, c.page_y})) << c.what;
  }
}

// One notch of the wheel turns the page the way it went, and the page stays: a wheel's small move
// is no drag to spring back from.
TEST_F(GraphsTest, OneWheelNotchTurnsThePage) {
  Start();
  Give_Forecast();
  Show_Graphs();
  box().setContentSize({565, 554});
  box().setContentOffset({0, 0});
  iface().settings.graphics_forecast_page = 0;
  platform::Point o = box().originOnScreen();
  platform::Point over{o.x + 200, o.y + 100};
  // Each notch starts from the page the one before it left. Only the sign matters: 1.0 turns the
  // page just as 40.0 does.
  for (double notch : {40.0, -40.0, 1.0}) {
    app().scrollWheel(over, 0, notch);
    Run(1);
    double page_y = notch > 0 ? 287 : 0;
    EXPECT_EQ(box().contentOffset(), (platform::Point{0, page_y})) << notch;
    EXPECT_EQ(iface().settings.graphics_forecast_page, notch > 0 ? 1 : 0) << notch;
  }
}

// ---- Taps -----------------------------------------------------------------------------------

class GraphsTapTest : public GraphsTest {
 protected:
  // A touch at content point (x, y) of the box.
  platform::Touch At(double x, double y, int taps = 1) {
    // Content points become screen points by taking off the scroll offset: with the box at offset
    // (100, 287), content (500, 400) lies (400, 113) from the box's corner.
    platform::Point o = box().originOnScreen();
    platform::Point offset = box().contentOffset();
    platform::Touch t;
    t.screen_location = {o.x + x - offset.x, o.y + y - offset.y};
    t.tap_count = taps;
    return t;
  }
  // The touch ends where it began with no move between, and the clock then runs on so that what
  // the tap started can finish before the checks.
  void Tap(double x, double y, int taps = 1) {
    platform::Touch t = At(x, y, taps);
    box().touchesBegan(t);
    box().touchesEnded(t);
    Run(0.6);
  }
  // The sub-form alone is not enough: the big box must also exist and hang in the context view, or
  // it would be open in name only.
  bool Enlarged_Open() {
    DetailedBox* big = the_detailed_big_box();
    return iface().sub_form == Sub_Detail_Enlarged && big &&
           big->superview() == iface().context_view.get();
  }
};

TEST_F(GraphsTapTest, TapOpensTheEnlargedBlockOfTheColumn) {
  struct Case {
    int page;
    double x;
    int block;
  };
  const Case cases[] = {{0, 100, 1}, {0, 10, 0}, {1, 500, 13}, {1, 40, 0}};
  for (const Case& c : cases) {
    Start();
    Give_Forecast();
    iface().settings.graphics_forecast_page = c.page;
    Show_Graphs();
    box().Init_Box();
    // Scrolled sideways by 100, the tap at content x = 500 is at 400 on the screen. Only the
    // content position gives block (500 - 21) / 35 = 13; the screen position would give 10.
    if (c.page == 1) box().setContentOffset({100, 287});
    Tap(c.x, c.page ? 400 : 100);
    SCOPED_TRACE(testing::Message() << "page " << c.page << " x " << c.x);
    ASSERT_TRUE(Enlarged_Open());
    DetailedBox* big = the_detailed_big_box();
    EXPECT_EQ(big->frame(), (Rect{0, 0, 480, 320}));
    // Blocks are 345 wide, so block 13 is at 4485.
    EXPECT_EQ(big->contentOffset().x, 345.0 * c.block);
    EXPECT_EQ(iface().empty_view->frame(), (Rect{0, 0, 960, 960}));
    EXPECT_DOUBLE_EQ(iface().empty_view->alpha(), 0.8);
    EXPECT_EQ(iface().empty_view->superview(), iface().context_view.get());
    auto shadow = the_detailed_box()->shadow_view;
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->frame(), big->frame());
    EXPECT_EQ(dynamic_cast<platform::ImageView*>(shadow.get())->imageName(),
              "Detailed_Big_Shadow_Landscape.png");
    // Backdrop, then the box, then its shadow, on top of the form.
    const auto& views = iface().context_view->subviews();
    // The size is checked first because the indexes below are unsigned and would wrap round on a
    // shorter list.
    ASSERT_GE(views.size(), 3u);
    EXPECT_EQ(views[views.size() - 1], shadow);
    EXPECT_EQ(views[views.size() - 2].get(), big);
    EXPECT_EQ(views[views.size() - 3], iface().empty_view);
  }
}

TEST_F(GraphsTapTest, TallScreenWidensTheEnlargedBox) {
  Start(568);
  Give_Forecast();
  iface().settings.graphics_forecast_page = 0;
  Show_Graphs();
  box().Init_Box();
  Tap(100, 100);
  ASSERT_TRUE(Enlarged_Open());
  EXPECT_EQ(the_detailed_big_box()->frame(), (Rect{0, 0, 568, 320}));
  EXPECT_EQ(the_detailed_big_box()->contentOffset().x, 345.0);  // (100 - 21) / 57 = 1
}

TEST_F(GraphsTapTest, MovedTouchOpensNothing) {
  Start();
  Give_Forecast();
  Show_Graphs();
  platform::Touch t = At(100, 400);
  box().touchesBegan(t);
  // The moved touch has the same position as the first one, so the move event itself is what
  // cancels the tap, not a distance.
  box().touchesMoved(t);
  box().touchesEnded(t);
  Run(0.6);
  EXPECT_EQ(iface().sub_form, Sub_None);
}

TEST_F(GraphsTapTest, DoubleTapSettingOpensOnlyOnASecondTapWithoutSnapping) {
  Start();
  Give_Forecast();
  iface().settings.double_tap = 1;
  Show_Graphs();
  // 250 is neither page's resting offset, so snapping would show as a jump to 0.
  box().setContentOffset({0, 250});
  Tap(100, 300);
  EXPECT_EQ(iface().sub_form, Sub_None);
  EXPECT_EQ(box().contentOffset().y, 250);

  Tap(100, 300, 2);
  EXPECT_TRUE(Enlarged_Open());
  EXPECT_EQ(box().contentOffset().y, 250);  // no snapping
}

}  // namespace
