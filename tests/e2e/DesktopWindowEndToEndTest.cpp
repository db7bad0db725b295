// The real window on a private X server, driven only from outside by xdotool as a person drives
// it: resizing turns the device and passes the tutorial's rotation step, the wheel scrolls the
// city list and the 15-day box, Escape and Return answer alerts, Share shows its sheet. The
// window answers questions about its state (--inspect) so that every step waits on a condition,
// and a screenshot of each step is written for the documentation.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/Harness.h"
#include "e2e/Window_Picture.h"
#include "platform/window/Letterbox.h"
#include "support/Needed_Program.h"
#include "support/Private_Bus.h"
#include "support/Private_Display.h"

// Xlib last: its macros (None, Bool, Status) would otherwise rename what other headers declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using e2e::json;
using e2e::waitFor;
using e2e::xdotool;

// Long enough for a loaded two-core machine running the sanitizer build.
constexpr double kPatience = 60;

// The window as its inspector tells it, and the X side of it.
class App_Window {
 public:
  // At the phone's own size, or (`fixed_scale` false) where the window was last time.
  App_Window(const e2e::Server& server, const std::string& data_dir, bool fixed_scale = true) {
    std::vector<std::string> args{"--inspect",
                                  "--data-dir",
                                  data_dir,
                                  "--server",
                                  server.base(),
                                  "--sat-server",
                                  server.base() + "/sat/",
                                  "--radar-server",
                                  server.base() + "/radar/",
                                  "--lang",
                                  "en",
                                  "--tz",
                                  "UTC",
                                  "--location",
                                  "off"};
    if (fixed_scale) args.insert(args.end(), {"--scale", "1"});
    process_ = std::make_unique<e2e::Process>(e2e::binaryDir() + "/src/cirrodyne", args, true);
    display_ = XOpenDisplay(nullptr);
  }
  ~App_Window() {
    if (display_) XCloseDisplay(display_);
    process_->terminate();
    process_->wait(kPatience);
  }

  json ask(const std::string& question) {
    process_->writeLine(question);
    std::string line = process_->readLine(kPatience);
    json answer = json::parse(line, nullptr, false);
    return answer.is_discarded() ? json() : answer;
  }
  json state() { return ask("state")["state"]; }
  json view(const std::string& path) { return ask("view " + path)["view"]; }
  json alert() { return ask("alert")["alert"]; }
  json facts() { return ask("window")["window"]; }

  // Finds the X window (SDL names its class after the program) and puts it in the corner.
  bool find() {
    id_ = xdotool({"search", "--sync", "--classname", "cirrodyne"});
    if (id_.empty()) return false;
    xdotool({"windowmove", id_, "0", "0"});
    xdotool({"windowfocus", "--sync", id_});
    return true;
  }
  const std::string& id() const { return id_; }

  // Resizes the window and waits until it has drawn a frame at the new size.
  bool resize(int w, int h) {
    xdotool({"windowsize", id_, std::to_string(w), std::to_string(h)});
    return waitFor([&] {
      json f = facts();
      return f["size"] == json::array({w, h});
    });
  }

  // A click at screen point (x, y) of the current orientation, through the letterbox.
  void click(double x, double y) {
    int px = 0, py = 0;
    screenToWindow(x, y, px, py);
    xdotool({"mousemove", "--window", id_, std::to_string(px), std::to_string(py)});
    xdotool({"click", "1"});
  }
  // A click on the middle of the view at `path`, once the screen takes touches (a form that
  // slides in blocks them for its half second).
  void clickView(const std::string& path) {
    ASSERT_TRUE(waitFor([&] { return state()["ignoring_touches"] == false; }));
    json v = view(path);
    ASSERT_TRUE(v.is_object()) << path;
    double x = v["screen_origin"][0].get<double>() + v["frame"][2].get<double>() / 2;
    double y = v["screen_origin"][1].get<double>() + v["frame"][3].get<double>() / 2;
    click(x, y);
  }
  // The pointer over screen point (x, y), without a click.
  void pointAt(double x, double y) {
    int px = 0, py = 0;
    screenToWindow(x, y, px, py);
    xdotool({"mousemove", "--window", id_, std::to_string(px), std::to_string(py)});
  }
  // A click on button `index` of the alert on top.
  void pressAlertButton(int index) {
    json f = alert()["button_frames"][index];
    ASSERT_TRUE(f.is_array()) << alert().dump();
    click(f[0].get<double>() + f[2].get<double>() / 2, f[1].get<double>() + f[3].get<double>() / 2);
  }
  int pid() const { return process_->pid(); }
  // Wheel notches over screen point (x, y): button 4 up, 5 down, 6 left, 7 right.
  void wheel(double x, double y, int button, int notches) {
    ASSERT_TRUE(waitFor([&] { return state()["ignoring_touches"] == false; }));
    int px = 0, py = 0;
    screenToWindow(x, y, px, py);
    xdotool({"mousemove", "--window", id_, std::to_string(px), std::to_string(py)});
    xdotool(
        {"click", "--repeat", std::to_string(notches), "--delay", "30", std::to_string(button)});
  }
  void key(const std::string& name) {
    ASSERT_TRUE(waitFor([&] { return state()["ignoring_touches"] == false; }));
    xdotool({"windowfocus", "--sync", id_});
    xdotool({"key", name});
  }

  // The title as the window manager reads it (UTF-8).
  std::string title() {
    Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(display_, std::stoul(id_), name, 0, 1024, False, utf8, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
      out.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    return out;
  }

  // The side of the window's icon as the window manager reads it (_NET_WM_ICON), 0 for none.
  long iconSide() {
    Atom icon = XInternAtom(display_, "_NET_WM_ICON", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long side = 0;
    if (XGetWindowProperty(display_, std::stoul(id_), icon, 0, 2, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
      const long* v = reinterpret_cast<const long*>(data);
      if (count == 2 && v[0] == v[1]) side = v[0];
      XFree(data);
    }
    return side;
  }
  // The window's class as the desktop entry's StartupWMClass names it.
  std::string windowClass() {
    XClassHint hint{};
    std::string out;
    if (XGetClassHint(display_, std::stoul(id_), &hint)) {
      if (hint.res_class) out = hint.res_class;
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    return out;
  }

  // The window's place on the display as the X server has it.
  json xPosition() {
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(display_, std::stoul(id_), DefaultRootWindow(display_), 0, 0, &x, &y,
                          &child);
    return json::array({x, y});
  }
  // The smallest size the window asks the window manager for.
  json minimumSize() {
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display_, std::stoul(id_), &hints, &supplied) ||
        !(hints.flags & PMinSize))
      return json();
    return json::array({hints.min_width, hints.min_height});
  }
  // Finds the window without moving it.
  bool findInPlace() {
    id_ = xdotool({"search", "--sync", "--classname", "cirrodyne"});
    return !id_.empty();
  }

  // The window's size as the X server has it.
  json xSize() {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, std::stoul(id_), &a)) return json();
    return json::array({a.width, a.height});
  }

  // What the window shows, read back from the X server, as a PNG for the documentation.
  bool screenshot(const std::string& name) {
    return e2e::saveWindowPicture(display_, std::stoul(id_), name);
  }

 private:
  void screenToWindow(double x, double y, int& px, int& py) {
    json f = facts();
    bool landscape = state()["orientation_code"].get<int>() >= 3;
    platform::Size screen = landscape ? platform::Size{480, 320} : platform::Size{320, 480};
    platform::Letterbox box =
        platform::Letterbox::fit(f["size"][0].get<int>(), f["size"][1].get<int>(), screen);
    box.windowPixel({x, y}, px, py);
  }

  std::unique_ptr<e2e::Process> process_;
  Display* display_ = nullptr;
  std::string id_;
};

// A documents folder after a first start with sounds off and the tutorial declined, with enough
// cities that the city list scrolls, on the home form; then the tutorial is put at its rotation
// step, as a person who left it there finds it at the next start.
std::string preparedDocuments(const e2e::Server& server) {
  e2e::Driver app(&server, {"--lang", "en", "--tz", "UTC", "--location", "off"});
  auto ok = [&](const std::string& c) {
    json a = app.cmd(c);
    EXPECT_TRUE(a["ok"].get<bool>()) << c << ": " << a.dump();
  };
  ok("advance 1");
  for (int i = 0; i < 5 && !app.cmd("alert")["alert"].is_null(); ++i) {
    ok("press 0");
    ok("advance 3");
  }
  ok("tap-view tool_bar/320");
  ok("advance 1");
  ok("tap-view main_menu_view/10");
  ok("advance 1");
  for (const char* city : {"London", "Paris", "Berlin", "Madrid", "Rome", "Tokyo", "Sydney",
                           "Toronto", "Chicago", "Boston"}) {
    ok("tap-view city_select_view/20");
    json field = app.cmd("view city_select_view/20");
    for (size_t i = field["view"]["text"].get<std::string>().size(); i > 0; --i)
      ok("key backspace");
    ok(std::string("type ") + city);
    ok("key return");
    ok("advance 2");
    if (app.cmd("state")["state"]["active_form"] == 3) {
      ok("tap-view search_city_view/32");
      ok("advance 1");
    }
    while (!app.cmd("alert")["alert"].is_null()) ok("press 0");
  }
  ok("tap-view city_select_view/24");
  ok("advance 1");
  ok("tap-view main_menu_view/14");
  ok("advance 1");
  EXPECT_GE(app.cmd("state")["state"]["city_count"].get<int>(), 9);
  EXPECT_EQ(app.cmd("state")["state"]["active_form"], 0);
  std::string dir = app.dataDir();
  app.quit();
  std::fstream f(dir + "/Settings8.tmp", std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(238);  // show_tutorial
  f.put('\1');
  int32_t step = 5;  // the rotation step
  f.seekp(240);
  f.write(reinterpret_cast<const char*>(&step), sizeof step);
  return dir;
}

class DesktopWindowEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test_support::Find_Program("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    if (test_support::Find_Program("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
    if (test_support::Find_Program("setxkbmap").empty())
      SKIP_UNLESS_IN_CI("setxkbmap is not installed");
    ASSERT_TRUE(display_.start("1280x1024x24")) << "Xvfb did not start";
    old_display_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", display_.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
  }
  void TearDown() override {
    if (old_display_.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", old_display_.c_str(), 1);
  }
  // The display's keyboard: the US layout, in its `variant` ("basic", or "intl" with dead keys).
  static void setLayout(const std::string& variant) {
    test_support::Child_Process layout(test_support::Find_Program("setxkbmap"),
                                       {"-layout", "us", "-variant", variant},
                                       test_support::Child_Process::Options{false, false, ""});
    ASSERT_EQ(layout.wait(e2e::Patience), 0) << "setxkbmap -variant " << variant;
  }
  test_support::Private_Display display_;
  std::string old_display_;
};

TEST_F(DesktopWindowEndToEnd, APersonWithAMouseAndKeyboardGetsThroughEveryScreen) {
  e2e::Server server({}, 1765000000);
  std::string documents = preparedDocuments(server);
  App_Window w(server, documents);
  ASSERT_TRUE(waitFor([&] { return w.state()["hint_step"] == 5; })) << w.state().dump();
  ASSERT_TRUE(waitFor([&] { return w.view("hints_view")["hint_present"] == true; }));
  ASSERT_TRUE(w.find());
  // Docks and switchers find it: the application's icon, and the class the menu entry names.
  EXPECT_GE(w.iconSide(), 48);
  EXPECT_EQ(w.windowClass(), "cirrodyne");

  // At the screen's own size there is no bar beside it: the hint shows over the screen's foot,
  // and the title names it before anything else.
  ASSERT_TRUE(w.resize(320, 480));
  ASSERT_TRUE(waitFor([&] { return w.facts()["hint"].is_array(); })) << w.facts().dump();
  json over = w.facts()["hint"];
  EXPECT_GE(over[0].get<double>(), 0);
  EXPECT_LE(over[0].get<double>() + over[2].get<double>(), 320);
  EXPECT_GT(over[1].get<double>(), 240);
  EXPECT_LE(over[1].get<double>() + over[3].get<double>(), 480);
  EXPECT_EQ(w.title().rfind("Cirrodyne \u2014 To turn the device", 0), 0u) << w.title();
  EXPECT_TRUE(w.screenshot("rotation-step-own-size"));

  // The rotation step: the title and the bar below the screen name both ways to turn.
  ASSERT_TRUE(w.resize(400, 760));
  ASSERT_TRUE(waitFor([&] { return w.facts()["hint"][1].get<double>() > 600; }));
  EXPECT_NE(w.title().find("wider than tall"), std::string::npos) << w.title();
  EXPECT_NE(w.title().find("Ctrl+Left"), std::string::npos) << w.title();
  EXPECT_NE(w.facts()["title"].get<std::string>().find("Ctrl+Left"), std::string::npos);
  EXPECT_TRUE(w.screenshot("rotation-step"));
  // A click on the step does not pass it.
  w.click(160, 240);
  EXPECT_EQ(w.state()["hint_step"], 5);

  // Wider than tall: landscape, the graphs, and the tutorial's graphs step.
  ASSERT_TRUE(w.resize(720, 480));
  ASSERT_TRUE(waitFor([&] {
    json s = w.state();
    return s["orientation_code"] == 4 && s["active_form"] == 6 && s["hint_step"] == 6;
  })) << w.state().dump();
  EXPECT_EQ(w.title().find("Ctrl+Left"), std::string::npos);
  EXPECT_DOUBLE_EQ(w.facts()["scale"].get<double>(), 1.5);
  EXPECT_TRUE(w.screenshot("landscape-graphs"));

  // Any click ends the tutorial; its question comes, and Return answers it with "Yes".
  w.click(240, 160);
  ASSERT_TRUE(waitFor([&] { return w.alert()["title"] == "Tutorial"; }));
  EXPECT_TRUE(w.screenshot("alert"));
  w.key("Return");
  ASSERT_TRUE(waitFor([&] { return w.alert().is_null(); }));
  EXPECT_EQ(w.state()["show_tutorial_at_start"], true);

  // One wheel notch over the graphs turns their page, and it stays turned.
  int graph_page = w.state()["graphics_forecast_page"].get<int>();
  w.wheel(240, 200, graph_page == 0 ? 5 : 4, 1);
  ASSERT_TRUE(waitFor([&] { return w.state()["graphics_forecast_page"] == 1 - graph_page; }))
      << w.state().dump();
  // Once the page has settled: no new frame between two looks.
  double frames = -1;
  ASSERT_TRUE(waitFor([&] {
    double now = w.facts()["frames"].get<double>();
    bool still = now == frames;
    frames = now;
    if (!still) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return still;
  }));
  EXPECT_TRUE(w.screenshot("wheel-graphs-page"));

  // Taller again: portrait and the home form.
  ASSERT_TRUE(w.resize(480, 720));
  ASSERT_TRUE(waitFor([&] {
    json s = w.state();
    return s["orientation_code"] == 1 && s["active_form"] == 0;
  })) << w.state().dump();

  // The wheel on the detailed box: sideways to the 15-day page, then down through its rows.
  json box = w.view("detailed_box");
  double bx = box["screen_origin"][0].get<double>() + box["frame"][2].get<double>() / 2;
  double by = box["screen_origin"][1].get<double>() + box["frame"][3].get<double>() / 2;
  double page = box["frame"][2].get<double>();
  if (box["content_offset"][0].get<double>() < page / 2) {
    w.wheel(bx, by, 7, 1);
    ASSERT_TRUE(waitFor([&] {
      return w.view("detailed_box")["content_offset"][0].get<double>() == page;
    })) << w.view("detailed_box").dump();
  }
  double top = w.view("detailed_box")["content_offset"][1].get<double>();
  w.wheel(bx, by, 5, 3);
  ASSERT_TRUE(waitFor([&] {
    json v = w.view("detailed_box");
    return v["content_offset"][1].get<double>() > top && !v.contains("moving");
  })) << w.view("detailed_box").dump();
  EXPECT_TRUE(w.screenshot("wheel-15-days"));

  // The provider's logo asks before it leaves; Escape answers "No" and nothing opens.
  w.ask("events");
  w.clickView("city_view/1000");
  ASSERT_TRUE(waitFor([&] { return w.alert()["title"] == "Note"; })) << w.alert().dump();
  w.key("Escape");
  ASSERT_TRUE(waitFor([&] { return w.alert().is_null(); }));
  json after_no = w.ask("events");
  for (const auto& e : after_no["events"]) EXPECT_NE(e["kind"], "open") << e.dump();

  // Share shows its sheet; Escape closes it.
  w.clickView("tool_bar/310");
  ASSERT_TRUE(waitFor([&] { return w.alert()["title"] == "Share"; })) << w.alert().dump();
  EXPECT_EQ(w.alert()["buttons"], json::array({"Cancel", "Copy Picture", "Copy Text",
                                               "Save Picture As\u2026", "Send by Mail"}));
  EXPECT_TRUE(w.screenshot("share-sheet"));
  w.key("Escape");
  ASSERT_TRUE(waitFor([&] { return w.alert().is_null(); }));

  // The menu, the city manager, and the wheel down the city list.
  w.clickView("tool_bar/320");
  ASSERT_TRUE(waitFor([&] { return w.state()["active_form"] == 1; }));
  ASSERT_TRUE(waitFor([&] { return !w.view("main_menu_view/10").is_null(); }));
  w.clickView("main_menu_view/10");
  ASSERT_TRUE(waitFor([&] { return w.state()["active_form"] == 2; }));
  json list = w.view("city_select_view/22");
  ASSERT_GT(list["content_size"][1].get<double>(), list["frame"][3].get<double>());

  // The first row dragged by its control (the row's right end) to below the second: the second
  // moves up to make room, the third's place waits for it, and no two rows lie on each other.
  {
    double cx = list["screen_origin"][0].get<double>() + list["frame"][2].get<double>() - 20;
    double cy = list["screen_origin"][1].get<double>() + 25;
    ASSERT_TRUE(waitFor([&] { return w.state()["ignoring_touches"] == false; }));
    w.pointAt(cx, cy);
    xdotool({"mousedown", "1"});
    for (int dy = 10; dy <= 90; dy += 10) w.pointAt(cx, cy + dy);
    auto tops = [&] {
      std::vector<double> out;
      json tree = w.ask("tree city_select_view/22");
      for (const json& cell : tree["view"]["subviews"])
        if (cell["class"] == "TableViewCell") out.push_back(cell["frame"][1].get<double>());
      std::sort(out.begin(), out.end());
      return out;
    };
    ASSERT_TRUE(waitFor([&] {
      std::vector<double> t = tops();
      return t.size() >= 4 && t[0] == 0 && t[1] == 50 && t[2] == 90 && t[3] == 150;
    })) << ::testing::PrintToString(tops());
    EXPECT_TRUE(w.screenshot("reorder-drag"));
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(waitFor([&] {
      std::vector<double> t = tops();
      for (size_t i = 0; i < t.size(); ++i)
        if (t[i] != 50.0 * static_cast<double>(i)) return false;
      return true;
    })) << ::testing::PrintToString(tops());
  }
  double lx = list["screen_origin"][0].get<double>() + list["frame"][2].get<double>() / 2;
  double ly = list["screen_origin"][1].get<double>() + list["frame"][3].get<double>() / 2;
  w.wheel(lx, ly, 5, 4);
  ASSERT_TRUE(waitFor([&] {
    json v = w.view("city_select_view/22");
    return v["content_offset"][1].get<double>() > 0 && !v.contains("moving");
  })) << w.view("city_select_view/22").dump();
  EXPECT_TRUE(w.screenshot("wheel-city-list"));

  // Typing goes to the field that has the keyboard; Escape closes the keyboard first.
  w.clickView("city_select_view/20");
  ASSERT_TRUE(waitFor([&] { return w.view("city_select_view/20").contains("focused"); }));
  std::string before = w.view("city_select_view/20")["text"].get<std::string>();
  xdotool({"type", "--delay", "20", "Oslo"});
  ASSERT_TRUE(waitFor([&] {
    return w.view("city_select_view/20")["text"].get<std::string>() == before + "Oslo";
  })) << w.view("city_select_view/20").dump();
  // A dead key and the letter after it make one letter, through Xlib's compose table: on a
  // layout that has the dead key, as a person's has (a key xdotool maps for the moment is not
  // one the input method composes with). Not in the sanitizers' build: SDL 2.26 turns the
  // composed letter from ISO-8859-1 into UTF-8 in a block of its own that it then reads one
  // byte past (SDL_iconv_string, then SDL_strlcpy, in its X11 key event), and the sanitizer
  // stops the window there.
#if !defined(__SANITIZE_ADDRESS__)
  setLayout("intl");
  xdotool({"key", "--delay", "50", "dead_acute", "e"});
  ASSERT_TRUE(waitFor([&] {
    return w.view("city_select_view/20")["text"].get<std::string>() == before + "Oslo\u00e9";
  })) << w.view("city_select_view/20").dump();
  setLayout("basic");
#endif
  w.key("Escape");
  ASSERT_TRUE(waitFor([&] { return !w.view("city_select_view/20").contains("focused"); }));
  EXPECT_EQ(w.state()["active_form"], 2);

  // Escape goes back: the list's "Done" to the menu.
  w.key("Escape");
  ASSERT_TRUE(waitFor([&] { return w.state()["active_form"] == 1; }));

  // The menu does not turn: a wide window keeps it in portrait between bars.
  ASSERT_TRUE(w.resize(720, 480));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(w.state()["orientation_code"], 1);
  EXPECT_EQ(w.facts()["screen"], json::array({200, 0, 320, 480}));
  EXPECT_TRUE(w.screenshot("refused-turn"));
  // The menu's "Back to Home Screen": the home form may turn, and the wide window turns it.
  w.key("Escape");
  ASSERT_TRUE(waitFor([&] {
    json s = w.state();
    return s["orientation_code"] == 4 && s["active_form"] == 6;
  })) << w.state().dump();
  ASSERT_TRUE(w.resize(480, 720));
  ASSERT_TRUE(waitFor([&] {
    json s = w.state();
    return s["orientation_code"] == 1 && s["active_form"] == 0;
  })) << w.state().dump();

  // The wheel over the flags turns to the next city, as a finger's drag does.
  int city = w.state()["current_city"].get<int>();
  w.wheel(160, 448, 5, 1);
  ASSERT_TRUE(waitFor([&] { return w.state()["current_city"] == city + 1; })) << w.state().dump();
  w.wheel(160, 448, 4, 1);
  ASSERT_TRUE(waitFor([&] { return w.state()["current_city"] == city; })) << w.state().dump();

  // F1 lists the keys.
  w.key("F1");
  ASSERT_TRUE(waitFor([&] { return w.facts()["help"] == true; }));
  EXPECT_TRUE(w.screenshot("keys"));
  w.key("Escape");
  ASSERT_TRUE(waitFor([&] { return w.facts()["help"] == false; }));

  // Full screen on and off, with no window manager to grant it: once off, the window draws at
  // the size the display has it.
  json windowed = w.facts()["size"];
  w.key("F11");
  ASSERT_TRUE(waitFor([&] { return w.facts()["fullscreen"] == true; }));
  w.key("F11");
  ASSERT_TRUE(waitFor([&] {
    json f = w.facts();
    return f["fullscreen"] == false && f["size"] == w.xSize();
  })) << w.facts().dump()
      << " " << w.xSize().dump();
  EXPECT_EQ(w.facts()["size"], windowed);
  // Back in its corner, so that the larger sizes below stay on the display.
  xdotool({"windowmove", w.id(), "0", "0"});

  // The screen at its own size and at twice it: text, shapes and the button pictures are drawn
  // for the pixels they get (the pictures from their @2x files), never stretched.
  for (int scale : {1, 2}) {
    ASSERT_TRUE(w.resize(320 * scale, 480 * scale));
    EXPECT_DOUBLE_EQ(w.facts()["scale"].get<double>(), scale);
    EXPECT_TRUE(w.screenshot("home-" + std::to_string(scale) + "x"));
  }
}

// The processes that `parent` started and that are still there, zombies included.
std::vector<std::string> childrenOf(int parent) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    size_t close = line.rfind(')');
    if (close == std::string::npos || close + 4 > line.size()) continue;
    if (std::atoi(line.c_str() + close + 4) == parent)
      found.push_back(line.substr(line.find('(') + 1, close - line.find('(') - 1) + " " +
                      line[close + 2]);
  }
  return found;
}

// On a desktop without a mail program or a browser (xdg-utils there, each finding nothing), a
// click says what happened instead of nothing or a fault: Send by Mail shows the message to send
// by hand, "Get More Apps!" the address; the helpers they started are collected.
TEST_F(DesktopWindowEndToEnd, WithoutABrowserOrAMailProgramEveryClickSaysWhatHappened) {
  std::string bin = e2e::makeTempDir("cirrodyne-no-programs");
  for (const char* name : {"xdg-open", "xdg-email"}) {
    std::ofstream f(bin + "/" + name);
    f << "#!/bin/sh\nexit 3\n";  // xdg-utils' "no program for it"
    f.close();
    std::filesystem::permissions(bin + "/" + name, std::filesystem::perms::owner_all);
  }
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin + ":" + old_path).c_str(), 1);
  e2e::Server server({}, 1765000000);
  App_Window w(server, e2e::firstStartDocuments(&server));
  ASSERT_TRUE(w.find());
  ASSERT_TRUE(w.resize(320, 480));

  w.clickView("tool_bar/310");
  ASSERT_TRUE(waitFor([&] { return w.alert()["title"] == "Share"; })) << w.alert().dump();
  w.pressAlertButton(4);  // Send by Mail
  ASSERT_TRUE(waitFor([&] { return w.alert()["title"] == "Mail"; })) << w.alert().dump();
  EXPECT_EQ(w.alert()["message"].get<std::string>().rfind("No mail program could be opened.", 0),
            0u);
  EXPECT_EQ(w.alert()["buttons"], json::array({"Ok", "Copy Text"}));
  EXPECT_TRUE(w.screenshot("mail-by-hand"));
  w.key("Escape");
  ASSERT_TRUE(waitFor([&] { return w.alert().is_null(); }));

  w.clickView("tool_bar/320");
  ASSERT_TRUE(waitFor([&] { return !w.view("main_menu_view/13").is_null(); }));
  w.clickView("main_menu_view/13");
  ASSERT_TRUE(waitFor([&] { return !w.view("about_view/38").is_null(); }));
  w.clickView("about_view/38");  // Get More Apps!
  ASSERT_TRUE(waitFor([&] { return w.alert()["title"] == "Link"; })) << w.alert().dump();
  EXPECT_EQ(w.alert()["message"].get<std::string>().rfind("No web browser could be opened.", 0),
            0u);
  EXPECT_TRUE(w.screenshot("no-browser"));
  w.key("Escape");
  ASSERT_TRUE(waitFor([&] { return w.alert().is_null(); }));
  // Every helper has ended and been collected: the window has no child left, not even a zombie.
  EXPECT_TRUE(waitFor([&] { return childrenOf(w.pid()).empty(); }))
      << ::testing::PrintToString(childrenOf(w.pid()));
  setenv("PATH", old_path.c_str(), 1);
  std::filesystem::remove_all(bin);
}

// In landscape a click on the graphs opens the enlarged detailed box, which moves only sideways:
// the plain wheel scrolls it, back and forth; a touchpad's fast burst of notches throws it on no
// further than a brisk finger's flick does, and it comes to rest short of its end.
TEST_F(DesktopWindowEndToEnd, ThePlainWheelScrollsTheEnlargedBoxAndAFastBurstSettlesAsAFling) {
  e2e::Server server({}, 1765000000);
  App_Window w(server, e2e::firstStartDocuments(&server));
  ASSERT_TRUE(w.find());
  ASSERT_TRUE(w.resize(720, 480));
  ASSERT_TRUE(waitFor([&] {
    json s = w.state();
    return s["orientation_code"].get<int>() >= 3 && s["active_form"] == 6;
  })) << w.state().dump();
  w.clickView("graphics_box");
  ASSERT_TRUE(waitFor([&] { return w.state()["sub_form"] == 3; })) << w.state().dump();
  auto at_rest = [&] {
    json v = w.view("detailed_big_box");
    return v.is_object() && !v.contains("moving") ? v["content_offset"] : json();
  };
  json start;
  ASSERT_TRUE(waitFor([&] { return !(start = at_rest()).is_null(); }));
  double width = w.view("detailed_big_box")["frame"][2].get<double>();
  double end = w.view("detailed_big_box")["content_size"][0].get<double>() - width;
  EXPECT_DOUBLE_EQ(start[1].get<double>(), 0);
  // The window's step for one notch, and the throw of a brisk finger's flick (2500 points a
  // second, keeping 99.8 % of its speed a millisecond, goes some 1250 points).
  constexpr double kNotch = 40, kFlick = 1260;
  // A plain notch down: one step sideways, and it stays where the wheel left it.
  w.wheel(240, 160, 5, 1);
  json moved;
  ASSERT_TRUE(waitFor([&] {
    moved = at_rest();
    return !moved.is_null() && moved[0].get<double>() > start[0].get<double>();
  })) << w.view("detailed_big_box").dump();
  EXPECT_NEAR(moved[0].get<double>(), start[0].get<double>() + kNotch, 1);
  EXPECT_DOUBLE_EQ(moved[1].get<double>(), 0);
  EXPECT_TRUE(w.screenshot("wheel-enlarged-box"));
  // And up again: back to where it was.
  w.wheel(240, 160, 4, 1);
  ASSERT_TRUE(waitFor([&] {
    json back = at_rest();
    return !back.is_null() && std::fabs(back[0].get<double>() - start[0].get<double>()) < 1;
  })) << w.view("detailed_big_box").dump();

  // A burst of twelve notches 8 ms apart, as a touchpad's swipe sends them: the box is thrown
  // on, comes to rest, and has gone no further than the wheel's own steps and a flick's throw.
  double before = at_rest()[0].get<double>();
  xdotool({"click", "--repeat", "12", "--delay", "8", "5"});
  json thrown;
  ASSERT_TRUE(waitFor([&] {
    thrown = at_rest();
    return !thrown.is_null() && thrown[0].get<double>() > before;
  })) << w.view("detailed_big_box").dump();
  EXPECT_LE(thrown[0].get<double>() - before, 12 * kNotch + kFlick);
  EXPECT_LT(thrown[0].get<double>(), end) << "thrown to the end";
  EXPECT_DOUBLE_EQ(thrown[1].get<double>(), 0);
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The window opens where and as the person left it: size, place and full screen, kept in the
// cache folder; the first time at the largest whole scale within 80 % of the display's height.
// It never asks to be smaller than the screen at the phone's own size.
TEST_F(DesktopWindowEndToEnd, TheWindowOpensWhereItWasLeft) {
  test_support::Private_Display tall;
  ASSERT_TRUE(tall.start("1920x1200x24"));
  setenv("DISPLAY", tall.name().c_str(), 1);
  std::string cache = e2e::makeTempDir("cirrodyne-window-place");
  std::string old_cache = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  e2e::Server server({}, 1765000000);
  std::string docs = e2e::firstStartDocuments(&server);
  {
    App_Window w(server, docs, false);
    ASSERT_TRUE(w.findInPlace());
    ASSERT_TRUE(waitFor([&] { return w.facts()["frames"].get<double>() > 0; }));
    EXPECT_EQ(w.facts()["size"], json::array({640, 960}));
    EXPECT_EQ(w.facts()["scale"], 2);
    EXPECT_EQ(w.minimumSize(), json::array({320, 480}));
    EXPECT_TRUE(w.screenshot("first-start"));
    xdotool({"windowmove", w.id(), "130", "70"});
    ASSERT_TRUE(w.resize(500, 900));
    ASSERT_TRUE(waitFor([&] { return w.xPosition() == json::array({130, 70}); }));
  }
  std::string kept = fileText(cache + "/cirrodyne/window");
  EXPECT_NE(kept.find("size 500 900\n"), std::string::npos) << kept;
  {
    App_Window w(server, docs, false);
    ASSERT_TRUE(w.findInPlace());
    ASSERT_TRUE(waitFor([&] {
      return w.facts()["size"] == json::array({500, 900});
    })) << w.facts().dump();
    EXPECT_EQ(w.xPosition(), json::array({130, 70}));
    w.key("F11");
    ASSERT_TRUE(waitFor([&] { return w.facts()["fullscreen"] == true; }));
  }
  {
    App_Window w(server, docs, false);
    ASSERT_TRUE(w.findInPlace());
    ASSERT_TRUE(waitFor([&] { return w.facts()["fullscreen"] == true; })) << w.facts().dump();
    w.key("F11");
    ASSERT_TRUE(waitFor([&] {
      json f = w.facts();
      return f["fullscreen"] == false && f["size"] == json::array({500, 900});
    })) << w.facts().dump();
  }
  // The settings record keeps its bytes: nothing of the window is in it.
  EXPECT_EQ(fileText(docs + "/Settings8.tmp").size(), 268u);
  if (old_cache.empty())
    unsetenv("XDG_CACHE_HOME");
  else
    setenv("XDG_CACHE_HOME", old_cache.c_str(), 1);
  std::filesystem::remove_all(cache);
}

// Docks that show a count on an application's icon hear the home temperature from the window
// (com.canonical.Unity.LauncherEntry on the session bus, here a bus of the test's own).
TEST_F(DesktopWindowEndToEnd, TheDockIconCountsTheHomeTemperature) {
  test_support::Private_Bus bus;
  if (test_support::Find_Program("dbus-monitor").empty()) GTEST_SKIP() << "no dbus-monitor";
  ASSERT_TRUE(bus.start());
  std::string old_bus =
      std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  e2e::Process monitor(
      test_support::Find_Program("dbus-monitor"),
      {"--address", bus.address(), "type='signal',interface='com.canonical.Unity.LauncherEntry'"},
      true);
  ASSERT_FALSE(monitor.readLine(kPatience).empty());  // it listens
  e2e::Server server({}, 1765000000);
  App_Window w(server, e2e::firstStartDocuments(&server));
  ASSERT_TRUE(w.find());
  EXPECT_EQ(w.state()["badge"], 0);
  // The home form's push button makes the shown city the home city, and its temperature the
  // badge.
  w.clickView("main_view/92");
  ASSERT_TRUE(waitFor([&] { return w.alert()["title"] == "Push notifications"; }))
      << w.alert().dump();
  w.key("Escape");
  ASSERT_TRUE(waitFor([&] { return w.state()["badge"] != 0; })) << w.state().dump();
  int badge = w.state()["badge"].get<int>();
  std::string uri, count, visible;
  for (std::string line; (line = monitor.readLine(kPatience)).size() > 0;) {
    if (line.find("string \"application://") != std::string::npos) uri = line;
    if (line.find("int64") != std::string::npos) count = line.substr(line.find("int64") + 6);
    if (line.find("boolean") != std::string::npos) {
      visible = line.substr(line.find("boolean") + 8);
      break;
    }
  }
  EXPECT_NE(uri.find("\"application://org.cirrodyne.Cirrodyne.desktop\""), std::string::npos)
      << uri;
  EXPECT_EQ(count, std::to_string(badge));
  EXPECT_EQ(visible, "true");
  EXPECT_EQ(w.title().rfind("Cirrodyne (" + std::to_string(badge) + ")", 0), 0u) << w.title();
  if (old_bus.empty())
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  else
    setenv("DBUS_SESSION_BUS_ADDRESS", old_bus.c_str(), 1);
}

}  // namespace
