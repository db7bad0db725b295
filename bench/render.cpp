// Rendering speed: a full-screen redraw of a busy screen, and a graph-sized off-screen picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/ScrollView.h"
#include "platform/render/GraphicsContext.h"
#include "platform/render/Renderer.h"

namespace {

using namespace platform;

// The shadow is black at 70% opacity, moved by one point each way, so each label costs a second,
// offset drawing of its text.
std::shared_ptr<Label> label(Rect f, const std::string& text, const char* font, double size) {
  auto l = std::make_shared<Label>(f);
  l->setText(text);
  l->setFont(font, size);
  l->setTextColor(Color::white());
  l->setTextAlignment(1);
  l->setShadowColor({0, 0, 0, 0.7});
  l->setShadowOffset({1, 1});
  return l;
}

// The same kinds of views as the screenshot tests' layout: shadowed labels in both fonts, a
// picture, a scrolled row of boxes, a button and an alert.
void buildScreen(Application& app) {
  auto back = std::make_shared<View>(Rect{0, 0, 320, 480});
  back->setBackgroundColor({0.11, 0.23, 0.4, 1});
  app.window()->addSubview(back);
  back->addSubview(label({10, 20, 300, 30}, "New York, NY, USA", "Helvetica-Bold", 22));
  back->addSubview(label({10, 52, 300, 22}, "Partly Cloudy", "Helvetica", 17));
  back->addSubview(label({150, 90, 160, 70}, "72°", "Helvetica-Bold", 64));
  // As large as the ImageView's 60 x 60 frame and made at the screen's scale, so the picture fits
  // the view without being resized.
  GraphicsContext gc({60, 60}, false, app.screenScale());
  gc.setFillColor(1, 0.78, 0.1, 1);
  gc.fillEllipseInRect({8, 8, 42, 42});
  auto sun = std::make_shared<ImageView>(Rect{20, 90, 60, 60});
  sun->setImage(gc.image());
  back->addSubview(sun);
  auto scroll = std::make_shared<ScrollView>(Rect{20, 230, 280, 96});
  scroll->setContentSize({600, 96});
  for (int i = 0; i < 6; ++i) {
    auto cell = std::make_shared<View>(Rect{i * 100.0 + 6, 8, 88, 80});
    // White at 20% opacity has to be blended with the blue behind it, not just copied over it.
    cell->setBackgroundColor({1, 1, 1, 0.2});
    cell->addSubview(label({0, 6, 88, 20}, "Mon", "Helvetica-Bold", 15));
    cell->addSubview(label({0, 34, 88, 36}, std::to_string(60 + i) + "°", "Helvetica", 28));
    scroll->addSubview(cell);
  }
  // The view shows x from 150 to 430 of the 600 wide content: cells 2 and 3 are whole, 1 and 4 are
  // cut at the edges, 0 and 5 are out of sight. This makes clipping part of the measured work.
  scroll->setContentOffset({150, 0});
  back->addSubview(scroll);
  auto button = std::make_shared<Button>(Rect{170, 340, 130, 40});
  button->setBackgroundColor({0.2, 0.55, 0.95, 1});
  button->setTitle("Update");
  back->addSubview(button);
  AlertView::show("Exception", "Update_Current: the answer could not be read", nullptr, "Cancel",
                  {"Retry"});
}

void BM_FullScreenRedraw(benchmark::State& state) {
  // The argument is the screen scale; 2 means four times the pixels of 1. The loop never steps the
  // virtual clock, so time does not change the screen between passes.
  Application app(std::make_unique<VirtualClock>(0), 480, static_cast<double>(state.range(0)));
  buildScreen(app);
  // Made once, after the views are in place, so building the screen and the renderer is not timed.
  Renderer renderer(app);
  for (auto _ : state) {
    renderer.render();
    benchmark::DoNotOptimize(renderer.surface());
  }
}
BENCHMARK(BM_FullScreenRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The 48-hour graph's picture: 384 x 267 points at the screen scale, 500 line segments.
void BM_GraphPicture500Segments(benchmark::State& state) {
  double scale = static_cast<double>(state.range(0));
  for (auto _ : state) {
    // A new context for each pass, so setting up its bitmap is part of the time.
    GraphicsContext gc({384, 267}, false, scale);
    // Together with the next line this turns y upward: a point at y lands at 267 - y, so 130 is
    // drawn at 137 and the top of the wave, 190, at 77.
    gc.scaleCTM(1, -1);
    gc.translateCTM(0, -267);
    gc.setStrokeColor(1, 0, 0, 1);
    gc.setLineWidth(3);
    gc.beginPath();
    // 501 points make 500 segments, as the first one only starts the path. The step is 0.768
    // points, and i = 500 lands on the right edge at 384.
    for (int i = 0; i <= 500; ++i) {
      double x = i * 384.0 / 500;
      // One wave is about 188 points long, so two fit across the picture, with y between 70 and
      // 190.
      gc.addLineToPoint(x, 130 + 60 * std::sin(x / 30));
    }
    // The whole curve is stroked as one path, not segment by segment.
    gc.strokePath();
    benchmark::DoNotOptimize(gc.image());
  }
}
BENCHMARK(BM_GraphPicture500Segments)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The same with the curve's shadow, which costs a blurred layer of the whole picture.
void BM_GraphPicture500SegmentsShadowed(benchmark::State& state) {
  double scale = static_cast<double>(state.range(0));
  for (auto _ : state) {
    GraphicsContext gc({384, 267}, false, scale);
    // Has to be set before strokePath, since it applies to what is drawn afterwards. The y axis is
    // not turned here, so the curve is the mirror image of the plain one with equally long
    // segments.
    gc.setShadow({0, 2}, 1);
    gc.setStrokeColor(1, 0, 0, 1);
    gc.setLineWidth(3);
    gc.beginPath();
    for (int i = 0; i <= 500; ++i) {
      double x = i * 384.0 / 500;
      gc.addLineToPoint(x, 130 + 60 * std::sin(x / 30));
    }
    gc.strokePath();
    benchmark::DoNotOptimize(gc.image());
  }
}
// The same scales and unit as the plain picture, so the two results can be compared line by line
// for the shadow's cost.
BENCHMARK(BM_GraphPicture500SegmentsShadowed)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
