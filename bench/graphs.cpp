// Forecast graphs: one 15-day and one 48-hour page drawn off screen at scale 2 with their date
// labels, and the spline of one curve built and sampled across a picture's width.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Bench_App.h"
#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Launch.h"
#include "data/Cities.h"
#include "graphs/GraphicsBox.h"
#include "graphs/Lines.h"
#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Log.h"
#include "platform/render/ShadowCache.h"

namespace {

// The application on its graphs form, with a received forecast for the current city.
struct Graphs : Bench_App {
  // Fills the current city's record by hand, so no server answer is needed, and only then opens
  // the graphs form, so that the form finds the forecast already there.
  Graphs() : Bench_App("graphs") {
    std::shared_ptr<CityRecord> city = iface->cities->City_Pointer(0);
    platform::Value parts, days;
    // Eight parts of 21600 s (6 hours) make up the 48 hours, counted from the second at which
    // Bench_App starts its virtual clock.
    for (int i = 0; i < 8; ++i) {
      platform::Value p;
      p["date_time"] = platform::Value::real(1765000000.0 + i * 21600);
      p["part_of_day"] = platform::Value::integer(i % 4 + 1);
      p["image"] = platform::Value::integer(3 + i);
      // Stays within 50 to 62 and jumps up and down (50, 57, 51, 58, ...), so the curve is not a
      // straight line.
      p["temperature"] = platform::Value::integer(50 + (i * 7) % 13);
      p["precip_prob"] = platform::Value::integer(i * 10);
      parts.array().push_back(std::move(p));
    }
    // Highs fall in 60 to 70 and lows in 45 to 51, so a day's low never reaches its high.
    for (int d = 0; d < 15; ++d) {
      platform::Value p;
      p["date_time"] = platform::Value::real(1765000000.0 + d * 86400);
      p["image"] = platform::Value::integer(1 + d * 2);
      p["temp_high"] = platform::Value::integer(60 + (d * 5) % 11);
      p["temp_low"] = platform::Value::integer(45 + (d * 3) % 7);
      p["precip_prob"] = platform::Value::integer((d * 13) % 90);
      days.array().push_back(std::move(p));
    }
    (*city)["forecast_48_hours"] = std::move(parts);
    (*city)["forecast_15_days"] = std::move(days);
    (*city)["last_update_forecast"] = platform::Value::real(1765000000.0);
    iface->Goto_Form(Form_Graphs, 0);
  }
};

// The contents stay the same between iterations, so shadows cached by an earlier drawing can be
// reused; the New_Contents variant measures the drawing without them.
void BM_Draw_15_Day_Page(benchmark::State& state) {
  Graphs graphs;
  GraphicsBox* box = the_graphics_box();
  for (auto _ : state) box->Draw_15();
}
BENCHMARK(BM_Draw_15_Day_Page)->Unit(benchmark::kMillisecond);

// A page with contents it has not drawn before: no shadow is kept from the last drawing.
void drawNewContents(benchmark::State& state, void (GraphicsBox::*draw)()) {
  Graphs graphs;
  GraphicsBox* box = the_graphics_box();
  for (auto _ : state) {
    // Emptying the cache is kept off the clock; making the shadows again falls within the timed
    // draw.
    state.PauseTiming();
    platform::shadowCache().clear();
    state.ResumeTiming();
    (box->*draw)();
  }
}

void BM_Draw_15_Day_Page_New_Contents(benchmark::State& state) {
  drawNewContents(state, &GraphicsBox::Draw_15);
}
BENCHMARK(BM_Draw_15_Day_Page_New_Contents)->Unit(benchmark::kMillisecond);

void BM_Draw_48_Hour_Page(benchmark::State& state) {
  Graphs graphs;
  GraphicsBox* box = the_graphics_box();
  for (auto _ : state) box->Draw_48();
}
BENCHMARK(BM_Draw_48_Hour_Page)->Unit(benchmark::kMillisecond);

void BM_Draw_48_Hour_Page_New_Contents(benchmark::State& state) {
  drawNewContents(state, &GraphicsBox::Draw_48);
}
BENCHMARK(BM_Draw_48_Hour_Page_New_Contents)->Unit(benchmark::kMillisecond);

void BM_Spline_Build_And_Sample(benchmark::State& state) {
  for (auto _ : state) {
    Lines curve;
    // One 35-wide step before the first day's point at x = 17, and at the same height, 120.
    curve.Add_Point({-18, 120}, 0, 0);
    for (int i = 0; i < 15; ++i)
      curve.Add_Point({35.0 * i + 17, 120 + 60 * std::sin(i * 0.7)}, 0, 0);
    curve.Build_Spline();
    double sum = 0;
    // Takes 490 samples, one per unit of x, all inside the curve, whose last point lies at 35 * 14
    // + 17 = 507.
    for (int x = 17; x <= 506; ++x) sum += curve.Interpolate(x);
    // Uses the sum, so that the compiler cannot drop the sampling as dead code.
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Spline_Build_And_Sample);

}  // namespace
