// A started application (first start, the layout loaded, no server) with helpers to read the
// alerts shown since a mark and to feed answers to the search and the location lookup.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Interface.h"
#include "cities/City_Search.h"
#include "cities/City_Select.h"
#include "cities/GEOlocation.h"
#include "data/Cities.h"
#include "home/Bottom_Panel.h"
#include "platform/AlertView.h"
#include "platform/Application.h"
#include "push/Notifications.h"
#include "support/App_Test.h"

class CitiesTest : public App_Test {
 protected:
  void SetUp() override {
    App_Test::SetUp();
    iface_ = &Start();
    // The first start's sounds question stays below everything the tests look at.
    Close_Alerts();
  }

  Interface& iface() { return *iface_; }

  // Closes every alert without telling anyone, so that the next case starts clean.
  void Close_Alerts() {
    std::vector<platform::AlertView*> open;
    for (const auto& alert : app().alerts()) open.push_back(alert.get());
    for (platform::AlertView* alert : open) app().removeAlert(alert);
  }

  // The titles of the alerts on screen, oldest first.
  std::vector<std::string> Alert_Titles() {
    std::vector<std::string> titles;
    for (const auto& alert : app().alerts()) titles.push_back(alert->title());
    return titles;
  }

  platform::AlertView* Top() { return app().topAlert(); }

  static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

  // "[START]", the count, then the fields joined as the server sends them.
  static std::string Answer(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& f : fields) out += (out.empty() ? "" : "\r\n") + f;
    return out;
  }

  platform::TableView* Table(const std::shared_ptr<platform::View>& view, int tag) {
    return view ? view->viewWithTag<platform::TableView>(tag) : nullptr;
  }

  Interface* iface_ = nullptr;
};
