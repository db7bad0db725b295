// The home screen: its full redraw, one carousel step with the relayout of 100 flags, one globe
// step and one picture of the globe's marker, each drawn as the window draws it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Bench_App.h"
#include "app/CirrodyneAppDelegate.h"
#include "app/Interface.h"
#include "app/Launch.h"
#include "data/Cities.h"
#include "home/Bottom_Panel.h"
#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Log.h"
#include "platform/render/Renderer.h"
#include "satellite/Earth.h"

namespace {

// The application on its home form with the most cities the list holds.
struct Home : Bench_App {
  Home() : Bench_App("home") {
    static const char* countries[] = {"Germany", "France", "Japan", "Brazil", "Canada", "Italy"};
    for (int n = iface->cities->City_Count(); n < Bottom_Panel::Max_Flags; ++n)
      iface->cities->Add_New_City("City " + std::to_string(n), "", countries[n % 6],
                                  std::to_string(1000 + n), std::to_string(n % 80),
                                  std::to_string(-170 + 3 * n), false);
    iface->bottom_panel->Attach_Flags_Bottom(50, iface->bottom_view.get());
    // As in the window, the marker's animation asks for a frame when its picture changes.
    app->setHasWindow(true);
    iface->earth->Init_Point();
    renderer = std::make_unique<platform::Renderer>(*app);
    renderer->render();
  }
  ~Home() { renderer.reset(); }
  std::unique_ptr<platform::Renderer> renderer;
};

Home& home() {
  static Home h;
  return h;
}

// The whole home screen at scale 2, as after a turn of the device or a new frame size.
void BM_Home_Full_Redraw(benchmark::State& state) {
  Home& h = home();
  for (auto _ : state) {
    h.renderer->render();
    benchmark::DoNotOptimize(h.renderer->surface());
  }
}
BENCHMARK(BM_Home_Full_Redraw)->Unit(benchmark::kMillisecond);

// With Arg(1) the step is drawn as the window draws it: only what the step changed.
void BM_CarouselStep(benchmark::State& state) {
  Home& h = home();
  Bottom_Panel& panel = *h.iface->bottom_panel;
  h.renderer->update();
  int sign = 1;
  for (auto _ : state) {
    // Back and forth around city 50, so that every step moves all 100 flags.
    panel.offset = 7 * sign;
    sign = -sign;
    panel.Rotate_Flag_Queue();
    if (state.range(0)) h.renderer->update();
  }
  state.SetLabel(state.range(0) ? "drawn" : "layout only");
}
BENCHMARK(BM_CarouselStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_GlobeStep(benchmark::State& state) {
  Home& h = home();
  Earth& earth = *h.iface->earth;
  h.renderer->update();
  for (auto _ : state) {
    earth.offset = 13;
    earth.Make_Rotation();
    if (state.range(0)) h.renderer->update();
  }
  state.SetLabel(state.range(0) ? "drawn" : "layout only");
}
BENCHMARK(BM_GlobeStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The marker on the globe moves on to its next picture (five in 0.7 s) and the frame is drawn.
void BM_Globe_Marker_Frame(benchmark::State& state) {
  Home& h = home();
  h.renderer->update();
  for (auto _ : state) {
    state.PauseTiming();
    h.app->loop().runFor(0.14);
    state.ResumeTiming();
    h.renderer->update();
  }
}
BENCHMARK(BM_Globe_Marker_Frame)->Unit(benchmark::kMicrosecond);

}  // namespace
