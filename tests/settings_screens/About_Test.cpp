// The about screen: the support mail area and the version text.
#include "settings_screens/About.h"
#include "Screens_Fixture.h"

namespace {

class AboutScreenTest : public ScreensTest {};

TEST_F(AboutScreenTest, SupportMailAreaOnBothHeights) {
  struct Case {
    int height;
    double x, y;
    bool mail;
  };
  const Case cases[] = {
      {480, 20, 250, true},  {568, 20, 250, true},   {480, 15, 237, true},
      {480, 306, 276, true}, {480, 307, 250, false}, {568, 20, 277, false},
      {480, 20, 200, false}, {568, 160, 320, false},  // the "Get More Apps!" button
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " (" << c.x << ", " << c.y << ")");
    Open(Form_About, c.height);
    Tap(c.x, c.y);
    app().loop().runFor(1);
    EXPECT_EQ(Events("mail").size(), c.mail ? 1u : 0u);
    std::vector<std::string> sounds = Events("sound");
    // The touch clicks, and so does the composer when it closes.
    if (c.mail) {
      EXPECT_EQ(sounds, (std::vector<std::string>{"Click.aif", "Click.aif"}));
    }
  }
}

TEST_F(AboutScreenTest, WithoutMailComposerTheAreaOnlyClicks) {
  Interface& iface = Open(Form_About);
  iface.send_mail = nullptr;
  Tap(20, 250);
  EXPECT_EQ(Events("sound"), std::vector<std::string>{"Click.aif"});
}

TEST_F(AboutScreenTest, VersionText) {
  Interface& iface = Open(Form_About);
  auto* label = iface.about_view->viewWithTag<platform::Label>(About::Tag_Version);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Version 3.2.6");
}

}  // namespace
