// The fixture of every test that runs the application, or a part of it, in a fresh documents
// folder with a fixed configuration (English, UTC, no location, no server that answers, text in
// the pinned fonts); the configuration is put back and the folder removed after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/Interface.h"
#include "app/Launch.h"
#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "support/Pinned_Fonts.h"
#include "support/Temp_Folder.h"

class App_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::config();
    platform::EventLog::shared().setQuiet(true);
    platform::EventLog::shared().take();
    dir_ = test_support::Make_Temp_Folder("cirrodyne-test");
    ASSERT_FALSE(dir_.empty());
    platform::Config& c = platform::config();
    c.data_dir = dir_.string();
    c.resource_dir = CIRRODYNE_RESOURCE_DIR;
    c.lang = "en";
    c.tz = "UTC";
    c.location = "off";
    c.mail_dir.clear();
    // No server: a request of the update cycle fails at once.
    c.server = "http://127.0.0.1:1";
    // Text is measured as the window sets it, in fonts that do not change with the machine.
    test_support::Pinned_Text();
  }

  void TearDown() override {
    Interface::creation_check = nullptr;
    app_.reset();
    platform::config() = saved_;
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  // An application without the interface, on a virtual clock at `clock` (seconds since 1970);
  // the previous one (if any) is gone first.
  platform::Application& Make_App(double clock = 1e9, int screen_height = 480, double scale = 1) {
    app_.reset();
    platform::config().screen_height = screen_height;
    platform::config().scale = scale;
    auto virtual_clock = std::make_unique<platform::VirtualClock>(clock);
    clock_ = virtual_clock.get();
    app_ = std::make_unique<platform::Application>(std::move(virtual_clock), screen_height, scale);
    return *app_;
  }

  // Launches the whole application on a new screen, the previous one (if any) gone first.
  Interface& Launch_App(int screen_height = 480, double scale = 1, double clock = 1e9) {
    Make_App(clock, screen_height, scale);
    delegate_ = &Launch_Application(*app_);
    iface_ = delegate_->interface.get();
    return *iface_;
  }
  Interface& Start(int screen_height = 480, double clock = 1e9) {
    return Launch_App(screen_height, 1, clock);
  }

  platform::Application& app() { return *app_; }
  const platform::Application& app() const { return *app_; }

  // Runs the loop until `done` holds or `seconds` of virtual time have passed.
  template <class F>
  void Run_Until(F done, double seconds = 120) {
    double end = app_->loop().now() + seconds;
    while (!done() && app_->loop().now() < end) app_->loop().runFor(0.1);
  }

  // The alerts on screen as "title|message", oldest first.
  std::vector<std::string> Alert_Texts() const {
    std::vector<std::string> out;
    for (const auto& a : app_->alerts()) out.push_back(a->title() + "|" + a->message());
    return out;
  }

  // Takes every alert away unanswered, so that touches reach the forms.
  void Remove_Alerts() {
    std::vector<platform::AlertView*> alerts;
    for (const auto& a : app_->alerts()) alerts.push_back(a.get());
    for (platform::AlertView* a : alerts) app_->removeAlert(a);
  }

  // The events of one kind recorded since the test started or last asked.
  std::vector<std::string> Events(const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& e : platform::EventLog::shared().take())
      if (e.kind == kind) out.push_back(e.detail);
    return out;
  }

  // The test's folder and the files in it.
  std::string Folder() const { return dir_.string(); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::vector<uint8_t> Read_Bytes(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // A file's bytes as text, "<missing>" when it cannot be read.
  std::string Read_Text(const std::string& name) const {
    return platform::Files::readBytes(Path(name)).value_or("<missing>");
  }

  void Write_File(const std::string& name, const void* bytes, size_t size) const {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  }
  // Writes the way the application does (whole or not at all).
  void Write_File(const std::string& name, const std::string& bytes) const {
    ASSERT_TRUE(platform::Files::writeAtomically(Path(name), bytes)) << name;
  }

  std::filesystem::path dir_;
  platform::Config saved_;
  std::unique_ptr<platform::Application> app_;
  // The clock of the running application, which a test may set.
  platform::VirtualClock* clock_ = nullptr;
  CirrodyneAppDelegate* delegate_ = nullptr;
  Interface* iface_ = nullptr;
};
