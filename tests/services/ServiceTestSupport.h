// Shared pieces of the service tests: a fresh documents folder per test, and an application on
// the virtual clock.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Log.h"

namespace services_test {

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::config();
    char pattern[] = "/tmp/cirrodyne-services-XXXXXX";
    char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    folder_ = made;
    platform::config().data_dir = folder_ + "/documents";
    platform::config().mail_dir.clear();
    platform::config().lang.clear();
    app_ = std::make_unique<platform::Application>(std::make_unique<platform::VirtualClock>(1e9),
                                                   480, 1);
    platform::EventLog::shared().setQuiet(true);
    platform::EventLog::shared().take();
  }

  void TearDown() override {
    app_.reset();
    platform::config() = saved_;
    platform::EventLog::shared().setQuiet(false);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  platform::Application& app() { return *app_; }
  const std::string& folder() const { return folder_; }
  std::string documents() const { return platform::config().data_dir; }

  // The events of one kind recorded since the test started or last asked.
  std::vector<std::string> events(const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& e : platform::EventLog::shared().take())
      if (e.kind == kind) out.push_back(e.detail);
    return out;
  }

 private:
  platform::Config saved_;
  std::string folder_;
  std::unique_ptr<platform::Application> app_;
};

}  // namespace services_test
