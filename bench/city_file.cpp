// The city list file with 100 cities and their weather: written as the application writes it when
// it goes to the background, and read back as at a start.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "data/Cities.h"
#include "platform/Value.h"

namespace {

using platform::Value;

// A hundred cities, each with current conditions, 48 hours and 15 days as an update leaves them.
struct City_File {
  // Builds the list in memory and ends by writing it once, so a file exists at path before a
  // benchmark loop starts. Each benchmark makes its own City_File at this same path, and its
  // destructor clears the folder for the next one.
  City_File() {
    dir = std::filesystem::temp_directory_path() / "cirrodyne-bench-city-file";
    std::filesystem::create_directories(dir);
    path = (dir / "Cities8.tmp").string();
    for (int n = 0; n < 100; ++n) {
      // Each city gets its own name and a code from 1000 to 1099. The coordinates stay in range: 0
      // to 79, and -170 up to 127 for n = 99.
      cities.Add_New_City("City " + std::to_string(n), "", "Germany", std::to_string(1000 + n),
                          std::to_string(n % 80), std::to_string(-170 + 3 * n), false);
      // Index n is the city just added as long as the list starts empty and new cities go to its
      // end.
      Value& city = *cities.City_Pointer(n);
      Value current;
      for (const char* key : {"temperature", "feels_like", "humidity", "pressure", "wind_speed"})
        current[key] = Value::integer(40 + n % 30);
      current["description"] = Value("Partly Cloudy");
      city["current"] = std::move(current);
      Value parts, days;
      for (int i = 0; i < 8; ++i) {
        Value p;
        // Eight steps of 21600 s, six hours each, cover the 48 hours.
        p["date_time"] = Value::real(1765000000.0 + i * 21600);
        p["temperature"] = Value::integer(50 + i);
        p["precip_prob"] = Value::integer(i * 10);
        p["description"] = Value("Light rain showers");
        parts.array().push_back(std::move(p));
      }
      for (int d = 0; d < 15; ++d) {
        Value p;
        p["date_time"] = Value::real(1765000000.0 + d * 86400);
        p["temp_high"] = Value::integer(60 + d);
        p["temp_low"] = Value::integer(45 + d);
        p["precip_prob"] = Value::integer(d * 5);
        p["description"] = Value("Sunny intervals");
        days.array().push_back(std::move(p));
      }
      city["forecast_48_hours"] = std::move(parts);
      city["forecast_15_days"] = std::move(days);
      city["last_update_forecast"] = Value::real(1765000000.0);
    }
    cities.write_to_file(path);
  }
  ~City_File() {
    // With ec a failed removal is reported there instead of thrown, which matters in a destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  std::string path;
  Cities cities;
};

void BM_Write_City_List(benchmark::State& state) {
  City_File file;
  for (auto _ : state) file.cities.write_to_file(file.path);
  // The size is taken after the loop, from the file as last written, and multiplied by the passes
  // to give bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(file.path)));
}
BENCHMARK(BM_Write_City_List)->Unit(benchmark::kMillisecond);

void BM_Read_City_List(benchmark::State& state) {
  City_File file;
  // Declared outside the loop, so from the second pass on the file is loaded into a list that was
  // loaded before.
  Cities read;
  for (auto _ : state) {
    read.load_from_file(file.path);
    benchmark::DoNotOptimize(read.City_Count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(file.path)));
}
BENCHMARK(BM_Read_City_List)->Unit(benchmark::kMillisecond);

}  // namespace
