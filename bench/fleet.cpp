// Benchmark: a fleet of cirrodyne-server instances behind nginx on one Redis, beside one
// instance, against the fake upstream on loopback: answers per second, the 99th percentile of
// the answer times and the upstream calls, for a small and a large set of distinct cities.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/Fake_Upstream.h"
#include "support/Private_Nginx.h"
#include "support/Private_Redis.h"
#include "support/Server_Process.h"
#include "support/Temp_Folder.h"

namespace {

using fake_upstream::Fake_Upstream;
using test_support::Private_Nginx;
using test_support::Private_Redis;
using test_support::Server_Process;

constexpr int Connections = 32;
constexpr int Warm_Requests_Each = 1000;
const std::string Common = "&lang=en&device_name=Bench&owner_id=4&device_id=iPhn&units=F&debug=";

std::vector<std::string> City_Codes(std::size_t n) {
  std::vector<std::string> codes;
  std::ifstream in(CIRRODYNE_TEST_DATA "/../../tools/server/data/cities.tsv");
  std::string line;
  while (codes.size() < n && std::getline(in, line))
    if (!line.empty() && line[0] != '#') codes.push_back(line.substr(0, line.find('\t')));
  return codes;
}

struct Pass {
  double answers_per_s = 0;
  double p99_ms = 0;
  int failures = 0;
};

// Every connection keeps its connection open and asks its share of the requests; request i of
// connection c asks city pick(c, i).
template <typename Pick>
Pass Run(int port, int requests_each, Pick pick) {
  std::vector<std::vector<double>> times(Connections);
  std::atomic<int> failures{0};
  auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < Connections; ++c)
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.set_read_timeout(30, 0);
      for (int i = 0; i < requests_each; ++i) {
        const std::string* city = pick(c, i);
        if (!city) break;
        auto t0 = std::chrono::steady_clock::now();
        auto res = client.Post("/iphone8/detailed.php", "city=" + *city + Common,
                               "application/x-www-form-urlencoded");
        auto t1 = std::chrono::steady_clock::now();
        if (!res || res->status != 200 || res->body.size() < 200) ++failures;
        times[static_cast<std::size_t>(c)].push_back(
            std::chrono::duration<double, std::milli>(t1 - t0).count());
      }
    });
  for (auto& t : clients) t.join();
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::vector<double> all;
  for (auto& v : times) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  Pass p;
  p.failures = failures;
  if (all.empty()) return p;
  p.answers_per_s = static_cast<double>(all.size()) / seconds;
  p.p99_ms = all[all.size() * 99 / 100];
  return p;
}

// range(0): instances; range(1): 1 when they share one Redis; range(2): 1 behind nginx;
// range(3): distinct cities. Everything starts cold for each run: every city is asked once (the
// cold pass, one upstream call each at best), then twice 32 connections ask 1,000 times each,
// the cities taking turns (answered from the instances' memory or the store).
void BM_Fleet(benchmark::State& state) {
  const int instances = static_cast<int>(state.range(0));
  const bool shared = state.range(1) != 0;
  const bool balanced = state.range(2) != 0;
  const std::size_t city_count = static_cast<std::size_t>(state.range(3));
  const std::vector<std::string> cities = City_Codes(city_count);
  if (cities.size() < city_count) {
    state.SkipWithError("the server's city table was not found");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    Fake_Upstream upstream;
    std::string dir = test_support::Make_Temp_Folder("cirrodyne-bench-fleet");
    std::unique_ptr<Private_Redis> redis;
    if (shared) {
      redis = std::make_unique<Private_Redis>();
      if (!redis->Running()) {
        state.SkipWithError(redis->Error().c_str());
        return;
      }
    }
    std::vector<std::unique_ptr<Server_Process>> fleet;
    std::vector<int> ports;
    for (int i = 0; i < instances; ++i) {
      std::vector<std::string> args = {
          "--source",      "live",        "--upstream",
          upstream.Base(), "--cache-dir", dir + "/c" + std::to_string(i),
          "--budget",      "1000000",     "--clock",
          "1709647200",    "--freeze"};
      if (shared) args.insert(args.end(), {"--store", redis->Url()});
      fleet.push_back(std::make_unique<Server_Process>(args, "/dev/null"));
      ports.push_back(fleet.back()->Port());
      if (ports.back() == 0) {
        state.SkipWithError("cirrodyne-server did not start");
        return;
      }
    }
    std::unique_ptr<Private_Nginx> nginx;
    int port = ports[0];
    if (balanced) {
      nginx = std::make_unique<Private_Nginx>(ports, 4);
      if (!nginx->Running()) {
        state.SkipWithError(nginx->Error().c_str());
        return;
      }
      port = nginx->Port();
    }
    // A first answer costs each process its one-time start (time zones, the first mapping):
    // paid here, on a city outside the measured ones, so that the cold pass is of the cities.
    const std::string outside = City_Codes(city_count + 1).back();
    for (int p : ports) {
      httplib::Client client("127.0.0.1", p);
      client.set_read_timeout(30, 0);
      client.Post("/iphone8/detailed.php", "city=" + outside + Common,
                  "application/x-www-form-urlencoded");
    }
    const int calls_before = upstream.Calls("forecast");
    state.ResumeTiming();

    Pass cold = Run(port, static_cast<int>(city_count / Connections + 1),
                    [&](int c, int i) -> const std::string* {
                      std::size_t at =
                          static_cast<std::size_t>(i) * Connections + static_cast<std::size_t>(c);
                      return at < cities.size() ? &cities[at] : nullptr;
                    });
    auto turns = [&](int c, int i) {
      return &cities[(static_cast<std::size_t>(c) * 7919 + static_cast<std::size_t>(i)) %
                     cities.size()];
    };
    // The first warm pass is where each instance meets the cities another one fetched; the
    // second is the steady state.
    Pass spread = Run(port, Warm_Requests_Each, turns);
    Pass warm = Run(port, Warm_Requests_Each, turns);

    state.PauseTiming();
    if (cold.failures + spread.failures + warm.failures > 0) state.SkipWithError("requests failed");
    state.counters["cold_answers_per_s"] = cold.answers_per_s;
    state.counters["cold_p99_ms"] = cold.p99_ms;
    state.counters["spread_answers_per_s"] = spread.answers_per_s;
    state.counters["spread_p99_ms"] = spread.p99_ms;
    state.counters["answers_per_s"] = warm.answers_per_s;
    state.counters["p99_ms"] = warm.p99_ms;
    state.counters["upstream_calls"] = upstream.Calls("forecast") - calls_before;
    nginx.reset();
    fleet.clear();
    redis.reset();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Fleet)
    ->ArgNames({"instances", "shared", "nginx", "cities"})
    ->Args({1, 0, 0, 100})
    ->Args({1, 0, 1, 100})
    ->Args({3, 1, 1, 100})
    ->Args({3, 0, 1, 100})
    ->Args({1, 0, 0, 10000})
    ->Args({1, 0, 1, 10000})
    ->Args({3, 1, 1, 10000})
    ->Args({3, 0, 1, 10000})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
