// The renderer: when it redraws, and how animations, alpha, scrolling and rotation look.
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "platform/ActivityIndicator.h"
#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Config.h"
#include "platform/Image.h"
#include "platform/ImageView.h"
#include "platform/ScrollView.h"
#include "platform/TableView.h"
#include "platform/TextField.h"
#include "platform/render/Renderer.h"
#include "render/RenderSupport.h"

namespace {

using namespace platform;

// 0xRRGGBB of the screen pixel at a point, at the renderer's scale.
uint32_t at(const Renderer& r, double x, double y, double scale = 1) {
  cairo_surface_t* s = r.surface();
  int px = static_cast<int>(x * scale), py = static_cast<int>(y * scale);
  return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                           py * cairo_image_surface_get_stride(s))[px] &
         0xFFFFFF;
}

std::shared_ptr<View> box(Rect f, Color c) {
  auto v = std::make_shared<View>(f);
  v->setBackgroundColor(c);
  return v;
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rendertest::nimbusFolder().empty()) rendertest::pinnedText();
  }
  Application app{std::make_unique<VirtualClock>(0), 480, 1};
};

TEST_F(RendererTest, RedrawsOnlyWhenSomethingChangedOrMoves) {
  auto label = rendertest::makeLabel({0, 0, 100, 20}, "a", "Helvetica", 12, Color::white(), 0);
  app.window()->addSubview(label);
  Renderer r(app);
  EXPECT_TRUE(r.needsRedraw());
  EXPECT_TRUE(r.update());
  EXPECT_FALSE(r.needsRedraw());
  EXPECT_FALSE(r.update());
  EXPECT_EQ(r.frameCount(), 1u);
  label->setText("b");
  EXPECT_TRUE(r.update());
  EXPECT_FALSE(r.needsRedraw());

  // A spinning wheel asks for a frame each time its bright spoke moves on (with a window to
  // show it), and not in between.
  app.setHasWindow(true);
  auto spinner = std::make_shared<ActivityIndicator>(Rect{100, 100, 20, 20});
  app.window()->addSubview(spinner);
  spinner->startAnimating();
  r.update();
  EXPECT_FALSE(r.needsRedraw());
  app.loop().runFor(1.0 / 12);
  EXPECT_TRUE(r.needsRedraw());
  r.update();
  EXPECT_FALSE(r.needsRedraw());
  app.loop().runFor(1.0 / 12);
  EXPECT_TRUE(r.needsRedraw());
  spinner->stopAnimating();
  r.update();
  app.loop().runFor(1.0);
  EXPECT_FALSE(r.needsRedraw());
  app.setHasWindow(false);

  Animation fade;
  fade.kind = Animation::Kind::Fade;
  fade.from = {0, 0};
  fade.to = {1, 0};
  label->addAnimation("fade", fade);
  r.update();
  EXPECT_TRUE(r.needsRedraw());
  app.loop().runFor(0.6);
  r.update();
  EXPECT_FALSE(r.needsRedraw());
}

TEST_F(RendererTest, AlphaHiddenClippingAndScrollOffset) {
  auto back = box({0, 0, 320, 480}, Color::black());
  app.window()->addSubview(back);
  auto half = box({0, 0, 10, 10}, Color::white());
  half->setAlpha(0.5);
  half->addSubview(box({5, 5, 5, 5}, Color::white()));  // the subtree fades as one
  half->addSubview(box({8, 8, 8, 8}, Color::white()));  // also where it reaches past the frame
  back->addSubview(half);
  auto hidden = box({20, 0, 10, 10}, Color::white());
  hidden->setHidden(true);
  back->addSubview(hidden);
  auto clip = box({40, 0, 10, 10}, {0, 0, 1, 1});
  clip->setClipsToBounds(true);
  clip->addSubview(box({5, 0, 20, 10}, {1, 0, 0, 1}));
  back->addSubview(clip);
  auto scroll = std::make_shared<ScrollView>(Rect{0, 100, 100, 50});
  scroll->setContentSize({300, 50});
  scroll->addSubview(box({200, 0, 100, 50}, {0, 1, 0, 1}));
  scroll->addSubview(box({0, 0, 50, 50}, {1, 0, 0, 1}));
  scroll->setContentOffset({180, 0});
  back->addSubview(scroll);

  Renderer r(app);
  r.render();
  EXPECT_NEAR(static_cast<int>(at(r, 2, 2) & 0xFF), 128, 2);
  EXPECT_NEAR(static_cast<int>(at(r, 7, 7) & 0xFF), 128, 2);
  EXPECT_NEAR(static_cast<int>(at(r, 14, 14) & 0xFF), 128, 2);
  EXPECT_EQ(at(r, 25, 5), 0x000000u);
  EXPECT_EQ(at(r, 47, 5), 0xFF0000u);
  EXPECT_EQ(at(r, 55, 5), 0x000000u);    // cut off at the clipping view's edge
  EXPECT_EQ(at(r, 10, 120), 0x000000u);  // content at 0 is scrolled out
  EXPECT_EQ(at(r, 30, 120), 0x00FF00u);  // content at 200 shows at 20
  EXPECT_EQ(at(r, 99, 120), 0x00FF00u);
  EXPECT_EQ(at(r, 101, 120), 0x000000u);  // a scroll view clips its content
}

// What an opaque view covers is not drawn, and the frame is the same as with nothing beneath; a
// view that lets something through (translucent, fading, not covering) hides nothing.
TEST_F(RendererTest, AnOpaqueViewOverTheWholeFrameHidesWhatLiesBeneathItAndNothingElse) {
  auto below = box({0, 0, 320, 480}, {0.9, 0.1, 0.1, 1});
  below->addSubview(box({20, 20, 100, 100}, {0.1, 0.9, 0.1, 1}));
  auto cover = box({0, 0, 320, 480}, {0.1, 0.2, 0.4, 1});
  cover->addSubview(box({40, 300, 60, 60}, {1, 1, 1, 0.5}));
  app.window()->addSubview(below);
  app.window()->addSubview(cover);
  Renderer r(app);
  r.render();
  std::vector<uint8_t> covered = r.pngData();
  const uint32_t blue = at(r, 50, 50);
  EXPECT_EQ(blue & 0xFF, 0x66u);
  below->removeFromSuperview();
  r.render();
  EXPECT_EQ(r.pngData(), covered);

  app.window()->insertSubviewAtIndex(below, 0);
  // Each way of letting the red beneath through, and a point where it shows.
  struct Case {
    const char* what;
    std::function<void()> apply, undo;
    Point look;
  } cases[] = {
      {"translucent", [&] { cover->setAlpha(0.5); }, [&] { cover->setAlpha(1); }, {200, 50}},
      {"see-through colour",
       [&] {
         cover->setBackgroundColor({0.1, 0.2, 0.4, 0.5});
       },
       [&] {
         cover->setBackgroundColor({0.1, 0.2, 0.4, 1});
       },
       {200, 50}},
      {"not covering",
       [&] {
         cover->setFrame({0, 0, 320, 479});
       },
       [&] {
         cover->setFrame({0, 0, 320, 480});
       },
       {200, 479.5}},
  };
  for (const Case& c : cases) {
    c.apply();
    r.render();
    EXPECT_GT((at(r, c.look.x, c.look.y) >> 16) & 0xFF, 0x40u) << c.what;
    c.undo();
  }
  r.render();
  EXPECT_EQ(r.pngData(), covered);
}

TEST_F(RendererTest, PushSlidesTheOldPictureOutAndTheNewIn) {
  auto context = std::make_shared<View>(Rect{0, 0, 320, 480});
  app.window()->addSubview(context);
  auto old_form = box({0, 0, 320, 480}, {1, 0, 0, 1});
  context->addSubview(old_form);
  Renderer r(app);
  r.render();

  old_form->removeFromSuperview();
  context->addSubview(box({0, 0, 320, 480}, {0, 0, 1, 1}));
  bool stopped = false;
  Animation push;
  push.kind = Animation::Kind::Push;
  push.push_from = 1;  // the new form comes in from the left
  push.did_stop = [&](bool finished) { stopped = finished; };
  context->addAnimation("push", push);
  r.render();
  EXPECT_EQ(at(r, 10, 240), 0xFF0000u);  // nothing has moved yet
  app.loop().runFor(0.25);               // half way through the ease curve
  r.render();
  EXPECT_EQ(at(r, 150, 240), 0x0000FFu);
  EXPECT_EQ(at(r, 170, 240), 0xFF0000u);
  app.loop().runFor(0.3);
  EXPECT_TRUE(stopped);
  r.render();
  EXPECT_EQ(at(r, 170, 240), 0x0000FFu);

  // From the right, the old picture leaves to the left; without a current old frame (the
  // driver did not draw before the push) only the new contents slide in.
  context->addAnimation(
      "push", Animation{Animation::Kind::Push, Animation::Timing::Linear, 0.5, 0, -1, {}, {}, {}});
  app.loop().runFor(0.25);
  r.render();
  EXPECT_EQ(at(r, 150, 240), 0x0000FFu);
  EXPECT_EQ(at(r, 170, 240), 0x0000FFu);
  // Long after the last frame the old picture is the one taken as the push was added, before the
  // contents changed, the way a form switch adds its push first.
  context->removeAllAnimations();
  app.loop().runFor(10);
  context->addAnimation(
      "push", Animation{Animation::Kind::Push, Animation::Timing::Linear, 0.5, 0, -1, {}, {}, {}});
  context->subviews().back()->removeFromSuperview();
  context->addSubview(box({0, 0, 320, 480}, {0, 1, 0, 1}));
  app.loop().runFor(0.25);
  r.render();
  EXPECT_EQ(at(r, 150, 240), 0x0000FFu);  // the old contents leave to the left
  EXPECT_EQ(at(r, 170, 240), 0x00FF00u);

  // Without a layer painter (no renderer was ever made) the old side is the window's black.
  app.setLayerPainter(nullptr);
  context->removeAllAnimations();
  app.loop().runFor(10);
  context->addAnimation(
      "push", Animation{Animation::Kind::Push, Animation::Timing::Linear, 0.5, 0, -1, {}, {}, {}});
  app.loop().runFor(0.25);
  r.render();
  EXPECT_EQ(at(r, 150, 240), 0x000000u);
  EXPECT_EQ(at(r, 170, 240), 0x00FF00u);
}

TEST_F(RendererTest, TranslationAndScaleAnimations) {
  auto v = box({0, 0, 40, 40}, Color::white());
  app.window()->addSubview(v);
  Animation move{
      Animation::Kind::Translation, Animation::Timing::Linear, 1, 0, 1, {0, 0}, {100, 0}, {}};
  v->addAnimation("move", move);
  Renderer r(app);
  app.loop().runFor(0.5);
  r.render();
  EXPECT_EQ(at(r, 20, 20), 0x000000u);
  EXPECT_EQ(at(r, 70, 20), 0xFFFFFFu);
  v->removeAllAnimations();
  Animation grow{Animation::Kind::Scale, Animation::Timing::Linear, 1, 0, 1, {1, 1}, {3, 3}, {}};
  v->addAnimation("grow", grow);
  app.loop().runFor(0.5);  // twice the size about the centre: (-20, -20) to (60, 60)
  r.render();
  EXPECT_EQ(at(r, 55, 55), 0xFFFFFFu);
  EXPECT_EQ(at(r, 65, 65), 0x000000u);
}

TEST_F(RendererTest, FrameAnimationsFollowTheLoopClock) {
  auto frames = std::vector<std::shared_ptr<Image>>{};
  for (Color c : {Color{1, 0, 0, 1}, Color{0, 1, 0, 1}}) {
    GraphicsContext gc({10, 10}, true, 1);
    gc.setFillColor(c);
    gc.fillRect({0, 0, 10, 10});
    frames.push_back(gc.image());
  }
  // Frames are asked for when a picture changes, for a window to show them.
  app.setHasWindow(true);
  auto view = std::make_shared<ImageView>(Rect{0, 0, 10, 10});
  view->setAnimationImages(frames);
  view->setAnimationDuration(1);
  app.window()->addSubview(view);
  view->startAnimating();
  Renderer r(app);
  r.render();
  EXPECT_EQ(at(r, 5, 5), 0xFF0000u);
  app.loop().runFor(0.6);
  EXPECT_TRUE(r.update());
  EXPECT_EQ(at(r, 5, 5), 0x00FF00u);
}

TEST_F(RendererTest, ControlsShowTheirState) {
  GraphicsContext gc({10, 10}, true, 1);
  gc.setFillColor(1, 1, 1, 1);
  gc.fillRect({0, 0, 10, 10});
  auto button = std::make_shared<Button>(Rect{0, 0, 100, 40});
  button->setBackgroundImage(gc.image());
  app.window()->addSubview(button);
  auto field = std::make_shared<TextField>(Rect{0, 100, 200, 30});
  field->setBackgroundColor(Color::white());
  app.window()->addSubview(field);
  Renderer r(app);
  r.render();
  EXPECT_EQ(at(r, 50, 20), 0xFFFFFFu);
  app.touchDown({50, 20});  // held down: the picture darkens
  r.update();
  EXPECT_LT(at(r, 50, 20) & 0xFF, 0xC0u);
  app.touchUp({50, 20});
  r.update();
  EXPECT_EQ(at(r, 50, 20), 0xFFFFFFu);

  auto caretColumns = [&] {
    int n = 0;
    for (int x = 0; x < 200; ++x)
      n += (at(r, x, 115) & 0xFF) > 0xC0 && ((at(r, x, 115) >> 16) & 0xFF) < 0x80;
    return n;
  };
  EXPECT_EQ(caretColumns(), 0);
  field->becomeFirstResponder();
  r.update();
  EXPECT_EQ(caretColumns(), 2);  // a blue bar two points wide
}

TEST_F(RendererTest, TheCaretBlinksWithSmallFramesOnlyWhileTheFieldHasTheKeyboard) {
  app.setHasWindow(true);
  auto field = std::make_shared<TextField>(Rect{0, 100, 200, 30});
  field->setBackgroundColor(Color::white());
  app.window()->addSubview(field);
  Renderer r(app);
  r.render();
  auto caret = [&] {
    int n = 0;
    for (int x = 0; x < 200; ++x)
      n += (at(r, x, 115) & 0xFF) > 0xC0 && ((at(r, x, 115) >> 16) & 0xFF) < 0x80;
    return n > 0;
  };
  field->becomeFirstResponder();
  r.update();
  EXPECT_TRUE(caret());
  // Half a second on, half a second off; each change repaints the field and nothing else.
  for (bool shown : {false, true, false}) {
    app.loop().runFor(TextField::Caret_Blink);
    ASSERT_TRUE(r.needsRedraw()) << shown;
    r.update();
    EXPECT_EQ(caret(), shown);
    Rect drawn = r.lastDamage().bounds();
    EXPECT_TRUE(drawn.y >= 98 && drawn.maxY() <= 132 && drawn.width <= 202) << shown;
  }
  // Typing shows the caret at once and starts the blink again.
  app.loop().runFor(0.1);
  field->insertText("a");
  r.update();
  EXPECT_TRUE(caret());
  app.loop().runFor(TextField::Caret_Blink * 0.9);
  EXPECT_FALSE(r.needsRedraw());
  // Without the keyboard the caret is gone and the screen asks for no more frames.
  field->resignFirstResponder();
  r.update();
  EXPECT_FALSE(caret());
  app.loop().runFor(3);
  EXPECT_FALSE(r.needsRedraw());
}

TEST_F(RendererTest, ScrollIndicatorsShowWhileTheContentMovesAndAMomentAfter) {
  auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 320, 200});
  scroll->setBackgroundColor(Color::black());
  scroll->setContentSize({640, 800});
  app.window()->addSubview(scroll);
  auto wide = std::make_shared<ScrollView>(Rect{0, 220, 320, 100});
  wide->setBackgroundColor(Color::black());
  wide->setContentSize({960, 100});
  wide->setShowsHorizontalScrollIndicator(false);
  app.window()->addSubview(wide);
  Renderer r(app);
  r.render();
  // Light pixels in the column just inside the right edge, from y0 to y1.
  auto bar_rows = [&](double x, double y0, double y1) {
    int n = 0;
    for (double y = y0; y < y1; ++y) n += (at(r, x, y) & 0xFF) > 0x60;
    return n;
  };
  EXPECT_EQ(bar_rows(316.5, 0, 200), 0);
  EXPECT_TRUE(scroll->indicatorsAt(app.loop().now()).vertical.width == 0);

  app.touchDown({160, 150});
  for (int i = 1; i <= 10; ++i) {
    app.loop().runFor(1.0 / 60);
    app.touchMove({160, 150 - 10.0 * i});
  }
  app.touchUp({160, 50});
  r.update();
  ScrollView::Indicators bars = scroll->indicatorsAt(app.loop().now());
  // A quarter of the content shows: a bar a quarter as long, moved down with the offset.
  EXPECT_NEAR(bars.vertical.height, (200 - 4) / 4.0, 0.01);
  EXPECT_GT(bars.vertical.y, 2);
  EXPECT_EQ(bars.horizontal.width, 0);  // it is wider too, but moved only up and down
  EXPECT_GT(bar_rows(316.5, 0, 200), 30);
  EXPECT_EQ(bar_rows(316.5, 220, 320), 0);  // the other view did not move

  // Once it has come to rest they go, with one more frame, and then nothing is asked for.
  app.loop().runFor(5);
  ASSERT_TRUE(r.needsRedraw());
  r.update();
  EXPECT_EQ(bar_rows(316.5, 0, 200), 0);
  app.loop().runFor(2);
  EXPECT_FALSE(r.needsRedraw());

  // A view that hides its horizontal bar shows none while it pages sideways.
  app.touchDown({300, 270});
  for (int i = 1; i <= 10; ++i) {
    app.loop().runFor(1.0 / 60);
    app.touchMove({300 - 20.0 * i, 270});
  }
  EXPECT_EQ(wide->indicatorsAt(app.loop().now()).horizontal.width, 0);
  app.touchUp({100, 270});
}

class Three_Rows : public TableViewDataSource {
 public:
  int tableViewNumberOfRowsInSection(TableView*, int) override { return 3; }
  std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView* t, IndexPath) override {
    auto cell = t->dequeueReusableCellWithIdentifier("row");
    return cell ? cell : std::make_shared<TableViewCell>("row");
  }
};

TEST_F(RendererTest, TableRowsAreSeparatedByALineUnlessTheTableTurnsItOff) {
  for (double scale : {1.0, 2.0}) {
    Application big(std::make_unique<VirtualClock>(0), 480, scale);
    Three_Rows rows;
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 300});
    table->setBackgroundColor(Color::white());
    table->setRowHeight(44);
    table->setDataSource(&rows);
    big.window()->addSubview(table);
    table->reloadData();
    Renderer r(big);
    r.render();
    // The separator of each row lies on its last pixel row, 15 points in; one pixel high.
    for (int row = 0; row < 3; ++row) {
      double bottom = 44.0 * (row + 1);
      EXPECT_NE(at(r, 100, bottom - 0.5 / scale, scale), 0xFFFFFFu) << row << " at " << scale;
      EXPECT_EQ(at(r, 100, bottom - 1.5 / scale, scale), 0xFFFFFFu) << row << " at " << scale;
      EXPECT_EQ(at(r, 100, bottom + 0.5 / scale, scale), 0xFFFFFFu) << row << " at " << scale;
      EXPECT_EQ(at(r, 10, bottom - 0.5 / scale, scale), 0xFFFFFFu) << row << " at " << scale;
    }
    EXPECT_EQ(at(r, 100, 200, scale), 0xFFFFFFu);  // no rows, no lines
    table->setSeparatorStyle(TableView::Separator::None);
    r.update();
    EXPECT_EQ(at(r, 100, 44 - 0.5 / scale, scale), 0xFFFFFFu) << scale;
  }
}

TEST_F(RendererTest, AnAlertButtonLooksPressedWhileTheFingerIsOnIt) {
  std::shared_ptr<AlertView> alert =
      AlertView::show("Sounds", "Do you want to enable sound effects?", nullptr, "No", {"Yes"});
  Renderer r(app);
  r.render();
  // Inside each button, beside its title.
  std::vector<Point> spots;
  for (int i = 0; i < 2; ++i) {
    Rect b = app.alertButtonFrame(*alert, i);
    spots.push_back({b.x + 8, b.y + b.height / 2});
  }
  std::vector<uint32_t> up;
  for (Point p : spots) up.push_back(at(r, p.x, p.y));
  for (int i = 0; i < 2; ++i) {
    app.touchDown(spots[static_cast<size_t>(i)]);
    r.update();
    for (int k = 0; k < 2; ++k) {
      uint32_t now = at(r, spots[static_cast<size_t>(k)].x, spots[static_cast<size_t>(k)].y);
      if (k == i)
        EXPECT_LT(now & 0xFF, up[static_cast<size_t>(k)] & 0xFF) << "button " << i << " held";
      else
        EXPECT_EQ(now, up[static_cast<size_t>(k)]) << "button " << k << " while " << i << " held";
    }
    // Sliding off lets it go back; lifting there presses nothing.
    app.touchMove({5, 5});
    r.update();
    EXPECT_EQ(at(r, spots[static_cast<size_t>(i)].x, spots[static_cast<size_t>(i)].y),
              up[static_cast<size_t>(i)]);
    app.touchUp({5, 5});
    EXPECT_TRUE(alert->isVisible());
  }
}

TEST_F(RendererTest, LandscapeTurnsTheSurface) {
  app.window()->addSubview(box({0, 0, 480, 320}, {0, 0, 1, 1}));
  Renderer r(app);
  r.render();
  EXPECT_EQ(r.pixelWidth(), 320);
  ASSERT_TRUE(app.rotate(Application::LandscapeLeft));
  EXPECT_TRUE(r.needsRedraw());
  r.update();
  EXPECT_EQ(r.pixelWidth(), 480);
  EXPECT_EQ(r.pixelHeight(), 320);
  EXPECT_EQ(at(r, 470, 10), 0x0000FFu);
}

// A window enlarged past the pictures' scale draws bundle pictures from their "@2x" files, so that
// they stay sharp; other pictures, and a screen at the pictures' own scale, are left as they are.
TEST_F(RendererTest, AnEnlargedScreenTakesBundlePicturesFromTheirSharperFiles) {
  Config saved = config();
  std::string dir = std::string(CIRRODYNE_BINARY_DIR) + "/render-actual/bundle";
  std::filesystem::create_directories(dir + "/pictures");
  // A picture in one colour per file: red at 1x, blue at 2x; green has no 2x file.
  auto write = [&](const std::string& name, int side, double r, double g, double b) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, (dir + "/pictures/" + name).c_str());
    cairo_surface_destroy(s);
  };
  write("Dot.png", 4, 1, 0, 0);
  write("Dot@2x.png", 8, 0, 0, 1);
  write("Green.png", 4, 0, 1, 0);
  config().resource_dir = dir;
  config().scale = 1;
  Image::clearCache();
  auto dot = std::make_shared<ImageView>(Rect{0, 0, 4, 4});
  dot->setImageNamed("Dot");
  auto green = std::make_shared<ImageView>(Rect{10, 0, 4, 4});
  green->setImageNamed("Green");
  auto loose = std::make_shared<ImageView>(Rect{20, 0, 4, 4});
  loose->setImage(Image::fromFile(dir + "/pictures/Dot.png"));
  for (auto& v : {dot, green, loose}) app.window()->addSubview(v);
  ASSERT_EQ(dot->image()->scale(), 1);

  Renderer r(app);
  const struct {
    double scale;
    uint32_t dot, green, loose;
  } cases[] = {
      {1, 0xFF0000, 0x00FF00, 0xFF0000},
      {1.5, 0x0000FF, 0x00FF00, 0xFF0000},
      {2, 0x0000FF, 0x00FF00, 0xFF0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    r.setPixelScale(c.scale);
    r.render();
    EXPECT_EQ(at(r, 2, 2, c.scale), c.dot);
    EXPECT_EQ(at(r, 12, 2, c.scale), c.green);
    EXPECT_EQ(at(r, 22, 2, c.scale), c.loose);
  }
  config() = saved;
  Image::clearCache();
}

TEST_F(RendererTest, ScreenshotsWriteTheWindowsPixels) {
  rendertest::buildLayout(app);
  std::string dir = std::string(CIRRODYNE_BINARY_DIR) + "/render-actual";
  std::filesystem::create_directories(dir);
  std::string path = dir + "/screenshot.png";
  std::string error;
  ASSERT_TRUE(writeScreenshot(app, path, error)) << error;
  cairo_surface_t* written = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(written), CAIRO_STATUS_SUCCESS);
  Renderer& shared = Renderer::forApplication(app);
  EXPECT_EQ(cairo_image_surface_get_width(written), shared.pixelWidth());
  cairo_surface_flush(written);
  const uint32_t* a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(written));
  EXPECT_EQ(a[100 * 320 + 100] & 0xFFFFFF, at(shared, 100, 100));
  cairo_surface_destroy(written);

  EXPECT_FALSE(writeScreenshot(app, dir + "/no/such/folder/x.png", error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
  EXPECT_FALSE(writeScreenshot(app, "", error));
}

}  // namespace
