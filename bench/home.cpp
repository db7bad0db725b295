// Home screen motion: one carousel step with the relayout of 100 flags, and one globe step, each
// with the redraw of the screen that follows it.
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

void BM_CarouselStep(benchmark::State& state) {
  Home& h = home();
  Bottom_Panel& panel = *h.iface->bottom_panel;
  int sign = 1;
  for (auto _ : state) {
    // Back and forth around city 50, so that every step moves all 100 flags.
    panel.offset = 7 * sign;
    sign = -sign;
    panel.Rotate_Flag_Queue();
    if (state.range(0)) h.renderer->render();
  }
  state.SetLabel(state.range(0) ? "with redraw" : "layout only");
}
BENCHMARK(BM_CarouselStep)->Arg(0)->Arg(1);

void BM_GlobeStep(benchmark::State& state) {
  Home& h = home();
  Earth& earth = *h.iface->earth;
  for (auto _ : state) {
    earth.offset = 13;
    earth.Make_Rotation();
    if (state.range(0)) h.renderer->render();
  }
  state.SetLabel(state.range(0) ? "with redraw" : "layout only");
}
BENCHMARK(BM_GlobeStep)->Arg(0)->Arg(1);

}  // namespace
