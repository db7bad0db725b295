// The whole application started in the test's process on a virtual clock, with a loopback picture
// server, and helpers for the satellite viewer's and the preview's tests.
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
#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "satellite/Satellite.h"
#include "satellite/Satellite_Preview.h"
#include "services/LoopbackServer.h"
#include "support/App_Test.h"

class SatelliteTest : public App_Test {
 protected:
  static constexpr double Start_Time = 1e9;
  // The default cities: New York (a radar city of the USA box) and Moscow (no radar).
  static constexpr int New_York = 0;
  static constexpr int Moscow = 1;

  void SetUp() override {
    App_Test::SetUp();
    platform::config().sat_server = server_.url("/sat/");
    platform::config().radar_server = server_.url("/radar/");
  }

  // A first start: its question is taken away, so no update and no preview poll runs until a
  // test asks for one.
  Interface& Start(int screen_height = 480, double scale = 1) {
    Launch_App(screen_height, scale, Start_Time);
    Close_Alerts();
    return *iface_;
  }

  // The titles of the alerts on screen; they are closed.
  std::vector<std::string> Close_Alerts() {
    std::vector<std::string> titles;
    std::vector<platform::AlertView*> alerts;
    for (const auto& a : app_->alerts()) {
      alerts.push_back(a.get());
      titles.push_back(a->title() + " | " + a->message());
    }
    for (platform::AlertView* a : alerts) app_->removeAlert(a);
    return titles;
  }

  // A real JPEG of `width` x `height` pixels, cut from the bundle's world map.
  static std::string Jpeg(double width, double height) {
    auto map = platform::Image::named("Map_1000_500.jpg");
    if (!map) return {};
    auto picture = map->scaledTo({width, height}, 1);
    std::vector<uint8_t> bytes = picture->jpegData(0.8);
    return std::string(bytes.begin(), bytes.end());
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

  // The image_name of every picture request, in order.
  std::vector<std::string> Requested_Names() {
    std::vector<std::string> names;
    for (const auto& r : server_.requests()) {
      size_t at = r.target.find("image_name=");
      if (at == std::string::npos) continue;
      size_t end = r.target.find('&', at);
      names.push_back(r.target.substr(at + 11, end - at - 11));
    }
    return names;
  }

  double Date(int city, const std::string& key) {
    return iface_->cities->Get_Param(city, key).asDouble();
  }

  void Run(double seconds) { app_->loop().runFor(seconds); }
  double Now() const { return app_->loop().now(); }
  Satellite& sat() { return *iface_->satellite; }
  Satellite_Preview& preview() { return *iface_->satellite_preview; }

  services_test::LoopbackServer server_;
};
