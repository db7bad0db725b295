// Shared pieces of the service tests: the documents folder inside a fresh folder of the test's
// own, and an application on the virtual clock.
#pragma once

#include <string>

#include "platform/Config.h"
#include "platform/Log.h"
#include "support/App_Test.h"

namespace services_test {

class ServiceTest : public App_Test {
 protected:
  void SetUp() override {
    App_Test::SetUp();
    platform::config().data_dir = Folder() + "/documents";
    // The services find the device's language themselves.
    platform::config().lang.clear();
    Make_App();
  }

  void TearDown() override {
    App_Test::TearDown();
    platform::EventLog::shared().setQuiet(false);
  }

  std::string documents() const { return platform::config().data_dir; }
};

}  // namespace services_test
