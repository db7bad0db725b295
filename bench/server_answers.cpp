// Benchmark: answers per second of cirrodyne-server on loopback, through the httplib client.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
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

// What many clients saw: every answer's time and the time of the whole run.
struct Client_Times {
  std::vector<double> ms;
  double seconds = 0;
  int failures = 0;

  void Add(const Client_Times& other) {
    ms.insert(ms.end(), other.ms.begin(), other.ms.end());
    seconds += other.seconds;
    failures += other.failures;
  }
};

// `connections` client threads, each sending `requests_each` detailed.php POSTs for the 100
// cities of a full list in turn, on one kept-alive connection or on a new one per request. Every
// city is asked once before, so that the figures are of answering, not of first computing.
std::optional<Client_Times> Run_Clients(int port, int connections, bool keep_alive,
                                        int requests_each) {
  static const std::vector<std::string> cities = Hundred_Cities();
  if (cities.size() < 100) return std::nullopt;
  // Once a server; without TCP_NODELAY a request whose head and body leave in two writes
  // waits for the delayed acknowledgement.
  static std::set<int> warmed;
  if (warmed.insert(port).second) {
    httplib::Client warm("127.0.0.1", port);
    warm.set_keep_alive(true);
    warm.set_tcp_nodelay(true);
    for (const auto& city : cities)
      warm.Post("/iphone8/detailed.php", "city=" + city + Common,
                "application/x-www-form-urlencoded");
  }
  std::vector<std::vector<double>> times(static_cast<std::size_t>(connections));
  std::atomic<int> failures{0};
  auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < connections; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(keep_alive);
      client.set_tcp_nodelay(true);
      auto& mine = times[static_cast<std::size_t>(c)];
      mine.reserve(static_cast<std::size_t>(requests_each));
      for (int i = 0; i < requests_each; ++i) {
        std::string body = "city=" + cities[static_cast<std::size_t>(c * 7 + i) % 100] + Common;
        auto t0 = std::chrono::steady_clock::now();
        auto res = client.Post("/iphone8/detailed.php", body, "application/x-www-form-urlencoded");
        auto t1 = std::chrono::steady_clock::now();
        if (!res || res->status != 200) ++failures;
        mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      }
    });
  }
  for (auto& t : clients) t.join();
  Client_Times run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  for (auto& v : times) run.ms.insert(run.ms.end(), v.begin(), v.end());
  run.failures = failures;
  return run;
}

// Answers per second and the 50th and 99th percentile and the longest answer time, as counters
// named with the prefix.
void Report(benchmark::State& state, Client_Times run, const std::string& prefix = "") {
  if (run.failures > 0 || run.ms.empty()) {
    state.SkipWithError("requests failed");
    return;
  }
  std::sort(run.ms.begin(), run.ms.end());
  state.counters[prefix + "answers_per_s"] = static_cast<double>(run.ms.size()) / run.seconds;
  state.counters[prefix + "p50_ms"] = run.ms[run.ms.size() / 2];
  state.counters[prefix + "p99_ms"] = run.ms[run.ms.size() * 99 / 100];
  state.counters[prefix + "max_ms"] = run.ms.back();
}

// Many clients at once, as a household of applications or a load balancer would ask. range(0)
// is the number of connections; range(1) is 1 when each stays open for all its requests, 0 when
// every request opens a new one. Each connection makes a fixed number of requests, so the run is
// bounded.
void BM_Detailed_Connections(benchmark::State& state) {
  if (Server().Port() == 0) {
    state.SkipWithError("cirrodyne-server did not start");
    return;
  }
  const int connections = static_cast<int>(state.range(0));
  const bool keep_alive = state.range(1) != 0;
  for (auto _ : state) {
    auto run = Run_Clients(Server().Port(), connections, keep_alive, keep_alive ? 4000 : 1000);
    if (!run) {
      state.SkipWithError("the server's city table was not found");
      return;
    }
    Report(state, *run);
  }
}

// Connections held against the server as attackers on a network would hold them, from 30
// loopback addresses (as many hosts): `idle` ones that send nothing and `slow` ones that send a
// request head a byte a second and never end it. Each one the server closes is opened again, so
// that as many are held all the time.
class Attack {
 public:
  Attack(int port, int idle, int slow) : port_(port) {
    for (int i = 0; i < idle + slow; ++i) held_.push_back({-1, i >= idle, 0});
    for (std::size_t i = 0; i < held_.size(); ++i) Open(i);
    thread_ = std::thread([this] { Run(); });
  }
  ~Attack() {
    stop_ = true;
    thread_.join();
    for (auto& h : held_)
      if (h.fd >= 0) close(h.fd);
  }
  Attack(const Attack&) = delete;
  Attack& operator=(const Attack&) = delete;

  int Held() const { return open_; }
  long Reopened() const { return reopened_; }

 private:
  struct Held_Connection {
    int fd;
    bool slow;
    std::size_t sent;
  };

  void Open(std::size_t i) {
    Held_Connection& h = held_[i];
    h.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    h.sent = 0;
    if (h.fd < 0) return;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + static_cast<std::uint32_t>(i % 30));
    bind(h.fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(h.fd, reinterpret_cast<sockaddr*>(&to), sizeof to);  // completes in the background
  }

  void Run() {
    static const std::string head =
        "POST /iphone8/detailed.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    auto next_byte = std::chrono::steady_clock::now();
    std::vector<pollfd> fds(held_.size());
    while (!stop_) {
      if (std::chrono::steady_clock::now() >= next_byte) {
        next_byte += std::chrono::seconds(1);
        for (auto& h : held_) {
          if (!h.slow || h.fd < 0) continue;
          char byte = h.sent < head.size() ? head[h.sent] : 'a';
          if (send(h.fd, &byte, 1, MSG_NOSIGNAL) == 1) ++h.sent;
        }
      }
      for (std::size_t i = 0; i < held_.size(); ++i) fds[i] = {held_[i].fd, POLLIN, 0};
      poll(fds.data(), fds.size(), 100);
      int open = 0;
      for (std::size_t i = 0; i < held_.size(); ++i) {
        char buf[4096];
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) &&
            recv(held_[i].fd, buf, sizeof buf, 0) <= 0) {
          close(held_[i].fd);
          Open(i);
          ++reopened_;
        }
        open += held_[i].fd >= 0;
      }
      open_ = open;
    }
  }

  int port_;
  std::vector<Held_Connection> held_;
  std::atomic<bool> stop_{false};
  std::atomic<int> open_{0};
  std::atomic<long> reopened_{0};
  std::thread thread_;
};

// The attack needs some 1,600 descriptors here: the soft limit goes up to the hard one.
void Raise_Open_Files() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

// 32 well-behaved clients on kept-alive connections, beside 500 slow-head and 1,000 idle
// connections held against the server, and the same clients on a quiet server. Two servers run
// side by side, the attacked one and a quiet one, and the clients ask them in turns of a second
// or so, so that whatever else the machine does weighs on both alike. Reports the clients'
// figures on each (`quiet_…`, `attacked_…`), the share of its quiet answers per second the
// attacked server keeps, the attackers' connections held at the end and how many the server
// closed at its deadlines (and the attackers opened again).
void BM_Under_Attack(benchmark::State& state) {
  if (Server().Port() == 0) {
    state.SkipWithError("cirrodyne-server did not start");
    return;
  }
  Raise_Open_Files();
  Server_Child attacked;
  if (attacked.Port() == 0) {
    state.SkipWithError("the second cirrodyne-server did not start");
    return;
  }
  Attack attack(attacked.Port(), 1000, 500);
  // The heads are under way before the clients start, and the attack outlasts the server's
  // deadlines for idle connections and for heads during the run (some 8 s), so that its closing
  // of them and the attackers' opening again are in the figures.
  std::this_thread::sleep_for(std::chrono::seconds(8));
  for (auto _ : state) {
    Client_Times quiet, under_attack;
    for (int turn = 0; turn < 6; ++turn) {
      for (int port : {Server().Port(), attacked.Port()}) {
        auto run = Run_Clients(port, 32, true, 3000);
        if (!run) {
          state.SkipWithError("the server's city table was not found");
          return;
        }
        (port == Server().Port() ? quiet : under_attack).Add(*run);
      }
    }
    double quiet_rate = static_cast<double>(quiet.ms.size()) / quiet.seconds;
    double attacked_rate = static_cast<double>(under_attack.ms.size()) / under_attack.seconds;
    Report(state, std::move(quiet), "quiet_");
    Report(state, std::move(under_attack), "attacked_");
    state.counters["kept"] = attacked_rate / quiet_rate;
  }
  state.counters["held"] = attack.Held();
  state.counters["reopened"] = static_cast<double>(attack.Reopened());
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
BENCHMARK(BM_Under_Attack)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detailed)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_Expanded_15)->Iterations(1000)->UseRealTime();
BENCHMARK(BM_Search)->Iterations(1000)->UseRealTime();
BENCHMARK(BM_Geo_Search)->Iterations(1000)->UseRealTime();
BENCHMARK(BM_Satellite_Frame)->Iterations(50)->UseRealTime();

}  // namespace
