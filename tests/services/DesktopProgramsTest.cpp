// The window's mail, clipboard and file chooser hand their work to desktop programs: here fake
// programs on PATH that write down exactly what they were given, so the tests see that outside
// text only ever arrives as one argument each and never runs anything.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Fake_Portal.h"
#include "ServiceTestSupport.h"
#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/RunLoop.h"
#include "platform/services/ChildProcess.h"
#include "platform/services/DesktopPortal.h"
#include "platform/services/MailComposer.h"
#include "platform/services/MailProgram.h"
#include "platform/services/ShareSheet.h"
#include "support/Private_Bus.h"

namespace {

using namespace platform;

// Counts callbacks as well as keeping the outcome, because `result` starts as Cancelled: without
// the count, a composer that never finished would look like one that was cancelled.
class Result : public MailComposeDelegate {
 public:
  int calls = 0;
  MailComposeResult result = MailComposeResult::Cancelled;
  void mailComposeControllerDidFinish(MailComposer&, MailComposeResult r,
                                      const std::string&) override {
    ++calls;
    result = r;
  }
};

// A source that sleeps as the window does, until it is woken, and counts its turns: how often
// the loop woke while nothing happened.
// The context switches of this process's threads but the calling one, from the kernel's counts.
long otherThreadsSwitches() {
  long total = 0;
  std::string self = std::to_string(gettid());
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == self) continue;
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        total += std::stol(line.substr(line.find(':') + 1));
  }
  return total;
}

struct Sleeping_Window : EventSource {
  std::mutex mutex;
  std::condition_variable woken;
  bool wake = false;
  int turns = 0;
  bool busy() const override { return false; }
  bool waitsWhenIdle() const override { return true; }
  bool poll(double seconds) override {
    ++turns;
    std::unique_lock<std::mutex> lock(mutex);
    woken.wait_for(lock, std::chrono::duration<double>(std::min(seconds, 5.0)),
                   [this] { return wake; });
    wake = false;
    return false;
  }
  void attach(RunLoop& loop) {
    loop.setWaker([this] {
      std::lock_guard<std::mutex> lock(mutex);
      wake = true;
      woken.notify_all();
    });
    loop.addSource(this);
  }
  void detach(RunLoop& loop) {
    loop.removeSource(this);
    loop.setWaker(nullptr);
  }
};

class DesktopProgramsTest : public services_test::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    bin_ = Folder() + "/bin";
    std::filesystem::create_directories(bin_);
    // getenv returns null for an unset variable, which a std::string can't be built from, so unset
    // is kept as an empty string.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    // Looked up while PATH still has the machine's own value; a few lines below it holds nothing
    // but the fakes. The portal tests skip themselves when this is empty.
    dbus_daemon_ = test_support::Find_Program("dbus-daemon");
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
      old_env_.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
    // Only the fakes can be found: a real desktop program never starts from a test, nor is the
    // desktop's own bus ever asked.
    setenv("PATH", bin_.c_str(), 1);
    setenv("HOME", (Folder() + "/home").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::filesystem::create_directories(Folder() + "/runtime");
    setenv("XDG_RUNTIME_DIR", (Folder() + "/runtime").c_str(), 1);
    // The tests of Save Picture As expect this folder as the proposed place, so it has to exist
    // before a chooser is opened.
    std::filesystem::create_directories(Folder() + "/home/Pictures");
    app().setHasWindow(true);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    setenv("HOME", old_home_.c_str(), 1);
    // An empty value stands for a variable that was unset, so it is removed again rather than set
    // to an empty string.
    for (const auto& [name, value] : old_env_)
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    ServiceTest::TearDown();
  }

  // A fake program that writes its arguments, one per NUL-ended piece, to `<name>.args`, copies
  // its standard input to `<name>.in`, prints `output` and exits with `code`.
  void fake(const std::string& name, int code, const std::string& output = "") {
    std::string path = bin_ + "/" + name;
    std::ofstream f(path);
    f << "#!/bin/sh\n"
      << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << bin_ << "/" << name << ".args'\n"
      << "/bin/cat > '" << bin_ << "/" << name << ".in'\n"
      << "printf '%s' '" << output << "'\n"
      << "exit " << code << "\n";
    f.close();
    chmod(path.c_str(), 0755);
  }
  std::vector<std::string> argsOf(const std::string& name) {
    std::ifstream f(bin_ + "/" + name + ".args", std::ios::binary);
    std::string all{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
      out.push_back(all.substr(start, end - start));
    return out;
  }
  std::string read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  void settle() {
    for (int i = 0; i < 50; ++i) app().loop().runFor(0.1);
  }
  // Starts `bus`, a session bus of the test's own, and names it in the environment; the test is
  // skipped without dbus-daemon and fails when the bus does not start.
  void startBus(test_support::Private_Bus& bus) {
    if (dbus_daemon_.empty()) GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(bus.start(dbus_daemon_));
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  }

  std::string bin_, old_path_, old_home_, dbus_daemon_;
  // Name and former value of each further variable that SetUp changes; TearDown walks it to put
  // them back.
  std::vector<std::pair<std::string, std::string>> old_env_;
};

// Text that a shell would act on in several ways: command substitution in both spellings, `;`,
// `&`, quotes and a newline, plus something that reads like a further `--attach` option. If a
// shell ever saw it, files named PWNED would appear.
const std::string kHostile =
    "$(touch PWNED) `touch PWNED2`; touch PWNED3 \"quoted\" 'single' --attach /etc/passwd\n"
    "second line & more";

TEST_F(DesktopProgramsTest, TheMailProgramGetsSubjectBodyAndAttachmentAsSeparateArguments) {
  fake("xdg-email", 0);
  MailComposer composer;
  Result result;
  composer.setDelegate(&result);
  composer.setSubject("Cirrodyne-HD support " + kHostile);
  // The second recipient begins with a dash, so the mail program would take it for an option.
  composer.setToRecipients({"support@cirrodyne.example", "--help"});
  composer.setMessageBody(kHostile, false);
  composer.addAttachmentData({1, 2, 3}, "image/png", "Picture.png");
  composer.present();
  settle();
  ASSERT_EQ(result.calls, 1);
  // A mail program that exits with 0 counts as Saved: the message was handed over, which does not
  // tell whether it was sent.
  EXPECT_EQ(result.result, MailComposeResult::Saved);
  std::vector<std::string> args = argsOf("xdg-email");
  // Three options with a value make six arguments, `--utf8` and the one accepted recipient make
  // eight. A ninth would mean that `--help` got through or that the hostile text was split.
  ASSERT_EQ(args.size(), 8u);
  EXPECT_EQ(args[0], "--utf8");
  EXPECT_EQ(args[1], "--subject");
  EXPECT_EQ(args[2], "Cirrodyne-HD support " + kHostile);
  EXPECT_EQ(args[3], "--body");
  EXPECT_EQ(args[4], kHostile);
  EXPECT_EQ(args[5], "--attach");
  // The attachment's bytes reach the program as a file, so the argument is a path and the content
  // is compared by reading it.
  EXPECT_EQ(read(args[6]), std::string("\x01\x02\x03", 3));
  // A recipient that would read as an option is left out.
  EXPECT_EQ(args[7], "support@cirrodyne.example");
  for (const char* f : {"PWNED", "PWNED2", "PWNED3"}) EXPECT_FALSE(std::filesystem::exists(f)) << f;
  // In a window nothing is written to the outbox when a mail program took the message.
  EXPECT_TRUE(composer.writtenPath().empty());
}

TEST_F(DesktopProgramsTest, WithoutXdgEmailAMailtoAddressCarriesSubjectAndBody) {
  // Only `xdg-open` is on PATH, which forces the composer to put the whole message into one
  // address.
  fake("xdg-open", 0);
  MailComposer composer;
  Result result;
  composer.setDelegate(&result);
  composer.setSubject("Cirrodyne-HD support");
  composer.setToRecipients({"support@cirrodyne.example"});
  composer.setMessageBody("Line one & two?\nApp: 3.26", false);
  composer.present();
  settle();
  ASSERT_EQ(result.calls, 1);
  // The two literals join into a single argument. Inside a field `&` becomes %26 and `?` becomes
  // %3F, since a bare `&` would begin another field; the newline becomes %0D%0A, the line break
  // that mailto addresses use.
  EXPECT_EQ(argsOf("xdg-open"),
            std::vector<std::string>{"mailto:support@cirrodyne.example?subject=Cirrodyne-HD%20"
                                     "support&body=Line%20one%20%26%20two%3F%0D%0AApp%3A%203.26"});
}

TEST_F(DesktopProgramsTest, WithoutAMailProgramTheComposedTextIsShownAndKept) {
  fake("xdg-email", 3);  // xdg-email's "no mail program"
  MailComposer composer;
  Result result;
  composer.setDelegate(&result);
  composer.setSubject("Cirrodyne-HD support");
  composer.setToRecipients({"support@cirrodyne.example"});
  composer.setMessageBody("\n\nPlease don't edit below this line:\nApp: Cirrodyne-HD 3.26\n",
                          false);
  composer.present();
  settle();
  // The program was found and ran, but its exit code 3 means nobody took the message, so the
  // composer falls back to an alert with the text.
  AlertView* shown = app().topAlert();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->title(), "Mail");
  EXPECT_NE(shown->message().find("To: support@cirrodyne.example"), std::string::npos);
  EXPECT_NE(shown->message().find("Subject: Cirrodyne-HD support"), std::string::npos);
  EXPECT_NE(shown->message().find("App: Cirrodyne-HD 3.26"), std::string::npos);
  EXPECT_EQ(shown->buttonTitles(), (std::vector<std::string>{"Ok", "Copy Text"}));
  EXPECT_EQ(result.calls, 0);  // the composer is still up while its text shows
  ASSERT_FALSE(composer.writtenPath().empty());
  // The alert also names the file in which the text was kept, so the message can be found after
  // the alert is gone.
  EXPECT_NE(shown->message().find(composer.writtenPath()), std::string::npos);
  shown->press(0);
  settle();
  // Only Ok, the button at index 0, ends the composer, and it reports Saved because the text is in
  // that file.
  EXPECT_EQ(result.calls, 1);
  EXPECT_EQ(result.result, MailComposeResult::Saved);
}

// What a sheet's completion handler reported. `completed` is false both before the handler runs
// and after a cancel, so the tests check `calls` first.
struct Sheet_Done {
  int calls = 0;
  std::string activity;
  bool completed = false;
};

// The handler keeps a reference to `done`, which must therefore outlive the sheet; the tests
// declare it first so that it is destroyed last. Without a picture the sheet gets an empty
// optional rather than empty data.
std::unique_ptr<ShareSheet> makeSheet(Sheet_Done& done, bool picture = true) {
  std::optional<std::vector<uint8_t>> png;
  // The zero byte in the middle shows whether the picture is passed on by its length: code
  // treating it as a C string would stop after four bytes.
  if (picture) png = std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0, 7};
  // The F is a literal of its own because it is a hex digit: written directly after `\xB0` it
  // would become part of that escape.
  auto sheet = std::make_unique<ShareSheet>(
      "Dec 18 New York 40 \xC2\xB0"
      "F",
      png);
  sheet->setCompletionHandler([&done](const std::string& a, bool c) {
    ++done.calls;
    done.activity = a;
    done.completed = c;
  });
  return sheet;
}

TEST_F(DesktopProgramsTest, TheSheetOffersItsServicesAndCancelSharesNothing) {
  Sheet_Done done;
  auto sheet = makeSheet(done);
  sheet->present();
  AlertView* shown = app().topAlert();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(sheet->sheet(), shown);
  EXPECT_EQ(shown->title(), "Share");
  // This order fixes the numbers that the other tests press: 1 copies the picture, 3 saves it and
  // 4 sends it by mail. No fake program exists here, so a service is offered even when the program
  // for it is missing.
  EXPECT_EQ(shown->buttonTitles(),
            (std::vector<std::string>{"Cancel", "Copy Picture", "Copy Text",
                                      "Save Picture As\xE2\x80\xA6", "Send by Mail"}));
  shown->press(0);
  settle();
  EXPECT_EQ(done.calls, 1);
  EXPECT_FALSE(done.completed);
  // A failure also leaves `completed` false; wasCancelled() is what tells the two apart.
  EXPECT_TRUE(sheet->wasCancelled());
  // Nothing was written: the outbox is the driver's.
  EXPECT_TRUE(sheet->writtenPicturePath().empty());

  // Without a picture, only the text services.
  Sheet_Done text_only;
  auto plain = makeSheet(text_only, false);
  // Excluding mail removes the one service that would otherwise be left beside Copy Text for a
  // sheet without a picture.
  plain->setExcludedActivityTypes({ShareSheet::ActivityTypeMail});
  plain->present();
  ASSERT_NE(app().topAlert(), nullptr);
  EXPECT_EQ(app().topAlert()->buttonTitles(), (std::vector<std::string>{"Cancel", "Copy Text"}));
}

TEST_F(DesktopProgramsTest, CopyPictureHandsThePngToTheClipboardProgram) {
  fake("xclip", 0);
  Sheet_Done done;
  auto sheet = makeSheet(done);
  sheet->present();
  app().topAlert()->press(1);
  settle();
  ASSERT_EQ(done.calls, 1);
  EXPECT_TRUE(done.completed);
  EXPECT_EQ(done.activity, ShareSheet::ActivityTypeCopyPicture);
  // The arguments carry only the selection and the type; the picture itself goes through standard
  // input, which the fake copies to `xclip.in`.
  EXPECT_EQ(argsOf("xclip"),
            (std::vector<std::string>{"-selection", "clipboard", "-target", "image/png", "-in"}));
  // The length has to be given, since the string constructor would otherwise end at the zero byte
  // and compare four bytes instead of six.
  EXPECT_EQ(read(bin_ + "/xclip.in"), std::string("\x89PNG\0\x07", 6));

  // No clipboard program: the sheet says why.
  std::filesystem::remove(bin_ + "/xclip");
  Sheet_Done failed;
  auto again = makeSheet(failed);
  again->present();
  app().topAlert()->press(1);
  settle();
  ASSERT_EQ(failed.calls, 1);
  EXPECT_FALSE(failed.completed);
  // A missing program is a failure, not a cancel, and lastError() names the program that was
  // needed.
  EXPECT_FALSE(again->wasCancelled());
  EXPECT_NE(again->lastError().find("xclip"), std::string::npos);
}

TEST_F(DesktopProgramsTest, SaveAsWritesThePictureWhereTheChooserSays) {
  std::string target = Folder() + "/chosen $(touch PWNED).png";
  // Like the real chooser, the fake ends its answer with a newline, which must be cut off: the
  // picture is expected at `target` exactly. The `$(...)` in that name must survive as part of the
  // file name.
  fake("zenity", 0, target + "\n");
  Sheet_Done done;
  auto sheet = makeSheet(done);
  sheet->present();
  app().topAlert()->press(3);
  settle();
  ASSERT_EQ(done.calls, 1);
  EXPECT_TRUE(done.completed);
  EXPECT_EQ(read(target), std::string("\x89PNG\0\x07", 6));
  std::vector<std::string> args = argsOf("zenity");
  ASSERT_FALSE(args.empty());
  EXPECT_EQ(args[0], "--file-selection");
  // rfind with position 0 looks at the very start only, so this is a prefix test. The rest of the
  // proposed name is left open.
  EXPECT_EQ(args.back().rfind("--filename=" + Folder() + "/home/Pictures/Cirrodyne_", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists("PWNED"));

  // The chooser's cancel (exit status 1) saves nothing and says nothing.
  fake("zenity", 1);
  // The rewritten fake prints nothing and exits with 1, so the outcome has to be a cancel and not
  // a failed save.
  Sheet_Done cancelled;
  auto second = makeSheet(cancelled);
  second->present();
  app().topAlert()->press(3);
  settle();
  ASSERT_EQ(cancelled.calls, 1);
  EXPECT_TRUE(second->wasCancelled());
}

TEST_F(DesktopProgramsTest, WithoutAChooserProgramTheBuiltInOneOffersTheUsualFolders) {
  Sheet_Done done;
  auto sheet = makeSheet(done);
  sheet->present();
  app().topAlert()->press(3);
  settle();
  // Pressing Save Picture As has replaced the sheet with a second alert, so the top one is now the
  // built-in chooser.
  AlertView* chooser = app().topAlert();
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(chooser->title(), "Save Picture As\xE2\x80\xA6");
  EXPECT_EQ(chooser->buttonTitles(),
            (std::vector<std::string>{"Cancel", "Pictures", "Home Folder"}));
  // Index 1 is Pictures, which is why the file is looked for in that folder below.
  chooser->press(1);
  settle();
  ASSERT_EQ(done.calls, 1);
  EXPECT_TRUE(done.completed);
  int saved = 0;
  // The full file name isn't known in advance, so each entry is checked and counted. Without the
  // count an empty folder would pass, as the checks in the loop would never run.
  for (const auto& e : std::filesystem::directory_iterator(Folder() + "/home/Pictures")) {
    EXPECT_EQ(e.path().filename().string().rfind("Cirrodyne_", 0), 0u);
    EXPECT_EQ(read(e.path().string()), std::string("\x89PNG\0\x07", 6));
    ++saved;
  }
  EXPECT_EQ(saved, 1);
}

// The desktop's portal on a bus of the test's own, with zenity on PATH too: the portal comes
// first, and zenity only when there is no portal's file chooser to ask.
TEST_F(DesktopProgramsTest, SaveAsAsksTheDesktopsPortalFirst) {
  test_support::Private_Bus bus;
  startBus(bus);
  if (IsSkipped() || HasFatalFailure()) return;
  std::string zenity_target = Folder() + "/by zenity.png";
  std::string chosen = Folder() + "/chosen by portal $(touch PWNED).png";
  gchar* chosen_uri = g_filename_to_uri(chosen.c_str(), nullptr, nullptr);
  std::string uri = chosen_uri;
  g_free(chosen_uri);
  std::string web = "https://example.com/a.png";
  using Mode = services_test::Fake_Portal::Mode;
  struct Case {
    const char* what;
    bool portal;
    Mode mode;
    uint32_t code;
    std::vector<std::string> uris;
    std::string saved_at;  // "" when the person cancelled
    bool zenity;           // whether zenity was asked
  } cases[] = {
      {"the portal's choice", true, Mode::Answer, 0, {uri}, chosen, false},
      {"the portal's cancel", true, Mode::Answer, 1, {}, "", false},
      {"a place that is not a file", true, Mode::Answer, 0, {web}, "", false},
      {"a portal without a file chooser", true, Mode::NoFileChooser, 0, {}, zenity_target, true},
      {"no portal on the bus", false, Mode::Answer, 0, {}, zenity_target, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(chosen);
    std::filesystem::remove(zenity_target);
    std::filesystem::remove(bin_ + "/zenity.args");
    fake("zenity", 0, zenity_target + "\n");
    services_test::Fake_Portal portal(bus.address(), c.mode, c.code, c.uris);
    if (c.portal) {
      ASSERT_TRUE(portal.start());
    }
    Sheet_Done done;
    auto sheet = makeSheet(done);
    sheet->present();
    app().topAlert()->press(3);
    settle();
    ASSERT_EQ(done.calls, 1);
    EXPECT_EQ(done.completed, !c.saved_at.empty());
    if (!c.saved_at.empty()) {
      EXPECT_EQ(read(c.saved_at), std::string("\x89PNG\0\x07", 6));
    }
    if (c.saved_at != chosen) {
      EXPECT_FALSE(std::filesystem::exists(chosen));
    }
    EXPECT_EQ(std::filesystem::exists(bin_ + "/zenity.args"), c.zenity);
    EXPECT_FALSE(std::filesystem::exists("PWNED"));
    if (c.mode == Mode::Answer && c.portal) {
      auto calls = portal.calls();
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].title, "Save Picture As\xE2\x80\xA6");
      EXPECT_EQ(calls[0].current_name.rfind("Cirrodyne_", 0), 0u) << calls[0].current_name;
      EXPECT_EQ(calls[0].current_folder, Folder() + "/home/Pictures");
      EXPECT_TRUE(calls[0].modal);
      EXPECT_TRUE(calls[0].png_filter);
      EXPECT_EQ(calls[0].handle_token.rfind("cirrodyne_", 0), 0u);
    }
  }
}

TEST_F(DesktopProgramsTest, APortalThatLeavesWithItsDialogOpenCancelsTheSave) {
  test_support::Private_Bus bus;
  startBus(bus);
  if (IsSkipped() || HasFatalFailure()) return;
  fake("zenity", 0, Folder() + "/by zenity.png\n");
  services_test::Fake_Portal portal(bus.address(), services_test::Fake_Portal::Mode::Silent);
  ASSERT_TRUE(portal.start());
  Sheet_Done done;
  auto sheet = makeSheet(done);
  sheet->present();
  app().topAlert()->press(3);
  // The dialog is open for as long as the portal is there.
  for (int i = 0; i < 2000 && portal.calls().empty(); ++i) {
    app().loop().runPending();
    usleep(5000);
  }
  ASSERT_EQ(portal.calls().size(), 1u);
  EXPECT_EQ(done.calls, 0);
  portal.stop();
  // The bus tells of the portal's going only after the daemon notices it: give a busy machine
  // time, but no more than it needs.
  for (int i = 0; i < 300 && done.calls == 0; ++i) app().loop().runFor(0.1);
  settle();
  ASSERT_EQ(done.calls, 1);
  EXPECT_FALSE(done.completed);
  EXPECT_TRUE(sheet->wasCancelled());
  EXPECT_FALSE(std::filesystem::exists(bin_ + "/zenity.args"));
}

// A request still open when its application ends is dropped with it: the next application's
// request is answered, and the old one's never.
TEST_F(DesktopProgramsTest, APortalRequestEndsWithItsApplication) {
  test_support::Private_Bus bus;
  startBus(bus);
  if (IsSkipped() || HasFatalFailure()) return;
  services_test::Fake_Portal portal(bus.address(), services_test::Fake_Portal::Mode::Silent);
  ASSERT_TRUE(portal.start());
  Sheet_Done first;
  {
    auto sheet = makeSheet(first);
    sheet->present();
    app().topAlert()->press(3);
    for (int i = 0; i < 2000 && portal.calls().empty(); ++i) {
      app().loop().runPending();
      usleep(5000);
    }
    ASSERT_EQ(portal.calls().size(), 1u);
  }
  Make_App();
  app().setHasWindow(true);
  Sheet_Done second;
  auto sheet = makeSheet(second);
  sheet->present();
  app().topAlert()->press(3);
  for (int i = 0; i < 2000 && portal.calls().size() < 2; ++i) {
    app().loop().runPending();
    usleep(5000);
  }
  ASSERT_EQ(portal.calls().size(), 2u);
  portal.stop();
  settle();
  EXPECT_EQ(first.calls, 0);
  ASSERT_EQ(second.calls, 1);
  EXPECT_FALSE(second.completed);
}

TEST_F(DesktopProgramsTest, SendByMailAttachesThePicture) {
  fake("xdg-email", 0);
  Sheet_Done done;
  auto sheet = makeSheet(done);
  // The provider's text takes the place of the sheet's own, and it is told which service asks, so
  // each can get a different text.
  sheet->setItemProvider([](const std::string& activity) { return "text for " + activity; });
  sheet->present();
  app().topAlert()->press(4);
  settle();
  ASSERT_EQ(done.calls, 1);
  EXPECT_TRUE(done.completed);
  std::vector<std::string> args = argsOf("xdg-email");
  // The same order as for a composed mail, but without a recipient: seven arguments, with the body
  // at index 4 and the attachment's path at index 6.
  ASSERT_EQ(args.size(), 7u);
  EXPECT_EQ(args[4], std::string("text for ") + ShareSheet::ActivityTypeMail);
  EXPECT_EQ(args[5], "--attach");
  EXPECT_EQ(read(args[6]), std::string("\x89PNG\0\x07", 6));
}

// Runs without the fixture, so it saves PATH and puts it back by itself.
TEST(ChildProcess, AProgramThatIsNotThereIsReportedNotStarted) {
  std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", "/nonexistent", 1);
  ChildResult seen;
  // Preset to the opposite of what is expected, so the test also fails if the callback is never
  // called. No loop is turned here: the report has to come before runChild returns.
  seen.started = true;
  runChild({"no-such-program"}, "", [&](const ChildResult& r) { seen = r; });
  EXPECT_FALSE(seen.started);
  EXPECT_EQ(findOnPath("sh"), "");
  // An empty string is the answer for a program that isn't found, also for a name that contains a
  // slash.
  EXPECT_EQ(findOnPath("../sh"), "");
  setenv("PATH", old.c_str(), 1);
}

// In the window a running helper (a file chooser left open) must not keep the loop awake: the
// loop sleeps until the program ends and hears of it then. Without anything to end its wait, the
// loop waits for the program as for an answer, without looking every few milliseconds.
TEST(ChildProcess, ARunningProgramLetsTheLoopSleepUntilItEnds) {
  for (bool with_waker : {true, false}) {
    SCOPED_TRACE(with_waker ? "a loop that can be woken" : "a loop that cannot");
    Application app(std::make_unique<RealClock>(), 480, 1);
    Sleeping_Window sleeper;
    if (with_waker) sleeper.attach(app.loop());
    ChildResult seen;
    // The program's end is heard before a call the loop makes 5 s after the start, which only a
    // loop that missed the end until its next look would make first.
    std::vector<std::string> order;
    runChild({"sh", "-c", "sleep 0.4; echo done"}, "", [&](const ChildResult& r) {
      seen = r;
      order.push_back("the program ended");
      app.loop().stop();
    });
    app.loop().after(5, [&] { order.push_back("5 s later"); });
    app.loop().after(10, [&] { app.loop().stop(); });
    app.loop().run();
    if (with_waker) sleeper.detach(app.loop());
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order, std::vector<std::string>{"the program ended"});
    EXPECT_TRUE(seen.started);
    EXPECT_EQ(seen.exit_code, 0);
    EXPECT_EQ(seen.output, "done\n");
    // The old watcher looked every 2 ms: some 200 turns in 0.4 s.
    if (with_waker) {
      EXPECT_LE(sleeper.turns, 5);
    }
  }
}

// A file chooser of the desktop's portal left open must not keep the window's loop awake: it
// sleeps until the portal has news (here: the portal leaving the bus, which cancels the save).
TEST_F(DesktopProgramsTest, AnOpenPortalDialogLetsTheLoopSleep) {
  test_support::Private_Bus bus;
  startBus(bus);
  if (IsSkipped() || HasFatalFailure()) return;
  services_test::Fake_Portal portal(bus.address(), services_test::Fake_Portal::Mode::Silent);
  ASSERT_TRUE(portal.start());
  Application window_app(std::make_unique<RealClock>(), 480, 1);
  Sleeping_Window sleeper;
  sleeper.attach(window_app.loop());
  int outcomes = 0;
  PortalOutcome outcome = PortalOutcome::Chosen;
  portalSaveFile("Save", "a.png", Folder(), "", [&](PortalOutcome o, const std::string&) {
    ++outcomes;
    outcome = o;
  });
  // Until the dialog is open: the call is taken.
  for (int i = 0; i < 300 && portal.calls().empty(); ++i) window_app.loop().runFor(0.02);
  ASSERT_EQ(portal.calls().size(), 1u);
  // The dialog stays open for a second: the old watcher looked every 2 ms, and kept the loop
  // turning every 5 ms; then the window's wait was halved again and again while the portal's
  // watcher, which waits for nothing, shared it. The bus's own traffic may wake it a few times.
  int before = sleeper.turns;
  window_app.loop().after(1.0, [&] { window_app.loop().stop(); });
  window_app.loop().run();
  EXPECT_LE(sleeper.turns - before, 5);
  EXPECT_EQ(outcomes, 0);
  // An animation turns the loop with every frame (50 in a second here) while the dialog stays
  // open: the thread that waits for the portal goes on waiting. It was woken with each turn, to
  // wait again on the same descriptors.
  int frames = 0;
  std::function<void()> frame = [&] {
    if (++frames < 50) window_app.loop().after(0.02, frame);
  };
  window_app.loop().after(0.02, frame);
  long switches_before = otherThreadsSwitches();
  window_app.loop().after(1.1, [&] { window_app.loop().stop(); });
  window_app.loop().run();
  EXPECT_EQ(frames, 50);
  EXPECT_LE(otherThreadsSwitches() - switches_before, 10);
  EXPECT_EQ(outcomes, 0);
  portal.stop();
  for (int i = 0; i < 300 && outcomes == 0; ++i) window_app.loop().runFor(0.1);
  EXPECT_EQ(outcomes, 1);
  EXPECT_EQ(outcome, PortalOutcome::Cancelled);
  sleeper.detach(window_app.loop());
}

}  // namespace

// Send by Mail without a mail program goes the support mail's way: the text to send by hand
// with Copy Text, the message kept in the outbox, and no fault reported.
TEST_F(DesktopProgramsTest, SendByMailWithoutAMailProgramShowsTheMessageAndKeepsIt) {
  fake("xdg-email", 3);  // xdg-email's "no mail program"
  Sheet_Done done;
  auto sheet = makeSheet(done);
  sheet->present();
  app().topAlert()->press(4);
  settle();
  AlertView* shown = app().topAlert();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->title(), "Mail");
  EXPECT_EQ(shown->message().rfind("No mail program could be opened.", 0), 0u) << shown->message();
  EXPECT_NE(shown->message().find("Subject: Cirrodyne"), std::string::npos);
  EXPECT_EQ(shown->buttonTitles(), (std::vector<std::string>{"Ok", "Copy Text"}));
  shown->press(0);
  settle();
  ASSERT_EQ(done.calls, 1);
  EXPECT_TRUE(done.completed);
  EXPECT_TRUE(sheet->lastError().empty());
  int kept = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(Folder()))
    kept += e.path().extension() == ".eml";
  EXPECT_EQ(kept, 1);
}
