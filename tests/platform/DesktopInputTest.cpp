// The desktop's own input: where the screen sits in a window of any size, which way a window's
// shape turns the device, Escape and Return on alerts, the wheel as a drag, the shortcut list.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/Options.h"
#include "platform/ScrollView.h"
#include "platform/TableView.h"
#include "platform/window/Letterbox.h"
#include "platform/window/Shortcuts.h"

using namespace platform;

namespace {

struct Fit_Case {
  int window_w, window_h;
  Size screen;
  double scale;
  int x, y, width, height;
};

TEST(Letterbox, TheScreenTakesTheLargestFittingScaleCentredBetweenBars) {
  const Fit_Case cases[] = {
      {320, 480, {320, 480}, 1, 0, 0, 320, 480},            // the screen's own size
      {640, 960, {320, 480}, 2, 0, 0, 640, 960},            // twice
      {480, 720, {320, 480}, 1.5, 0, 0, 480, 720},          // a fractional scale
      {400, 800, {320, 480}, 1.25, 0, 100, 400, 600},       // bars above and below
      {720, 480, {320, 480}, 1, 200, 0, 320, 480},          // a refused turn: bars at the sides
      {720, 480, {480, 320}, 1.5, 0, 0, 720, 480},          // turned: the graphs fill it
      {1000, 320, {568, 320}, 1, 216, 0, 568, 320},         // the tall screen in landscape
      {333, 500, {320, 480}, 333.0 / 320, 0, 0, 333, 499},  // 499.5 in floating point: 499
      {160, 160, {320, 480}, 1.0 / 3, 26, 0, 107, 160},     // the smallest window
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.window_w) + "x" + std::to_string(c.window_h));
    Letterbox b = Letterbox::fit(c.window_w, c.window_h, c.screen);
    EXPECT_NEAR(b.scale, c.scale, 1e-9);
    EXPECT_EQ(b.x, c.x);
    EXPECT_EQ(b.y, c.y);
    EXPECT_EQ(b.width, c.width);
    EXPECT_EQ(b.height, c.height);
  }
}

TEST(Letterbox, PointsAndPixelsMapBothWaysAndTheBarsAreOutside) {
  Letterbox b = Letterbox::fit(400, 800, {320, 480});
  Point p = b.screenPoint(0, 100);
  EXPECT_NEAR(p.x, 0.4, 1e-9);
  EXPECT_NEAR(p.y, 0.4, 1e-9);
  int px = 0, py = 0;
  b.windowPixel({160, 240}, px, py);
  EXPECT_EQ(px, 200);
  EXPECT_EQ(py, 400);
  Point back = b.screenPoint(px, py);
  EXPECT_NEAR(back.x, 160, 1);
  EXPECT_NEAR(back.y, 240, 1);
  EXPECT_FALSE(b.contains(200, 50));
  EXPECT_TRUE(b.contains(200, 150));
  EXPECT_LT(b.screenPoint(200, 50).y, 0);
  // Nothing to fit is no crash.
  Letterbox none = Letterbox::fit(0, -5, {0, 0});
  EXPECT_EQ(none.scale, 1);
}

TEST(Letterbox, AWiderWindowAsksForLandscapeATallerOneForPortrait) {
  EXPECT_EQ(orientationForShape(720, 480), 1);
  EXPECT_EQ(orientationForShape(480, 720), -1);
  EXPECT_EQ(orientationForShape(500, 500), 0);
}

class Recorder : public AlertViewDelegate {
 public:
  std::vector<int> dismissed;
  void alertViewDidDismissWithButtonIndex(AlertView*, int i) override { dismissed.push_back(i); }
};

struct Key_Case {
  const char* name;
  std::string cancel;
  std::vector<std::string> others;
  int escape;  // the button Escape presses, -1 none
  int enter;   // the button Return presses, -1 none
};

TEST(AlertKeys, EscapePressesTheCancelButtonAndReturnTheDefaultOne) {
  const Key_Case cases[] = {
      {"question", "No", {"Yes"}, 0, 1},
      {"message", "Ok", {}, 0, 0},
      {"message without a cancel button", "", {"Ok"}, 0, 0},
      {"two choices without a cancel button", "", {"Left", "Right"}, -1, 1},
      {"a stack of choices", "Cancel", {"Copy", "Save", "Mail"}, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool escape : {true, false}) {
      Application app(std::make_unique<VirtualClock>(0), 480, 1);
      Recorder recorder;
      auto alert = AlertView::show("T", "M", &recorder, c.cancel, c.others);
      if (escape)
        app.keyEscape();
      else
        app.keyReturn();
      int want = escape ? c.escape : c.enter;
      if (want < 0) {
        EXPECT_EQ(app.topAlert(), alert.get());
        EXPECT_TRUE(recorder.dismissed.empty());
      } else {
        EXPECT_EQ(app.topAlert(), nullptr);
        EXPECT_EQ(recorder.dismissed, std::vector<int>{want});
      }
    }
  }
}

TEST(AlertKeys, OnlyTheTopAlertAnswersAndABackHandlerWaitsForNoAlert) {
  Application app(std::make_unique<VirtualClock>(0), 480, 1);
  int backs = 0;
  app.setBackHandler([&] {
    ++backs;
    return true;
  });
  Recorder below, above;
  AlertView::show("Below", "", &below, "No", {"Yes"});
  AlertView::show("Above", "", &above, "Ok");
  app.keyEscape();
  EXPECT_EQ(above.dismissed, std::vector<int>{0});
  EXPECT_TRUE(below.dismissed.empty());
  EXPECT_EQ(backs, 0);
  app.keyReturn();
  EXPECT_EQ(below.dismissed, std::vector<int>{1});
  app.keyEscape();
  EXPECT_EQ(backs, 1);
}

class WheelTest : public ::testing::Test {
 protected:
  Application app{std::make_unique<VirtualClock>(0), 480, 1};

  std::shared_ptr<ScrollView> addScroller(Rect frame, Size content, bool paging) {
    auto sv = std::make_shared<ScrollView>(frame);
    sv->setContentSize(content);
    sv->setPagingEnabled(paging);
    app.window()->addSubview(sv);
    return sv;
  }
  // Wheel notches `interval` seconds apart, then time for the wheel to rest and motion to end.
  void notches(Point at, double dx, double dy, int count, double interval) {
    for (int i = 0; i < count; ++i) {
      app.scrollWheel(at, dx, dy);
      app.loop().runFor(interval);
    }
  }
};

class Events : public ScrollViewDelegate {
 public:
  std::vector<std::string> seen;
  void scrollViewWillBeginDragging(ScrollView*) override { seen.push_back("begin"); }
  void scrollViewDidEndDragging(ScrollView*, bool d) override {
    seen.push_back(d ? "end decelerating" : "end");
  }
  void scrollViewDidEndDecelerating(ScrollView*) override { seen.push_back("settled"); }
};

TEST_F(WheelTest, OneNotchMovesTheContentAndEndsAsADragWithoutAThrow) {
  auto sv = addScroller({0, 0, 320, 400}, {320, 2000}, false);
  Events events;
  sv->setDelegate(&events);
  app.scrollWheel({100, 100}, 0, 40);
  EXPECT_EQ(sv->contentOffset().y, 40);
  EXPECT_TRUE(sv->isDragging());
  app.loop().runFor(2);
  EXPECT_FALSE(sv->isDragging());
  EXPECT_EQ(sv->contentOffset().y, 40);
  EXPECT_EQ(events.seen, (std::vector<std::string>{"begin", "end"}));
  // Back up; never past the top.
  notches({100, 100}, 0, -40, 3, 0.05);
  app.loop().runFor(3);
  EXPECT_EQ(sv->contentOffset().y, 0);
}

TEST_F(WheelTest, QuickNotchesThrowTheContentOnWithTheDragsDeceleration) {
  auto sv = addScroller({0, 0, 320, 400}, {320, 5000}, false);
  Events events;
  sv->setDelegate(&events);
  notches({100, 100}, 0, 40, 5, 0.02);
  double moved_by_wheel = 200;
  app.loop().runFor(3);
  EXPECT_GT(sv->contentOffset().y, moved_by_wheel + 40);
  EXPECT_FALSE(sv->isDecelerating());
  EXPECT_EQ(events.seen, (std::vector<std::string>{"begin", "end decelerating", "settled"}));
}

// A touchpad's fast swipe (large steps close together) throws the content no further than a
// brisk finger's flick does: it settles as a touch fling would, not seconds later.
TEST_F(WheelTest, AFastSwipeThrowsNoFurtherThanAFingersFlick) {
  auto sv = addScroller({0, 0, 320, 400}, {320, 100000}, false);
  notches({100, 100}, 0, 200, 10, 0.008);
  double at_rest_of_wheel = sv->contentOffset().y;
  app.loop().runFor(20);
  EXPECT_FALSE(sv->isDecelerating());
  double thrown = sv->contentOffset().y - at_rest_of_wheel;
  EXPECT_GT(thrown, 0);
  // A flick of 2500 points a second, decelerating by 0.998 a millisecond, goes some 1250 points.
  EXPECT_LE(thrown, 1260);
}

TEST_F(WheelTest, APagingViewTurnsOnePageTheWayTheWheelWent) {
  auto sv = addScroller({0, 0, 150, 200}, {300, 200}, true);
  app.scrollWheel({50, 50}, 40, 0);
  app.loop().runFor(2);
  EXPECT_EQ(sv->contentOffset().x, 150);
  app.scrollWheel({50, 50}, -5, 0);
  app.loop().runFor(2);
  EXPECT_EQ(sv->contentOffset().x, 0);
}

// A view that moves only sideways takes the plain wheel sideways; one that moves both ways keeps
// it up and down.
TEST_F(WheelTest, APlainWheelMovesASidewaysViewSideways) {
  auto sideways = addScroller({0, 0, 150, 200}, {600, 200}, false);
  app.scrollWheel({50, 50}, 0, 40);
  app.loop().runFor(2);
  EXPECT_EQ(sideways->contentOffset(), (Point{40, 0}));
  auto both = addScroller({0, 0, 150, 200}, {600, 600}, false);
  app.scrollWheel({50, 50}, 0, 40);
  app.loop().runFor(2);
  EXPECT_EQ(both->contentOffset(), (Point{0, 40}));
}

TEST_F(WheelTest, TheInnermostViewThatCanMoveThatWayScrolls) {
  // A paging box sideways with a list inside it that scrolls up and down.
  auto pages = addScroller({0, 0, 150, 200}, {300, 200}, true);
  auto list = std::make_shared<ScrollView>(Rect{0, 0, 150, 200});
  list->setContentSize({150, 1000});
  pages->addSubview(list);
  app.scrollWheel({50, 50}, 0, 40);
  app.loop().runFor(2);
  EXPECT_EQ(list->contentOffset().y, 40);
  EXPECT_EQ(pages->contentOffset().x, 0);
  app.scrollWheel({50, 50}, 40, 0);
  app.loop().runFor(2);
  EXPECT_EQ(pages->contentOffset().x, 150);
  EXPECT_EQ(list->contentOffset().y, 40);
  // Nothing under the pointer, or an alert on top: nothing moves.
  app.scrollWheel({300, 400}, 0, 40);
  AlertView::show("T", "M", nullptr, "Ok");
  app.scrollWheel({50, 50}, 0, 40);
  app.loop().runFor(2);
  EXPECT_EQ(list->contentOffset().y, 40);
}

TEST_F(WheelTest, AFingerTakesOverFromTheWheel) {
  auto sv = addScroller({0, 0, 320, 400}, {320, 2000}, false);
  app.scrollWheel({100, 100}, 0, 40);
  app.touchDown({100, 200});
  app.loop().runFor(1.0 / 60);
  app.touchMove({100, 150});
  app.loop().runFor(0.5);  // the wheel's rest passes while the finger holds the content
  EXPECT_TRUE(sv->isDragging());
  app.touchUp({100, 150});
  EXPECT_FALSE(sv->isDragging());
}

// A view that takes the wheel as a drag in its left half, sideways, and writes down its touches.
class Dragged : public View {
 public:
  using View::View;
  std::vector<std::string> seen;
  int wheelDragAxes(Point p) const override {
    return p.x >= 0 && p.x < 100 ? Wheel_Sideways : Wheel_None;
  }
  void touchesBegan(const Touch& t) override { note("began", t); }
  void touchesMoved(const Touch& t) override { note("moved", t); }
  void touchesEnded(const Touch& t) override { note("ended", t); }
  void touchesCancelled(const Touch& t) override { note("cancelled", t); }

 private:
  void note(const char* what, const Touch& t) {
    Point p = t.locationInView(this);
    seen.push_back(std::string(what) + " " + std::to_string(static_cast<int>(p.x)) + "," +
                   std::to_string(static_cast<int>(p.y)));
  }
};

TEST_F(WheelTest, AViewThatTakesTheWheelAsADragIsDraggedByAFingerThatRestsThenLifts) {
  auto view = std::make_shared<Dragged>(Rect{0, 0, 200, 100});
  app.window()->addSubview(view);
  const struct {
    const char* what;
    Point at;
    double dx, dy;
    int count;
    std::vector<std::string> seen;
  } cases[] = {
      // A plain wheel moves the finger sideways, against the content; it rests before it lifts.
      {"one notch down",
       {50, 50},
       0,
       40,
       1,
       {"began 50,50", "moved 10,50", "moved 10,50", "ended 10,50"}},
      {"one notch sideways",
       {50, 50},
       -40,
       0,
       1,
       {"began 50,50", "moved 90,50", "moved 90,50", "ended 90,50"}},
      // A nudge of a touchpad lifts further along its way: never a tap.
      {"a nudge", {50, 50}, 3, 0, 1, {"began 50,50", "moved 47,50", "moved 47,50", "ended 38,50"}},
      // The finger stays where the view takes the wheel.
      {"past the edge",
       {50, 50},
       0,
       40,
       3,
       {"began 50,50", "moved 10,50", "moved 10,50", "ended 10,50"}},
      {"where it takes no wheel", {150, 50}, 0, 40, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view->seen.clear();
    for (int i = 0; i < c.count; ++i) {
      app.scrollWheel(c.at, c.dx, c.dy);
      app.loop().runFor(0.02);
    }
    app.loop().runFor(1);
    EXPECT_EQ(view->seen, c.seen);
  }
  // A scroll view under the pointer takes the wheel first.
  auto list = addScroller({0, 0, 60, 100}, {60, 1000}, false);
  view->seen.clear();
  notches({30, 50}, 0, 40, 1, 1);
  EXPECT_TRUE(view->seen.empty());
  EXPECT_EQ(list->contentOffset().y, 40);
  list->removeFromSuperview();
  // A finger takes over from the wheel: the wheel's drag ends before the touch begins.
  view->seen.clear();
  app.scrollWheel({50, 50}, 0, 40);
  app.touchDown({60, 60});
  app.touchUp({60, 60});
  app.loop().runFor(1);
  EXPECT_EQ(view->seen, (std::vector<std::string>{"began 50,50", "moved 10,50", "moved 10,50",
                                                  "ended 10,50", "began 60,60", "ended 60,60"}));
}

// The page on the window lists the same keys, word for word, in the same order.
TEST(Shortcuts, TheDesktopPageListsEveryShortcutInTheTablesOrder) {
  std::ifstream doc(CIRRODYNE_TEST_DATA "/../../docs/desktop.md");
  ASSERT_TRUE(doc) << "docs/desktop.md";
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(doc, line))
    if (line.rfind("| ", 0) == 0 && line.find("| keys or pointer |") == std::string::npos)
      rows.push_back(line);
  int count = 0;
  const Shortcut* list = desktopShortcuts(count);
  ASSERT_EQ(rows.size(), static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(rows[static_cast<size_t>(i)],
              std::string("| ") + list[i].keys + " | " + list[i].what + " |");
}

TEST(Shortcuts, TheHelpTextListsEveryShortcut) {
  std::string usage = usageText();
  int count = 0;
  const Shortcut* list = desktopShortcuts(count);
  ASSERT_GT(count, 5);
  for (int i = 0; i < count; ++i) {
    EXPECT_NE(usage.find(list[i].keys), std::string::npos) << list[i].keys;
    EXPECT_NE(usage.find(list[i].what), std::string::npos) << list[i].what;
  }
  for (const char* key : {"Escape", "Return", "F11", "F1", "Ctrl+Left"})
    EXPECT_NE(usage.find(key), std::string::npos) << key;
  EXPECT_NE(usage.find("--inspect"), std::string::npos);
  ParsedOptions p = parseOptions({"--inspect"}, Config{});
  EXPECT_TRUE(p.error.empty());
  EXPECT_TRUE(p.config.inspect);
}

}  // namespace
