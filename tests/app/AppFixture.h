// A fresh documents folder and configuration for each start of the application in a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/Interface.h"
#include "app/Launch.h"
#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Log.h"

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::config();
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() /
           ("cirrodyne-app-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    platform::config().data_dir = dir_.string();
    platform::config().lang = "en";
    // No server: a request the update cycle starts fails at once.
    platform::config().server = "http://127.0.0.1:1";
    platform::EventLog::shared().setQuiet(true);
    platform::EventLog::shared().take();
  }

  void TearDown() override {
    Interface::creation_check = nullptr;
    app_.reset();
    platform::config() = saved_;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Starts the application on a new screen, its clock at `clock` (seconds since 1970); the
  // previous one (if any) is gone first.
  Interface& Start(int screen_height = 480, double clock = 1e9) {
    app_.reset();
    auto virtual_clock = std::make_unique<platform::VirtualClock>(clock);
    clock_ = virtual_clock.get();
    app_ = std::make_unique<platform::Application>(std::move(virtual_clock), screen_height, 1);
    delegate_ = &Launch_Application(*app_);
    return *delegate_->interface;
  }

  // The views the form switch needs, made here when the layout does not provide them, so that the
  // navigation tests do not depend on the layout's content.
  static void Ensure_Views(Interface& iface) {
    auto make = [](std::shared_ptr<platform::View>& field, platform::Rect frame) {
      if (!field) field = std::make_shared<platform::View>(frame);
    };
    make(iface.context_view, {0, 0, 320, 480});
    if (!iface.context_view->superview()) iface.addSubview(iface.context_view);
    make(iface.city_view, {0, 0, 320, 480});
    make(iface.map_view, {0, 0, 320, 200});
    make(iface.main_menu_view, {0, 0, 320, 480});
    make(iface.format_view, {0, 0, 320, 480});
  }

  platform::Application& app() { return *app_; }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::vector<uint8_t> Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  void Write(const std::string& name, const void* bytes, size_t size) const {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  }

  template <class T>
  static T At(const std::vector<uint8_t>& bytes, size_t offset) {
    T value{};
    if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
  }

  std::filesystem::path dir_;
  platform::Config saved_;
  std::unique_ptr<platform::Application> app_;
  // The clock of the running application, which a test may set.
  platform::VirtualClock* clock_ = nullptr;
  CirrodyneAppDelegate* delegate_ = nullptr;
};
