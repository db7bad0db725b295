// cirrodyne-server: the bundled local application, satellite and radar server, and the gateway
// to the real weather.
#include <arpa/inet.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Application_Server.h"
#include "Daily_Budget.h"
#include "Disk_Cache.h"
#include "Fleet_Store.h"
#include "Geocoder.h"
#include "Health.h"
#include "Live_Sources.h"
#include "Live_Store.h"
#include "Open_Meteo.h"
#include "Shared_Store.h"
#include "Source_Choice.h"
#include "Upstream.h"

namespace {

// Reads the options, fills gaps from the environment and defaults, loads the city table and map,
// then builds stores, upstream client, live sources and server before listening. It serves until a
// termination signal arrives or the watched pipe closes. The parts are locals of main joined by
// pointers and capturing lambdas, so their order of declaration is also their order of lifetime:
// what is declared later is destroyed first. The exit status is 2 for bad options, 1 for a failed
// start or run, and 0 otherwise.
constexpr const char* Probe_City = "24384";  // New York: the probe also fills its cache
// An upper limit only: a shorter --upstream-timeout also shortens the probe.
constexpr double Probe_Seconds = 3;

// The arguments after the text fill its placeholders in order: two bases, then two byte counts.
// The other defaults are typed into the text and must be kept in step by hand.
void Usage(std::FILE* out) {
  std::fprintf(
      out,
      "Usage: cirrodyne-server [options]\n"
      "  --port N            port (default 8418; 0 picks a free one)\n"
      "  --listen ADDR       address to listen on (default 127.0.0.1); the test controls\n"
      "                      exist only on a loopback address\n"
      "  --source KIND       synthetic (default), live or auto (live when the upstream answers)\n"
      "  --upstream URL      base of the Open-Meteo forecast API (default %s)\n"
      "  --geocoder URL      base of the Open-Meteo geocoding API, asked for places the city\n"
      "                      table lacks while the weather is live (default %s)\n"
      "  --imagery URL       one base for the satellite and radar picture sources (a mirror)\n"
      "  --cache-dir DIR     the upstream cache (default $XDG_CACHE_HOME/cirrodyne-server)\n"
      "  --cache-memory N    bytes of upstream answers kept in memory (default %zu)\n"
      "  --cache-disk N      bytes of upstream answers kept in the cache folder (default %zu)\n"
      "  --store URL         where the upstream answers, the budget and the registrations\n"
      "                      are kept: file: (default: this process and its cache folder),\n"
      "                      redis://HOST:PORT/DB or unix:/SOCKET?db=N (shared by a fleet)\n"
      "  --budget N          upstream attempts a day at most (default 5000; a fleet's in all)\n"
      "  --upstream-timeout S  seconds per upstream attempt (default 5)\n"
      "  --threads N         requests served at once (default by processors)\n"
      "  --watch-fd N        end when this inherited pipe closes (the application's)\n"
      "  --data DIR          folder of cities.tsv and zips.tsv\n"
      "  --map FILE          equirectangular JPEG world map under the pictures\n"
      "  --clock EPOCH       start the clock at these seconds since 1970\n"
      "  --freeze            keep the clock standing at its start\n"
      "  --fixtures DIR      serve canned bodies from DIR/<path>/<city code or any>\n"
      "  --verbose           one line on standard error per request\n"
      "  --no-controls       no test controls (a server that serves people: the application's\n"
      "                      own, the user service)\n"
      "The environment variable CIRRODYNE_UPSTREAM, when set, is the base of every source\n"
      "that no option names.\n",
      Open_Meteo::Default_Base, Geocoder::Default_Base, Gateway_Limits::Memory_Cache_Bytes,
      Gateway_Limits::Disk_Cache_Bytes);
}

// Accepts only text that is a number to its end: "12x" and an empty string fail. errno is cleared
// first because strtoll sets it on overflow but never resets it. out is written even on failure,
// so callers must test the result.
bool Parse_Number(const char* text, long long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(text, &end, 10);
  return errno == 0 && end != text && *end == '\0';
}

bool Valid_Base(const std::string& url) {
  return (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) && url.size() > 8 &&
         url.find_first_of(" \t\r\n?#") == std::string::npos;
}

// On nullopt the reason has already been printed, so the caller only has to exit. When an option
// is repeated, the last one wins.
std::optional<Server_Options> Parse_Options(int argc, char** argv) {
  Server_Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument whatever it looks like and moves i past it: "--map --freeze" names a
    // file called --freeze.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "cirrodyne-server: %s needs a value\n", a.c_str());
        return nullptr;
      }
      return argv[++i];
    };
    auto fail = [&](const char* why) {
      std::fprintf(stderr, "cirrodyne-server: %s %s\n", a.c_str(), why);
      return std::nullopt;
    };
    long long n = 0;
    if (a == "--freeze") {
      o.freeze = true;
      continue;
    }
    if (a == "--verbose") {
      o.verbose = true;
      continue;
    }
    if (a == "--no-controls") {
      o.controls = false;
      continue;
    }
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      std::exit(0);
    }
    const char* v = nullptr;
    // An option with a value needs a place in this list and a branch below. Missing here, it is
    // refused as unknown; missing below, its value would be read and silently dropped.
    if (a == "--port" || a == "--clock" || a == "--data" || a == "--fixtures" || a == "--map" ||
        a == "--listen" || a == "--source" || a == "--upstream" || a == "--imagery" ||
        a == "--geocoder" || a == "--cache-dir" || a == "--store" || a == "--budget" ||
        a == "--upstream-timeout" || a == "--watch-fd" || a == "--threads" ||
        a == "--cache-memory" || a == "--cache-disk") {
      v = value();
      if (!v) return std::nullopt;
    } else {
      std::fprintf(stderr, "cirrodyne-server: unknown option %s\n", a.c_str());
      Usage(stderr);
      return std::nullopt;
    }
    if (a == "--port") {
      if (!Parse_Number(v, n) || n < 0 || n > 65535) return fail("needs a number 0-65535");
      o.port = static_cast<int>(n);
    } else if (a == "--clock") {
      if (!Parse_Number(v, n)) return fail("needs seconds since 1970");
      o.clock = n;
    } else if (a == "--data") {
      o.data_dir = v;
    } else if (a == "--fixtures") {
      o.fixtures_dir = v;
    } else if (a == "--map") {
      o.map_file = v;
    } else if (a == "--listen") {
      // Only checks the form, so host names are refused; the text itself is kept for Listen.
      in6_addr addr6{};
      in_addr addr4{};
      if (inet_pton(AF_INET, v, &addr4) != 1 && inet_pton(AF_INET6, v, &addr6) != 1)
        return fail("needs a numeric IPv4 or IPv6 address");
      o.listen = v;
    } else if (a == "--source") {
      o.source = v;
      if (o.source != "synthetic" && o.source != "live" && o.source != "auto")
        return fail("is synthetic, live or auto");
    } else if (a == "--upstream" || a == "--imagery" || a == "--geocoder") {
      std::string url = v;
      while (!url.empty() && url.back() == '/') url.pop_back();
      if (!Valid_Base(url)) return fail("needs an http:// or https:// address");
      (a == "--upstream" ? o.upstream : a == "--imagery" ? o.imagery : o.geocoder) = url;
    } else if (a == "--cache-dir") {
      o.cache_dir = v;
    } else if (a == "--cache-memory" || a == "--cache-disk") {
      if (!Parse_Number(v, n) || n < 0) return fail("needs a number of bytes");
      (a == "--cache-memory" ? o.cache_memory : o.cache_disk) = static_cast<std::size_t>(n);
    } else if (a == "--store") {
      std::string why;
      if (!Store_Url::Parse(v, why)) return fail(why.c_str());
      o.store = v;
    } else if (a == "--budget") {
      if (!Parse_Number(v, n) || n < 0) return fail("needs a number of calls");
      o.budget = static_cast<long>(n);
    } else if (a == "--upstream-timeout") {
      char* end = nullptr;
      double s = std::strtod(v, &end);
      // Written as a negated range so that "nan", which strtod accepts, fails as well; every
      // comparison with NaN is false.
      if (end == v || *end || !(s > 0 && s <= 120)) return fail("needs seconds, 0-120");
      o.upstream_timeout = s;
    } else if (a == "--watch-fd") {
      // The shift binds tighter than the comparison, so the limit is 1048576.
      if (!Parse_Number(v, n) || n < 0 || n > 1 << 20) return fail("needs a descriptor");
      o.watch_fd = static_cast<int>(n);
    } else if (a == "--threads") {
      if (!Parse_Number(v, n) || n < 1 || n > 1024) return fail("needs a number 1-1024");
      o.threads = static_cast<int>(n);
    }
  }
  return o;
}

// share/cirrodyne beside an installed server (<prefix>/bin/../share/cirrodyne), or empty.
std::filesystem::path Installed_Resources() {
  std::error_code ec;
  // The link names the running executable wherever it was started from. The error_code form
  // reports a failure as an empty path instead of throwing.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  auto dir = (exe.parent_path() / CIRRODYNE_INSTALLED_RESOURCES).lexically_normal();
  // Requires the server folder inside, so that a directory without the server's data is not taken
  // for an installation.
  return std::filesystem::is_directory(dir / "server", ec) ? dir : std::filesystem::path();
}

// The city table: installed beside the server, else the source tree's in a build.
std::string Default_Data_Dir() {
  auto installed = Installed_Resources();
  if (!installed.empty()) return (installed / "server").string();
#ifdef CIRRODYNE_SERVER_DATA
  // Looks for the file itself, not just its folder, so a build whose source tree has gone falls
  // through to "data" under the working directory.
  if (std::filesystem::exists(std::string(CIRRODYNE_SERVER_DATA) + "/cities.tsv"))
    return CIRRODYNE_SERVER_DATA;
#endif
  return "data";
}

// The world map the application itself ships, among its installed pictures or in the source tree.
std::string Default_Map_File() {
  const char* name = "Map_1000_500@2x.jpg";
  auto installed = Installed_Resources();
  // Returned without checking that the file exists; main survives a picture that does not load.
  if (!installed.empty()) return (installed / "pictures" / name).string();
#ifdef CIRRODYNE_SERVER_PICTURES
  std::string built = std::string(CIRRODYNE_SERVER_PICTURES) + "/" + name;
  if (std::filesystem::exists(built)) return built;
#endif
  return name;
}

bool Is_Loopback(const std::string& address) {
  in_addr a4{};
  if (inet_pton(AF_INET, address.c_str(), &a4) == 1) return (ntohl(a4.s_addr) >> 24) == 127;
  return address == "::1";
}

}  // namespace

int main(int argc, char** argv) {
  auto options = Parse_Options(argc, argv);
  if (!options) return 2;
  if (options->data_dir.empty()) options->data_dir = Default_Data_Dir();
  // Fills only the bases that no option named, and a value that is not a valid base is ignored
  // without a message.
  if (const char* env = std::getenv("CIRRODYNE_UPSTREAM"); env && Valid_Base(env)) {
    if (options->upstream.empty()) options->upstream = env;
    if (options->imagery.empty()) options->imagery = env;
    if (options->geocoder.empty()) options->geocoder = env;
  }
  std::string store_error;
  // Dereferenced unchecked because Parse_Options let a --store value through only after the same
  // parse; the default value must therefore parse too.
  Store_Url store_url = *Store_Url::Parse(options->store, store_error);
  // An explicit --cache-dir wins over the path in a file: store, and the default folder comes
  // last, when both are empty.
  if (store_url.kind == Store_Url::Kind::File && options->cache_dir.empty())
    options->cache_dir = store_url.path;
  if (options->cache_dir.empty()) options->cache_dir = Default_Cache_Dir();

  City_Table table;
  std::string error;
  // Without the city table there is no server, while a missing map picture below costs only the
  // picture.
  if (!table.Load(options->data_dir, error)) {
    std::fprintf(stderr, "cirrodyne-server: %s\n", error.c_str());
    return 1;
  }
  World_Map map;
  map.Build_Land(table);
  if (options->map_file.empty()) options->map_file = Default_Map_File();
  if (!map.Load_Picture(options->map_file, error))
    std::fprintf(stderr, "cirrodyne-server: %s; drawing the land from the city table\n",
                 error.c_str());

  // Termination signals are read by the serving thread, so that the server stops cleanly.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Threads inherit this mask, so it must be set before the server starts its own. In a thread
  // that left them unblocked, these signals would end the process at once and never reach the
  // signalfd.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Writing to a connection the client has closed then fails with EPIPE instead of killing the
  // process.
  signal(SIGPIPE, SIG_IGN);

  // A fleet shares the answers, the budget, the turn to call the upstream and the
  // registrations; an instance that loses the store serves alone until it answers again. They
  // outlive the server that uses them.
  std::unique_ptr<Shared_Store> shared = Open_Shared_Store(store_url);
  std::unique_ptr<Fleet_Registrations> registrations =
      shared ? std::make_unique<Fleet_Registrations>(*shared) : nullptr;
  Application_Server server(*options, table, map);
  Server_Clock& clock = server.Clock();

  // The live sources, asked only when the source is live or auto.
  Upstream_Options up;
  up.timeout_seconds = options->upstream_timeout;
  // The budget, stores and sources follow the server's clock, not the system's, so --clock and
  // --freeze reach them too.
  auto now = [&clock] { return clock.Now(); };
  std::unique_ptr<Daily_Budget> budget =
      shared ? std::make_unique<Fleet_Budget>(*shared, options->budget)
             : std::make_unique<Daily_Budget>(options->budget);
  std::unique_ptr<Kept_Store> lasting =
      std::make_unique<Disk_Cache>(options->cache_dir, options->cache_disk);
  // The disk cache is moved into the fleet's store, which owns it from then on; lasting ends up as
  // one object in either case.
  if (shared) lasting = std::make_unique<Fleet_Answers>(*shared, std::move(lasting), now);
  if (registrations) server.Control().Use_Registrations(registrations.get());
  Upstream upstream(up, *budget, now);
  Live_Store store(upstream, now, std::move(lasting), options->cache_memory);
  store.Share(shared.get());
  if (shared && !shared->Answers())
    std::fprintf(stderr, "cirrodyne-server: starting alone; the store is asked again shortly\n");
  server.Show_Store(&store);
  Source_Bases bases = Source_Bases::Public();
  if (!options->upstream.empty()) bases.weather = options->upstream;
  // A mirror replaces the satellite and the three radar bases only; the weather base stays as set
  // above.
  if (!options->imagery.empty()) {
    Source_Bases mirror = Source_Bases::All_At(options->imagery);
    bases.satellite = mirror.satellite;
    bases.radar_usa = mirror.radar_usa;
    bases.radar_canada = mirror.radar_canada;
    bases.radar_germany = mirror.radar_germany;
  }
  Live_Sources live(store, bases);
  Geocoder geocoder(upstream,
                    options->geocoder.empty() ? Geocoder::Default_Base : options->geocoder,
                    options->cache_dir.empty() ? "" : options->cache_dir + "/geocoder/places.tsv",
                    [&clock] { return clock.Now(); });
  server.Use_Geocoder(&geocoder);
  // Declared after the server, clock and live sources that its lambdas refer to, so it is
  // destroyed before them.
  std::unique_ptr<Source_Choice> choice;
  // With "synthetic" neither branch runs and the live sources are never handed to the server.
  if (options->source == "live") {
    server.Use_Live(&live);
  } else if (options->source == "auto") {
    // The probe is one brief attempt: a program waiting for this server to start waits for it,
    // and an upstream that is down says so at once, not after the retries of a served request.
    Upstream_Options serving = upstream.Options();
    // A changed copy; the untouched one is put back after the probe, or requests would be served
    // without retries and with the short limit. A timeout of 5 seconds becomes 3 here, one of 1
    // second stays 1.
    Upstream_Options brief = serving;
    brief.retries = 0;
    brief.timeout_seconds = std::min(serving.timeout_seconds, Probe_Seconds);
    upstream.Set_Options(brief);
    // Null when the table lacks this city, which counts as an upstream that does not answer, here
    // and in the later probes.
    const City* probe = table.By_Code(Probe_City);
    bool answers = probe && live.Probe(*probe, clock.Now());
    upstream.Set_Options(serving);
    if (answers) server.Use_Live(&live);
    std::fprintf(stderr, "cirrodyne-server: %s\n",
                 answers ? "the weather upstream answers: live weather"
                         : "the weather upstream does not answer: synthetic weather");
    // Later probes run while the server serves, with the serving options, on the choice's own
    // thread.
    choice = std::make_unique<Source_Choice>(
        [&live, &clock, probe] { return probe && live.Probe(*probe, clock.Now()); },
        [&server, &live](bool use_live) { server.Use_Live(use_live ? &live : nullptr); },
        [&clock] { return clock.Now(); });
    // Tells the choice the outcome of the first probe before the server begins to use it.
    choice->Started(answers);
    server.Choose_With(choice.get());
  }

  // The health answer names the kind of store, not its address: it reaches every client.
  const char* store_kind = store_url.kind == Store_Url::Kind::File ? "file" : "redis";
  // Runs later, on demand, so it captures references to objects that live until main returns;
  // store_kind is a pointer to a literal and can be copied.
  server.Set_Health([&server, &upstream, &shared, store_kind] {
    return Health_Report(upstream, server.Source() == Weather_Source::Live, store_kind,
                         shared.get());
  });

  bool loopback = Is_Loopback(options->listen);
  // The test controls need both a loopback address and the absence of --no-controls.
  server.Install_Routes(loopback && options->controls);
  auto& http = server.Http();
  const std::string& host = options->listen;
  std::string why;
  // The address is claimed before any worker is started, so a port already in use ends the program
  // early with a plain message.
  if (!http.Listen(host, options->port, why)) {
    std::fprintf(stderr, "cirrodyne-server: cannot listen on %s port %d: %s\n", host.c_str(),
                 options->port, why.c_str());
    return 1;
  }
  // Workers run the requests that may wait (upstream calls, drawing, scripts); they start as
  // such requests come, so a server with one client holds one or two of them. The event threads
  // that move the bytes and answer the rest: one a processor by default, one for every 16
  // workers when --threads is given (one for the application's own server, which gives 16).
  const int processors = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  int threads = options->threads;
  // By default 4 processors give 64 workers and 4 event threads, and 16 give 128 and 16. With
  // --threads 100 on 4 processors, 100 / 16 is 6, cut to 4.
  if (threads == 0) threads = std::max(64, 8 * processors);
  int event_threads = options->threads == 0 ? processors : std::clamp(threads / 16, 1, processors);
  if (!http.Start(threads, event_threads, why)) {
    std::fprintf(stderr, "cirrodyne-server: %s\n", why.c_str());
    return 1;
  }
  // Asked back from the server because --port 0 leaves the choice of port to the system.
  int port = http.Port();
  server.Set_Port(port);
  // An IPv6 address has colons of its own and needs brackets before the port: [::1]:8418.
  std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  std::printf("cirrodyne-server listening on http://%s:%d (%zu cities, %s weather)\n",
              shown.c_str(), port, table.Size(),
              server.Source() == Weather_Source::Live ? "live" : "synthetic");
  // Output to a pipe is buffered in blocks; without the flush a program waiting for this line to
  // learn the port might not see it while the server runs.
  std::fflush(stdout);

  // The serving thread also watches for the end: a termination signal, or the close of the pipe
  // whose other end the application that started this server holds (however it ends).
  int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);
  std::vector<int> ends{signal_fd};
  if (options->watch_fd >= 0) ends.push_back(options->watch_fd);
  int ended = http.Run(ends);
  // The test for a non-negative result comes first because watch_fd may be negative when unset and
  // could then equal an error result.
  if (ended >= 0 && ended == options->watch_fd)
    std::fprintf(stderr, "cirrodyne-server: the application ended; stopping\n");
  server.Control().Shut_Down();
  http.Close();
  return ended >= 0 ? 0 : 1;
}
