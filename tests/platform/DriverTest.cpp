// The automation driver on a small view tree: one JSON line per command, errors never fatal.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Driver.h"
#include "platform/Label.h"
#include "platform/Log.h"
#include "platform/TextField.h"

using namespace platform;

namespace {

// Runs text commands through the driver against a small view tree and compares the JSON it
// answers. The fixture builds a panel named main_view with a label tagged 30 and a button tagged
// 320, and is itself the delegate of the alert that the button opens. A tap command thus leads to
// an alert, a press dismisses it, the dismissal schedules a log entry, advancing the virtual clock
// writes that entry, and the events command hands it out. Time moves only as commands or the loop
// advance it, so exact answers can be compared.
class DriverTest : public ::testing::Test, public AlertViewDelegate {
 protected:
  void SetUp() override {
    EventLog::shared().setQuiet(true);
    // The log is shared by the whole process, so entries left by earlier tests are taken out here;
    // otherwise the events command could report them.
    EventLog::shared().take();
    panel = std::make_shared<View>(Rect{0, 0, 320, 200});
    auto label = std::make_shared<Label>(Rect{10, 10, 200, 30});
    label->setTag(30);
    label->setText("New York");
    label->setFont("Helvetica-Bold", 19);
    panel->addSubview(label);
    button = std::make_shared<Button>(Rect{10, 100, 100, 40});
    button->setTag(320);
    button->setTitle("Menu");
    button->setAction([this](Button*) {
      AlertView::show("Sounds", "Do you want to enable sound effects?", this, "No", {"Yes"}, 100);
    });
    panel->addSubview(button);
    app.window()->addSubview(panel);
    // Commands address views by this name and a tag, as in main_view/30, so the panel must be
    // registered before a command uses such a path.
    app.registerNamedView("main_view", panel);
  }
  // Quiet mode is a setting of the shared log and would outlast this fixture if it were not
  // switched back.
  void TearDown() override { EventLog::shared().setQuiet(false); }

  void alertViewDidDismissWithButtonIndex(AlertView*, int index) override {
    // The entry is written 0.1 seconds later on the loop, not during the press, so a test has to
    // advance the clock before it can see the answer.
    app.loop().after(0.1, [this, index] { log("answered " + std::to_string(index)); });
  }

  // The clock starts at 1000, which is why advancing by 2.5 answers 1002.5. The application is
  // declared before the driver because the driver is built from it.
  Application app{std::make_unique<VirtualClock>(1000), 480, 1};
  Driver driver{app};
  std::shared_ptr<View> panel;
  std::shared_ptr<Button> button;
};

TEST_F(DriverTest, AdvanceAnswersTheVirtualTime) {
  EXPECT_EQ(driver.execute("advance 2.5"), R"({"now":1002.5,"ok":true})");
  EXPECT_EQ(driver.execute("advance -1"), R"({"error":"usage: advance SECONDS","ok":false})");
}

TEST_F(DriverTest, ViewAndTreeDescribeViewsByNameAndTag) {
  std::string v = driver.execute("view main_view/30");
  EXPECT_NE(v.find(R"("text":"New York")"), std::string::npos) << v;
  EXPECT_NE(v.find(R"("font":"Helvetica-Bold")"), std::string::npos) << v;
  EXPECT_NE(v.find(R"("class":"Label")"), std::string::npos) << v;
  std::string t = driver.execute("tree main_view");
  EXPECT_NE(t.find(R"("subviews":[)"), std::string::npos) << t;
  EXPECT_NE(t.find(R"("title":"Menu")"), std::string::npos) << t;
  EXPECT_EQ(driver.execute("view main_view/31"),
            R"({"error":"no view with tag 31 in main_view","ok":false})");
  EXPECT_EQ(driver.execute("view nowhere"), R"({"error":"no view named 'nowhere'","ok":false})");
}

TEST_F(DriverTest, TapAlertPressAndEventsFollowOnePath) {
  // Having no alert is a normal answer, null with ok true, not an error.
  EXPECT_EQ(driver.execute("alert"), R"({"alert":null,"ok":true})");
  std::string tap = driver.execute("tap-view main_view/320");
  EXPECT_NE(tap.find(R"("reached":true)"), std::string::npos) << tap;
  std::string a = driver.execute("alert");
  EXPECT_NE(a.find(R"("title":"Sounds")"), std::string::npos) << a;
  EXPECT_NE(a.find(R"("buttons":["No","Yes"])"), std::string::npos) << a;
  EXPECT_NE(a.find(R"("tag":100)"), std::string::npos) << a;
  // An index without a button is refused and the alert stays open, since the valid press after it
  // still succeeds.
  EXPECT_EQ(driver.execute("press 5"), R"({"error":"no button 5","ok":false})");
  EXPECT_EQ(driver.execute("press 1"), R"({"ok":true})");
  // 0.2 seconds is enough to pass the 0.1 second delay of the log entry set up by the dismissal.
  driver.execute("advance 0.2");
  std::string e = driver.execute("events");
  EXPECT_NE(e.find(R"({"detail":"answered 1","kind":"log"})"), std::string::npos) << e;
  // Reading the events also empties them, so a second call straight away finds none.
  EXPECT_EQ(driver.execute("events"), R"({"events":[],"ok":true})");
}

TEST_F(DriverTest, AHiddenViewIsTappedThroughTheTouchPathAndDoesNotGetIt) {
  button->setHidden(true);
  std::string tap = driver.execute("tap-view main_view/320");
  // The command still succeeds in sending the touch; reached tells whether the named view got it,
  // and the absent alert confirms that the button's action did not run.
  EXPECT_NE(tap.find(R"("reached":false)"), std::string::npos) << tap;
  EXPECT_EQ(driver.execute("alert"), R"({"alert":null,"ok":true})");
}

TEST_F(DriverTest, BadCommandsAnswerErrorsAndTheDriverGoesOn) {
  // Eight lines go in, the blank one included. Each line up to and including quit gets one answer,
  // which makes seven, and the last advance is never read.
  std::istringstream in(
      "bogus\n\ntap x y\nstate\nscreenshot /tmp/x.png\nadvance 1\nquit\nadvance 1\n");
  std::ostringstream out;
  driver.run(in, out);
  std::istringstream lines(out.str());
  std::vector<std::string> answers;
  for (std::string l; std::getline(lines, l);) answers.push_back(l);
  ASSERT_EQ(answers.size(), 7u);  // nothing after quit
  EXPECT_EQ(answers[0], R"({"error":"unknown command 'bogus'","ok":false})");
  EXPECT_EQ(answers[1], R"({"error":"empty command","ok":false})");
  EXPECT_NE(answers[2].find(R"("ok":false)"), std::string::npos);
  EXPECT_EQ(answers[3], R"({"error":"the application is not running","ok":false})");
  EXPECT_NE(answers[4].find(R"("ok":false)"), std::string::npos);
  // Only one advance ran, from 1000 to 1001, and the failed commands before it did not move the
  // clock.
  EXPECT_EQ(answers[5], R"({"now":1001,"ok":true})");
}

TEST(Json, StringsAreEscapedAndInvalidUtf8IsReplaced) {
  Value v(Dict{{"s", Value(std::string("a\"b\\c\n\x01\xff"
                                       "é"))},
               {"r", Value(0.1)},
               {"i", Value(-1)}});
  EXPECT_EQ(toJson(v), R"({"i":-1,"r":0.1,"s":"a\"b\\c\n\u0001\ufffdé"})");
}

// The commands docs/automation.md lists, by their first word, in the order of its table.
std::vector<std::string> Documented_Commands() {
  std::ifstream doc(CIRRODYNE_TEST_DATA "/../../docs/automation.md");
  std::vector<std::string> names;
  std::string line;
  bool in_commands = false;
  while (std::getline(doc, line)) {
    // Each second-level heading sets the flag anew, so tables in other sections of the page are
    // ignored.
    if (line.starts_with("## ")) in_commands = line == "## Commands";
    if (!in_commands || !line.starts_with("| `")) continue;
    // The first cell holds one or more `command ARGS` forms, separated by commas.
    std::string cell = line.substr(1, line.find(" |", 1));
    // Walks the backtick pairs in the cell: `tap X Y`, `press N` would give tap and then press. A
    // backtick without a partner ends the row.
    for (size_t open = cell.find('`'); open != std::string::npos;) {
      size_t close = cell.find('`', open + 1);
      if (close == std::string::npos) break;
      std::string form = cell.substr(open + 1, close - open - 1);
      std::string name = form.substr(0, form.find(' '));
      // Neighbouring forms of one command count once, even across rows; a name that returns later
      // in the table is added again and would fail the comparison.
      if (names.empty() || names.back() != name) names.push_back(name);
      open = cell.find('`', close + 1);
    }
  }
  return names;
}

TEST(DriverCommands, TheDocumentationListsExactlyTheDriversCommands) {
  std::vector<std::string> documented = Documented_Commands();
  // A page that cannot be opened also yields an empty list, so this stops with a clear message
  // before the comparison.
  ASSERT_FALSE(documented.empty()) << "the command table of docs/automation.md was not found";
  // Comparing whole vectors makes the order count as well as the names.
  EXPECT_EQ(documented, Driver::commandNames());
}

TEST_F(DriverTest, TypeAndScreenshotTakeTheRestOfTheLineAsItStands) {
  driver.setScreenshotter([](Application&, const std::string& path, std::string& error) {
    error = "<" + path + ">";
    return false;
  });
  // Without a renderer writing it, the path comes back in the error as the driver passed it.
  EXPECT_EQ(driver.execute("screenshot out dir/a b.png"),
            R"({"error":"<out dir/a b.png>","ok":false})");
  // Just one space separates the command from its argument; the second belongs to the path, while
  // the trailing carriage return is dropped.
  EXPECT_EQ(driver.execute("screenshot  two.png\r"), R"({"error":"< two.png>","ok":false})");
  EXPECT_EQ(driver.execute("type hello"),
            R"({"error":"no text field has the keyboard","ok":false})");
  auto field = std::make_shared<TextField>(Rect{10, 150, 200, 30});
  panel->addSubview(field);
  // Typing goes to the first responder, so the same command that failed above succeeds from here
  // on.
  app.setFirstResponder(field.get());
  EXPECT_EQ(driver.execute("type New  York"), R"({"ok":true})");
  // The text after the separator is " type", which is appended to "New  York" and gives "New  York
  // type".
  EXPECT_EQ(driver.execute("type  type"), R"({"ok":true})");
  EXPECT_EQ(field->text(), "New  York type");
}

}  // namespace
