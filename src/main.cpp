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
#include "platform/render/Renderer.h"
#include "platform/services/DesktopOpener.h"
#include "platform/window/DesktopWindow.h"
#include "platform/window/Inspector.h"

namespace {

int runDriver(const platform::Config& c) {
  double start = c.clock >= 0 ? c.clock : platform::RealClock().now();
  platform::Application app(std::make_unique<platform::VirtualClock>(start), c.screen_height,
                            c.scale);
  // Tests and scripts read the addresses that would have been opened from the event list.
  app.setOpener(nullptr);
  // The screenshots' renderer from the start, so that a push has its old picture even when no
  // frame was drawn before it.
  platform::Renderer::forApplication(app);
  Launch_Application(app);
  platform::Driver driver(app);
  driver.setHost(the_interface());
  driver.setScreenshotter(&platform::writeScreenshot);
  return driver.run(std::cin, std::cout);
}

int runWindow(platform::Config& c, bool scale_given) {
  std::string error;
  if (!platform::desktopDisplayAvailable(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The window opens at the display's density unless the command line chose a scale. It can
  // then be resized to any size, so its pictures are the scale-2 ones, which stay sharp when
  // enlarged, unless scale 1 was asked for.
  double zoom = scale_given ? c.scale : platform::desktopDisplayScale();
  if (!scale_given) c.scale = 2;
  platform::Application app(std::make_unique<platform::RealClock>(), c.screen_height, c.scale);
  app.setOpener(platform::desktopOpener());
  std::unique_ptr<platform::Inspector> inspector;
  return platform::runWindow(
      app,
      [&](platform::DesktopWindow& window) {
        Launch_Application(app);
        if (!c.inspect) return;
        inspector = std::make_unique<platform::Inspector>(app, the_interface());
        inspector->setWindow(&window);
        app.loop().addSource(inspector.get());
      },
      zoom);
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
  if (parsed.config.drive) return runDriver(platform::config());
  return runWindow(platform::config(), parsed.scale_given);
}
