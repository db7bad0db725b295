// A test that starts the whole application in a fresh documents folder with a fixed
// configuration (English, UTC, no location, no server that answers) and puts it all back after.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/Interface.h"
#include "app/Launch.h"
#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Log.h"

class Isolated_App_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::config();
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() /
           ("cirrodyne-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    platform::config().data_dir = dir_.string();
    platform::config().resource_dir = CIRRODYNE_RESOURCE_DIR;
    platform::config().lang = "en";
    platform::config().tz = "UTC";
    platform::config().location = "off";
    // No server: a request of the update cycle fails at once.
    platform::config().server = "http://127.0.0.1:1";
    platform::EventLog::shared().setQuiet(true);
    platform::EventLog::shared().take();
  }

  void TearDown() override {
    app_.reset();
    platform::config() = saved_;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Launches the application on a new screen; the previous one (if any) is gone first.
  Interface& Launch_App(int screen_height, double scale, double clock) {
    app_.reset();
    platform::config().screen_height = screen_height;
    platform::config().scale = scale;
    app_ = std::make_unique<platform::Application>(std::make_unique<platform::VirtualClock>(clock),
                                                   screen_height, scale);
    iface_ = Launch_Application(*app_).interface.get();
    return *iface_;
  }

  // Takes every alert away unanswered, so that touches reach the forms.
  void Remove_Alerts() {
    std::vector<platform::AlertView*> alerts;
    for (const auto& a : app_->alerts()) alerts.push_back(a.get());
    for (platform::AlertView* a : alerts) app_->removeAlert(a);
  }

  std::filesystem::path dir_;
  platform::Config saved_;
  std::unique_ptr<platform::Application> app_;
  Interface* iface_ = nullptr;
};
