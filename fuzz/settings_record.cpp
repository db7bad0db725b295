// Fuzz target: the settings record. Whatever the bytes of "Settings8.tmp", the application starts
// on a form it can show, with the current city in its list, opens the graphs and the home form
// again, draws them, and writes a record of the right size when it goes to the background.
#include <cstdint>
#include <string>
#include <utility>

#include "Fuzz_Support.h"
#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Launch.h"
#include "app/Settings.h"
#include "data/Cities.h"
#include "platform/Files.h"
#include "platform/PropertyList.h"
#include "platform/render/Renderer.h"

namespace {

using platform::Value;

std::string Three_Cities() {
  platform::Array list;
  for (int i = 0; i < 3; ++i) {
    Value city;
    city["city_name"] = Value("City " + std::to_string(i));
    city["code"] = Value(std::to_string(24384 + i));
    city["country"] = Value("United States");
    city["latitude"] = Value::real(40.7 + i);
    city["longitude"] = Value::real(-74.0 + i);
    list.push_back(std::move(city));
  }
  return platform::PropertyList::serialize(Value(list));
}

void Remove_Alerts(platform::Application& app) {
  while (!app.alerts().empty()) app.removeAlert(app.alerts().front().get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = fuzz_support::Folder();
  static const std::string cities = Three_Cities();
  platform::Files::writeAtomically(folder + "/Settings8.tmp",
                                   std::string(reinterpret_cast<const char*>(data), size));
  platform::Files::writeAtomically(folder + "/Cities8.tmp", cities);
  {
    platform::Application app(std::make_unique<platform::VirtualClock>(1765000000), 480, 1);
    Launch_Application(app);
    Interface* iface = the_interface();
    FUZZ_CHECK(iface != nullptr);
    FUZZ_CHECK(iface->cities->City_Count() == 3);
    FUZZ_CHECK(iface->settings.current_city >= 0 && iface->settings.current_city < 3);
    FUZZ_CHECK(iface->settings.main_forecast == 0 || iface->settings.main_forecast == 1);
    FUZZ_CHECK(iface->settings.hint_step >= 0 && iface->settings.hint_step <= 7);
    platform::Renderer& renderer = platform::Renderer::forApplication(app);
    app.loop().runFor(1);
    Remove_Alerts(app);
    renderer.render();
    for (int form : {Form_Graphs, Form_Home}) {
      iface->Goto_Form(form, 0);
      app.loop().runFor(0.5);
      Remove_Alerts(app);
      renderer.render();
    }
    app.enterBackground();
  }
  FUZZ_CHECK(platform::Files::readBytes(folder + "/Settings8.tmp").value_or("").size() ==
             Settings::Size);
  return 0;
}
