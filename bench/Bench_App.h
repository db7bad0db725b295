// The whole application started for a benchmark: a fresh documents folder, English, no location,
// no server that answers, a scale-2 screen on the virtual clock, the first start's question taken
// away.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Interface.h"
#include "app/Launch.h"
#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Log.h"

struct Bench_App {
  explicit Bench_App(const std::string& name) {
    dir = std::filesystem::temp_directory_path() / ("cirrodyne-bench-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    platform::config().data_dir = dir.string();
    platform::config().resource_dir = CIRRODYNE_RESOURCE_DIR;
    platform::config().lang = "en";
    platform::config().scale = 2;
    platform::config().location = "off";
    platform::config().server = "http://127.0.0.1:1";
    platform::EventLog::shared().setQuiet(true);
    auto virtual_clock = std::make_unique<platform::VirtualClock>(1765000000);
    clock = virtual_clock.get();
    app = std::make_unique<platform::Application>(std::move(virtual_clock), 480, 2);
    iface = Launch_Application(*app).interface.get();
    std::vector<platform::AlertView*> alerts;
    for (const auto& a : app->alerts()) alerts.push_back(a.get());
    for (platform::AlertView* a : alerts) app->removeAlert(a);
  }
  ~Bench_App() {
    app.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  Bench_App(const Bench_App&) = delete;
  Bench_App& operator=(const Bench_App&) = delete;

  std::filesystem::path dir;
  std::unique_ptr<platform::Application> app;
  platform::VirtualClock* clock = nullptr;  // the application's, for stepping its animations
  Interface* iface = nullptr;
};
