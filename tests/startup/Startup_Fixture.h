// A fresh documents folder and a headless application for each start-up data test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"

class Startup_Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::EventLog::shared().setQuiet(true);
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cirrodyne-startup-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    saved_data_dir_ = platform::config().data_dir;
    platform::config().data_dir = dir_;
  }

  void TearDown() override {
    platform::config().data_dir = saved_data_dir_;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string read(const std::string& name) const {
    return platform::Files::readBytes(path(name)).value_or("<missing>");
  }

  void write(const std::string& name, const std::string& bytes) const {
    ASSERT_TRUE(platform::Files::writeAtomically(path(name), bytes));
  }

  // The messages of the alerts on screen, oldest first.
  std::vector<std::string> alertMessages() const {
    std::vector<std::string> out;
    for (const auto& a : app_.alerts()) out.push_back(a->title() + "|" + a->message());
    return out;
  }

  platform::Application app_{std::make_unique<platform::VirtualClock>(1e9), 480, 1};
  std::string dir_;
  std::string saved_data_dir_;
};
