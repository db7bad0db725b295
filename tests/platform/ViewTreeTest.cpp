// The view tree: tags, ownership, geometry and the touch path.
#include <gtest/gtest.h>

#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Label.h"
#include "platform/ScrollView.h"
#include "platform/TableView.h"
#include "platform/TextField.h"

using namespace platform;

namespace {

std::shared_ptr<View> box(int tag, Rect frame) {
  auto v = std::make_shared<View>(frame);
  v->setTag(tag);
  return v;
}

// Both a_child and b carry tag 30. The child of the first subview wins over the second subview
// itself, which a search level by level would get the other way round.
TEST(ViewTree, ViewWithTagFindsItselfThenTheSubtreeDepthFirst) {
  auto root = box(1, {0, 0, 320, 480});
  auto a = box(10, {0, 0, 100, 100});
  auto a_child = box(30, {0, 0, 10, 10});
  auto b = box(30, {0, 0, 100, 100});
  a->addSubview(a_child);
  root->addSubview(a);
  root->addSubview(b);
  EXPECT_EQ(root->viewWithTag(1), root.get());
  EXPECT_EQ(root->viewWithTag(30), a_child.get());  // depth first, in subview order
  EXPECT_EQ(root->viewWithTag(99), nullptr);
  EXPECT_EQ(b->viewWithTag(30), b.get());
  // The typed lookup finds a plain View under tag 30, so it gives null and not a wrongly cast
  // pointer.
  EXPECT_EQ(root->viewWithTag<Label>(30), nullptr);  // wrong class answers nothing
}

TEST(ViewTree, ParentsOwnChildrenAndAViewHasOneParent) {
  auto p1 = box(1, {});
  auto p2 = box(2, {});
  std::weak_ptr<View> weak;
  {
    // The block ends the test's own reference, so from then on the child lives only through its
    // parent.
    auto child = box(3, {});
    weak = child;
    p1->addSubview(child);
    p2->addSubview(child);  // moves it
  }
  ASSERT_FALSE(weak.expired());
  EXPECT_TRUE(p1->subviews().empty());
  EXPECT_EQ(weak.lock()->superview(), p2.get());
  // The temporary from lock() keeps the view alive while it takes itself out of its parent; when
  // the statement ends the last reference goes with it.
  weak.lock()->removeFromSuperview();
  EXPECT_TRUE(weak.expired());
}

TEST(ViewTree, BringToFrontAndDescendantTest) {
  auto root = box(0, {});
  auto a = box(1, {});
  auto b = box(2, {});
  root->addSubview(a);
  root->addSubview(b);
  root->bringSubviewToFront(a.get());
  // Later subviews lie on top, so the front is the end of the list.
  EXPECT_EQ(root->subviews().back().get(), a.get());
  EXPECT_TRUE(a->isDescendantOfView(root.get()));
  EXPECT_FALSE(root->isDescendantOfView(a.get()));
}

TEST(ViewTree, CoordinatesFollowFramesAndScrollOffsets) {
  auto root = box(0, {0, 0, 320, 480});
  auto scroll = std::make_shared<ScrollView>(Rect{10, 20, 100, 100});
  scroll->setContentSize({300, 100});
  auto inner = box(5, {50, 5, 10, 10});
  scroll->addSubview(inner);
  root->addSubview(scroll);
  scroll->setContentOffset({40, 0});
  // The scroll view's origin plus the inner frame less the offset: 10 + 50 - 40 = 20 across and 20
  // + 5 - 0 = 25 down.
  EXPECT_EQ(inner->originOnScreen(), (Point{20, 25}));
  // A null view stands for screen coordinates, so the origin found above is taken off: 25 - 20 and
  // 30 - 25 give (5, 5).
  EXPECT_EQ(inner->convertPointFromView({25, 30}, nullptr), (Point{5, 5}));
}

// Leaving out the far edges means that two rectangles side by side never both contain a point on
// their shared edge.
TEST(ViewTree, FarEdgesAreOutside) {
  Rect r{0, 0, 10, 10};
  EXPECT_TRUE(CGRectContainsPoint(r, {0, 0}));
  EXPECT_FALSE(CGRectContainsPoint(r, {10, 5}));
  EXPECT_FALSE(CGRectContainsPoint(r, {5, 10}));
}

// GoogleTest builds a new fixture for each test, so the window, focus and queued calls start
// fresh. The virtual clock lets a test run seconds of animation without waiting.
class TouchTest : public ::testing::Test {
 protected:
  Application app{std::make_unique<VirtualClock>(0), 480, 1};
};

TEST_F(TouchTest, ATapReachesTheButtonUnderItButNotAHiddenOrCoveredOne) {
  auto button = std::make_shared<Button>(Rect{10, 10, 100, 40});
  int taps = 0;
  button->setAction([&](Button*) { ++taps; });
  app.window()->addSubview(button);
  app.touchDown({50, 30});
  app.touchUp({50, 30});
  EXPECT_EQ(taps, 1);

  button->setHidden(true);
  app.touchDown({50, 30});
  app.touchUp({50, 30});
  EXPECT_EQ(taps, 1);

  button->setHidden(false);
  // Added after the button, so it lies over it. It has no action of its own, yet it still keeps
  // the touch from what is below.
  auto cover = box(7, {0, 0, 320, 100});
  app.window()->addSubview(cover);
  app.touchDown({50, 30});
  app.touchUp({50, 30});
  EXPECT_EQ(taps, 1);
}

TEST_F(TouchTest, ATouchThatLeavesTheButtonFarDoesNotFire) {
  auto button = std::make_shared<Button>(Rect{10, 10, 100, 40});
  int taps = 0;
  button->setAction([&](Button*) { ++taps; });
  app.window()->addSubview(button);
  app.touchDown({50, 30});
  app.touchMove({300, 400});
  app.touchUp({300, 400});
  EXPECT_EQ(taps, 0);
}

TEST_F(TouchTest, IgnoredInteractionDropsTouches) {
  auto button = std::make_shared<Button>(Rect{0, 0, 100, 100});
  int taps = 0;
  button->setAction([&](Button*) { ++taps; });
  app.window()->addSubview(button);
  app.beginIgnoringInteractionEvents();
  // The point is inside the button, so only the ignoring can keep the count at zero.
  app.touchDown({5, 5});
  app.touchUp({5, 5});
  app.endIgnoringInteractionEvents();
  EXPECT_EQ(taps, 0);
}

class RecordingScrollDelegate : public ScrollViewDelegate {
 public:
  std::vector<std::string> events;
  void scrollViewWillBeginDragging(ScrollView*) override { events.push_back("begin"); }
  void scrollViewDidScroll(ScrollView*) override {
    // Scroll events in a row are kept as one, so the expected list does not depend on how many
    // steps a drag or a deceleration takes. A scroll after another kind of event is recorded
    // again.
    if (events.empty() || events.back() != "scroll") events.push_back("scroll");
  }
  void scrollViewDidEndDragging(ScrollView*, bool decelerate) override {
    events.push_back(decelerate ? "end-decelerate" : "end");
  }
  void scrollViewDidEndDecelerating(ScrollView*) override { events.push_back("stopped"); }
};

TEST_F(TouchTest, ADragScrollsTheContentAndAFlickDecelerates) {
  auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 320, 100});
  scroll->setContentSize({1000, 100});
  RecordingScrollDelegate delegate;
  scroll->setDelegate(&delegate);
  auto button = std::make_shared<Button>(Rect{0, 0, 320, 100});
  int taps = 0;
  button->setAction([&](Button*) { ++taps; });
  scroll->addSubview(button);
  app.window()->addSubview(scroll);

  app.touchDown({300, 50});
  for (int i = 1; i <= 10; ++i) {
    // Time must pass between moves for the drag to have a speed: 20 points every 1/60 s is 1200
    // points a second, enough to go on decelerating after the release.
    app.loop().runFor(1.0 / 60);
    app.touchMove({300.0 - i * 20, 50});
  }
  app.touchUp({100, 50});
  EXPECT_EQ(taps, 0);  // the drag took the touch away from the button
  double after_drag = scroll->contentOffset().x;
  // The finger went left from 300 to 100, so the content moved by the full 200, with nothing lost
  // to the distance it takes to recognise a drag.
  EXPECT_NEAR(after_drag, 200, 1e-9);
  app.loop().runFor(3);
  EXPECT_GT(scroll->contentOffset().x, after_drag);
  // The offset can at most reach the content width less the view's width, 1000 - 320 = 680.
  EXPECT_LE(scroll->contentOffset().x, 680);
  EXPECT_EQ(delegate.events,
            (std::vector<std::string>{"begin", "scroll", "end-decelerate", "scroll", "stopped"}));
}

TEST_F(TouchTest, KeyboardTextGoesToTheFocusedField) {
  class Delegate : public TextFieldDelegate {
   public:
    int returns = 0;
    bool textFieldShouldBeginEditing(TextField*) override { return true; }
    // The comma counts the call and then answers true.
    bool textFieldShouldReturn(TextField*) override { return ++returns, true; }
  } delegate;
  auto field = std::make_shared<TextField>(Rect{0, 0, 200, 30});
  field->setDelegate(&delegate);
  app.window()->addSubview(field);
  app.typeText("lost");  // nobody has the keyboard yet
  app.touchDown({10, 10});
  app.touchUp({10, 10});
  ASSERT_TRUE(field->isFirstResponder());
  app.typeText("Zürich");
  app.keyBackspace();
  app.keyReturn();
  // Backspace took the "h" alone, the return key added no text, and "lost" never arrived because
  // no field had the focus then.
  EXPECT_EQ(field->text(), "Züric");
  EXPECT_EQ(delegate.returns, 1);
  field->removeFromSuperview();
  // Taking the focused field out of the tree must also give up the focus, or the application would
  // go on pointing at a view no longer shown.
  EXPECT_EQ(app.firstResponder(), nullptr);
}

// Serves as both data source and delegate over one list of names. The table asks it for cells and
// reports moves and taps back, so `names` must always match the rows the table shows.
class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  std::vector<std::string> names{"a", "b", "c", "d"};
  std::vector<int> selected;
  int tableViewNumberOfRowsInSection(TableView*, int) override {
    return static_cast<int>(names.size());
  }
  std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView* t,
                                                                IndexPath p) override {
    auto cell = t->dequeueReusableCellWithIdentifier("row");
    // Nothing can be reused at first, so a cell is made with the same identifier that later
    // lookups ask for. The text is set in either case, because a reused cell may still show
    // another row's name.
    if (!cell) cell = std::make_shared<TableViewCell>("row");
    cell->textLabel()->setText(names[static_cast<size_t>(p.row)]);
    return cell;
  }
  bool tableViewCanMoveRowAtIndexPath(TableView*, IndexPath) override { return true; }
  void tableViewMoveRowAtIndexPath(TableView*, IndexPath from, IndexPath to) override {
    auto n = names[static_cast<size_t>(from.row)];
    names.erase(names.begin() + from.row);
    // The target row counts in the list after the removal. Moving 0 to 2 in a, b, c, d leaves b,
    // c, d and puts "a" at index 2, giving b, c, a, d.
    names.insert(names.begin() + to.row, n);
  }
  void tableViewDidSelectRowAtIndexPath(TableView*, IndexPath p) override {
    selected.push_back(p.row);
  }
};

TEST_F(TouchTest, TableRowsAreSelectedByTapAndReorderedByTheirControl) {
  Rows rows;
  auto table = std::make_shared<TableView>(Rect{0, 0, 320, 400});
  table->setDataSource(&rows);
  table->setTableDelegate(&rows);
  table->setRowHeight(50);
  app.window()->addSubview(table);
  table->setEditing(true, false);
  table->reloadData();
  ASSERT_EQ(table->numberOfRows(), 4);

  // With rows 50 high, y 75 is in the middle of row 1.
  app.touchDown({100, 75});
  app.touchUp({100, 75});
  EXPECT_EQ(rows.selected, std::vector<int>{1});

  // Drag row 0 by its reorder control (right edge) below row 2.
  app.touchDown({300, 25});
  // From 25 to 135 the row moves by 110, or 2.2 rows, which rounds to row 2.
  for (int y = 35; y <= 135; y += 10) app.touchMove({300, static_cast<double>(y)});
  app.touchUp({300, 135});
  EXPECT_EQ(rows.names, (std::vector<std::string>{"b", "c", "a", "d"}));
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->textLabel()->text(), "a");

  // Reloading hands the same cells back through the reuse queue.
  TableViewCell* first = table->cellForRowAtIndexPath({0, 0});
  table->reloadData();
  EXPECT_NE(table->cellForRowAtIndexPath({0, 3}), nullptr);
  bool reused = false;
  // Any row may get the old cell, as the order in which the queue hands cells out is left open.
  // The pointer is only compared, never followed.
  for (int r = 0; r < 4; ++r) reused |= table->cellForRowAtIndexPath({0, r}) == first;
  EXPECT_TRUE(reused);

  // The data shrinks first, so the table and its source agree on three rows when the deletion is
  // carried out.
  rows.names.erase(rows.names.begin());
  table->deleteRowsAtIndexPaths({{0, 0}}, true);
  EXPECT_EQ(table->numberOfRows(), 3);
  // Gives work queued by the animated deletion time to run while the table and its rows still
  // exist.
  app.loop().runFor(1);
}

// While a row is dragged the others make room where it would go, down and up, and no two rows
// but the dragged one lie on each other.
TEST_F(TouchTest, WhileARowIsDraggedTheOthersMakeRoom) {
  Rows rows;
  auto table = std::make_shared<TableView>(Rect{0, 0, 320, 400});
  table->setDataSource(&rows);
  table->setTableDelegate(&rows);
  table->setRowHeight(50);
  app.window()->addSubview(table);
  table->setEditing(true, false);
  table->reloadData();
  // Reads the tops by row index. During a drag the indices stay as they were, so entry 0 is still
  // the dragged row even when it lies below the others.
  auto tops = [&] {
    std::vector<double> out;
    for (int r = 0; r < table->numberOfRows(); ++r)
      out.push_back(table->cellForRowAtIndexPath({0, r})->frame().y);
    return out;
  };
  struct Case {
    double finger_y;             // row 0's control is grabbed at 25
    std::vector<double> others;  // rows 1..3
  };
  // What counts is the distance from the grab at 25: at 50 the row has moved 25, half its height,
  // and takes the next place; at 125 it has moved 100, two places, so rows 1 and 2 move up and row
  // 3 stays.
  const Case down[] = {
      {25, {50, 100, 150}},                       // not moved
      {49, {50, 100, 150}},                       // one below half a row: still its own place
      {50, {0, 100, 150}},                        // half a row: row 1 moves up
      {125, {0, 50, 150}},  {175, {0, 50, 100}},  // at the end
      {400, {0, 50, 100}},                        // beyond it
  };
  // One touch goes through all the cases without a release, so each layout must follow from where
  // the finger is and not from a new start.
  app.touchDown({300, 25});
  for (const Case& c : down) {
    app.touchMove({300, c.finger_y});
    std::vector<double> t = tops();
    // The first entry is left out because the dragged row follows the finger.
    EXPECT_EQ(std::vector<double>(t.begin() + 1, t.end()), c.others) << c.finger_y;
  }
  // Back to where it was: the rows go back too.
  app.touchMove({300, 25});
  EXPECT_EQ(tops(), (std::vector<double>{0, 50, 100, 150}));
  app.touchUp({300, 25});
  EXPECT_EQ(rows.names, (std::vector<std::string>{"a", "b", "c", "d"}));

  // Row 3 dragged up to the top: the rows above it move down.
  app.touchDown({300, 175});
  app.touchMove({300, 20});
  // The finger rose by 155 from a row whose top was 150, which would put it at -5; the dragged row
  // stops at 0.
  EXPECT_EQ(tops(), (std::vector<double>{50, 100, 150, 0}));
  app.touchUp({300, 20});
  EXPECT_EQ(rows.names, (std::vector<std::string>{"d", "a", "b", "c"}));
  // After the drop the indices follow the new order, so the tops rise evenly again.
  EXPECT_EQ(tops(), (std::vector<double>{0, 50, 100, 150}));
}

}  // namespace

namespace {

TEST(HitTest, AScrolledViewIsStillHitWithinItsOwnFrame) {
  Application app(std::make_unique<VirtualClock>(0), 480, 1);
  auto scroll = std::make_shared<ScrollView>(Rect{10, 10, 100, 100});
  scroll->setContentSize({100, 1000});
  app.window()->addSubview(scroll);
  scroll->setContentOffset({0, 500});
  // Scrolling moves the bounds' origin to y 500, so a test against bounds with a point not yet
  // converted would miss here.
  EXPECT_EQ(app.window()->hitTest({50, 50}), scroll.get());
  EXPECT_EQ(app.window()->hitTest({50, 150}), app.window());
  // Content below the offset is reached through the scroll.
  auto row = std::make_shared<View>(Rect{0, 520, 100, 20});
  scroll->addSubview(row);
  // Inside the scroll view the point is 35 - 10 + 500 = 525 down, within the row's 520 to 540.
  EXPECT_EQ(app.window()->hitTest({50, 35}), row.get());
}

}  // namespace
