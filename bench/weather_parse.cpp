// Benchmark: reading a complete "detailed.php" answer (current conditions and 48 hours) and a
// complete "expanded_15.php" answer into records.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/Weather_Answers.h"

namespace {

// The recorded answers of the weather tests.
std::string Recorded(const std::string& name) {
  std::filesystem::path path = std::filesystem::path(CIRRODYNE_TEST_DATA) / "weather" / name;
  // A file that cannot be opened gives an empty string here, not an error; the field count checks
  // in the benchmarks catch it.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Fixes the moment and zone the answers are read at, so that every run parses under the same
// conditions: 1362580200 is 6 March 2013, 14:30 UTC, which is 09:30 in New York.
Weather_Answers::Reading Reading() {
  Weather_Answers::Reading r;
  r.now = 1362580200;
  r.zone = "America/New_York";
  return r;
}

void Detailed(benchmark::State& state) {
  const std::string text = Recorded("detailed_24384.txt");
  // Checked before the timed loop, since an empty or cut-off text would be measured as a very fast
  // parse.
  if (Weather_Answers::Split_Fields(text).size() < Weather_Answers::Detailed_Field_Count) {
    state.SkipWithError("recorded detailed answer missing");
    return;
  }
  const Weather_Answers::Reading reading = Reading();
  for (auto _ : state) {
    auto current = Weather_Answers::String_To_Current_Weather(text, reading);
    auto hours = Weather_Answers::String_To_48_Hours(text, reading);
    // Keeps the otherwise unused results alive, so that the optimizer cannot drop the parsing
    // being timed.
    benchmark::DoNotOptimize(current);
    benchmark::DoNotOptimize(hours);
  }
  // The text counts once per iteration although two parsers read it, so the rate is that of the
  // pair.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(Detailed);

void Expanded_15(benchmark::State& state) {
  const std::string text = Recorded("expanded_15_24384.txt");
  if (Weather_Answers::Split_Fields(text).size() < Weather_Answers::Forecast_15_Field_Count) {
    state.SkipWithError("recorded 15-day answer missing");
    return;
  }
  const Weather_Answers::Reading reading = Reading();
  for (auto _ : state) {
    auto days = Weather_Answers::String_To_Forecast_15(text, reading);
    benchmark::DoNotOptimize(days);
  }
  // One parser per iteration here, so this rate does not compare directly with the one of
  // Detailed.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(Expanded_15);

}  // namespace
