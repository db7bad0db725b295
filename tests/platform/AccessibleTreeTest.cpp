// The accessibility tree and the keyboard's focus on a small screen of views: roles, names,
// states and reading order; what is hidden or covered takes no focus; Tab goes round, an alert
// takes the focus and gives it back; Space does what a tap does.
#include <gtest/gtest.h>

#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/access/Accessibility.h"
#include "platform/access/AccessibleTree.h"

using namespace platform;

namespace {

class AccessibleTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto add_button = [&](Rect frame, const std::string& title, const std::string& label) {
      auto b = std::make_shared<Button>(frame);
      b->setTitle(title);
      b->setAccessibilityLabel(label);
      b->setAction([this, title, label](Button*) { pressed.push_back(title + label); });
      screen->addSubview(b);
      return b;
    };
    app.window()->addSubview(screen);
    // Added out of reading order: the tree reads top to bottom, then left to right.
    share = add_button({10, 400, 40, 40}, "", "Share");
    menu = add_button({60, 400, 40, 40}, "", "Menu");
    done = add_button({10, 10, 100, 40}, "Done", "");
    auto title = std::make_shared<Label>(Rect{120, 10, 190, 40});
    title->setText("New York");
    screen->addSubview(title);
    auto hidden = std::make_shared<Button>(Rect{10, 60, 100, 40});
    hidden->setTitle("Hidden");
    hidden->setHidden(true);
    screen->addSubview(hidden);
    auto toggle = std::make_shared<ImageView>(Rect{10, 200, 100, 40});
    toggle->setAccessibilityKind(View::AccessKind::Switch);
    toggle->setAccessibilityLabel("Time");
    toggle->setAccessibilityChecked(true);
    toggle->setUserInteractionEnabled(false);
    screen->addSubview(toggle);
  }

  std::vector<std::string> names(const AccessibleSnapshot& s, const std::vector<uint64_t>& ids) {
    std::vector<std::string> out;
    for (uint64_t id : ids) out.push_back(s.find(id)->name);
    return out;
  }

  Application app{std::make_unique<VirtualClock>(0), 480, 1};
  std::shared_ptr<View> screen = std::make_shared<View>(Rect{0, 0, 320, 480});
  std::shared_ptr<Button> share, menu, done;
  std::vector<std::string> pressed;
};

TEST_F(AccessibleTreeTest, ControlsHaveRolesNamesAndStatesInReadingOrder) {
  AccessibleTree tree(app);
  tree.setTranslator(
      [](const std::string& english) { return english == "Menu" ? std::string("Меню") : english; });
  auto s = tree.build();
  ASSERT_GE(s->nodes.size(), 2u);
  EXPECT_EQ(s->nodes[0].role, atspi::Role_Application);
  EXPECT_EQ(s->nodes[1].role, atspi::Role_Frame);
  std::vector<std::string> read;
  for (size_t i = 2; i < s->nodes.size(); ++i) read.push_back(s->nodes[i].name);
  // The hidden button and the plain container leave no node.
  EXPECT_EQ(read, (std::vector<std::string>{"Done", "New York", "Time", "Share", "Меню"}));
  EXPECT_EQ(names(*s, s->focusOrder()),
            (std::vector<std::string>{"Done", "Time", "Share", "Меню"}));
  for (const auto& n : s->nodes) {
    if (n.name == "New York") {
      EXPECT_EQ(n.role, atspi::Role_Label);
      EXPECT_FALSE(n.focusable());
    }
    if (n.name == "Меню") {
      EXPECT_EQ(n.role, atspi::Role_Push_Button);
      EXPECT_EQ(n.actions, std::vector<std::string>{"click"});
      for (uint32_t st : {atspi::State_Visible, atspi::State_Showing, atspi::State_Enabled,
                          atspi::State_Focusable})
        EXPECT_TRUE(n.hasState(st)) << st;
      EXPECT_EQ(n.screen, (Rect{60, 400, 40, 40}));
    }
    if (n.name == "Time") {
      EXPECT_EQ(n.role, atspi::Role_Toggle_Button);
      EXPECT_TRUE(n.hasState(atspi::State_Checked));
      EXPECT_EQ(n.actions, std::vector<std::string>{"toggle"});
    }
  }
  menu->setEnabled(false);
  auto disabled = tree.build();
  for (const auto& n : disabled->nodes)
    if (n.name == "Меню") {
      EXPECT_FALSE(n.hasState(atspi::State_Enabled));
      EXPECT_FALSE(n.focusable());
    }
}

TEST_F(AccessibleTreeTest, WhatLiesUnderAnOverlayOrAnAlertTakesNoFocus) {
  AccessibleTree tree(app);
  // A box over the lower half: the buttons there are covered, the one above is not.
  auto box = std::make_shared<View>(Rect{0, 190, 320, 290});
  app.window()->addSubview(box);
  auto s = tree.build();
  EXPECT_EQ(names(*s, s->focusOrder()), std::vector<std::string>{"Done"});
  box->removeFromSuperview();

  auto alert = AlertView::show("Note", "Leave?", nullptr, "No", {"Yes"});
  s = tree.build();
  EXPECT_EQ(names(*s, s->focusOrder()), (std::vector<std::string>{"No", "Yes"}));
  const AccessibleNode* a = s->find(s->topAlert());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name, "Note");
  EXPECT_EQ(a->description, "Leave?");
  EXPECT_TRUE(a->hasState(atspi::State_Modal));
}

TEST_F(AccessibleTreeTest, TabGoesRoundSpaceTapsAndAnAlertTakesTheFocusAndGivesItBack) {
  Accessibility access(app, false);
  using Key = Accessibility::Key;
  // Before Tab, Space and Return are the keys they were.
  EXPECT_FALSE(access.handleKey(Key::Space, false));
  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(access.handleKey(Key::Tab, false));
    seen.push_back(access.focusedName());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Done", "Time", "Share", "Menu", "Done"}));
  ASSERT_TRUE(access.handleKey(Key::Tab, true));
  EXPECT_EQ(access.focusedName(), "Menu");
  // Where nothing scrolls, Left and Right go along the line, and stop at its ends.
  ASSERT_TRUE(access.handleKey(Key::Left, false));
  EXPECT_EQ(access.focusedName(), "Share");
  ASSERT_TRUE(access.handleKey(Key::Left, false));
  EXPECT_EQ(access.focusedName(), "Share");
  ASSERT_TRUE(access.handleKey(Key::Right, false));
  EXPECT_EQ(access.focusedName(), "Menu");
  Rect ring;
  ASSERT_TRUE(access.ring(ring));
  EXPECT_EQ(ring, (Rect{60, 400, 40, 40}));

  ASSERT_TRUE(access.handleKey(Key::Space, false));
  EXPECT_EQ(pressed, std::vector<std::string>{"Menu"});
  // The text event of that Space is not typed; the next one is.
  EXPECT_TRUE(access.swallowText(" "));
  EXPECT_FALSE(access.swallowText(" "));

  auto alert = AlertView::show("Note", "Leave?", nullptr, "No", {"Yes"});
  access.update(0, 0, true);
  EXPECT_EQ(access.focusedName(), "Yes");  // its default button
  ASSERT_TRUE(access.handleKey(Key::Tab, false));
  EXPECT_EQ(access.focusedName(), "No");
  ASSERT_TRUE(access.handleKey(Key::Tab, false));
  EXPECT_EQ(access.focusedName(), "Yes");
  ASSERT_TRUE(access.handleKey(Key::Return, false));
  EXPECT_EQ(app.topAlert(), nullptr);
  access.update(0, 0, true);
  EXPECT_EQ(access.focusedName(), "Menu");

  // A control that goes hidden loses the focus; Tab starts again at the first.
  menu->setHidden(true);
  access.update(0, 0, true);
  EXPECT_EQ(access.focusedName(), "");
  EXPECT_FALSE(access.ring(ring));
  ASSERT_TRUE(access.handleKey(Key::Tab, false));
  EXPECT_EQ(access.focusedName(), "Done");
}

}  // namespace
