// The whole application started in the test's process on a virtual clock, with the interface
// layout and the bundle's pictures, and helpers for the home screen's tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Launch.h"
#include "data/Cities.h"
#include "format/Util.h"
#include "home/Bottom_Panel.h"
#include "home/Flag.h"
#include "home/Main_Form.h"
#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Log.h"
#include "satellite/Earth.h"
#include "support/App_Test.h"

class HomeTest : public App_Test {
 protected:
  // Starts the application; the first start's question is taken away, and the tutorial with it
  // (as a "No" to its question would), so that touches reach the home form and no update runs.
  Interface& Start(int screen_height = 480, double scale = 1) {
    Launch_App(screen_height, scale, 1765000000);
    Remove_Alerts();
    iface_->tutorial_mode = false;
    platform::EventLog::shared().take();
    return *iface_;
  }

  // Appends cities (name "City N", country from the list) until the list holds `count`.
  void Fill_Cities(int count) {
    static const char* countries[] = {"Germany", "France", "Japan", "Brazil", "Canada", "Italy"};
    Cities& cities = *iface_->cities;
    for (int n = cities.City_Count(); n < count; ++n) {
      std::string lat = std::to_string(10 + n);
      std::string lon = std::to_string(-170 + 17 * n);
      cities.Add_New_City("City " + std::to_string(n), "", countries[n % 6],
                          std::to_string(1000 + n), lat, lon, false);
    }
  }

  // Attaches the carousel along the bottom of the home form at city `index`.
  Bottom_Panel& Attach(int index) {
    iface_->bottom_panel->Attach_Flags_Bottom(index, iface_->bottom_view.get());
    return *iface_->bottom_panel;
  }

  int Position(int flag) const {
    const Flag* f = iface_->bottom_panel->flag(flag);
    return f ? f->position_x : -99999;
  }

  int Stop_Sounds() {
    int n = 0;
    for (const auto& e : platform::EventLog::shared().take())
      if (e.kind == "sound" && e.detail.find("Bottom_Bar_Stop") != std::string::npos) ++n;
    return n;
  }

  void Run(double seconds) { app_->loop().runFor(seconds); }
  platform::Application& app() { return *app_; }
  Interface& iface() { return *iface_; }
};
