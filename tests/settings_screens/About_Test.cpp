// The about screen: the support mail area, the version text and the sources' attribution.
#include "settings_screens/About.h"

#include <fstream>
#include <sstream>

#include "Screens_Fixture.h"
#include "platform/ScrollView.h"
#include "platform/TextService.h"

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

// The attribution every source's terms ask for, word for word.
const char* const Required_Attribution[] = {
    "Weather data by Open-Meteo.com",
    "Creative Commons Attribution 4.0 (CC BY 4.0)",
    "GeoNames (CC BY 4.0)",
    "we acknowledge the use of imagery provided by services from NASA's Global Imagery Browse "
    "Services (GIBS), part of NASA's Earth Science Data and Information System (ESDIS).",
    "Iowa Environmental Mesonet, Iowa State University",
    "NOAA NEXRAD",
    "contains information licensed under the Data Server End-use Licence of Environment and "
    "Climate Change Canada.",
    "Radar: Quelle: Deutscher Wetterdienst",
    "Earth imagery courtesy of NASA Visible Earth.",
};

// A file's text with every run of white space one space, so that a sentence broken over lines
// is found.
std::string Flowing_Text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  std::string out;
  for (char c : s.str()) {
    bool space = c == ' ' || c == '\n' || c == '\t';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

TEST_F(AboutScreenTest, TheSourcesAttributionIsWholeAndScrollsOnBothHeights) {
  for (int height : {480, 568}) {
    SCOPED_TRACE(height);
    Interface& iface = Open(Form_About, height);
    auto* scroll = iface.about_view->viewWithTag<platform::ScrollView>(About::Tag_Credits_Scroll);
    ASSERT_NE(scroll, nullptr);
    auto* label = scroll->viewWithTag<platform::Label>(About::Tag_Credits);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), About::Credits);
    for (const char* words : Required_Attribution)
      EXPECT_NE(label->text().find(words), std::string::npos) << words;
    // The whole text has room in the label, and the label is what scrolls.
    double needed =
        platform::TextService::shared().measure(label->text(), label->font(), 292).height;
    EXPECT_GE(label->frame().height, needed);
    EXPECT_EQ(scroll->contentSize().height, label->frame().height);
    EXPECT_GT(scroll->contentSize().height, scroll->frame().height) << "it needs to scroll";
    // The scrolling room stays clear of the back button.
    auto* back = iface.about_view->viewWithTag<platform::Button>(About::Tag_Back);
    ASSERT_NE(back, nullptr);
    EXPECT_LE(scroll->frame().y + scroll->frame().height, back->frame().y);
  }
}

TEST(AboutCredits, TheSourcesDocumentAndTheCreditsFileSayTheSame) {
  const std::string root = std::string(CIRRODYNE_RESOURCE_DIR) + "/..";
  for (const std::string& file : {root + "/docs/sources.md", root + "/resources/CREDITS"}) {
    std::string text = Flowing_Text(file);
    ASSERT_FALSE(text.empty()) << file;
    for (const char* words : Required_Attribution)
      EXPECT_NE(text.find(words), std::string::npos) << file << ": " << words;
  }
}

}  // namespace
