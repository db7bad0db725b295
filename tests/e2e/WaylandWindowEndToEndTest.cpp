// The window on Wayland without X: a headless wlroots compositor (sway), run as an unprivileged
// user as compositors ask, shows the window drawn by SDL's Wayland driver, and grim's picture of
// the compositor's output shows the screen; when the compositor ends, nothing is lost.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "e2e/Harness.h"
#include "e2e/Window_Picture.h"
#include "support/Needed_Program.h"
#include "support/Private_Display.h"

// After the test library: Xlib's macros (None, Bool) would change its names.
#include <X11/Xlib.h>

namespace {

using e2e::json;
using e2e::waitFor;

// nobody, whom the compositor runs as when the test runs as root.
constexpr int kNobody = 65534;

// A headless compositor of the test's own, in a runtime folder of its own.
class HeadlessCompositor : public ::testing::Test {
 protected:
  // Starts `command` (with `environment` besides the runtime folder) as the compositor.
  void launch(const std::vector<std::string>& environment,
              const std::vector<std::string>& command) {
    std::vector<std::string> args;
    std::string program = test_support::Find_Program("env");
    if (geteuid() == 0) {
      // Compositors refuse root: the folder is handed to nobody, who runs them.
      if (chown(runtime_.c_str(), kNobody, kNobody) != 0)
        SKIP_UNLESS_IN_CI("cannot hand the runtime folder to nobody");
      program = test_support::Find_Program("setpriv");
      args = {"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
              "--clear-groups", test_support::Find_Program("env")};
    }
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    args.insert(args.end(), {"-i", "PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=" + runtime_});
    args.insert(args.end(), environment.begin(), environment.end());
    args.insert(args.end(), command.begin(), command.end());
    compositor_ = std::make_unique<e2e::Process>(program, args, false);
    ASSERT_TRUE(waitFor([&] { return !socketName().empty(); })) << command[0] << " did not start";
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"})
      saved_.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
    unsetenv("DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("WAYLAND_DISPLAY", socketName().c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_)
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    if (compositor_) compositor_->terminate();
    compositor_.reset();
    std::error_code ec;
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ec);
  }
  // The compositor's socket in the runtime folder, once it listens.
  std::string socketName() const {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(runtime_, ec)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos &&
          entry.is_socket(ec))
        return name;
    }
    return "";
  }

  std::string runtime_ = e2e::makeTempDir("cirrodyne-wayland");
  std::unique_ptr<e2e::Process> compositor_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// sway on its headless backend with one output of `resolution` pixels at `scale`.
class Sway : public HeadlessCompositor {
 protected:
  void startSway(const std::string& resolution, const std::string& scale) {
    for (const char* program : {"sway", "grim"})
      if (test_support::Find_Program(program).empty())
        SKIP_UNLESS_IN_CI(std::string(program) + " is not installed");
    std::string config = runtime_ + "/sway.conf";
    std::ofstream(config) << "output HEADLESS-1 resolution " << resolution << " scale " << scale
                          << "\ndefault_border none\n";
    launch({"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"},
           {test_support::Find_Program("sway"), "-c", config});
  }
};

class WaylandWindowEndToEnd : public Sway {
 protected:
  void SetUp() override { startSway("1280x1024", "1"); }
};

// A desktop at one and a half: the compositor maps the window's buffer onto the output without
// scaling it again only when the buffer has the output's own pixels. The output's 1200×960
// pixels are 800×640 of the desktop's points, a whole number of each.
class FractionalScaleWayland : public Sway {
 protected:
  void SetUp() override { startSway("1200x960", "1.5"); }
};

// A PNG's pixels as 0xRRGGBB, row by row; empty when it cannot be read.
std::vector<uint32_t> readPicture(const std::string& path, int& width, int& height) {
  std::vector<uint32_t> pixels;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    width = cairo_image_surface_get_width(s);
    height = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF);
  }
  cairo_surface_destroy(s);
  return pixels;
}

// The window's arguments for a start whose first questions were answered, against `server`.
std::vector<std::string> windowArguments(const e2e::Server& server, const std::string& docs) {
  return {"--inspect", "--data-dir", docs,  "--server",   server.base(), "--lang",
          "en",        "--tz",       "UTC", "--location", "off"};
}

// Whether the window has shown more than its first frame.
bool drawing(e2e::Process& app) {
  return waitFor([&] {
    json facts = e2e::ask(app, "window");
    return facts["frames"].is_number() && facts["frames"] > 1;
  });
}

TEST_F(WaylandWindowEndToEnd, TheWindowDrawsWithoutXAndNothingIsLostWhenTheCompositorEnds) {
  e2e::Server server({}, 1765000000);
  std::string docs = e2e::firstStartDocuments(&server);
  std::vector<std::string> args = windowArguments(server, docs);
  args.insert(args.end(), {"--sat-server", server.base() + "/sat/", "--radar-server",
                           server.base() + "/radar/", "--scale", "1"});
  e2e::Process app(e2e::binaryDir() + "/src/cirrodyne", args, true);
  auto facts = [&] { return e2e::ask(app, "window"); };
  ASSERT_TRUE(drawing(app)) << facts().dump();
  EXPECT_EQ(facts()["driver"], "wayland");

  // The compositor's output as grim takes it: the home form's sky, not the compositor's own
  // empty background, in the middle of the window's screen.
  std::string shot = e2e::binaryDir() + "/desktop-screenshots/wayland.png";
  std::filesystem::create_directories(e2e::binaryDir() + "/desktop-screenshots");
  json box = facts()["screen"];
  bool drawn = waitFor([&] {
    e2e::Process grim(test_support::Find_Program("grim"), {shot}, false);
    if (grim.wait(e2e::Patience) != 0) return false;
    int w = 0, h = 0;
    std::vector<uint32_t> pixels = readPicture(shot, w, h);
    if (pixels.empty()) return false;
    // Along the middle row: a drawn screen has many colours, an empty output one.
    std::vector<uint32_t> seen;
    for (int x = 0; x < w; x += 4) {
      uint32_t p = pixels[static_cast<size_t>((h / 2) * w + x)];
      if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
    }
    return seen.size() > 20;
  });
  EXPECT_TRUE(drawn) << "the window's screen is not in " << shot << " " << box.dump();

  // The compositor ends under the window (logout): the settings and the cities are written
  // before the program ends. Taken away here, they are there again only if they were written.
  std::filesystem::remove(docs + "/Settings8.tmp");
  std::filesystem::remove(docs + "/Cities8.tmp");
  compositor_->terminate();
  EXPECT_EQ(app.wait(e2e::Patience), 0);
  EXPECT_EQ(std::filesystem::file_size(docs + "/Settings8.tmp"), 268u);
  EXPECT_TRUE(std::filesystem::exists(docs + "/Cities8.tmp"));
}

TEST_F(FractionalScaleWayland, TheScreenIsShownWholeAndPixelForPixel) {
  e2e::Server server({}, 1765000000);
  std::string docs = e2e::firstStartDocuments(&server);
  e2e::Process app(e2e::binaryDir() + "/src/cirrodyne", windowArguments(server, docs), true);
  auto facts = [&] { return e2e::ask(app, "window"); };
  ASSERT_TRUE(drawing(app)) << facts().dump();
  // sway gives the window all of the output, and the window has every one of its pixels.
  json window = facts();
  EXPECT_EQ(window["size"], json::parse("[1200, 960]")) << window.dump();

  // What the compositor shows in the screen's place is the frame the window drew, pixel for
  // pixel: compared where the frame has an edge (text, outlines), which a buffer the compositor
  // scaled, or a frame drawn larger than the window, would blur or move. The globe marker and
  // the update's spinner may move between the two pictures.
  std::filesystem::create_directories(e2e::binaryDir() + "/desktop-screenshots");
  std::string shot = e2e::binaryDir() + "/desktop-screenshots/wayland-fractional.png";
  std::string frame = runtime_ + "/frame.png";
  double same = 0;
  json box = window["screen"];
  waitFor([&] {
    app.writeLine("screenshot " + frame);
    if (json::parse(app.readLine(e2e::Patience), nullptr, false)["ok"] != true) return false;
    e2e::Process grim(test_support::Find_Program("grim"), {shot}, false);
    if (grim.wait(e2e::Patience) != 0) return false;
    int fw = 0, fh = 0, sw = 0, sh = 0;
    std::vector<uint32_t> drawn = readPicture(frame, fw, fh);
    std::vector<uint32_t> shown = readPicture(shot, sw, sh);
    int bx = box[0], by = box[1];
    if (drawn.empty() || shown.empty() || bx + fw > sw || by + fh > sh) return false;
    auto contrast = [](uint32_t a, uint32_t b) {
      int most = 0;
      for (int k = 0; k < 24; k += 8)
        most = std::max(
            most, std::abs(static_cast<int>((a >> k) & 255) - static_cast<int>((b >> k) & 255)));
      return most;
    };
    size_t edges = 0, equal = 0;
    for (int y = 0; y + 1 < fh; ++y)
      for (int x = 0; x + 1 < fw; ++x) {
        uint32_t p = drawn[static_cast<size_t>(y * fw + x)];
        if (contrast(p, drawn[static_cast<size_t>(y * fw + x + 1)]) < 48 &&
            contrast(p, drawn[static_cast<size_t>((y + 1) * fw + x)]) < 48)
          continue;
        ++edges;
        equal += p == shown[static_cast<size_t>((by + y) * sw + bx + x)];
      }
    same = edges ? static_cast<double>(equal) / static_cast<double>(edges) : 0;
    return same > 0.9;
  });
  EXPECT_GT(same, 0.9) << "the output (" << shot << ") does not show the window's frame "
                       << box.dump();
  app.terminate();
  EXPECT_EQ(app.wait(e2e::Patience), 0);
}

// A compositor that draws no decorations (weston's, as GNOME's), with a seat: weston's X11 backend
// on an X server of the test's own, whose keyboard and pointer it takes. The window then has
// libdecor's title bar, whose buttons work.
class UndecoratedCompositor : public HeadlessCompositor {
 protected:
  void SetUp() override {
    for (const char* program : {"weston", "Xvfb", "xdotool"})
      if (test_support::Find_Program(program).empty())
        SKIP_UNLESS_IN_CI(std::string(program) + " is not installed");
    ASSERT_TRUE(x_.start("1200x1000x24"));
    launch({"DISPLAY=" + x_.name()},
           {test_support::Find_Program("weston"), "--backend=x11-backend.so", "--socket=wayland-1",
            "--width=1200", "--height=1000", "--idle-time=0"});
  }
  test_support::Private_Display x_;
};

TEST_F(UndecoratedCompositor, TheWindowHasATitleBarWhoseCloseButtonEndsItAsItsOwnDoes) {
  e2e::Server server({}, 1765000000);
  std::string docs = e2e::firstStartDocuments(&server);
  e2e::Process app(e2e::binaryDir() + "/src/cirrodyne", windowArguments(server, docs), true);
  auto facts = [&] { return e2e::ask(app, "window"); };
  ASSERT_TRUE(drawing(app)) << facts().dump();
  EXPECT_EQ(facts()["driver"], "wayland");
  // The window's questions are answered; the test's own tools reach weston through its X server.
  setenv("DISPLAY", x_.name().c_str(), 1);

  // Where weston put the window: the place on its output that shows the frame's top-left
  // corner pixel for pixel.
  std::string frame = runtime_ + "/frame.png";
  app.writeLine("screenshot " + frame);
  ASSERT_EQ(json::parse(app.readLine(e2e::Patience), nullptr, false)["ok"], true);
  int fw = 0, fh = 0;
  std::vector<uint32_t> drawn = readPicture(frame, fw, fh);
  ASSERT_GE(fw, 16);
  int sw = 0, sh = 0, left = -1, top = -1;
  std::vector<uint32_t> shown;
  waitFor([&] {
    Display* d = XOpenDisplay(x_.name().c_str());
    if (!d) return false;
    bool saved = e2e::saveWindowPicture(d, DefaultRootWindow(d), "wayland-decorations");
    XCloseDisplay(d);
    if (!saved) return false;
    shown = readPicture(e2e::binaryDir() + "/desktop-screenshots/wayland-decorations.png", sw, sh);
    constexpr int kPatch = 16;
    for (int y = 0; y + kPatch <= sh && left < 0; ++y)
      for (int x = 0; x + kPatch <= sw && left < 0; ++x) {
        bool same = true;
        for (int j = 0; j < kPatch && same; ++j)
          for (int i = 0; i < kPatch && same; ++i)
            same = shown[static_cast<size_t>((y + j) * sw + x + i)] ==
                   drawn[static_cast<size_t>(j * fw + i)];
        if (same) left = x, top = y;
      }
    return left >= 0;
  });
  ASSERT_GE(left, 0) << "the window's frame is not on weston's output";
  // The window around the screen: its bars beside the screen belong to it too.
  json window = facts();
  left -= window["screen"][0].get<int>();
  top -= window["screen"][1].get<int>();
  int width = window["size"][0];

  // Above the window, a bar of one colour (with the title and the buttons on it) where weston's
  // own background would be a pattern.
  ASSERT_GE(top, 24);
  std::vector<std::pair<uint32_t, int>> colours;
  int band = 0;
  for (int y = top - 22; y < top - 2; ++y)
    for (int x = left + 4; x < left + width - 4; ++x, ++band) {
      uint32_t p = shown[static_cast<size_t>(y * sw + x)];
      auto it = std::find_if(colours.begin(), colours.end(), [&](auto& c) { return c.first == p; });
      if (it == colours.end())
        colours.emplace_back(p, 1);
      else
        ++it->second;
    }
  int most = 0;
  for (const auto& c : colours) most = std::max(most, c.second);
  EXPECT_GT(most, band * 6 / 10) << "no title bar above the window at " << left << "," << top;

  // The bar's close button, at its right end, ends the program as the window's own close does:
  // the settings and the cities written first.
  std::filesystem::remove(docs + "/Settings8.tmp");
  // weston moves its pointer by how far the X pointer moves, from its output's corner: the X
  // pointer goes to the corner first, then to the button.
  e2e::xdotool({"mousemove", "0", "0", "sleep", "0.3", "mousemove",
                std::to_string(left + width - 15), std::to_string(top - 12), "sleep", "0.3",
                "click", "1"});
  EXPECT_EQ(app.wait(e2e::Patience), 0);
  EXPECT_EQ(std::filesystem::file_size(docs + "/Settings8.tmp"), 268u);
}

}  // namespace

// weston's headless backend offers no seat, on which SDL's own Wayland start crashes: the window
// says why it cannot open there and ends, or opens on the X server where there is one.
class SeatlessCompositor : public HeadlessCompositor {
 protected:
  void SetUp() override {
    if (test_support::Find_Program("weston").empty()) SKIP_UNLESS_IN_CI("weston is not installed");
    launch({}, {test_support::Find_Program("weston"), "--backend=headless-backend.so",
                "--socket=wayland-1", "--idle-time=0"});
  }
};

TEST_F(SeatlessCompositor, TheWindowSaysThereIsNoSeatOrOpensOnX) {
  e2e::Server server({}, 1765000000);
  std::string docs = e2e::firstStartDocuments(&server);
  std::vector<std::string> args{"--inspect", "--data-dir", docs,   "--server", server.base(),
                                "--lang",    "en",         "--tz", "UTC",      "--location",
                                "off",       "--scale",    "1"};
  {
    std::string errors = runtime_ + "/errors.txt";
    e2e::Process app(e2e::binaryDir() + "/src/cirrodyne", args, {true, true, errors});
    EXPECT_EQ(app.wait(e2e::Patience), 1);
    std::ifstream in(errors);
    std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("the Wayland compositor offers no seat"), std::string::npos) << said;
  }
  if (test_support::Find_Program("Xvfb").empty()) return;
  test_support::Private_Display x;
  ASSERT_TRUE(x.start("1280x1024x24"));
  setenv("DISPLAY", x.name().c_str(), 1);
  e2e::Process app(e2e::binaryDir() + "/src/cirrodyne", args, true);
  auto facts = [&] { return e2e::ask(app, "window"); };
  ASSERT_TRUE(waitFor([&] { return facts()["frames"].is_number() && facts()["frames"] > 1; }))
      << facts().dump();
  EXPECT_EQ(facts()["driver"], "x11");
  app.terminate();
  EXPECT_EQ(app.wait(e2e::Patience), 0);
}
