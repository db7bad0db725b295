// The real window as assistive technologies meet it, on a private X server and a private session
// bus with the AT-SPI registry the test starts: a screen reader's client (GI's Atspi, in Python)
// finds the application, walks its tree on every screen and works its controls; and a person
// with only a keyboard gets from the first start to a new city.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/Harness.h"
#include "e2e/Window_Picture.h"
#include "support/Needed_Program.h"
#include "support/Private_Bus.h"
#include "support/Private_Display.h"

// Xlib last: its macros (None, Bool, Status) would otherwise rename what other headers declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using e2e::json;
using e2e::waitFor;

constexpr const char* kLauncher = "/usr/libexec/at-spi-bus-launcher";
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kAtspiTypelib =
    "/usr/lib/x86_64-linux-gnu/girepository-1.0/Atspi-2.0.typelib";

void xdotool(const std::vector<std::string>& args) {
  e2e::Process p(test_support::Find_Program("xdotool"), args, false);
  p.wait(e2e::Patience);
}

// The window with its inspector on standard input and output.
class Window {
 public:
  Window(const e2e::Server& server, const std::string& documents, const std::string& lang) {
    process_ = std::make_unique<e2e::Process>(
        e2e::binaryDir() + "/src/cirrodyne",
        std::vector<std::string>{"--inspect", "--data-dir", documents, "--server", server.base(),
                                 "--lang", lang, "--tz", "UTC", "--location", "off", "--scale",
                                 "1"},
        true);
  }
  ~Window() {
    process_->terminate();
    process_->wait(e2e::Patience);
  }
  json ask(const std::string& question) {
    process_->writeLine(question);
    json answer = json::parse(process_->readLine(e2e::Patience), nullptr, false);
    return answer.is_discarded() ? json() : answer;
  }
  json state() { return ask("state")["state"]; }
  json alert() { return ask("alert")["alert"]; }
  // The name of the control the keyboard's focus is on.
  std::string focus() { return ask("window")["window"]["focus"].get<std::string>(); }
  // Presses Tab until the focus is on a control whose name `wanted` accepts.
  bool tabTo(const std::function<bool(const std::string&)>& wanted) {
    for (int i = 0; i < 40; ++i) {
      if (wanted(focus())) return true;
      keys({"Tab"});
      waitFor([&] { return state()["ignoring_touches"] == false; });
    }
    return wanted(focus());
  }
  bool tabTo(const std::string& name) {
    return tabTo([&](const std::string& f) { return f == name; });
  }
  // Waits until the screen takes input (a form that slides in blocks it for its half second).
  bool settled() {
    return waitFor([&] { return state()["ignoring_touches"] == false; });
  }
  // Presses keys in the window, as a person at its keyboard.
  void keys(const std::vector<std::string>& names) {
    ASSERT_TRUE(settled());
    std::vector<std::string> args{"search", "--sync", "--classname", "cirrodyne", "windowfocus",
                                  "--sync", "key",    "--delay",     "40"};
    args.insert(args.end(), names.begin(), names.end());
    xdotool(args);
  }
  void type(const std::string& text) {
    xdotool({"search", "--sync", "--classname", "cirrodyne", "windowfocus", "--sync", "type",
             "--delay", "40", text});
  }

 private:
  std::unique_ptr<e2e::Process> process_;
};

// A screen reader's view through GI's Atspi (tests/e2e/atspi_client.py).
class Reader {
 public:
  Reader() {
    process_ = std::make_unique<e2e::Process>(
        kPython,
        std::vector<std::string>{std::string(CIRRODYNE_TEST_DATA) + "/../e2e/atspi_client.py"},
        e2e::Process::Options{true, true, "/dev/null"});
  }
  json cmd(const std::string& line) {
    process_->writeLine(line);
    json answer = json::parse(process_->readLine(e2e::Patience), nullptr, false);
    return answer.is_discarded() ? json() : answer;
  }
  json tree() { return cmd("tree")["tree"]; }
  bool act(const std::string& name) { return cmd("do " + name)["done"] == true; }

 private:
  std::unique_ptr<e2e::Process> process_;
};

// What the window shows, read back from the X server, as a PNG in the build folder for the
// documentation.
bool windowPicture(const std::string& name) {
  e2e::Process search(test_support::Find_Program("xdotool"),
                      {"search", "--sync", "--classname", "cirrodyne"}, true);
  std::string id = search.readLine(e2e::Patience);
  search.wait(e2e::Patience);
  Display* display = XOpenDisplay(nullptr);
  if (id.empty() || !display) return false;
  bool ok = e2e::saveWindowPicture(display, std::stoul(id), name);
  XCloseDisplay(display);
  return ok;
}

void eachNode(const json& n, const std::function<void(const json&)>& f) {
  if (!n.is_object()) return;
  f(n);
  for (const auto& c : n["children"]) eachNode(c, f);
}

// The first node of `tree` with that name (and role, when given), or null.
json findNode(const json& tree, const std::string& name, const std::string& role = "") {
  json found;
  eachNode(tree, [&](const json& n) {
    if (found.is_null() && n["name"] == name && (role.empty() || n["role"] == role)) found = n;
  });
  return found;
}

bool hasState(const json& node, const std::string& state) {
  for (const auto& s : node["states"])
    if (s == state) return true;
  return false;
}

// A documents folder after a first start whose questions were all answered "No".
std::string answeredFirstStart(const e2e::Server& server) {
  e2e::Driver app(&server, {"--lang", "en", "--tz", "UTC", "--location", "off"});
  app.cmd("advance 1");
  for (int i = 0; i < 5 && !app.cmd("alert")["alert"].is_null(); ++i) {
    app.cmd("press 0");
    app.cmd("advance 3");
  }
  std::string dir = app.dataDir();
  app.quit();
  return dir;
}

class AccessibilityEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* need : {kLauncher, kPython, kAtspiTypelib})
      if (!std::filesystem::exists(need))
        SKIP_UNLESS_IN_CI(std::string(need) + " is not installed");
    if (test_support::Find_Program("Xvfb").empty()) SKIP_UNLESS_IN_CI("Xvfb is not installed");
    if (test_support::Find_Program("xdotool").empty())
      SKIP_UNLESS_IN_CI("xdotool is not installed");
    ASSERT_TRUE(display_.start("1024x768x24")) << "Xvfb did not start";
    ASSERT_TRUE(bus_.start()) << "dbus-daemon did not start";
    runtime_ = e2e::makeTempDir("cirrodyne-a11y");
    for (const char* name :
         {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "AT_SPI_BUS_ADDRESS",
          "NO_AT_BRIDGE", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
    setenv("DISPLAY", display_.name().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
    // The accessibility bus's socket goes to the test's own folder, not the user's.
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    for (const char* name :
         {"AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
      unsetenv(name);
    launcher_ = std::make_unique<e2e::Process>(
        kLauncher, std::vector<std::string>{"--launch-immediately"},
        e2e::Process::Options{false, false, runtime_ + "/launcher.log"});
  }
  void TearDown() override {
    launcher_.reset();
    stopLeftBehind();
    for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
      unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    bus_.stop();
    std::error_code ec;
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ec);
  }

  // The launcher leaves its accessibility bus running when it is stopped: the processes that
  // name the test's own folder on their command line are the test's, and are stopped.
  void stopLeftBehind() {
    if (runtime_.empty()) return;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
      std::string pid = entry.path().filename();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(entry.path() / "cmdline", std::ios::binary);
      std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (cmdline.find(runtime_ + "/") != std::string::npos) kill(std::stoi(pid), SIGTERM);
    }
  }

  test_support::Private_Display display_;
  test_support::Private_Bus bus_;
  std::string runtime_;
  std::unique_ptr<e2e::Process> launcher_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(AccessibilityEndToEnd, AScreenReaderHearsEveryScreenAndWorksItsControls) {
  e2e::Server server({}, 1765000000);
  std::string documents = answeredFirstStart(server);
  {
    Window w(server, documents, "en");
    ASSERT_TRUE(waitFor([&] { return w.state()["active_form"] == 0; }));
    Reader reader;
    ASSERT_EQ(reader.cmd("find")["found"], true) << "the registry does not list the window";

    // Home: the picture-only buttons are named from what they do; every control has a name.
    json home = reader.tree();
    ASSERT_TRUE(home.is_object());
    EXPECT_EQ(home["role"], "application");
    json frame = home["children"][0];
    EXPECT_EQ(frame["role"], "frame");
    for (const char* name : {"Menu", "Share", "Location", "City information"}) {
      json b = findNode(home, name, "push-button");
      ASSERT_TRUE(b.is_object()) << name << " in " << home.dump();
      EXPECT_EQ(b["actions"], json::array({"click"})) << name;
      for (const char* s : {"enabled", "sensitive", "showing", "visible", "focusable"})
        EXPECT_TRUE(hasState(b, s)) << name << " is not " << s;
      EXPECT_GT(b["extents"][2].get<int>(), 0) << name;
    }
    json push = findNode(home, "Temperature on the icon", "toggle-button");
    ASSERT_TRUE(push.is_object());
    EXPECT_TRUE(hasState(push, "checkable"));
    std::string city = w.ask("view main_view/30")["view"]["text"].get<std::string>();
    EXPECT_TRUE(findNode(home, city, "label").is_object()) << city;
    // The big temperature is pictures: the home screen says its weather as a whole.
    json weather;
    eachNode(home, [&](const json& n) {
      if (weather.is_null() && n["role"] == "panel") weather = n;
    });
    ASSERT_TRUE(weather.is_object()) << home.dump();
    EXPECT_EQ(weather["name"].get<std::string>().rfind(city + ", ", 0), 0u) << weather["name"];
    EXPECT_NE(weather["name"].get<std::string>().find(" degrees "), std::string::npos)
        << weather["name"];
    // So does each block of the detailed box.
    bool block = false;
    eachNode(home, [&](const json& n) {
      if (n["role"] == "image" &&
          n["name"].get<std::string>().find("% chance of precipitation") != std::string::npos)
        block = true;
    });
    EXPECT_TRUE(block) << home.dump();
    eachNode(home, [&](const json& n) {
      if (n["role"] == "push-button" || n["role"] == "toggle-button") {
        EXPECT_FALSE(n["name"].get<std::string>().empty())
            << "a control without a name at " << n["extents"].dump();
      }
    });

    // The Menu button's action opens the menu.
    ASSERT_TRUE(w.settled());
    ASSERT_TRUE(reader.act("Menu"));
    ASSERT_TRUE(waitFor([&] { return w.state()["active_form"] == 1; }));
    ASSERT_TRUE(w.settled());
    json menu = reader.tree();
    for (const char* name : {"City Manager", "Format Settings", "Main Options", "About App"})
      EXPECT_TRUE(findNode(menu, name, "push-button").is_object()) << name;
    EXPECT_FALSE(findNode(menu, "Share").is_object()) << "the home form's buttons have gone";

    // The city list: a table of named rows and the search field.
    ASSERT_TRUE(reader.act("City Manager"));
    ASSERT_TRUE(waitFor([&] { return w.state()["active_form"] == 2; }));
    ASSERT_TRUE(w.settled());
    json list = reader.tree();
    json table;
    eachNode(list, [&](const json& n) {
      if (table.is_null() && n["role"] == "table") table = n;
    });
    ASSERT_TRUE(table.is_object()) << list.dump();
    ASSERT_FALSE(table["children"].empty());
    for (const auto& row : table["children"]) {
      EXPECT_EQ(row["role"], "table-row");
      EXPECT_FALSE(row["name"].get<std::string>().empty());
      EXPECT_EQ(row["actions"], json::array({"activate"}));
    }
    json field;
    eachNode(list, [&](const json& n) {
      if (field.is_null() && n["role"] == "entry") field = n;
    });
    ASSERT_TRUE(field.is_object()) << list.dump();
    EXPECT_TRUE(hasState(field, "editable"));

    // A search by name: its results are rows too.
    ASSERT_TRUE(reader.act(field["name"].get<std::string>()));
    ASSERT_TRUE(
        waitFor([&] { return reader.tree().dump().find("\"focused\"") != std::string::npos; }));
    w.keys({"ctrl+a"});
    w.type("Paris");
    w.keys({"Return"});
    ASSERT_TRUE(waitFor([&] { return w.state()["active_form"] == 3; })) << w.state().dump();
    ASSERT_TRUE(w.settled());
    json results = reader.tree();
    int found = 0;
    eachNode(results, [&](const json& n) {
      if (n["role"] == "table-row" &&
          n["name"].get<std::string>().find("Paris") != std::string::npos)
        ++found;
    });
    EXPECT_GT(found, 0) << results.dump();

    // Back to the menu, and the format settings: switches with their states; a switch's action
    // toggles its setting.
    w.keys({"Escape"});
    ASSERT_TRUE(waitFor([&] { return w.state()["active_form"] == 2; }));
    w.keys({"Escape"});
    ASSERT_TRUE(waitFor([&] { return w.state()["active_form"] == 1; }));
    ASSERT_TRUE(w.settled());
    ASSERT_TRUE(reader.act("Format Settings"));
    ASSERT_TRUE(waitFor([&] { return w.state()["active_form"] == 4; }));
    ASSERT_TRUE(w.settled());
    json format = reader.tree();
    for (const char* name : {"Time", "Date", "Temp.", "Distance"}) {
      json s = findNode(format, name, "toggle-button");
      ASSERT_TRUE(s.is_object()) << name << " in " << format.dump();
      EXPECT_EQ(s["actions"], json::array({"toggle"}));
      EXPECT_TRUE(hasState(s, "checkable"));
    }
    int time_format = w.state()["time_format"].get<int>();
    EXPECT_EQ(hasState(findNode(format, "Time", "toggle-button"), "checked"), time_format != 0);
    int speed = w.state()["speed_format"].get<int>();
    const char* speeds[] = {"mph", "km/h", "m/s", "knot"};
    EXPECT_TRUE(hasState(findNode(format, speeds[speed], "push-button"), "selected"));
    ASSERT_TRUE(reader.act("Time"));
    ASSERT_TRUE(waitFor([&] { return w.state()["time_format"] != time_format; }));
    EXPECT_EQ(hasState(findNode(reader.tree(), "Time", "toggle-button"), "checked"),
              time_format == 0);

    // An alert is announced with its text and buttons, and its button answers it: the weather
    // provider's name says where the weather comes from (here the synthetic weather, so that
    // nothing is opened).
    w.keys({"Escape"});
    ASSERT_TRUE(waitFor([&] { return w.state()["active_form"] == 1; }));
    w.keys({"Escape"});
    ASSERT_TRUE(waitFor([&] { return w.state()["active_form"] == 0; }));
    ASSERT_TRUE(w.settled());
    reader.cmd("events");
    ASSERT_TRUE(
        waitFor([&] { return findNode(reader.tree(), "Synthetic", "push-button").is_object(); }));
    ASSERT_TRUE(reader.act("Synthetic"));
    ASSERT_TRUE(waitFor([&] { return w.alert().is_object(); }));
    json alert_node;
    ASSERT_TRUE(waitFor([&] {
      alert_node = json();
      eachNode(reader.tree(), [&](const json& n) {
        if (n["role"] == "alert") alert_node = n;
      });
      return alert_node.is_object();
    }));
    json alert = w.alert();
    EXPECT_EQ(alert_node["name"], alert["title"]);
    EXPECT_EQ(alert_node["description"], alert["message"]);
    EXPECT_TRUE(hasState(alert_node, "modal"));
    std::vector<std::string> buttons;
    for (const auto& c : alert_node["children"])
      if (c["role"] == "push-button") buttons.push_back(c["name"]);
    EXPECT_EQ(json(buttons), alert["buttons"]);
    json events = reader.cmd("events")["events"];
    bool announced = false;
    for (const auto& e : events)
      if (e["role"] == "alert" && e["type"] == "object:state-changed:showing") announced = true;
    EXPECT_TRUE(announced) << events.dump();
    // The rest of the screen lies under the alert: nothing there takes the focus.
    eachNode(reader.tree(), [&](const json& n) {
      if (n["name"] == "Menu") {
        EXPECT_FALSE(hasState(n, "focusable"));
      }
    });
    // Its one button: nothing opens.
    ASSERT_TRUE(reader.act(alert["buttons"][0].get<std::string>()));
    ASSERT_TRUE(waitFor([&] { return w.alert().is_null(); }));
    json after = w.ask("events");
    for (const auto& e : after["events"]) EXPECT_NE(e["kind"], "open") << e.dump();
  }

  // In Russian the names are Russian.
  Window w(server, documents, "ru");
  ASSERT_TRUE(waitFor([&] { return w.state()["active_form"] == 0; }));
  Reader reader;
  ASSERT_EQ(reader.cmd("find")["found"], true);
  ASSERT_TRUE(w.settled());
  json home = reader.tree();
  for (const char* name : {"Меню", "Поделиться", "Местоположение", "Информация о городе"})
    EXPECT_TRUE(findNode(home, name, "push-button").is_object()) << name << " in " << home.dump();
  bool spoken = false, block = false;
  eachNode(home, [&](const json& n) {
    std::string name = n["name"].get<std::string>();
    if (n["role"] == "panel" && name.find("температура ") != std::string::npos) spoken = true;
    if (n["role"] == "image" && name.find("вероятность осадков ") != std::string::npos)
      block = true;
  });
  EXPECT_TRUE(spoken) << home.dump();
  EXPECT_TRUE(block) << home.dump();
  ASSERT_TRUE(reader.act("Меню"));
  ASSERT_TRUE(waitFor([&] { return w.state()["active_form"] == 1; }));
  ASSERT_TRUE(w.settled());
  EXPECT_TRUE(findNode(reader.tree(), "Настройки", "push-button").is_object());
}

TEST_F(AccessibilityEndToEnd, AKeyboardAloneGetsFromTheFirstStartToANewCity) {
  e2e::Server server({}, 1765000000);
  std::string documents = e2e::makeTempDir("cirrodyne-keys");
  Window w(server, documents, "en");
  auto answer = [&](const std::string& title, const std::string& button) {
    ASSERT_TRUE(waitFor([&] { return w.alert()["title"] == title; })) << w.alert().dump();
    // The alert has the focus, on its default button; Tab goes round its buttons only.
    ASSERT_TRUE(waitFor([&] { return !w.focus().empty(); }));
    ASSERT_TRUE(w.tabTo(button)) << w.focus();
    w.keys({"space"});
    ASSERT_TRUE(waitFor([&] { return w.alert()["title"] != title; }));
  };
  answer("Sounds", "No");
  // The first start's location lookup finds no location service.
  answer("", "Ok");
  answer("Tutorial", "Yes");

  // The tutorial: each step's control lies over what it points at; Space passes it, and Escape
  // closes what the step opened.
  ASSERT_TRUE(waitFor([&] { return w.state()["hint_step"] == 1; })) << w.state().dump();
  for (int step = 1; step <= 4; ++step) {
    ASSERT_TRUE(waitFor([&] { return w.ask("view hints_view")["view"]["hint_present"] == true; }));
    ASSERT_TRUE(w.tabTo([](const std::string& f) { return !f.empty(); }));
    // Nothing under the hint takes the focus: Tab stays on the step's control.
    std::string target = w.focus();
    w.keys({"Tab"});
    EXPECT_EQ(w.focus(), target) << "step " << step;
    w.keys({"space"});
    ASSERT_TRUE(waitFor([&] { return w.state()["hint_step"] == step + 1; })) << w.state().dump();
    if (step == 4) break;
    ASSERT_TRUE(waitFor([&] { return w.state()["sub_form"] != 0; })) << w.state().dump();
    w.keys({"Escape"});
    ASSERT_TRUE(waitFor([&] { return w.state()["sub_form"] == 0; })) << w.state().dump();
  }
  // The location step: with no location service its message comes, and its only button is
  // pressed with Space.
  if (waitFor([&] { return w.alert().is_object(); }, 5)) {
    std::string title = w.alert()["title"].get<std::string>();
    ASSERT_TRUE(waitFor([&] { return !w.focus().empty(); }));
    w.keys({"space"});
    ASSERT_TRUE(waitFor([&] { return w.alert().is_null(); }));
  }
  // The rotation step is passed with the keys that turn the device, the graphs' step with Space.
  ASSERT_TRUE(waitFor([&] { return w.state()["hint_step"] == 5; })) << w.state().dump();
  w.keys({"ctrl+Left"});
  ASSERT_TRUE(waitFor([&] { return w.state()["hint_step"] == 6; })) << w.state().dump();
  ASSERT_TRUE(w.tabTo([](const std::string& f) { return !f.empty(); }));
  w.keys({"space"});
  answer("Tutorial", "No");
  w.keys({"ctrl+Up"});
  ASSERT_TRUE(waitFor([&] { return w.state()["active_form"] == 0; })) << w.state().dump();

  // A city by name: the menu, the city list, the search field, a result.
  int cities = w.state()["city_count"].get<int>();
  ASSERT_TRUE(w.tabTo("Menu")) << w.focus();
  w.keys({"Return"});
  ASSERT_TRUE(waitFor([&] { return w.state()["active_form"] == 1; }));
  ASSERT_TRUE(w.tabTo("City Manager")) << w.focus();
  w.keys({"space"});
  ASSERT_TRUE(waitFor([&] { return w.state()["active_form"] == 2; }));
  ASSERT_TRUE(w.settled());
  // The ring on the list, for the documentation.
  w.keys({"Tab"});
  ASSERT_TRUE(w.tabTo([](const std::string& f) { return f.find("New York") != std::string::npos; }))
      << w.focus();
  w.keys({"Down"});
  ASSERT_TRUE(waitFor([&] { return w.focus().find("New York") == std::string::npos; }));
  EXPECT_TRUE(windowPicture("focus-ring"));

  ASSERT_TRUE(w.tabTo("Enter City Name...")) << w.focus();
  w.type("Paris");
  w.keys({"Return"});
  ASSERT_TRUE(waitFor([&] { return w.state()["active_form"] == 3; })) << w.state().dump();
  ASSERT_TRUE(w.settled());
  ASSERT_TRUE(w.tabTo([](const std::string& f) { return f.find("Paris") != std::string::npos; }))
      << w.focus();
  // Space chooses the row, "Done" adds it.
  w.keys({"space"});
  ASSERT_TRUE(w.tabTo("Done")) << w.focus();
  w.keys({"space"});
  ASSERT_TRUE(waitFor([&] { return w.state()["city_count"] == cities + 1; })) << w.state().dump();
  EXPECT_EQ(w.state()["active_form"], 2);
}

}  // namespace
