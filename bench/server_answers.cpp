// Benchmark: answers per second of cirrodyne-server on loopback, through the httplib client.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The real server as a child process on a free port, for the whole run.
class Server_Child {
 public:
  Server_Child() {
    // CIRRODYNE_BENCH_SERVER names another build of the server, to compare two.
    const char* other = std::getenv("CIRRODYNE_BENCH_SERVER");
    std::string binary = other ? other : CIRRODYNE_BINARY_DIR "/tools/server/cirrodyne-server";
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execl(binary.c_str(), binary.c_str(), "--port", "0", "--clock", "1709647200", "--freeze",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string line;
    for (int tries = 0; tries < 100 && line.find('\n') == std::string::npos; ++tries) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    std::size_t at = line.find("127.0.0.1:");
    if (at != std::string::npos) port_ = std::atoi(line.c_str() + at + 10);
  }
  ~Server_Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

Server_Child& Server() {
  static Server_Child server;
  return server;
}

void Post_Loop(benchmark::State& state, const std::string& path, const std::string& body) {
  if (Server().Port() == 0) {
    state.SkipWithError("cirrodyne-server did not start");
    return;
  }
  httplib::Client client("127.0.0.1", Server().Port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  for (auto _ : state) {
    auto res = client.Post(path.c_str(), body, "application/x-www-form-urlencoded");
    if (!res || res->status != 200) {
      state.SkipWithError("request failed");
      return;
    }
    benchmark::DoNotOptimize(res->body.size());
  }
  state.SetItemsProcessed(state.iterations());
}

void Get_Loop(benchmark::State& state, const std::string& path) {
  if (Server().Port() == 0) {
    state.SkipWithError("cirrodyne-server did not start");
    return;
  }
  httplib::Client client("127.0.0.1", Server().Port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  for (auto _ : state) {
    auto res = client.Get(path.c_str());
    if (!res || res->status != 200) {
      state.SkipWithError("request failed");
      return;
    }
    benchmark::DoNotOptimize(res->body.size());
  }
  state.SetItemsProcessed(state.iterations());
}

const std::string Common = "&device_name=Bench&owner_id=4&device_id=iPhn&units=F&debug=";

void BM_Detailed(benchmark::State& state) {
  Post_Loop(state, "/iphone8/detailed.php", "city=24384" + Common);
}
void BM_Expanded_15(benchmark::State& state) {
  Post_Loop(state, "/iphone8/expanded_15.php", "city=74456" + Common);
}
void BM_Search(benchmark::State& state) {
  Post_Loop(state, "/iphone8/search.php", "city=san" + Common);
}
void BM_Geo_Search(benchmark::State& state) {
  Post_Loop(state, "/iphone8/geo_search.php", "lat=48.856600&long=2.352200" + Common);
}
void BM_Satellite_Frame(benchmark::State& state) {
  Get_Loop(state,
           "/sat/show_satellite_HD.php?image_name=Satellite_Map_2_hours&lat=-40.72&long=-74.00");
}

// The first 100 city codes of the server's table: a full city list of one application.
std::vector<std::string> Hundred_Cities() {
  std::vector<std::string> codes;
  std::ifstream in(CIRRODYNE_RESOURCE_DIR "/../tools/server/data/cities.tsv");
  std::string line;
  while (codes.size() < 100 && std::getline(in, line))
    if (!line.empty() && line[0] != '#') codes.push_back(line.substr(0, line.find('\t')));
  return codes;
}

// Many clients at once, as a household of applications or a load balancer would ask: answers
// per second over all connections and the 99th percentile of the answer times. range(0) is the
// number of connections; range(1) is 1 when each stays open for all its requests, 0 when every
// request opens a new one. The 100 cities of a full list take turns, and every one is asked once
// before the clock starts, so that the figures are of answering, not of first computing. Each
// connection makes a fixed number of requests, so the run is bounded.
void BM_Detailed_Connections(benchmark::State& state) {
  if (Server().Port() == 0) {
    state.SkipWithError("cirrodyne-server did not start");
    return;
  }
  const int connections = static_cast<int>(state.range(0));
  const bool keep_alive = state.range(1) != 0;
  const int requests_each = keep_alive ? 4000 : 1000;
  static const std::vector<std::string> cities = Hundred_Cities();
  if (cities.size() < 100) {
    state.SkipWithError("the server's city table was not found");
    return;
  }
  {
    httplib::Client warm("127.0.0.1", Server().Port());
    warm.set_keep_alive(true);
    for (const auto& city : cities)
      warm.Post("/iphone8/detailed.php", "city=" + city + Common,
                "application/x-www-form-urlencoded");
  }
  for (auto _ : state) {
    std::vector<std::vector<double>> times(static_cast<std::size_t>(connections));
    std::atomic<int> failures{0};
    auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < connections; ++c) {
      clients.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", Server().Port());
        client.set_keep_alive(keep_alive);
        client.set_tcp_nodelay(true);
        auto& mine = times[static_cast<std::size_t>(c)];
        mine.reserve(static_cast<std::size_t>(requests_each));
        for (int i = 0; i < requests_each; ++i) {
          std::string body = "city=" + cities[static_cast<std::size_t>(c * 7 + i) % 100] + Common;
          auto t0 = std::chrono::steady_clock::now();
          auto res =
              client.Post("/iphone8/detailed.php", body, "application/x-www-form-urlencoded");
          auto t1 = std::chrono::steady_clock::now();
          if (!res || res->status != 200) ++failures;
          mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
      });
    }
    for (auto& t : clients) t.join();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::vector<double> all;
    for (auto& v : times) all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    if (failures > 0) state.SkipWithError("requests failed");
    state.counters["answers_per_s"] = static_cast<double>(all.size()) / seconds;
    state.counters["p50_ms"] = all[all.size() / 2];
    state.counters["p99_ms"] = all[all.size() * 99 / 100];
    state.counters["max_ms"] = all.back();
  }
}

// Bounded loops: a fixed number of requests each, so a run ends in seconds.
BENCHMARK(BM_Detailed_Connections)
    ->ArgNames({"connections", "keep_alive"})
    ->Args({1, 1})
    ->Args({32, 1})
    ->Args({32, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detailed)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_Expanded_15)->Iterations(1000)->UseRealTime();
BENCHMARK(BM_Search)->Iterations(1000)->UseRealTime();
BENCHMARK(BM_Geo_Search)->Iterations(1000)->UseRealTime();
BENCHMARK(BM_Satellite_Frame)->Iterations(50)->UseRealTime();

}  // namespace
