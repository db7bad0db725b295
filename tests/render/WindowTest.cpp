// The desktop window under a private X server: the real SDL X11 driver, synthetic input.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/ScrollView.h"
#include "platform/TextField.h"
#include "platform/render/Renderer.h"
#include "platform/window/DesktopWindow.h"
#include "render/RenderSupport.h"
#include "support/Private_Display.h"

// A later test compares this array's address as well as its strings, so it needs the pointer
// itself and not just getenv.
extern char** environ;

namespace {

using namespace platform;

using test_support::Private_Display;

std::string findProgram(const std::string& name) {
  return test_support::Find_Program(name);
}

// Only queues the event; the application sees it at the next poll. SDL copies it, so a caller may
// change one struct and push it again. A return of 1 means queued, so an event dropped by a filter
// (0) fails just as an error does. ASSERT_EQ returns from push alone, not from the test that
// called it.
void push(SDL_Event e) {
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// The position is in window coordinates, not the application's points, so callers convert first or
// aim at a window pixel on purpose.
SDL_Event mouse(Uint32 type, uint32_t window, int x, int y, int clicks) {
  SDL_Event e{};
  e.type = type;
  e.button.windowID = window;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = static_cast<Uint8>(clicks);
  e.button.x = x;
  e.button.y = y;
  return e;
}

// Just the key code and modifiers are filled in and no release follows, so the tests expect a key
// to act on its press.
SDL_Event key(uint32_t window, SDL_Keycode sym, Uint16 mod = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = window;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

// Counts the calls instead of setting flags, so that a notification sent twice fails a test as
// surely as one never sent.
class Lifecycle : public ApplicationDelegate {
 public:
  void applicationDidEnterBackground() override { ++background; }
  void applicationWillEnterForeground() override { ++foreground; }
  void applicationWillTerminate() override { ++terminated; }
  int background = 0, foreground = 0, terminated = 0;
};

class WindowTest : public ::testing::Test {
 protected:
  // The environment is settled before SDL starts its video: a WAYLAND_DISPLAY or SDL_VIDEODRIVER
  // inherited from the session could lead SDL away from the private X server.
  void SetUp() override {
    if (findProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(display_.start()) << "Xvfb did not start";
    // Copied into a string before setenv, as the pointer from getenv need not survive a change of
    // the variable. An unset variable is kept as the empty string, which TearDown turns back into
    // unset.
    old_display_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", display_.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    if (!rendertest::nimbusFolder().empty()) rendertest::pinnedText();
  }
  void TearDown() override {
    if (old_display_.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", old_display_.c_str(), 1);
  }
  // As a member it outlives the test body, and with it the windows opened there. GoogleTest builds
  // a new fixture for each test, so each starts a server of its own.
  Private_Display display_;
  std::string old_display_;
};

// One window goes through all the steps, and later ones build on the state and counts of earlier
// ones: background is 1 after minimising, still 1 just after the focus goes and 2 after the wait.
// A step added in between changes the numbers expected further down.
TEST_F(WindowTest, TapsTypesTurnsAndCloses) {
  Application app(std::make_unique<VirtualClock>(0), 480, 1);
  Lifecycle lifecycle;
  app.setDelegate(&lifecycle);
  auto button = std::make_shared<Button>(Rect{100, 200, 120, 44});
  button->setBackgroundColor({1, 0, 0, 1});
  button->setTitle("Tap");
  int taps = 0;
  button->setAction([&](Button*) { ++taps; });
  app.window()->addSubview(button);
  auto field = std::make_shared<TextField>(Rect{20, 300, 280, 30});
  app.window()->addSubview(field);

  std::string error;
  auto window = DesktopWindow::open(app, error);
  ASSERT_TRUE(window) << error;
  // Not SDL's silent fallback without a screen: the real X11 driver.
  EXPECT_EQ(window->videoDriver(), "x11");
  EXPECT_TRUE(app.hasWindow());
  uint32_t id = window->windowId();

  int x = 0, y = 0;
  // Turns the button's centre, (160, 222) in points, into window coordinates, so the click lands
  // on it whatever scale the window opened at.
  window->windowPosition(button->center(), x, y);
  push(mouse(SDL_MOUSEBUTTONDOWN, id, x, y, 1));
  push(mouse(SDL_MOUSEBUTTONUP, id, x, y, 1));
  window->poll(0.05);
  EXPECT_EQ(taps, 1);

  // What the window shows is the renderer's frame.
  window->present(true);
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(window->readPixels(w, h, pixels));
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 480);
  // At 320 pixels a row, (105, 205) is index 65705: 5 pixels inside the button's corner at (100,
  // 200) and clear of its title. The next check, (10, 100), lies outside both button and field and
  // shows the black background.
  EXPECT_EQ(pixels[static_cast<size_t>(205 * w + 105)], 0xFF0000u);
  EXPECT_EQ(pixels[static_cast<size_t>(100 * w + 10)], 0x000000u);

  app.setApplicationIconBadgeNumber(72);
  window->poll(0);
  EXPECT_EQ(window->title(), "Cirrodyne (72)");

  // Typed text goes to the first responder, so the field must become it before the events are
  // handled.
  field->becomeFirstResponder();
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = id;
  std::snprintf(text.text.text, sizeof text.text.text, "%s", "Paris");
  push(text);
  push(key(id, SDLK_BACKSPACE));
  window->poll(0.05);
  EXPECT_EQ(field->text(), "Pari");
  // Ctrl+V pastes the clipboard's first line, without control characters and cut to a city
  // name's length at a character's start.
  const struct {
    // In the first case the tab is dropped and the text ends at the newline. In the second, the
    // two-byte é would take bytes 200 and 201; it is left out whole rather than split, so 199
    // bytes remain. A clipboard that starts with a newline has an empty first line and pastes
    // nothing.
    std::string clipboard, pasted;
  } pastes[] = {
      {"s\tFrance\nsecond line", "sFrance"},
      {std::string(199, 'x') + "\xC3\xA9" + "tail", std::string(199, 'x')},
      {"\n", ""},
  };
  for (const auto& p : pastes) {
    // Emptied each time, or what the last round pasted would still be in the field and spoil the
    // comparison.
    field->setText("");
    ASSERT_EQ(SDL_SetClipboardText(p.clipboard.c_str()), 0) << SDL_GetError();
    push(key(id, SDLK_v, KMOD_LCTRL));
    window->poll(0.05);
    EXPECT_EQ(field->text(), p.pasted);
  }
  field->setText("Pari");

  // The test has not taken the focus from the text field, so this also shows that Ctrl with an
  // arrow turns the device even then.
  push(key(id, SDLK_LEFT, KMOD_LCTRL));
  window->poll(0.05);
  EXPECT_EQ(app.statusBarOrientation(), Application::LandscapeLeft);
  window->present(true);
  ASSERT_TRUE(window->readPixels(w, h, pixels));
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 320);
  push(key(id, SDLK_UP, KMOD_LCTRL));
  window->poll(0.05);
  EXPECT_EQ(app.statusBarOrientation(), Application::Portrait);

  SDL_Event minimise{};
  minimise.type = SDL_WINDOWEVENT;
  minimise.window.windowID = id;
  minimise.window.event = SDL_WINDOWEVENT_MINIMIZED;
  push(minimise);
  window->poll(0.05);
  EXPECT_EQ(lifecycle.background, 1);
  minimise.window.event = SDL_WINDOWEVENT_RESTORED;
  push(minimise);
  window->poll(0.05);
  EXPECT_EQ(lifecycle.foreground, 1);

  // Focus away for good (a minute of the loop's clock) is the background too.
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.windowID = id;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  push(focus);
  window->poll(0.05);
  EXPECT_EQ(lifecycle.background, 1);
  // The time passes on the application's loop, which runs on the VirtualClock given above. One
  // second over the limit avoids resting on the exact boundary, and the poll that follows lets the
  // window act on it.
  app.loop().runFor(DesktopWindow::kFocusLostToBackground + 1);
  window->poll(0);
  EXPECT_EQ(lifecycle.background, 2);
  focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  push(focus);
  window->poll(0.05);
  EXPECT_EQ(lifecycle.foreground, 2);

  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.windowID = id;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  push(close);
  window->poll(0.05);
  EXPECT_TRUE(window->isClosed());
  EXPECT_EQ(lifecycle.terminated, 1);
  // Closing and detaching are separate: a closed window still exists, and the application is
  // checked to have none only once the object is destroyed.
  window.reset();
  EXPECT_FALSE(app.hasWindow());
}

TEST_F(WindowTest, RunWindowReturnsWhenTheWindowCloses) {
  Application app(std::make_unique<VirtualClock>(0), 568, 1);
  Lifecycle lifecycle;
  app.setDelegate(&lifecycle);
  bool launched = false;
  // The callback runs with the window already open. The quit it pushes is what ends runWindow, as
  // nothing else in this test closes the window. The launched flag is checked too, because a
  // result of 0 alone would not prove that the callback ran.
  int code = runWindow(app, [&](DesktopWindow&) {
    launched = true;
    EXPECT_TRUE(app.hasWindow());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(launched);
  EXPECT_EQ(lifecycle.terminated, 1);
}

// Other threads read the environment while the window starts (the font library's start does):
// once prepared, the video start must not change it, or a reader may find it moved under it.
TEST_F(WindowTest, OncePreparedTheVideoStartLeavesTheEnvironmentAlone) {
  // Removed first, so that the value found below must come from prepareVideoEnvironment and not
  // from the session.
  unsetenv("SDL_VIDEO_WAYLAND_WMCLASS");
  prepareVideoEnvironment();
  ASSERT_NE(std::getenv("SDL_VIDEO_WAYLAND_WMCLASS"), nullptr);
  // Taken after the preparation, which is allowed to change the environment. Adding a variable can
  // make the C library move the whole array, and then this address changes.
  char** before = environ;
  size_t count = 0;
  while (environ[count]) ++count;
  // Copies of the strings, not of the pointers: an entry replaced or edited in place would leave
  // the array's address as it was and show only here.
  std::vector<std::string> copy(environ, environ + count);
  std::string error;
  ASSERT_TRUE(desktopDisplayAvailable(error)) << error;
  EXPECT_EQ(environ, before);
  std::vector<std::string> after;
  for (char** e = environ; *e; ++e) after.emplace_back(*e);
  EXPECT_EQ(after, copy);
  Application app(std::make_unique<VirtualClock>(0), 480, 1);
  int code = runWindow(app, [&](DesktopWindow&) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(environ, before);
}

TEST_F(WindowTest, NoDisplaySaysSoAndPointsToTheDriver) {
  std::string error;
  // With the private server running the answer must be yes, so the refusals below come from the
  // driver or display chosen there.
  EXPECT_TRUE(desktopDisplayAvailable(error)) << error;
  // SDL can start both of these drivers with no screen at all, so a successful start is not
  // enough: they must be refused by name, with a one-line message.
  for (const char* driver : {"dummy", "offscreen"}) {
    setenv("SDL_VIDEODRIVER", driver, 1);
    // Cleared before each attempt, or the message from the previous one could satisfy the search
    // for --drive.
    error.clear();
    EXPECT_FALSE(desktopDisplayAvailable(error)) << driver;
    EXPECT_NE(error.find("--drive"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  unsetenv("SDL_VIDEODRIVER");
  // With the driver override gone SDL tries real displays again, and this one has no server behind
  // it. TearDown puts the old DISPLAY back.
  setenv("DISPLAY", ":7999", 1);
  error.clear();
  Application app(std::make_unique<VirtualClock>(0), 480, 1);
  EXPECT_EQ(DesktopWindow::open(app, error), nullptr);
  EXPECT_NE(error.find("--drive"), std::string::npos) << error;
  EXPECT_FALSE(app.hasWindow());
}

}  // namespace

namespace {

// Gives one answer for all orientations, and the test flips it while the window is open. The
// window therefore has to ask again later and not keep the first refusal.
class Refusing : public RotationHandler {
 public:
  bool allow = false;
  bool shouldAutorotateToInterfaceOrientation(int) override { return allow; }
  void willRotateToInterfaceOrientation(int, double) override {}
};

// Polls the window until `done` holds or two seconds have passed (an X server on a busy
// machine answers a resize when it gets to it).
template <class Done>
bool pollUntil(DesktopWindow& window, Done done) {
  // The condition is tested before each poll, so one that already holds costs no wait. It is
  // evaluated once more for the result, so a condition with side effects must bear being repeated.
  for (int i = 0; i < 200 && !done(); ++i) window.poll(0.01);
  return done();
}

TEST_F(WindowTest, TheWindowsShapeTurnsTheDeviceAndTheScreenIsLetterboxedAtAnyScale) {
  Application app(std::make_unique<VirtualClock>(0), 480, 2);
  Refusing rules;
  app.setRotationHandler(&rules);
  // Square, with the longer side of the screen, so it fills the screen in portrait and in
  // landscape.
  auto red = std::make_shared<View>(Rect{0, 0, 480, 480});
  red->setBackgroundColor({1, 0, 0, 1});
  app.window()->addSubview(red);
  std::string error;
  auto window = DesktopWindow::open(app, error, 1);
  ASSERT_TRUE(window) << error;
  SDL_Window* sdl = SDL_GetWindowFromID(window->windowId());
  ASSERT_NE(sdl, nullptr);

  // Wider than tall while turning is refused: portrait stays, between bars at the sides.
  SDL_SetWindowSize(sdl, 720, 480);
  // The portrait screen stays 320 wide in a window of 720, which leaves (720 - 320) / 2 = 200 for
  // each bar. The screen then covers columns 200 to 519.
  ASSERT_TRUE(pollUntil(*window, [&] { return window->letterbox().x == 200; }));
  EXPECT_EQ(app.statusBarOrientation(), Application::Portrait);
  window->present(true);
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(window->readPixels(w, h, pixels));
  ASSERT_EQ(w, 720);
  EXPECT_NE(pixels[static_cast<size_t>(240 * w + 100)], 0xFF0000u);  // a bar
  EXPECT_EQ(pixels[static_cast<size_t>(240 * w + 300)], 0xFF0000u);  // the screen
  // A press on a bar touches nothing.
  int taps = 0;
  // Covers the whole screen, so a press at column 50 would count even if it were wrongly moved to
  // the screen's edge.
  auto button = std::make_shared<Button>(Rect{0, 0, 320, 480});
  button->setAction([&](Button*) { ++taps; });
  app.window()->addSubview(button);
  push(mouse(SDL_MOUSEBUTTONDOWN, window->windowId(), 50, 240, 1));
  push(mouse(SDL_MOUSEBUTTONUP, window->windowId(), 50, 240, 1));
  window->poll(0.05);
  EXPECT_EQ(taps, 0);
  button->removeFromSuperview();

  // Once allowed, the screen takes the shape the window has had all along, as a phone held
  // sideways turns once the screen lets it; taller turns it back.
  rules.allow = true;
  // No new resize is sent here: the turn has to come from polling alone.
  ASSERT_TRUE(pollUntil(*window, [&] { return app.isLandscape(); }));
  SDL_SetWindowSize(sdl, 480, 720);
  ASSERT_TRUE(pollUntil(*window, [&] { return !app.isLandscape(); }));
  // A key says which way the person wants it: a refused wide shape then waits no longer.
  rules.allow = false;
  SDL_SetWindowSize(sdl, 722, 480);
  // (722 - 320) / 2 = 201. The width differs by two from the earlier one so that this value can't
  // be mistaken for the first resize's 200.
  ASSERT_TRUE(pollUntil(*window, [&] { return window->letterbox().x == 201; }));
  push(key(window->windowId(), SDLK_UP, KMOD_LCTRL));
  window->poll(0.05);
  rules.allow = true;
  // A turn that must not happen can't be waited for, so the window gets ten polls in which it
  // could wrongly turn.
  for (int i = 0; i < 10; ++i) window->poll(0.01);
  EXPECT_FALSE(app.isLandscape());
  SDL_SetWindowSize(sdl, 480, 720);
  ASSERT_TRUE(pollUntil(*window, [&] { return !app.isLandscape(); }));
  // 1.5 points per pixel: text and shapes are drawn at that scale, not stretched.
  ASSERT_TRUE(pollUntil(*window, [&] {
    // Draws a frame on each try, because the size read next is the renderer's and not the
    // window's.
    window->present(true);
    return Renderer::forApplication(app).pixelWidth() == 480;
  }));
  // 480 / 320 and 720 / 480 both give 1.5. The scale of 2 given to the application at the start
  // does not decide it; the window's size does.
  EXPECT_DOUBLE_EQ(Renderer::forApplication(app).pixelScale(), 1.5);
  EXPECT_EQ(Renderer::forApplication(app).pixelHeight(), 720);

  // Ctrl+Left turns the device, and the window takes the turned shape at the same scale.
  push(key(window->windowId(), SDLK_LEFT, KMOD_LCTRL));
  ASSERT_TRUE(pollUntil(*window, [&] {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(sdl, &ww, &wh);
    return ww == 720 && wh == 480;
  }));
  EXPECT_EQ(app.statusBarOrientation(), Application::LandscapeLeft);
  // The window's own size change after the turn does not turn it back.
  for (int i = 0; i < 10; ++i) window->poll(0.01);
  EXPECT_EQ(app.statusBarOrientation(), Application::LandscapeLeft);

  // F11 and F1 are the window's own.
  push(key(window->windowId(), SDLK_F1));
  window->poll(0.05);
  EXPECT_TRUE(window->helpShown());
  push(key(window->windowId(), SDLK_ESCAPE));
  window->poll(0.05);
  EXPECT_FALSE(window->helpShown());
  push(key(window->windowId(), SDLK_F11));
  window->poll(0.05);
  EXPECT_TRUE(window->isFullscreen());
  push(key(window->windowId(), SDLK_F11));
  window->poll(0.05);
  EXPECT_FALSE(window->isFullscreen());
}

TEST_F(WindowTest, TheWheelScrollsTheViewUnderThePointerAndKeysAnswerAlerts) {
  Application app(std::make_unique<VirtualClock>(0), 480, 1);
  auto list = std::make_shared<ScrollView>(Rect{0, 0, 320, 480});
  list->setContentSize({320, 3000});
  app.window()->addSubview(list);
  std::string error;
  auto window = DesktopWindow::open(app, error);
  ASSERT_TRUE(window) << error;
  // The wheel event built below carries no position, so the pointer itself is put over the list.
  SDL_WarpMouseInWindow(SDL_GetWindowFromID(window->windowId()), 100, 100);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = window->windowId();
  // One notch towards the user, given both as a whole number and as SDL's fractional value. It
  // moves the list 40 points down from 0, well within its 3000 points of content.
  wheel.wheel.y = -1;
  wheel.wheel.preciseY = -1;
  push(wheel);
  window->poll(0.05);
  EXPECT_EQ(list->contentOffset().y, 40);

  struct Answer : AlertViewDelegate {
    // Neither button has this index, so an alert that was never answered can't pass for one that
    // was.
    int index = -9;
    void alertViewDidDismissWithButtonIndex(AlertView*, int i) override { index = i; }
  } answer;
  AlertView::show("Question", "", &answer, "No", {"Yes"});
  push(key(window->windowId(), SDLK_RETURN));
  window->poll(0.05);
  EXPECT_EQ(answer.index, 1);
  // The index still holds 1 from Return, so the 0 expected below can only come from Escape
  // choosing the cancel button.
  AlertView::show("Question", "", &answer, "No", {"Yes"});
  push(key(window->windowId(), SDLK_ESCAPE));
  window->poll(0.05);
  EXPECT_EQ(answer.index, 0);
  EXPECT_EQ(app.topAlert(), nullptr);
}

TEST_F(WindowTest, TheRotationHintShowsInTheTitle) {
  Application app(std::make_unique<VirtualClock>(0), 480, 1);
  std::string error;
  auto window = DesktopWindow::open(app, error);
  ASSERT_TRUE(window) << error;
  app.setChromeHint("Turn it \xE2\x80\x94 wider");
  window->poll(0);
  EXPECT_EQ(window->title(), "Cirrodyne \xE2\x80\x94 Turn it \xE2\x80\x94 wider");
  // An empty hint must take the dash away with it and leave the bare name.
  app.setChromeHint("");
  window->poll(0);
  EXPECT_EQ(window->title(), "Cirrodyne");
}

}  // namespace
