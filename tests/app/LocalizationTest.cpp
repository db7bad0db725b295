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

// Every text the interface sets, read back from the started application in Russian, whose
// catalogue translates all of them: a text set on the wrong tag leaves its view in English.
TEST_F(LookupTest, EveryInterfaceTextIsSetOnItsViewInTheInterfaceLanguage) {
  platform::config().lang = "ru";
  Interface& iface = Start();
  enum Kind { Text, Title, Placeholder };
  struct Entry {
    const char* view;
    int tag;
    const char* text;
    Kind kind;
  };
  // clang-format off
  const Entry entries[] = {
      {"main_view", 700, "Ветер", Text},  // Wind
      {"main_view", 701, "Влажность", Text},  // Humidity
      {"main_view", 702, "Точка росы", Text},  // Dew Point
      {"main_view", 703, "Давление", Text},  // Pressure
      {"main_view", 704, "Тенденция", Text},  // Bar.Trend
      {"main_view", 705, "Видимость", Text},  // Visibility
      {"main_menu_view", 10, "Список городов", Title},  // City Manager
      {"main_menu_view", 11, "Единицы и формат", Title},  // Format Settings
      {"main_menu_view", 12, "Настройки", Title},  // Main Options
      {"main_menu_view", 13, "О программе", Title},  // About App
      {"main_menu_view", 15, "Спутник", Title},  // Satellite Options
      {"main_menu_view", 14, "На главный экран", Title},  // Back to Home Screen
      {"format_view", 10, "Время", Text},  // Time
      {"format_view", 12, "12 часов", Text},  // 12 hours
      {"format_view", 13, "24 часа", Text},  // 24 hours
      {"format_view", 20, "Дата", Text},  // Date
      {"format_view", 22, "Месяц/день", Text},  // Month/Day
      {"format_view", 23, "День/месяц", Text},  // Day/Month
      {"format_view", 30, "Темп.", Text},  // Temp.
      {"format_view", 40, "Расстояние", Text},  // Distance
      {"format_view", 42, "км", Text},  // km
      {"format_view", 43, " миль ", Text},  //  ml 
      {"format_view", 50, "Скорость", Text},  // Speed
      {"format_view", 55, "миль/ч", Text},  // mph
      {"format_view", 56, "км/ч", Text},  // km/h
      {"format_view", 57, "м/с", Text},  // m/s
      {"format_view", 58, "узлы", Text},  // knot
      {"format_view", 60, "Давление", Text},  // Pressure
      {"format_view", 65, "мб", Text},  // mb
      {"format_view", 67, "мм рт.ст.", Text},  // torr
      {"format_view", 68, "кПа", Text},  // kPa
      {"format_view", 80, "В меню", Title},  // Back to menu
      {"city_select_view", 90, "Моё местоположение", Title},  // Use GEO location
      {"city_select_view", 20, "Введите название города...", Placeholder},  // Enter City Name...
      {"city_select_view", 21, "Поиск", Title},  // Search
      {"city_select_view", 23, "Удалить выбранные", Title},  // Delete Selected
      {"city_select_view", 24, "Готово", Title},  // Done
      {"search_city_view", 31, "Отмена", Title},  // Cancel
      {"search_city_view", 32, "Готово", Title},  // Done
      {"about_view", 10, "Версия 3.2.6", Text},  // Version 3.2.6
      {"about_view", 20, "Разработано Brightloom", Text},  // Developed by Brightloom
      {"about_view", 37, "В меню", Title},  // Back to menu
      {"about_view", 39, "Другие приложения!", Text},  // Get More Apps!
      {"options_view", 10, "Звуки", Text},  // Sounds
      {"options_view", 12, "ВКЛ", Text},  // ON
      {"options_view", 13, "ВЫКЛ", Text},  // OFF
      {"options_view", 20, "Прогноз", Text},  // Main Forecast
      {"options_view", 22, "48 часов", Text},  // 48 hours
      {"options_view", 23, "15 дней", Text},  // 15 days
      {"options_view", 30, "Двойное касание", Text},  // Double-Tap
      {"options_view", 32, "ВКЛ", Text},  // ON
      {"options_view", 33, "ВЫКЛ", Text},  // OFF
      {"options_view", 40, "Обучение", Text},  // Tutorial Mode
      {"options_view", 42, "ВКЛ", Text},  // ON
      {"options_view", 43, "ВЫКЛ", Text},  // OFF
      {"options_view", 50, "Температура на значке", Text},  // Temperature on the icon
      {"options_view", 52, "ВКЛ", Text},  // ON
      {"options_view", 53, "ВЫКЛ", Text},  // OFF
      {"options_view", 91, "В меню", Title},  // Back to menu
      {"satellite_options_view", 10, "Спутник Земли", Text},  // Global sat.
      {"satellite_options_view", 20, "Автоанимация", Text},  // Animation auto play
      {"satellite_options_view", 12, "ВКЛ", Text},  // ON
      {"satellite_options_view", 13, "ВЫКЛ", Text},  // OFF
      {"satellite_options_view", 22, "ВКЛ", Text},  // ON
      {"satellite_options_view", 23, "ВЫКЛ", Text},  // OFF
      {"satellite_options_view", 52, "В меню", Title},  // Back to menu
      {"info_view", 400, "Местное время", Text},  // Local Time
      {"info_view", 402, "Метеостанция", Text},  // Reporting Station
      {"info_view", 404, "Восход", Text},  // Sunrise Time
      {"info_view", 406, "Закат", Text},  // Sunset Time
      {"info_view", 408, "Широта", Text},  // Latitude
      {"info_view", 410, "Долгота", Text},  // Longitude
  };
  // clang-format on
  ASSERT_EQ(std::size(entries), 72u);
  for (const Entry& e : entries) {
    SCOPED_TRACE(std::string(e.view) + "/" + std::to_string(e.tag));
    std::shared_ptr<platform::View> container = iface.View_Field(e.view);
    ASSERT_NE(container, nullptr);
    platform::View* view = container->viewWithTag(e.tag);
    ASSERT_NE(view, nullptr);
    std::string shown;
    if (e.kind == Text) {
      auto* label = dynamic_cast<platform::Label*>(view);
      ASSERT_NE(label, nullptr);
      shown = label->text();
    } else if (e.kind == Title) {
      auto* button = dynamic_cast<platform::Button*>(view);
      ASSERT_NE(button, nullptr);
      shown = button->title();
    } else {
      auto* field = dynamic_cast<platform::TextField*>(view);
      ASSERT_NE(field, nullptr);
      shown = field->placeholder();
    }
    EXPECT_EQ(shown, e.text);
  }
}

// The mail bar's label, which the desktop adds to the about screen, is translated with the rest.
TEST_F(LookupTest, TheMailBarLabelIsSetInTheInterfaceLanguage) {
  const struct {
    const char* lang;
    const char* text;
  } cases[] = {
      {"en", "Contact Support"}, {"de", "Support kontaktieren"}, {"fr", "Contacter le support"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    platform::config().lang = c.lang;
    Interface& iface = Start();
    ASSERT_NE(iface.about_view, nullptr);
    auto* label =
        dynamic_cast<platform::Label*>(iface.about_view->viewWithTag(About::Tag_Mail_Label));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), c.text);
  }
}

}  // namespace
