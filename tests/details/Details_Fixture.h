// The whole application started on a virtual clock with the interface layout, and helpers that
// give the current city a 48-hour and a 15-day forecast and drag the detailed box by touches.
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
#include "details/DetailedBox.h"
#include "home/Bottom_Panel.h"
#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Label.h"
#include "platform/Log.h"
#include "support/App_Test.h"

// 2025-12-06 05:46:40 UTC, a Saturday; one day earlier is a Friday.
constexpr double Saturday = 1765000000;
constexpr double Friday = Saturday - 86400;

class DetailsTest : public App_Test {
 protected:
  // Starts the application on the home form; the first start's question is taken away so that
  // touches reach the form and no update runs.
  Interface& Start(int screen_height = 480) {
    Launch_App(screen_height, 1, 1e9);
    Remove_Alerts();
    if (iface_->hints_view) iface_->hints_view->removeFromSuperview();
    iface_->bottom_panel->Attach_Flags_Bottom(0, iface_->bottom_view.get());
    // The 48-hour page at its top, drawn again so that the box takes that page's height.
    iface_->settings.main_forecast = 0;
    the_detailed_box()->Draw_Detailed_48_View();
    the_detailed_box()->Move_To_Block(the_detailed_box(), 0, false);
    platform::EventLog::shared().take();
    return *iface_;
  }

  DetailedBox& box() { return *the_detailed_box(); }
  DetailedBox& big() { return *the_detailed_big_box(); }

  // A full day part: every key the views show.
  static platform::Dict Full_Part(double date, int part) {
    platform::Dict d;
    d["image"] = 14;
    d["date_time"] = date;
    d["part_of_day"] = part;
    d["temperature"] = 50;
    d["description"] = "Fog";
    d["precip_prob"] = 30;
    d["precip_total"] = 0.2;
    d["visibility"] = 10.0;
    d["wind_direction"] = "NW";
    d["wind_speed"] = 10;
    d["comfort"] = 41;
    d["humidity"] = 80;
    d["dew_point"] = 32.6;
    return d;
  }
  static platform::Dict Full_Day(double date) {
    platform::Dict d;
    d["image"] = 35;
    d["date_time"] = date;
    d["temp_high"] = 68;
    d["temp_low"] = 50;
    d["description"] = "Rain";
    d["precip_prob"] = 40;
    d["precip_total"] = 1.5;
    d["wind_direction"] = "S";
    d["wind_speed"] = 20;
    d["uv_index"] = "5 Moderate";
    d["humidity"] = 65;
    d["comfort"] = 70;
    return d;
  }

// GCC 12 reports copies of std::variant built from temporaries as maybe uninitialised, wrongly.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  // Gives the current city (0) its forecasts; part 0 and day 0 are the ones given, the others full.
  void Set_Forecast(const platform::Dict& part0, const platform::Dict& day0) {
    auto city = iface_->cities->City_Pointer(0);
    platform::Array parts;
    parts.push_back(platform::Value(part0));
    for (int i = 1; i < 8; ++i) {
      const platform::Dict part = Full_Part(Friday + 21600 * i, 1 + i % 4);
      parts.push_back(platform::Value(part));
    }
    platform::Array days;
    days.push_back(platform::Value(day0));
    for (int d = 1; d < 15; ++d) {
      const platform::Dict day = Full_Day(Friday + 86400 * d);
      days.push_back(platform::Value(day));
    }
    (*city)["forecast_48_hours"] = platform::Value(parts);
    (*city)["forecast_15_days"] = platform::Value(days);
  }

#pragma GCC diagnostic pop

  static std::string Text(platform::View* container, int tag) {
    for (const auto& child : container->subviews())
      if (child->tag() == tag)
        if (auto* label = dynamic_cast<platform::Label*>(child.get())) return label->text();
    return "<none>";
  }
  static platform::View* Child(platform::View* container, int tag) {
    for (const auto& child : container->subviews())
      if (child->tag() == tag) return child.get();
    return nullptr;
  }

  // A finger from `from` by (dx, dy) in `steps` moves of 1/60 s, resting `rest` seconds before it
  // lifts (a rest of 0.1 s or more throws nothing).
  void Drag(platform::Point from, double dx, double dy, int steps, double rest) {
    app_->touchDown(from);
    for (int i = 1; i <= steps; ++i) {
      app_->loop().runFor(1.0 / 60);
      app_->touchMove({from.x + dx * i / steps, from.y + dy * i / steps});
    }
    // Resting fingers report still moves, which take the speed away.
    for (double t = 0; t < rest; t += 1.0 / 60) {
      app_->loop().runFor(1.0 / 60);
      app_->touchMove({from.x + dx, from.y + dy});
    }
    app_->touchUp({from.x + dx, from.y + dy});
  }
  void Tap(platform::Point p, int count = 1) {
    app_->touchDown(p, count);
    app_->touchUp(p, count);
  }
  std::string Hit(platform::Point p) {
    platform::View* v = app_->window()->hitTest(p);
    std::string path;
    for (; v; v = v->superview()) path += std::string(v->className()) + ":" + v->name() + "/";
    return path;
  }
  void Run(double seconds) {
    app_->loop().runFor(seconds);
  }
};
