// Touches and scrolling at their edges: paging ends, alerts and removals in the middle of a touch,
// table rows changing under the finger, and the JSON the driver writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Driver.h"
#include "platform/ScrollView.h"
#include "platform/TableView.h"

using namespace platform;

namespace {

// Plays touches into an Application point by point and checks what views, delegates and alerts
// make of them when something changes in mid-touch. The fixture owns the application on a virtual
// clock, and a test adds its views to the window, presses, moves and lifts, then runs the loop so
// that decelerations, animations and fades can end. Small recording delegates and a list-backed
// data source hold what the assertions read. The table fixture builds on this one, and a last test
// covers JSON text by itself.
class TouchEdgeTest : public ::testing::Test {
 protected:
  // A member, so each test starts with a fresh application at time 0.
  Application app{std::make_unique<VirtualClock>(0), 480, 1};

  // Presses and moves in equal steps of a sixtieth of a second but does not lift, so the caller
  // can act in mid-drag or lift by itself. The number of steps sets the speed: 60 points in 20
  // steps take a third of a second, or 180 points a second.
  void drag(Point from, Point to, int steps) {
    app.touchDown(from);
    for (int i = 1; i <= steps; ++i) {
      // Time passes before each move; without it the moves would share one moment and the drag
      // would have no measurable speed.
      app.loop().runFor(1.0 / 60);
      double t = static_cast<double>(i) / steps;
      app.touchMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
  }
};

// Keeps the callbacks in the order they come, so that a test can compare the whole sequence and
// notice a missing, repeated or misplaced one.
class PagingDelegate : public ScrollViewDelegate {
 public:
  std::vector<std::string> events;
  std::vector<double> stopped_at;
  void scrollViewWillBeginDragging(ScrollView*) override { events.push_back("begin"); }
  void scrollViewDidEndDragging(ScrollView*, bool decelerate) override {
    events.push_back(decelerate ? "end-decelerate" : "end");
  }
  void scrollViewDidEndDecelerating(ScrollView* s) override {
    events.push_back("stopped");
    // The offset is read inside the callback, which shows whether the page was already exact when
    // the end was reported.
    stopped_at.push_back(s->contentOffset().x);
  }
  void scrollViewDidEndScrollingAnimation(ScrollView*) override { events.push_back("animation"); }
};

TEST_F(TouchEdgeTest, APageSettlesBeforeItsDecelerationEndsAndOnlyOnce) {
  // Half a page is 160 points. The first drag covers 200 at about 120 points a second and passes
  // it by distance. The second covers only 80 but at about 1200 a second, so its speed turns the
  // page. The third covers 40 at about 120 a second and has neither.
  struct Case {
    double to_x;  // where the finger lifts, starting at 300
    int steps;
    double page;
  } cases[] = {
      {100, 100, 320},  // slow drag past half a page
      {220, 4, 320},    // quick flick of less than half
      {260, 20, 0},     // slow short drag falls back
  };
  for (const auto& c : cases) {
    auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 320, 100});
    scroll->setContentSize({960, 100});
    scroll->setPagingEnabled(true);
    PagingDelegate delegate;
    scroll->setDelegate(&delegate);
    app.window()->addSubview(scroll);
    drag({300, 50}, {c.to_x, 50}, c.steps);
    app.touchUp({c.to_x, 50});
    app.loop().runFor(2);
    EXPECT_EQ(scroll->contentOffset().x, c.page) << c.to_x;
    EXPECT_FALSE(scroll->isDecelerating());
    // The full list is compared: one "stopped" and no "animation", so settling on a page is
    // reported as a deceleration and not as a scrolling animation.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"begin", "end-decelerate", "stopped"}))
        << c.to_x;
    EXPECT_EQ(delegate.stopped_at, std::vector<double>{c.page}) << c.to_x;
    // Taken out of the window so that the next case's view is alone under the finger.
    scroll->removeFromSuperview();
  }
}

// Told of a drag's end, a delegate reads where the motion will rest, and may replace it.
class RestingDelegate : public ScrollViewDelegate {
 public:
  bool take_over = false;
  // Starts at a value that fails the check on the prediction if the callback never comes with a
  // deceleration.
  Point predicted{-1, -1};
  int stopped = 0;
  void scrollViewDidEndDragging(ScrollView* s, bool decelerate) override {
    // Without a deceleration there is no motion whose end could be read or replaced.
    if (!decelerate) return;
    predicted = s->restingOffset();
    // Starts a new animation from within the callback that announces the deceleration, so the
    // scroll view has to cope with being redirected at that point.
    if (take_over) s->setContentOffset({0, 40}, true);
  }
  void scrollViewDidEndDecelerating(ScrollView*) override { ++stopped; }
};

TEST_F(TouchEdgeTest, TheRestingOffsetOfADecelerationIsKnownWhenTheDragEnds) {
  for (bool take_over : {false, true}) {
    auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 320, 100});
    scroll->setContentSize({320, 2000});
    RestingDelegate delegate;
    delegate.take_over = take_over;
    scroll->setDelegate(&delegate);
    app.window()->addSubview(scroll);
    EXPECT_EQ(scroll->restingOffset(), scroll->contentOffset());  // at rest: where it stands
    drag({160, 90}, {160, 30}, 20);
    app.touchUp({160, 30});
    // The finger has moved 60 points, so a prediction of 60 or less would ignore the motion that
    // follows.
    ASSERT_GT(delegate.predicted.y, 60) << take_over;  // it goes on beyond the finger
    app.loop().runFor(5);
    if (take_over) {
      // The delegate's own animation wins over the deceleration.
      EXPECT_EQ(scroll->contentOffset(), (Point{0, 40}));
      // A deceleration that was replaced does not report an end; the delegate hears of one only
      // when it ran its course.
      EXPECT_EQ(delegate.stopped, 0);
    } else {
      // Within the last steps below the stopping speed.
      EXPECT_NEAR(scroll->contentOffset().y, delegate.predicted.y, 5);
      EXPECT_EQ(delegate.stopped, 1);
    }
    scroll->removeFromSuperview();
  }
}

TEST_F(TouchEdgeTest, AnAlertShownMidDragEndsTheDragAndTheRestOfTheTouchGoesNowhere) {
  auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 320, 100});
  scroll->setContentSize({960, 100});
  PagingDelegate delegate;
  scroll->setDelegate(&delegate);
  app.window()->addSubview(scroll);
  drag({300, 50}, {200, 50}, 5);
  ASSERT_TRUE(scroll->isDragging());
  // Shown while the finger is still down, with the drag in progress.
  auto alert = AlertView::show("Error", "The server did not answer.", nullptr, "Ok");
  EXPECT_FALSE(scroll->isDragging());
  // Two events mean that the drag's end was reported at once, before the finger lifts. Either kind
  // of end is allowed, so only the first is compared.
  ASSERT_EQ(delegate.events.size(), 2u);
  EXPECT_EQ(delegate.events[0], "begin");
  double offset = scroll->contentOffset().x;
  app.loop().runFor(3);
  // A jump of 200 points to the left, which would scroll on or begin a second drag if the touch
  // still belonged to the scroll view.
  app.touchMove({0, 50});
  app.touchUp({0, 50});
  EXPECT_GE(scroll->contentOffset().x, offset);  // it may coast, never follows the finger again
  EXPECT_EQ(std::count(delegate.events.begin(), delegate.events.end(), "begin"), 1);
}

TEST_F(TouchEdgeTest, AButtonRemovedUnderTheFingerLosesItsHighlightAndDoesNotFire) {
  auto button = std::make_shared<Button>(Rect{10, 10, 100, 40});
  int taps = 0;
  button->setAction([&](Button*) { ++taps; });
  app.window()->addSubview(button);
  app.touchDown({50, 30});
  ASSERT_TRUE(button->isHighlighted());
  // Removal has to cancel the touch at once: the highlight is checked before any further touch
  // event.
  button->removeFromSuperview();
  EXPECT_FALSE(button->isHighlighted());
  // Back under the finger before it lifts, so the lift falls inside the button. It must still not
  // fire, as the touch that pressed it was cancelled by the removal.
  app.window()->addSubview(button);
  app.touchUp({50, 30});
  EXPECT_EQ(taps, 0);
  EXPECT_FALSE(button->isHighlighted());
}

TEST_F(TouchEdgeTest, TheHeldAlertButtonIsKnownWhileTheFingerIsOnIt) {
  auto alert = AlertView::show("Sounds", "Enable?", nullptr, "No", {"Yes"});
  // Buttons are counted from 0 with the "No" title first, so 1 is "Yes".
  Rect yes = app.alertButtonFrame(*alert, 1);
  EXPECT_EQ(app.heldAlertButton(), -1);
  app.touchDown(yes.center());
  EXPECT_EQ(app.heldAlertButton(), 1);
  // Sliding off lets go of the button without ending the touch, so coming back holds it again; -1
  // stands for no held button.
  app.touchMove({yes.x - 200, yes.y});
  EXPECT_EQ(app.heldAlertButton(), -1);
  app.touchMove(yes.center());
  EXPECT_EQ(app.heldAlertButton(), 1);
  app.touchUp(yes.center());
  EXPECT_EQ(app.heldAlertButton(), -1);
  // Lifting on the button closes the alert.
  EXPECT_EQ(app.topAlert(), nullptr);
}

// Checks each way of constructing a scroll view, and the table as a derived class, against a plain
// view, which does not clip.
TEST(ScrollViewDefaults, ContentIsClippedToTheScrollView) {
  ScrollView plain;
  ScrollView framed(Rect{0, 0, 10, 10});
  TableView table(Rect{0, 0, 10, 10});
  EXPECT_TRUE(plain.clipsToBounds());
  EXPECT_TRUE(framed.clipsToBounds());
  EXPECT_TRUE(table.clipsToBounds());
  EXPECT_FALSE(View().clipsToBounds());
}

// Serves a table from a list of names that is both what it shows and what a move changes. The
// table does not own this list's length: a test that deletes rows has to shorten `names` first and
// then tell the table.
class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  std::vector<std::string> names{"a", "b", "c", "d"};
  int proposed_shift = 0;  // added to every proposed move target
  int tableViewNumberOfRowsInSection(TableView*, int) override {
    return static_cast<int>(names.size());
  }
  std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView* t,
                                                                IndexPath p) override {
    // A reused cell still carries its old text, so the text is set below in either case.
    auto cell = t->dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = std::make_shared<TableViewCell>("row");
    cell->textLabel()->setText(names[static_cast<size_t>(p.row)]);
    return cell;
  }
  bool tableViewCanMoveRowAtIndexPath(TableView*, IndexPath) override { return true; }
  void tableViewMoveRowAtIndexPath(TableView*, IndexPath from, IndexPath to) override {
    // Copied before the erase, which would destroy it.
    auto n = names[static_cast<size_t>(from.row)];
    names.erase(names.begin() + from.row);
    // The target counts in the list after the removal: moving "a" from 0 to 3 leaves b, c, d, and
    // inserting at 3 gives b, c, d, a. An index past the end would be invalid here, so this relies
    // on the table keeping targets within its rows.
    names.insert(names.begin() + to.row, n);
  }
  IndexPath tableViewTargetIndexPathForMove(TableView*, IndexPath, IndexPath p) override {
    // May leave the table on purpose: a proposed row 1 with a shift of 10 becomes 11.
    p.row += proposed_shift;
    return p;
  }
};

class TableEdgeTest : public TouchEdgeTest {
 protected:
  // Declared in the derived fixture, so the rows and the table are destroyed before the
  // application, and the table before the rows it points to.
  Rows rows;
  std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect{0, 0, 320, 400});

  void SetUp() override {
    table->setDataSource(&rows);
    table->setTableDelegate(&rows);
    // Row r covers y from 50r to 50r + 50, which is how the touch heights in these tests are
    // chosen; four rows fit without scrolling.
    table->setRowHeight(50);
    app.window()->addSubview(table);
    // Rows are dragged by a reorder control at their right side, reached at x 300 while editing.
    table->setEditing(true, false);
    table->reloadData();
  }
};

TEST_F(TableEdgeTest, AMoveTargetOutsideTheTableLandsOnItsFirstOrLastRow) {
  // The finger goes from row 0 down 60 points into row 1. Shifted by 10 the target is beyond the
  // end and becomes row 3; shifted by -10 it is negative and becomes row 0, which leaves the order
  // as it was.
  struct Case {
    int shift;
    std::vector<std::string> names;
  } cases[] = {
      {+10, {"b", "c", "d", "a"}},
      {-10, {"a", "b", "c", "d"}},
  };
  for (const auto& c : cases) {
    // The case before has reordered the list.
    rows.names = {"a", "b", "c", "d"};
    rows.proposed_shift = c.shift;
    table->reloadData();
    app.touchDown({300, 25});
    for (int y = 35; y <= 85; y += 10) app.touchMove({300, static_cast<double>(y)});
    app.touchUp({300, 85});
    EXPECT_EQ(rows.names, c.names) << c.shift;
    EXPECT_EQ(table->numberOfRows(), 4);
  }
}

TEST_F(TableEdgeTest, RowsVanishingUnderADraggedRowEndTheMoveQuietly) {
  struct Case {
    const char* what;
    bool reload;  // else delete with a fade
  } cases[] = {{"reload to empty", true}, {"delete the last rows", false}};
  for (const auto& c : cases) {
    rows.names = {"a", "b", "c", "d"};
    table->reloadData();
    // 175 lies in the fourth row, which covers 150 to 200, so the dragged row is among those that
    // vanish in both cases.
    app.touchDown({300, 175});  // the last row's reorder control
    app.touchMove({300, 195});
    if (c.reload) {
      rows.names.clear();
      table->reloadData();
    } else {
      // Shortened before the table is told, so that the count it asks for already matches the rows
      // that remain.
      rows.names.resize(1);
      table->deleteRowsAtIndexPaths({{0, 1}, {0, 2}, {0, 3}}, true);
    }
    // The touch goes on after its row is gone; these two events must find nothing to move and must
    // not reorder the list.
    app.touchMove({300, 215});
    app.touchUp({300, 215});
    // Long enough for the deletion's fade to end before the rows are counted.
    app.loop().runFor(1);
    EXPECT_EQ(table->numberOfRows(), static_cast<int>(rows.names.size())) << c.what;
    EXPECT_EQ(table->indexPathForSelectedRow(), nullptr) << c.what;
  }
}

TEST_F(TableEdgeTest, DeletingRowsLeavesNoOtherRowHighlighted) {
  // Selects "c" at row 2. Deleting row 0 moves it to row 1, and neither that row nor the one now
  // at index 2 may be left highlighted.
  table->selectRowAtIndexPath({0, 2});
  rows.names.erase(rows.names.begin());
  table->deleteRowsAtIndexPaths({{0, 0}}, true);
  for (int r = 0; r < table->numberOfRows(); ++r)
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, r})->isSelected()) << r;
  table->selectRowAtIndexPath({0, 0});
  // Counting over all rows shows that the new selection is the only one, with nothing left over
  // from before the deletion.
  int highlighted = 0;
  for (int r = 0; r < table->numberOfRows(); ++r)
    highlighted += table->cellForRowAtIndexPath({0, r})->isSelected();
  EXPECT_EQ(highlighted, 1);
  // The faded row goes away when its fade ends, even if the table is gone by then.
  rows.names.pop_back();
  // Three rows were left, b, c and d, so the name just dropped was row 2.
  table->deleteRowsAtIndexPaths({{0, 2}}, true);
  table->removeFromSuperview();
  // Gives up the test's own hold on the table while the fade is still running; the loop below then
  // reaches the fade's end.
  table.reset();
  app.loop().runFor(1);
}

TEST(Json, OnlyWellFormedUtf8PassesThrough) {
  // Well-formed sequences come out unchanged between the quotes, not escaped. Otherwise each
  // offending byte gets its own replacement mark: the three bytes of a surrogate give three, and
  // the two left of a sequence cut short give two. The byte F5 cannot begin any sequence.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\xC3\xA9", "\"\xC3\xA9\""},                           // é
      {"\xE2\x82\xAC", "\"\xE2\x82\xAC\""},                   // €
      {"\xF0\x9F\x8C\xA7", "\"\xF0\x9F\x8C\xA7\""},           // a cloud with rain
      {"\xC0\x80", R"("\ufffd\ufffd")"},                      // overlong NUL
      {"\xE0\x80\xAF", R"("\ufffd\ufffd\ufffd")"},            // overlong slash
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},            // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // past U+10FFFF
      {"\xF5\x80", R"("\ufffd\ufffd")"},
      {"\xE2\x82", R"("\ufffd\ufffd")"},  // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(toJson(Value(c.in)), c.out) << c.in;
}

}  // namespace
