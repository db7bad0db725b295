// What the X server shows of the window is what the window drew, through shared memory and,
// where there is none (a server without MIT-SHM, or one that refuses the window's segment), through
// the pixels sent in the requests: after the first frame, after changes in places (one and two
// rectangles), and after the window changed size.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Label.h"
#include "platform/window/DesktopWindow.h"
#include "platform/window/X11Presenter.h"
#include "render/RenderSupport.h"
#include "support/Private_Display.h"

// Xlib last: its macros (None, Bool, Status) would rename what other headers declare.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace platform;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row
  bool operator==(const Picture&) const = default;
};

// What the X server has in the window, read on a connection of the test's own.
Picture shownByServer(Display* display, unsigned long window) {
  Picture p;
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, window, &a)) return p;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (!image) return p;
  p.width = a.width;
  p.height = a.height;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      p.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
  XDestroyImage(image);
  return p;
}

Picture drawnByWindow(const DesktopWindow& window) {
  Picture p;
  window.readPixels(p.width, p.height, p.pixels);
  return p;
}

size_t differences(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return a.pixels.size() + b.pixels.size();
  size_t n = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

uint32_t at(const Picture& p, int x, int y) {
  return p.pixels[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)];
}

struct Path {
  const char* name;
  bool shared_memory;  // what the window ends up with
  bool extension;      // whether the server has MIT-SHM
  // The server run by another user than the test, who cannot attach the window's segments
  // (they are its own alone): the extension is there, and refuses them.
  bool other_user;
};

// nobody, who runs the server that refuses the window's segments.
constexpr int kNobody = 65534;
void PrintTo(const Path& p, std::ostream* out) {
  *out << p.name;
}

class WindowPresentationTest : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (test_support::Find_Program("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::vector<std::string> more;
    if (!GetParam().extension) more = {"-extension", "MIT-SHM"};
    if (GetParam().other_user && geteuid() != 0)
      GTEST_SKIP() << "only a test run by root can run the server as another user";
    ASSERT_TRUE(display_.start("1024x768x24", more, GetParam().other_user ? kNobody : -1))
        << "Xvfb did not start";
    old_display_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", display_.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    if (!rendertest::nimbusFolder().empty()) rendertest::pinnedText();
    reader_ = XOpenDisplay(display_.name().c_str());
    ASSERT_NE(reader_, nullptr);
  }
  void TearDown() override {
    if (reader_) XCloseDisplay(reader_);
    if (old_display_.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", old_display_.c_str(), 1);
  }

  // The server takes the frame's requests when it gets to them, on another connection than the
  // test's: its picture is read until it is the window's, or for five seconds.
  ::testing::AssertionResult serverShowsWhatWasDrawn(DesktopWindow& window, unsigned long xid) {
    Picture drawn = drawnByWindow(window), shown;
    for (int i = 0; i < 500; ++i) {
      shown = shownByServer(reader_, xid);
      if (shown == drawn) return ::testing::AssertionSuccess();
      usleep(10000);
    }
    return ::testing::AssertionFailure()
           << differences(shown, drawn) << " pixels differ; the server's " << shown.width << "×"
           << shown.height << ", the window's " << drawn.width << "×" << drawn.height;
  }

  test_support::Private_Display display_;
  std::string old_display_;
  Display* reader_ = nullptr;
};

TEST_P(WindowPresentationTest, TheServerShowsWhatTheWindowDrew) {
  Application app(std::make_unique<VirtualClock>(0), 480, 1);
  app.window()->setBackgroundColor({0.1, 0.2, 0.6, 1});
  auto left = std::make_shared<View>(Rect{20, 40, 60, 50});
  left->setBackgroundColor({1, 0, 0, 1});
  app.window()->addSubview(left);
  auto right = std::make_shared<View>(Rect{240, 400, 50, 40});
  right->setBackgroundColor({0, 1, 0, 1});
  app.window()->addSubview(right);
  auto text = std::make_shared<Label>(Rect{20, 200, 280, 40});
  text->setText("Partly Cloudy 22°");
  text->setFont("Helvetica-Bold", 24);
  text->setTextColor({1, 1, 1, 1});
  app.window()->addSubview(text);

  std::string error;
  auto window = DesktopWindow::open(app, error, 1);
  ASSERT_TRUE(window) << error;
  SDL_Window* sdl = SDL_GetWindowFromID(window->windowId());
  ASSERT_NE(sdl, nullptr);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(sdl, &info));
  unsigned long xid = info.info.x11.window;
  // The path is the one the server allows, once it has been asked for pixels.
  {
    auto presenter = X11Presenter::create(sdl);
    ASSERT_TRUE(presenter);
    EXPECT_EQ(presenter->sharesMemory(), GetParam().extension);
    EXPECT_NE(presenter->surface(), nullptr);
    EXPECT_EQ(presenter->sharesMemory(), GetParam().shared_memory);
  }

  // The first frame, all of the window.
  window->present(true);
  EXPECT_TRUE(serverShowsWhatWasDrawn(*window, xid));
  Picture first = drawnByWindow(*window);
  ASSERT_EQ(first.width, 320);
  EXPECT_EQ(at(first, 30, 50), 0xFF0000u);

  // A change in one place, then in two far apart: only those places are sent, with the next
  // display frame.
  auto drawnAt = [&](int x, int y, uint32_t colour) {
    for (int i = 0; i < 200 && at(drawnByWindow(*window), x, y) != colour; ++i) window->poll(0.01);
    return at(drawnByWindow(*window), x, y) == colour;
  };
  left->setBackgroundColor({1, 1, 0, 1});
  EXPECT_TRUE(drawnAt(30, 50, 0xFFFF00u));
  EXPECT_TRUE(serverShowsWhatWasDrawn(*window, xid));
  left->setBackgroundColor({1, 0, 1, 1});
  right->setBackgroundColor({0, 1, 1, 1});
  text->setText("Sunny 25°");
  EXPECT_TRUE(drawnAt(250, 410, 0x00FFFFu));
  EXPECT_EQ(at(drawnByWindow(*window), 30, 50), 0xFF00FFu);
  EXPECT_TRUE(serverShowsWhatWasDrawn(*window, xid));

  // Larger, then smaller again: new pixels each time, the screen letterboxed.
  for (auto [w, h] : {std::pair{500, 600}, std::pair{360, 520}}) {
    SDL_SetWindowSize(sdl, w, h);
    for (int i = 0; i < 200 && drawnByWindow(*window).width != w; ++i) window->poll(0.01);
    window->present(true);
    Picture resized = drawnByWindow(*window);
    ASSERT_EQ(resized.width, w);
    ASSERT_EQ(resized.height, h);
    EXPECT_TRUE(serverShowsWhatWasDrawn(*window, xid)) << w << "×" << h;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, WindowPresentationTest,
                         ::testing::Values(Path{"SharedMemory", true, true, false},
                                           Path{"WithoutTheExtension", false, false, false},
                                           Path{"RefusedSharedMemory", false, true, true}),
                         [](const ::testing::TestParamInfo<Path>& p) { return p.param.name; });

}  // namespace
