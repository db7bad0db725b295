// The process entry of cirrodyne: the desktop window, or the automation driver with --drive.
#include <malloc.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Launch.h"
#include "app/Localization.h"
#include "app/Prefs.h"
#include "platform/Application.h"
#include "platform/Driver.h"
#include "platform/Options.h"
#include "platform/PicturesAhead.h"
#include "platform/ShownPictures.h"
#include "platform/StartupTrace.h"
#include "platform/TextsAhead.h"
#include "platform/net/UrlConnection.h"
#include "platform/render/PangoTextService.h"
#include "platform/render/Renderer.h"
#include "platform/services/BundledServer.h"
#include "platform/services/DesktopOpener.h"
#include "platform/services/SessionBus.h"
#include "platform/services/SessionManagerClient.h"
#include "platform/services/XsmpClient.h"
#include "platform/window/DesktopIntegration.h"
#include "platform/window/DesktopWindow.h"
#include "platform/window/SessionEnd.h"
#include "platform/window/WindowQuestions.h"

namespace {

// The window's start allocates some 40 MB within a few dozen milliseconds, on several threads at
// once (the city list, the pictures). The heaps grow in large steps, not with a page-protection
// change for every few pages, which stalls the other threads' page faults. Back to the usual
// steps once the first frames are out.
constexpr int Start_Heap_Step = 64 << 20;
constexpr int Usual_Heap_Step = 128 << 10;

void useStartHeap(bool start) {
  mallopt(M_TOP_PAD, start ? Start_Heap_Step : Usual_Heap_Step);
  if (!start) malloc_trim(0);
}

// Long enough for a slow machine to read the city table and for the live source's probe.
constexpr double Server_Start_Seconds = 60;

// Without --server the program starts its own server, which reads its city table while this
// program gets ready, and then points all three bases at it. A server that cannot start leaves
// the bases as they were, so the application shows its own message about the connection.
void spawnOwnServer(platform::BundledServer& own, const platform::Config& c, double start) {
  std::string program = platform::bundledServerProgram();
  if (program.empty()) {
    std::fprintf(stderr, "cirrodyne: no cirrodyne-server beside the program; use --server URL\n");
    return;
  }
  std::string source = !c.source.empty() ? c.source : c.drive ? "synthetic" : "auto";
  std::vector<std::string> args{"--source", source};
  // The driver's weather follows its virtual clock.
  if (c.drive) args.insert(args.end(), {"--clock", std::to_string(static_cast<long long>(start))});
  std::string error;
  if (!own.spawn(program, args, error)) std::fprintf(stderr, "cirrodyne: %s\n", error.c_str());
}

void useOwnServer(platform::BundledServer& own, platform::Config& c,
                  const platform::ParsedOptions& parsed) {
  if (!own.running()) return;
  std::string error;
  if (!own.awaitAddress(Server_Start_Seconds, error)) {
    std::fprintf(stderr, "cirrodyne: %s\n", error.c_str());
    return;
  }
  c.server = own.base();
  if (!parsed.sat_given) c.sat_server = own.base() + "/sat/";
  if (!parsed.radar_given) c.radar_server = own.base() + "/radar/";
}

void noteOwnServer(platform::Application& app, const platform::BundledServer& own) {
  if (own.running() && own.synthetic()) app.setWeatherNote(Localized("synthetic weather"));
}

int runDriver(const platform::Config& c, double start, const platform::BundledServer& own) {
  platform::Application app(std::make_unique<platform::VirtualClock>(start), c.screen_height,
                            c.scale);
  // Tests and scripts read the addresses that would have been opened from the event list.
  app.setOpener(nullptr);
  // The screenshots' renderer from the start, so that a push has its old picture even when no
  // frame was drawn before it.
  platform::Renderer::forApplication(app);
  noteOwnServer(app, own);
  Launch_Application(app);
  platform::Driver driver(app);
  driver.setHost(the_interface());
  driver.setScreenshotter(&platform::writeScreenshot);
  return driver.run(std::cin, std::cout);
}

int runWindow(platform::Config& c, const platform::ParsedOptions& parsed,
              platform::BundledServer& own) {
  // The window opens where it was last time, the first time at the largest whole scale that
  // fits the display, unless the command line chose a scale. It can then be resized to any size, so
  // its pictures are the scale-2 ones, which stay sharp when enlarged, unless scale 1 was asked
  // for.
  double zoom = parsed.scale_given ? c.scale : 0;
  // Without a scale on the command line the window opens where it was last time.
  platform::DesktopWindow::keepPlaces(!parsed.scale_given);
  if (!parsed.scale_given) c.scale = 2;
  platform::Application app(std::make_unique<platform::RealClock>(), c.screen_height, c.scale);
  app.setOpener(platform::desktopOpener());
  // The window opens while the program's own server reads its city table; the first request (or
  // the first frame, whichever comes first) waits for the address it names.
  platform::setServerResolver([&] {
    useOwnServer(own, c, parsed);
    noteOwnServer(app, own);
  });
  std::vector<std::string> shown;
  std::unique_ptr<platform::WindowQuestions> questions;
  std::unique_ptr<platform::SessionManagerClient> session;
  std::unique_ptr<platform::XsmpClient> x_session;
  int code = platform::runWindow(
      app,
      [&](platform::DesktopWindow& window) {
        window.setTranslator([](const std::string& english) { return Localized(english); });
        // The first frame is out: now the program may wait for its own server, if it has to, and
        // libcurl is loaded for the first request. Loaded while the screens were built, its two
        // dozen libraries slowed the building and the display's start by some 6 ms each.
        platform::UrlConnection::loadLibraryAhead();
        platform::resolveServers();
        // Once the first frames are out: what the next start decodes and lays out ahead, the
        // compose table's cache kept for tomorrow's first start, and the heap's usual steps.
        app.loop().after(0.5, [shown] {
          platform::PicturesAhead::rememberFirstFrame(shown);
          platform::TextsAhead::rememberFirstFrame();
          platform::refreshComposeCacheInUse();
          useStartHeap(false);
        });
        // The desktop's session manager, where one runs, tells the window when the session ends.
        // Without GNOME's, the X session manager's (KDE's, Xfce's) asks for a save as the move
        // to the background makes one, and then for the end.
        x_session = std::make_unique<platform::XsmpClient>(
            app.loop(),
            [] {
              Interface* iface = the_interface();
              if (iface && iface->prefs) iface->prefs->Save_Prefs();
            },
            &platform::endWindowSoon);
        session = std::make_unique<platform::SessionManagerClient>(
            "org.cirrodyne.Cirrodyne", &platform::endWindowSoon,
            [x = x_session.get()] { x->start(); });
        // A server named on the command line is asked what its weather is, for the title (and
        // again after each update pass).
        if (parsed.server_given)
          platform::askServerSource(c.server, [&app](const std::string& source) {
            if (source == "synthetic") app.setWeatherNote(Localized("synthetic weather"));
          });
        if (!c.inspect) return;
        questions = std::make_unique<platform::WindowQuestions>(app, the_interface());
        questions->setWindow(&window);
        app.loop().addSource(questions.get());
      },
      zoom,
      [&] {
        // Built while the display starts and the window is made.
        Launch_Application(app);
        platform::StartupTrace::shared().mark("launched");
        // The first frame's pictures, decoded together instead of one by one while it draws.
        if (platform::View* screen = app.window()) platform::decodeShownPictures(*screen, &shown);
        platform::StartupTrace::shared().mark("pictures");
      });
  // The window has written what the session's end asked for.
  if (session) session->saved();
  session.reset();
  x_session.reset();
  // What it would wait for has gone with the window.
  platform::setServerResolver(nullptr);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // The start-up trace takes its descriptor before any program is started from this one.
  platform::StartupTrace::shared().mark("main");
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
  // Before any library can look for a session bus and, finding none, start one that outlives us.
  platform::keepSessionBusFromAutolaunching();
  // These set the environment, so they come before the first thread starts.
  if (!platform::config().drive) {
    platform::keepComposeTableCached();
    platform::prepareVideoEnvironment();
    // Before the display starts, whose SDL would otherwise take SIGINT and SIGTERM for itself.
    platform::watchEndSignals();
    useStartHeap(true);
  }
  platform::Config& c = platform::config();
  double start = c.clock >= 0 ? c.clock : platform::RealClock().now();
  platform::BundledServer own;
  if (!parsed.server_given) spawnOwnServer(own, c, start);
  // Text is measured with the real fonts in every mode, so layouts agree with the window.
  platform::PangoTextService::ensureInstalled();
  platform::TextsAhead::start();
  if (c.drive) {
    useOwnServer(own, c, parsed);
    return runDriver(c, start, own);
  }
  // The city list is read while the display and the window are made ready. A window needs a
  // display; without one, the program and its server end as soon as that is known.
  Prefs::Read_Ahead();
  return runWindow(c, parsed, own);
}
