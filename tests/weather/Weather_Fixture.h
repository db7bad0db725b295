// An application on a virtual clock with an interface that holds just what the server exchange
// and the update cycle use, in a fresh documents folder, and a loopback server.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/AudioFX.h"
#include "app/Globals.h"
#include "app/Interface.h"
#include "data/Alerts.h"
#include "data/Cities.h"
#include "data/MyConnection.h"
#include "data/Update.h"
#include "format/Util.h"
#include "home/Bottom_Panel.h"
#include "home/Update_Status.h"
#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "push/Notifications.h"
#include "services/LoopbackServer.h"
#include "support/App_Test.h"

namespace weather_test {

// Wednesday 6 March 2013, 14:30 UTC.
constexpr double Start_Time = 1362580200;
// What the device calls itself in these tests (the device service reads it once per run).
constexpr const char* Device_Name = "Ann's phone & co = 1";

inline std::string Read_Data(const std::string& name) {
  std::ifstream in(std::string(CIRRODYNE_TEST_DATA) + "/weather/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The form pairs of a body, decoded.
inline std::vector<std::pair<std::string, std::string>> Decode_Form(const std::string& body) {
  auto decode = [](const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '+') {
        out += ' ';
      } else if (s[i] == '%' && i + 2 < s.size()) {
        out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += s[i];
      }
    }
    return out;
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    std::string pair = body.substr(start, end - start);
    size_t eq = pair.find('=');
    pairs.emplace_back(decode(pair.substr(0, eq)),
                       eq == std::string::npos ? "" : decode(pair.substr(eq + 1)));
    start = end + 1;
  }
  return pairs;
}

// Every answer a requester heard: the text, or nothing for nil.
struct Recorder : Connection_Requester {
  std::vector<std::optional<std::string>> answers;
  void Connection_Ready(const std::vector<uint8_t>* data) override {
    if (data)
      answers.emplace_back(std::string(data->begin(), data->end()));
    else
      answers.emplace_back(std::nullopt);
  }
};

class Weather_Fixture : public App_Test {
 protected:
  void SetUp() override {
    App_Test::SetUp();
    platform::config().server = "http://127.0.0.1:" + std::to_string(server_.port());
    Make_App(Start_Time);

    interface_ = std::make_shared<Interface>();
    iface_ = interface_.get();
    Interface& i = *iface_;
    i.settings.temp_format = 1;
    i.settings.home_city = Cities::No_Index;
    i.settings.active_form = Form_Home;
    i.util = std::make_unique<Util>();
    i.util->set_settings(&i.settings);
    i.alerts = std::make_unique<Alerts>();
    i.notifications = std::make_unique<Notifications>();
    i.connection_update = std::make_unique<MyConnection>();
    i.connection_update->Init_Connection();
    i.cities = std::make_unique<Cities>();
    i.cities->Init_Cities();
    i.cities->hooks.set_need_update_sound = [this] { iface_->need_update_sound = true; };
    i.cities->Add_Default_Cities();
    i.bottom_panel = std::make_unique<Bottom_Panel>();
    i.update = std::make_unique<Update>(std::make_unique<Update_Status>());
    i.snd_update_done = std::make_unique<AudioFX>("Update_Done.aif");
    Set_Globals(iface_, nullptr, nullptr, nullptr, nullptr);
  }

  void TearDown() override {
    Set_Globals(nullptr, nullptr, nullptr, nullptr, nullptr);
    iface_ = nullptr;
    interface_.reset();
    App_Test::TearDown();
  }

  std::vector<std::string> Sounds() { return Events("sound"); }

  // A whole answer of the route's text.
  void Answer(const std::string& path, const std::string& body, int status = 200) {
    server_.route(
        path, [body, status](const services_test::ReceivedRequest&, services_test::Responder& r) {
          r.write(services_test::LoopbackServer::answer(status, body));
        });
  }

  services_test::LoopbackServer server_;
  // The interface the fixture builds, which iface_ points at.
  std::shared_ptr<Interface> interface_;
};

}  // namespace weather_test
