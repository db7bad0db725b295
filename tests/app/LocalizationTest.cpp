// The text lookup, its catalogue reader and the texts of the forms.
#include "AppFixture.h"
#include "app/Localization.h"
#include "platform/Button.h"
#include "platform/Label.h"
#include "platform/TextField.h"
#include "settings_screens/About.h"

namespace {

TEST(PoReader, ReadsMessagesAndLeavesOutTheRest) {
  const char* po = R"po(# A catalogue
msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"

#: main
msgid "Wind"
msgstr "Ветер"

msgid "Two\tlines\n"
"joined"
msgstr ""
"Zwei\tZeilen\n"
"verbunden"

msgid "Quote \"it\" \\ back"
msgstr "Cite \"ça\" \\ dos"

msgid " ml "
msgstr " mi "

#, fuzzy
msgid "Unsure"
msgstr "Peut-être"

msgid "Untranslated"
msgstr ""

msgid "One city"
msgid_plural "%d cities"
msgstr[0] "Une ville"
msgstr[1] "%d villes"

msgctxt "menu"
msgid "Done"
msgstr "Fertig"

#~ msgid "Old"
#~ msgstr "Alt"

msgid "Octal \101 hex \x42"
msgstr "ok"
msgid "No blank line before"
msgstr "fine")po";
  auto table = Localization::Parse_Po(po);
  EXPECT_EQ(table["Wind"], "Ветер");
  EXPECT_EQ(table["Two\tlines\njoined"], "Zwei\tZeilen\nverbunden");
  EXPECT_EQ(table["Quote \"it\" \\ back"], "Cite \"ça\" \\ dos");
  EXPECT_EQ(table[" ml "], " mi ");
  EXPECT_EQ(table["Octal A hex B"], "ok");
  EXPECT_EQ(table["No blank line before"], "fine");
  for (const char* absent : {"", "Unsure", "Untranslated", "One city", "Done", "Old"})
    EXPECT_EQ(table.count(absent), 0u) << absent;
}

TEST(PoReader, DamagedTextGivesWhatCanBeRead) {
  auto table = Localization::Parse_Po(
      "msgid \"open\nmsgstr \"x\"\n\nmsgid \"Good\"\nmsgstr \"Bon\"\n\x01\x02");
  EXPECT_EQ(table["Good"], "Bon");
  EXPECT_TRUE(Localization::Parse_Po("").empty());
}

class LookupTest : public AppTest {};

TEST_F(LookupTest, UsesTheTableOfTheInterfaceLanguage) {
  std::filesystem::create_directories(dir_ / "bundle" / "locale");
  std::ofstream(dir_ / "bundle" / "locale" / "de.po")
      << "msgid \"Wind\"\nmsgstr \"Wind (de)\"\n\nmsgid \"Version\"\nmsgstr \"Ausgabe\"\n";
  platform::config().resource_dir = (dir_ / "bundle").string();

  platform::config().lang = "de";
  EXPECT_EQ(Localized("Wind"), "Wind (de)");
  EXPECT_EQ(Localized("Humidity"), "Humidity");
  EXPECT_EQ(Interface::Version_Text(), "Ausgabe 3.2.6");
  // A regional variant without a table of its own reads the language's table.
  platform::config().lang = "de-AT";
  EXPECT_EQ(Localized("Wind"), "Wind (de)");
  // English has no table: every text is its key.
  platform::config().lang = "en";
  EXPECT_EQ(Localized("Wind"), "Wind");
  EXPECT_EQ(Localization::shared().Preferred_Localization(), "en");
  EXPECT_EQ(Interface::Version_Text(), "Version 3.2.6");
  // A language the bundle has no catalogue file for falls back to the keys.
  platform::config().lang = "ru";
  EXPECT_EQ(Localized("Wind"), "Wind");
}

TEST_F(LookupTest, EveryBundledCatalogueReads) {
  for (const char* lang : {"ru", "es", "fr", "it", "de", "pt", "pt-PT", "pl"}) {
    SCOPED_TRACE(lang);
    platform::config().lang = lang;
    EXPECT_EQ(Localization::shared().Preferred_Localization(), lang);
    EXPECT_NE(Localized("Back to menu"), "Back to menu");
  }
}

TEST_F(LookupTest, LocalizeInterfaceSetsTaggedTextsAndSkipsMissingOnes) {
  Interface& iface = Start();
  auto format = std::make_shared<platform::View>();
  auto ml = std::make_shared<platform::Label>();
  ml->setTag(43);
  auto back = std::make_shared<platform::Button>();
  back->setTag(80);
  format->addSubview(ml);
  format->addSubview(back);
  auto cities = std::make_shared<platform::View>();
  auto field = std::make_shared<platform::TextField>();
  field->setTag(20);
  cities->addSubview(field);
  auto about = std::make_shared<platform::View>();
  auto version = std::make_shared<platform::Label>();
  version->setTag(About::Tag_Version);
  about->addSubview(version);
  iface.format_view = format;
  iface.city_select_view = cities;
  iface.about_view = about;
  iface.main_view = nullptr;

  iface.Localize_Interface();
  EXPECT_EQ(ml->text(), " ml ");
  EXPECT_EQ(back->title(), "Back to menu");
  EXPECT_EQ(field->placeholder(), "Enter City Name...");
  EXPECT_EQ(version->text(), "Version 3.2.6");
}

}  // namespace
