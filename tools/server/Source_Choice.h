// Source_Choice: the weather source of --source auto: live while the upstream answers, synthetic
// while it does not, asked again every few minutes while synthetic, so that a server started
// offline becomes live when the network comes back, and back to synthetic when it goes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class Source_Choice {
 public:
  // probe() asks the upstream whether it answers; use(live) switches the server's source; now()
  // is the server's clock.
  Source_Choice(std::function<bool()> probe, std::function<void(bool live)> use,
                std::function<std::int64_t()> now);
  ~Source_Choice();
  Source_Choice(const Source_Choice&) = delete;
  Source_Choice& operator=(const Source_Choice&) = delete;

  // The start-up probe found this.
  void Started(bool live);
  // A request came. While synthetic, a probe Gateway_Limits::Auto_Probe_Seconds after the last
  // one starts on the choice's own thread; the request does not wait for it.
  void Poll();
  // A live request found neither the upstream nor the cache: synthetic weather until a probe
  // finds the upstream again.
  void Lost();

 private:
  void Run();

  std::function<bool()> probe_;
  std::function<void(bool)> use_;
  std::function<std::int64_t()> now_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool live_ = false;
  bool wanted_ = false, stopping_ = false;
  std::int64_t last_probe_ = 0;
  std::thread worker_;  // started with the first probe, idle between probes
};
