// Damage-driven drawing: a change redraws the rectangle it touches and nothing else, an idle
// frame draws and shows nothing, and a frame drawn from damage looks exactly like a full one.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ActivityIndicator.h"
#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/DamageRegion.h"
#include "platform/render/Renderer.h"
#include "render/RenderSupport.h"

namespace {

using namespace platform;

std::shared_ptr<View> box(Rect f, Color c) {
  auto v = std::make_shared<View>(f);
  v->setBackgroundColor(c);
  return v;
}

// The context is opaque and has scale 1, so the picture has as many pixels as points, whatever the
// scale of the screen it is shown on.
std::shared_ptr<Image> solid(Color c, double size = 10) {
  GraphicsContext gc({size, size}, true, 1);
  gc.setFillColor(c);
  gc.fillRect({0, 0, size, size});
  return gc.image();
}

// How many pixels of two frames differ; the first one that does in `where`.
long differingPixels(const Renderer& a, const Renderer& b, std::string& where) {
  // Frames of different sizes give -1, so a caller that expects 0 fails on them too.
  cairo_surface_t* sa = a.surface();
  cairo_surface_t* sb = b.surface();
  int w = cairo_image_surface_get_width(sa), h = cairo_image_surface_get_height(sa);
  if (w != cairo_image_surface_get_width(sb) || h != cairo_image_surface_get_height(sb)) return -1;
  long n = 0;
  for (int y = 0; y < h; ++y) {
    // Rows are found by the stride, in bytes, since cairo may pad a row beyond its visible pixels.
    auto* ra = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(sa) +
                                                 y * cairo_image_surface_get_stride(sa));
    auto* rb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(sb) +
                                                 y * cairo_image_surface_get_stride(sb));
    // The top byte is masked off, so only colour is compared. The counter is raised only for a
    // differing pixel, and its old value 0 marks the first, whose place is noted.
    for (int x = 0; x < w; ++x)
      if ((ra[x] & 0xFFFFFF) != (rb[x] & 0xFFFFFF) && n++ == 0)
        where = std::to_string(x) + "," + std::to_string(y);
  }
  return n;
}

// Shared edges count as inside, so a rectangle contains itself.
bool contains(const Rect& outer, const Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.maxX() <= outer.maxX() &&
         inner.maxY() <= outer.maxY();
}

class DamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rendertest::nimbusFolder().empty()) rendertest::pinnedText();
  }
  // The virtual clock stands still except when the loop is run, which makes animation states
  // repeatable. At 480 points high and scale 2 the frame is 640 by 960 pixels. Views are laid out
  // in points, damage is in pixels.
  Application app{std::make_unique<VirtualClock>(0), 480, 2};
};

TEST(DamageRegionTest, MergesCoveredAndOverlappingRectanglesAndStaysSmall) {
  DamageRegion d;
  EXPECT_TRUE(d.empty());
  d.add({0, 0, 0, 10});  // empty
  EXPECT_TRUE(d.empty());
  d.add({10, 10, 20, 20});
  d.add({12, 12, 5, 5});  // inside
  ASSERT_EQ(d.rects().size(), 1u);
  d.add({0, 0, 100, 100});  // holds the first
  ASSERT_EQ(d.rects().size(), 1u);
  EXPECT_EQ(d.rects()[0], (Rect{0, 0, 100, 100}));
  d.add({200, 0, 10, 10});  // apart: kept apart
  EXPECT_EQ(d.rects().size(), 2u);
  // Forty rectangles 5 wide and 20 apart never touch, so only the limit on their number forces
  // them to merge. The merged ones may cover more than was added but must not lose any of it, as
  // the next loop checks.
  for (int i = 0; i < 40; ++i) d.add({300.0 + i * 20, 300, 5, 5});
  EXPECT_LE(d.rects().size(), DamageRegion::kMaxRects);
  // Whatever was merged, every rectangle added is still covered.
  for (int i = 0; i < 40; ++i) {
    Rect r{300.0 + i * 20, 300, 5, 5};
    bool covered = false;
    for (const Rect& have : d.rects()) covered |= contains(have, r);
    EXPECT_TRUE(covered) << i;
  }
  d.addAll();
  EXPECT_TRUE(d.isAll());
  // Once everything is damaged, a further rectangle must not narrow it down again.
  d.add({1, 1, 1, 1});
  EXPECT_TRUE(d.isAll());
}

TEST_F(DamageTest, AChangedLabelDirtiesItsFrameAndNothingElse) {
  app.window()->addSubview(box({0, 0, 320, 480}, {0.1, 0.2, 0.4, 1}));
  auto label = rendertest::makeLabel({40, 100, 200, 24}, "Partly Cloudy", "Helvetica", 17,
                                     Color::white(), 1);
  app.window()->addSubview(label);
  app.window()->addSubview(
      rendertest::makeLabel({40, 300, 200, 24}, "elsewhere", "Helvetica", 17, Color::white(), 1));
  Renderer r(app);
  // The first frame is drawn and its damage taken, so that what is measured below comes from the
  // text change alone.
  r.render();
  r.takeUnpresented();

  label->setText("Sunny");
  ASSERT_TRUE(r.update());
  ASSERT_FALSE(r.lastDamage().isAll());
  ASSERT_EQ(r.lastDamage().rects().size(), 1u);
  Rect d = r.lastDamage().rects()[0];
  // The label's frame in pixels, and not much more: a margin for glyphs that reach past it.
  Rect frame{80, 200, 400, 48};
  EXPECT_TRUE(contains(d, frame)) << d.x << "," << d.y << " " << d.width << "x" << d.height;
  // The ink rectangle is relative to the label, so the frame's origin is added. The limit allows
  // one point around the ink, doubled to pixels, and one more pixel on each side for rounding
  // outwards.
  Rect ink = label->inkRect();
  Rect limit{(40 + ink.x - 1) * 2 - 1, (100 + ink.y - 1) * 2 - 1, (ink.width + 2) * 2 + 2,
             (ink.height + 2) * 2 + 2};
  EXPECT_TRUE(contains(limit, d)) << d.x << "," << d.y << " " << d.width << "x" << d.height;
  EXPECT_LT(d.maxY(), 300 * 2);  // the other label is not redrawn
  // What is still to be shown is exactly what was redrawn, as no other frame was drawn since the
  // last take.
  DamageRegion shown = r.takeUnpresented();
  ASSERT_EQ(shown.rects().size(), 1u);
  EXPECT_EQ(shown.rects()[0], d);
}

TEST_F(DamageTest, AnIdleFrameDrawsAndShowsNothing) {
  rendertest::buildLayout(app);
  Renderer r(app);
  r.render();
  DamageRegion first = r.takeUnpresented();
  ASSERT_EQ(first.rects().size(), 1u);
  EXPECT_EQ(first.rects()[0], (Rect{0, 0, 640, 960}));
  uint64_t frames = r.frameCount();
  // Ten seconds pass on the virtual clock, enough to show that no timer in the layout asks for a
  // frame.
  app.loop().runFor(10);
  EXPECT_FALSE(r.needsRedraw());
  EXPECT_FALSE(r.update());
  EXPECT_EQ(r.frameCount(), frames);
  EXPECT_TRUE(r.takeUnpresented().empty());
  // Setting what is already there changes nothing either.
  auto* label = dynamic_cast<Label*>(app.window()->subviews()[0]->subviews()[0].get());
  ASSERT_NE(label, nullptr);
  // Each setter is given the value the view already has, so none of them may record damage.
  label->setText(label->text());
  label->setFrame(label->frame());
  label->setHidden(false);
  EXPECT_FALSE(r.needsRedraw());
}

TEST_F(DamageTest, ChangesOffScreenDamageNothing) {
  app.window()->addSubview(box({0, 0, 320, 480}, Color::black()));
  // Three ways of being out of sight are covered: a view in no window, a child of such a view, and
  // a child of a hidden view. The last is not hidden itself, so its ancestors have to be
  // considered.
  auto detached = box({0, 0, 100, 100}, Color::white());
  auto inside = rendertest::makeLabel({0, 0, 100, 20}, "a", "Helvetica", 12, Color::white(), 0);
  detached->addSubview(inside);
  auto hidden = box({0, 200, 100, 100}, Color::white());
  hidden->setHidden(true);
  auto under_hidden = box({0, 0, 10, 10}, Color::white());
  hidden->addSubview(under_hidden);
  app.window()->addSubview(hidden);
  Renderer r(app);
  r.render();
  // Nothing is drawn between these changes, so a single one that recorded damage would fail the
  // check below.
  inside->setText("b");
  detached->setFrame({10, 10, 100, 100});
  under_hidden->setBackgroundColor({1, 0, 0, 1});
  under_hidden->setFrame({20, 20, 10, 10});
  EXPECT_FALSE(r.needsRedraw());
  // Coming on screen is a change.
  app.window()->addSubview(detached);
  EXPECT_TRUE(r.needsRedraw());
}

// A frame drawn from the damage of each change is pixel for pixel the frame a full redraw draws.
struct Change {
  const char* name;
  // Runs after the first full frame. It may also move the virtual clock or draw frames in between,
  // as the animated cases do.
  std::function<void(Application&, View& root)> apply;
};

View& named(View& root, int tag) {
  View* v = root.viewWithTag(tag);
  // EXPECT is used because ASSERT can't stand in a function that returns a value.
  EXPECT_NE(v, nullptr) << tag;
  return *v;
}

TEST_F(DamageTest, DrawingTheDamageLooksLikeDrawingEverything) {
  const std::vector<Change> changes = {
      {"label text",
       [](Application&, View& root) {
         // The label is asked for its own tag, so the search has to include the view it starts
         // from.
         named(root, 1).viewWithTag<Label>(1)->setText("Rain and some wind");
       }},
      {"label font grows",
       [](Application&, View& root) { root.viewWithTag<Label>(1)->setFont("Helvetica-Bold", 30); }},
      {"big label shorter",
       [](Application&, View& root) { root.viewWithTag<Label>(2)->setText("8°"); }},
      {"view moves",
       [](Application&, View& root) {
         // Both the old place and the new one need redrawing: the square has to vanish from the
         // first and appear at the second.
         named(root, 3).setFrame({150, 300, 50, 50});
       }},
      {"view hides", [](Application&, View& root) { named(root, 3).setHidden(true); }},
      {"view removed", [](Application&, View& root) { named(root, 3).removeFromSuperview(); }},
      {"view added",
       [](Application&, View& root) {
         // The new box ends at {240, 60}, but its child reaches {270, 90}. Damage taken from the
         // parent's frame alone would leave out part of the child.
         auto v = box({200, 20, 40, 40}, {0, 1, 0, 1});
         v->addSubview(box({30, 30, 40, 40}, {1, 0, 1, 1}));  // reaches past its parent
         named(root, 4).addSubview(v);
       }},
      {"colour",
       [](Application&, View& root) {
         named(root, 4).setBackgroundColor({0.5, 0, 0, 1});
       }},
      {"alpha", [](Application&, View& root) { named(root, 5).setAlpha(0.3); }},
      {"child outside its parent moves",
       [](Application&, View& root) {
         // In the window the child goes from {110, 390} to {20, 470}, both outside its parent, and
         // the new place runs 20 points past the bottom edge of the window.
         named(root, 6).setFrame({-40, 90, 30, 30});
       }},
      {"scrolled",
       [](Application&, View& root) {
         root.viewWithTag<ScrollView>(7)->setContentOffset({40, 0});
       }},
      {"picture",
       [](Application&, View& root) {
         root.viewWithTag<ImageView>(8)->setImage(solid({0, 0, 1, 1}));
       }},
      {"shadow offset",
       [](Application&, View& root) {
         root.viewWithTag<Label>(2)->setShadowOffset({6, 6});
       }},
      {"under an alert",
       [](Application& application, View& root) {
         // The label changes beneath the alert, so redrawing its rectangle has to lay the alert's
         // part over it again.
         AlertView::show("Title", "A message", nullptr, "OK", {});
         Renderer::forApplication(application);
         root.viewWithTag<Label>(1)->setText("under the alert");
       }},
      {"translation half way",
       [](Application& application, View& root) {
         Animation move;
         move.kind = Animation::Kind::Translation;
         // Linear timing makes the state easy to work out: after 0.5 of 1 second the square is
         // halfway between -60 and 0, 30 points left of its frame.
         move.timing = Animation::Timing::Linear;
         move.duration = 1;
         move.from = {-60, 0};
         move.to = {0, 0};
         named(root, 3).addAnimation("move", move);
         application.loop().runFor(0.5);
       }},
      {"scale half way",
       [](Application& application, View& root) {
         Animation grow;
         grow.kind = Animation::Kind::Scale;
         grow.timing = Animation::Timing::Linear;
         grow.duration = 1;
         // After a quarter of the time the scale is 2.5 - 0.25 * 1.5 = 2.125, so the view is drawn
         // well beyond its own frame and the damage has to follow the scaled size.
         grow.from = {2.5, 0};
         grow.to = {1, 0};
         named(root, 5).addAnimation("grow", grow);
         application.loop().runFor(0.25);
       }},
      {"animation ends",
       [](Application& application, View& root) {
         Animation move;
         move.kind = Animation::Kind::Translation;
         move.duration = 0.2;
         move.from = {0, 80};
         move.to = {0, 0};
         named(root, 3).addAnimation("move", move);
         application.loop().runFor(0.1);
         // This draws the square while it is displaced. Without it the compared frame would never
         // have held the moved square, and the last update would have nothing to clear away.
         Renderer::forApplication(application).update();
         application.loop().runFor(0.5);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // Each change gets its own application and view tree, so no change builds on the one before.
    Application a(std::make_unique<VirtualClock>(0), 480, 2);
    View& root = *a.window();
    auto back = box({0, 0, 320, 480}, {0.1, 0.2, 0.4, 1});
    back->setTag(4);
    root.addSubview(back);
    auto city = rendertest::makeLabel({10, 20, 300, 30}, "New York, NY, USA", "Helvetica-Bold", 22,
                                      Color::white(), 1);
    city->setTag(1);
    city->setShadowColor({0, 0, 0, 0.8});
    city->setShadowOffset({1, 1});
    back->addSubview(city);
    // A short label with a big font: its text reaches above and below its frame.
    auto temp =
        rendertest::makeLabel({150, 100, 160, 30}, "72°", "Helvetica-Bold", 64, {1, 0.7, 0, 1}, 2);
    temp->setTag(2);
    temp->setShadowColor(Color::black());
    temp->setShadowOffset({2, 2});
    back->addSubview(temp);
    // At scale 2 the corner falls on 40.6, 401.2, between pixels, so the damage must take in the
    // partly covered pixels at the edges.
    auto square = box({20.3, 200.6, 40, 40}, {1, 1, 0, 1});
    square->setTag(3);
    back->addSubview(square);
    auto half = box({100, 200, 60, 40}, {1, 1, 1, 1});
    half->setTag(5);
    // A translucent view shows what lies behind it. Drawing it again without first repainting the
    // background would blend it twice and change the colour.
    half->setAlpha(0.6);
    back->addSubview(half);
    auto parent = box({60, 380, 40, 40}, {0, 0.5, 0, 1});
    // The child starts at x 50 while its parent is only 40 wide, so it lies wholly outside the
    // parent and is still drawn.
    auto outside = box({50, 10, 30, 30}, {1, 0.5, 0, 1});
    outside->setTag(6);
    parent->addSubview(outside);
    back->addSubview(parent);
    auto scroll = std::make_shared<ScrollView>(Rect{20, 260, 280, 60});
    scroll->setTag(7);
    // The content is wider than the view, 600 against 280. The third cell spans 206 to 294 and is
    // cut at the edge, so a partial redraw has to keep to the same clip.
    scroll->setContentSize({600, 60});
    for (int i = 0; i < 6; ++i) {
      auto cell = box({i * 100.0 + 6, 8, 88, 44}, {1, 1, 1, i % 2 ? 0.12 : 0.3});
      cell->addSubview(rendertest::makeLabel({0, 6, 88, 30}, std::to_string(60 + i) + "°",
                                             "Helvetica", 24, Color::white(), 1));
      scroll->addSubview(cell);
    }
    back->addSubview(scroll);
    auto picture = std::make_shared<ImageView>(Rect{250, 380, 30, 30});
    picture->setTag(8);
    picture->setImage(solid({1, 0, 0, 1}));
    back->addSubview(picture);

    // The renderer is fetched through the application because the case in which an animation ends
    // draws with the one it gets the same way, and that frame has to be the one compared.
    Renderer& incremental = Renderer::forApplication(a);
    incremental.render();
    change.apply(a, root);
    incremental.update();
    // A second renderer without any earlier frame draws everything from the final state. The clock
    // has not moved since the update, so both show an animation at the same instant.
    Renderer full(a);
    full.render();
    std::string where;
    EXPECT_EQ(differingPixels(incremental, full, where), 0) << "first at " << where;
  }
}

// The globe marker's five pictures in 0.7 s ask for seven small frames a second, not one per
// display frame of the whole screen.
TEST_F(DamageTest, AFrameAnimationRedrawsItsViewAtThePicturesRate) {
  app.setHasWindow(true);
  app.window()->addSubview(box({0, 0, 320, 480}, {0.1, 0.2, 0.4, 1}));
  auto marker = std::make_shared<ImageView>(Rect{150, 200, 20, 20});
  std::vector<std::shared_ptr<Image>> pictures;
  // Each picture has a different red value, so they can be told apart.
  for (int i = 0; i < 5; ++i) pictures.push_back(solid({i / 4.0, 0, 1, 1}));
  marker->setAnimationImages(pictures);
  // Five pictures in 0.7 seconds last 0.14 seconds each. One second therefore holds about seven
  // changes, and the bounds of 6 and 8 below leave room for where the steps fall.
  marker->setAnimationDuration(0.7);
  app.window()->addSubview(marker);
  marker->startAnimating();
  Renderer r(app);
  r.render();
  int frames = 0;
  // One second in display frames of 1/60 s.
  for (int i = 0; i < 60; ++i) {
    app.loop().runFor(1.0 / 60);
    if (!r.update()) continue;
    ++frames;
    ASSERT_FALSE(r.lastDamage().isAll());
    Rect b = r.lastDamage().bounds();
    // The marker covers {300, 400, 40, 40} in pixels. The allowed rectangle adds 4 pixels on each
    // side.
    EXPECT_TRUE(contains({296, 396, 48, 48}, b)) << b.x << "," << b.y << " " << b.width;
  }
  EXPECT_GE(frames, 6);
  EXPECT_LE(frames, 8);
  EXPECT_FALSE(r.animating());  // no layer animation: no frames beyond the pictures'

  // Off screen it stops asking, and picks up again when it returns.
  marker->removeFromSuperview();
  // Clears the damage left by the marker's disappearance, which would otherwise make the check for
  // a redraw below fail.
  r.update();
  size_t pending = app.loop().pendingCalls();
  app.loop().runFor(1);
  EXPECT_FALSE(r.needsRedraw());
  // The count of waiting calls must not grow while the marker is off screen, which would show that
  // its timer goes on.
  EXPECT_LE(app.loop().pendingCalls(), pending);
  app.window()->addSubview(marker);
  r.update();
  // Slightly longer than the 0.14 seconds of one picture, so a change is due once the marker is
  // back.
  app.loop().runFor(0.15);
  EXPECT_TRUE(r.needsRedraw());
  app.setHasWindow(false);
}

TEST_F(DamageTest, ALayerAnimationAsksForFramesOnlyWhileItRuns) {
  app.window()->addSubview(box({0, 0, 320, 480}, Color::black()));
  auto moving = box({10, 10, 50, 50}, Color::white());
  app.window()->addSubview(moving);
  Renderer r(app);
  r.render();
  EXPECT_FALSE(r.animating());
  Animation move;
  move.kind = Animation::Kind::Translation;
  move.duration = 0.3;
  move.from = {100, 0};
  move.to = {0, 0};
  moving->addAnimation("move", move);
  // Five steps of 0.05 seconds reach 0.25, still short of the 0.3 the animation lasts, so each
  // step must find it running and have something to draw.
  for (int i = 0; i < 5; ++i) {
    app.loop().runFor(0.05);
    EXPECT_TRUE(r.animating());
    ASSERT_TRUE(r.update());
    // Only the strip the square slides along is redrawn.
    Rect b = r.lastDamage().bounds();
    // The square's right edge is at 60 points and starts out shifted by 100, so it never passes
    // 160. Two points of margin are allowed before doubling to pixels. The bottom edge stays at
    // 60.
    EXPECT_LE(b.maxX(), (160 + 2) * 2);
    EXPECT_LE(b.maxY(), (60 + 2) * 2);
  }
  app.loop().runFor(0.5);
  // The animation ended between frames, so one more frame is needed to show the square at rest.
  // After that nothing may ask for another.
  EXPECT_TRUE(r.update());  // where it ended
  EXPECT_FALSE(r.animating());
  EXPECT_FALSE(r.needsRedraw());
}

}  // namespace
