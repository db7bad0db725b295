// The process entry of cirrodyne: the desktop window, or the automation driver with --drive.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Launch.h"
#include "platform/Application.h"
#include "platform/Driver.h"
#include "platform/Options.h"
#include "platform/render/PangoTextService.h"
#include "platform/services/DesktopOpener.h"

namespace {

int runDriver(const platform::Config& c) {
  double start = c.clock >= 0 ? c.clock : platform::RealClock().now();
  platform::Application app(std::make_unique<platform::VirtualClock>(start), c.screen_height, c.scale);
  // Tests and scripts read the addresses that would have been opened from the event list.
  app.setOpener(nullptr);
  Launch_Application(app);
  platform::Driver driver(app);
  driver.setHost(the_interface());
  return driver.run(std::cin, std::cout);
}

int runWindow(const platform::Config& c) {
  platform::Application app(std::make_unique<platform::RealClock>(), c.screen_height, c.scale);
  app.setOpener(platform::desktopOpener());
  std::fprintf(stderr,
               "cirrodyne: the desktop window is not available in this build; "
               "use --drive to run the application under the automation driver\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  platform::ParsedOptions parsed = platform::parseOptions(args, platform::config());
  if (parsed.help) {
    std::fputs(platform::usageText(), stdout);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "cirrodyne: %s\n%s", parsed.error.c_str(), platform::usageText());
    return 2;
  }
  platform::config() = parsed.config;
  // Text is measured with the real fonts in every mode, so layouts agree with the window.
  platform::PangoTextService::ensureInstalled();
  return parsed.config.drive ? runDriver(parsed.config) : runWindow(parsed.config);
}
