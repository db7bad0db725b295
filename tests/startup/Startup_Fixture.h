// A fresh documents folder and an application without the interface for each start-up data test.
#pragma once

#include "support/App_Test.h"

class Startup_Fixture : public App_Test {
 protected:
  void SetUp() override {
    App_Test::SetUp();
    Make_App();
  }
};
