// The whole application started on a virtual clock with a city whose forecast has arrived, and
// the helpers the graph tests share.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Launch.h"
#include "data/Cities.h"
#include "graphs/GraphicsBox.h"
#include "home/Bottom_Panel.h"
#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/Log.h"
#include "support/App_Test.h"

// Saturday 6 December 2025, 00:00 UTC.
constexpr double Saturday = 1764979200;
constexpr double Day = 86400;

class GraphsTest : public App_Test {
 protected:
  // Starts the application in Fahrenheit with the first start's question taken away.
  Interface& Start(int screen_height = 480, double scale = 1) {
    Launch_App(screen_height, scale, 1765000000);
    Remove_Alerts();
    iface_->settings.temp_format = 1;
    platform::EventLog::shared().take();
    return *iface_;
  }

  // Gives city 0 a received forecast: day parts six hours apart from Saturday morning, and
  // fifteen days from Saturday; `temps48` are the day parts' temperatures (°F).
  void Give_Forecast(const std::vector<int>& temps48 = {50, 56, 61, 54, 47, 52, 58, 49}) {
    std::shared_ptr<CityRecord> city = iface_->cities->City_Pointer(0);
    ASSERT_TRUE(city);
    platform::Value parts, days;
    for (int i = 0; i < 8; ++i) {
      platform::Value p;
      p["date_time"] = platform::Value::real(Saturday + (i / 4) * Day + 8 * 3600);
      p["part_of_day"] = platform::Value::integer(i % 4 + 1);
      p["image"] = platform::Value::integer(2 + (i * 5) % 30);
      p["temperature"] = platform::Value::integer(temps48[static_cast<size_t>(i)]);
      p["precip_prob"] = platform::Value::integer(i * 10);
      parts.array().push_back(std::move(p));
    }
    for (int d = 0; d < 15; ++d) {
      platform::Value p;
      int base = 55 + static_cast<int>(std::lround(9 * std::sin(d * 0.7)));
      p["date_time"] = platform::Value::real(Saturday + d * Day);
      p["image"] = platform::Value::integer(1 + (d * 7) % 34);
      p["temp_high"] = platform::Value::integer(base + 8);
      p["temp_low"] = platform::Value::integer(base - 6 + d % 3);
      p["precip_prob"] = platform::Value::integer((d * 13) % 90);
      days.array().push_back(std::move(p));
    }
    (*city)["forecast_48_hours"] = std::move(parts);
    (*city)["forecast_15_days"] = std::move(days);
    (*city)["last_update_forecast"] = platform::Value(1765000000.0);
  }

  void Show_Graphs() {
    iface_->Goto_Form(Form_Graphs, 0);
    Run(0.01);
  }

  GraphicsBox& box() { return *the_graphics_box(); }
  platform::View& content() { return *box().graphics_view; }
  platform::Label* label(int tag) { return content().viewWithTag<platform::Label>(tag); }
  platform::ImageView* picture(int tag) { return content().viewWithTag<platform::ImageView>(tag); }

  void Run(double seconds) { app_->loop().runFor(seconds); }
  platform::Application& app() { return *app_; }
  Interface& iface() { return *iface_; }
};
