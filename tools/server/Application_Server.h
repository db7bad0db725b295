// Application_Server: the routes of cirrodyne-server: the application's protocol from the
// synthetic or the live source, the pictures, and the test controls.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Answer_Cache.h"
#include "City_Table.h"
#include "Fault_Control.h"
#include "Fault_Server.h"
#include "Form.h"
#include "Gateway_Limits.h"
#include "Geocoder.h"
#include "Live_Sources.h"
#include "Pictures.h"
#include "Source_Choice.h"

// The server's clock: starts at a chosen moment and then runs in real time, or stands still.
class Server_Clock {
 public:
  void Set(std::int64_t epoch, bool frozen);
  std::int64_t Now() const;
  bool Frozen() const;

 private:
  mutable std::mutex mutex_;
  std::int64_t epoch_ = 0;
  bool frozen_ = false;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

enum class Weather_Source { Synthetic, Live };

struct Server_Options {
  int port = 8418;
  std::string listen = "127.0.0.1";
  std::string data_dir;
  std::string fixtures_dir;
  std::string map_file;
  std::optional<std::int64_t> clock;
  bool freeze = false;
  bool verbose = false;
  std::string source = "synthetic";  // synthetic, live or auto
  std::string upstream;              // the weather source's base URL
  std::string geocoder;              // the geocoding API's base URL
  std::string imagery;               // the picture sources' base URL
  std::string cache_dir;
  std::size_t cache_memory = Gateway_Limits::Memory_Cache_Bytes;
  std::size_t cache_disk = Gateway_Limits::Disk_Cache_Bytes;
  std::string store = "file:";  // file:, redis://HOST:PORT/DB or unix:/SOCKET
  long budget = 5000;
  double upstream_timeout = 5;
  int watch_fd = -1;     // the server ends when this pipe closes
  int threads = 0;       // 0: by the number of processors
  bool controls = true;  // the test controls, on a loopback address only
};

class Application_Server {
 public:
  Application_Server(const Server_Options& o, City_Table& table, World_Map& map);

  Fault_Server& Http() { return http_; }
  Fault_Control& Control() { return control_; }
  Server_Clock& Clock() { return clock_; }
  void Set_Port(int port) { port_ = port; }
  // Live answers come from these sources from now on (nullptr: the synthetic weather); may
  // change while the server serves.
  void Use_Live(Live_Sources* live) { live_ = live; }
  Weather_Source Source() const { return live_ ? Weather_Source::Live : Weather_Source::Synthetic; }
  // Places the city table lacks are looked up here while the weather is live.
  void Use_Geocoder(Geocoder* geocoder) { geocoder_ = geocoder; }
  // --source auto: requests tell the choice, which probes and switches (Source_Choice).
  void Choose_With(Source_Choice* choice) { choice_ = choice; }
  // The live store's use, for the test control that reads it.
  void Show_Store(Live_Store* store) { store_ = store; }

  // The text of GET /health (unset: "ok").
  void Set_Health(std::function<std::string()> report) { health_ = std::move(report); }
  // controls: also the test controls (only on a loopback address).
  void Install_Routes(bool controls);

 private:
  using Normal = std::function<void(const Form_Pairs&, httplib::Response&)>;

  // Every served path: log, scripted answer, canned body, or the normal answer.
  void Serve(const httplib::Request& req, httplib::Response& res, const Normal& normal);
  void Apply(const Scripted_Answer& a, const Form_Pairs& params, httplib::Response& res,
             const Normal& normal);
  static void Send_Declared(httplib::Response& res, std::string body, std::size_t declared,
                            const std::string& type);

  // A city of the table, else a place the geocoder found.
  std::optional<City> Find_City(const std::string& code) const;
  void Weather(const Form_Pairs& p, httplib::Response& res, bool detailed);
  void Search(const Form_Pairs& p, httplib::Response& res);
  void Geo_Search(const Form_Pairs& p, httplib::Response& res);
  void Register(const Form_Pairs& p, httplib::Response& res);
  void Unregister(const Form_Pairs& p, httplib::Response& res);
  void Picture(const Form_Pairs& p, httplib::Response& res, const std::string& kind, bool hd,
               const std::string& prefix, const std::string& country);

  Server_Options options_;
  City_Table& table_;
  World_Map& map_;
  Server_Clock clock_;
  int port_ = 0;
  Fault_Control control_;
  // Requests are logged only for the test controls that read the log back: a server without
  // them (the application's own, running for weeks) would fill memory with a log no one reads.
  bool log_requests_ = false;
  Fault_Server http_;
  Answer_Cache answers_;
  std::atomic<Live_Sources*> live_{nullptr};
  Geocoder* geocoder_ = nullptr;
  Source_Choice* choice_ = nullptr;
  Live_Store* store_ = nullptr;
  std::function<std::string()> health_;
};
