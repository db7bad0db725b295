// Descriptions: one row per English text, one column per language.
#include "Descriptions.h"

#include <array>
#include <cctype>

namespace {

// The column order of the table.
constexpr std::array<const char*, 8> Language_Codes = {"ru", "es", "fr",    "it",
                                                       "de", "pt", "pt-PT", "pl"};

// The english text is the lookup key and must match what callers pass letter for letter. The texts
// stand in the order of Language_Codes, so a column number from Column indexes them directly. A
// row needs all eight: a missing one would be a null pointer, from which Translate cannot build a
// string.
struct Row {
  const char* english;
  std::array<const char*, 8> texts;
};

// clang-format off
const Row Rows[] = {
  {"Sunny", {"Солнечно", "Soleado", "Ensoleillé", "Soleggiato", "Sonnig", "Ensolarado", "Sol", "Słonecznie"}},
  {"Clear", {"Ясно", "Despejado", "Dégagé", "Sereno", "Klar", "Céu limpo", "Céu limpo", "Bezchmurnie"}},
  {"Mostly Sunny", {"Преимущественно солнечно", "Mayormente soleado", "Plutôt ensoleillé", "Prevalentemente soleggiato", "Überwiegend sonnig", "Predominantemente ensolarado", "Predominantemente sol", "Przeważnie słonecznie"}},
  {"Mostly Clear", {"Преимущественно ясно", "Mayormente despejado", "Plutôt dégagé", "Prevalentemente sereno", "Überwiegend klar", "Predominantemente limpo", "Céu pouco nublado", "Przeważnie bezchmurnie"}},
  {"Partly Cloudy", {"Переменная облачность", "Parcialmente nublado", "Partiellement nuageux", "Parzialmente nuvoloso", "Teilweise bewölkt", "Parcialmente nublado", "Céu parcialmente nublado", "Częściowe zachmurzenie"}},
  {"Mostly Cloudy", {"Преимущественно облачно", "Mayormente nublado", "Plutôt nuageux", "Prevalentemente nuvoloso", "Überwiegend bewölkt", "Predominantemente nublado", "Muito nublado", "Przeważnie pochmurno"}},
  {"Cloudy", {"Облачно", "Nublado", "Nuageux", "Nuvoloso", "Bewölkt", "Nublado", "Nublado", "Pochmurno"}},
  {"High Clouds", {"Высокая облачность", "Nubes altas", "Nuages élevés", "Nubi alte", "Hohe Wolken", "Nuvens altas", "Nuvens altas", "Wysokie chmury"}},
  {"Fog", {"Туман", "Niebla", "Brouillard", "Nebbia", "Nebel", "Neblina", "Nevoeiro", "Mgła"}},
  {"Freezing Fog", {"Ледяной туман", "Niebla helada", "Brouillard givrant", "Nebbia gelata", "Gefrierender Nebel", "Neblina congelante", "Nevoeiro gelado", "Marznąca mgła"}},
  {"Morning Fog", {"Утренний туман", "Niebla matinal", "Brouillard matinal", "Nebbia mattutina", "Morgennebel", "Neblina matinal", "Nevoeiro matinal", "Poranna mgła"}},
  {"Mist", {"Дымка", "Neblina", "Brume", "Foschia", "Dunst", "Névoa", "Neblina", "Zamglenie"}},
  {"Haze", {"Мгла", "Calima", "Brume sèche", "Caligine", "Diesig", "Névoa seca", "Névoa seca", "Zmętnienie"}},
  {"Drizzle", {"Морось", "Llovizna", "Bruine", "Pioviggine", "Nieselregen", "Garoa", "Chuvisco", "Mżawka"}},
  {"Freezing Drizzle", {"Ледяная морось", "Llovizna helada", "Bruine verglaçante", "Pioviggine gelata", "Gefrierender Nieselregen", "Garoa congelante", "Chuvisco gelado", "Marznąca mżawka"}},
  {"Light Rain", {"Небольшой дождь", "Lluvia ligera", "Pluie faible", "Pioggia debole", "Leichter Regen", "Chuva fraca", "Chuva fraca", "Słaby deszcz"}},
  {"Rain", {"Дождь", "Lluvia", "Pluie", "Pioggia", "Regen", "Chuva", "Chuva", "Deszcz"}},
  {"Heavy Rain", {"Сильный дождь", "Lluvia intensa", "Forte pluie", "Pioggia forte", "Starker Regen", "Chuva forte", "Chuva forte", "Ulewny deszcz"}},
  {"Freezing Rain", {"Ледяной дождь", "Lluvia helada", "Pluie verglaçante", "Pioggia gelata", "Gefrierender Regen", "Chuva congelante", "Chuva gelada", "Marznący deszcz"}},
  {"Showers", {"Ливни", "Chubascos", "Averses", "Rovesci", "Schauer", "Pancadas de chuva", "Aguaceiros", "Przelotne opady"}},
  {"Heavy Showers", {"Сильные ливни", "Chubascos fuertes", "Fortes averses", "Forti rovesci", "Starke Schauer", "Pancadas de chuva fortes", "Aguaceiros fortes", "Silne przelotne opady"}},
  {"Light Snow", {"Небольшой снег", "Nieve ligera", "Neige faible", "Neve debole", "Leichter Schneefall", "Neve fraca", "Neve fraca", "Słaby śnieg"}},
  {"Snow", {"Снег", "Nieve", "Neige", "Neve", "Schnee", "Neve", "Neve", "Śnieg"}},
  {"Heavy Snow", {"Сильный снег", "Nevada intensa", "Forte neige", "Neve forte", "Starker Schneefall", "Neve forte", "Neve forte", "Intensywne opady śniegu"}},
  {"Snow Grains", {"Снежные зёрна", "Cinarra", "Neige en grains", "Neve granulosa", "Schneegriesel", "Grãos de neve", "Grãos de neve", "Śnieg ziarnisty"}},
  {"Snow Showers", {"Снежные заряды", "Chubascos de nieve", "Averses de neige", "Rovesci di neve", "Schneeschauer", "Pancadas de neve", "Aguaceiros de neve", "Przelotne opady śniegu"}},
  {"Heavy Snow Showers", {"Сильные снежные заряды", "Chubascos de nieve fuertes", "Fortes averses de neige", "Forti rovesci di neve", "Starke Schneeschauer", "Pancadas de neve fortes", "Aguaceiros de neve fortes", "Silne przelotne opady śniegu"}},
  {"Sleet", {"Ледяная крупа", "Aguanieve", "Grésil", "Nevischio", "Graupel", "Granizo miúdo", "Saraiva miúda", "Krupa lodowa"}},
  {"Rain and Snow", {"Дождь со снегом", "Lluvia y nieve", "Pluie et neige", "Pioggia e neve", "Schneeregen", "Chuva e neve", "Chuva e neve", "Deszcz ze śniegiem"}},
  {"Thunderstorms", {"Грозы", "Tormentas", "Orages", "Temporali", "Gewitter", "Tempestades", "Trovoadas", "Burze"}},
  {"Scattered Thunderstorms", {"Местами грозы", "Tormentas dispersas", "Orages isolés", "Temporali sparsi", "Vereinzelte Gewitter", "Tempestades isoladas", "Trovoadas dispersas", "Miejscami burze"}},
  {"Thunderstorms with Hail", {"Грозы с градом", "Tormentas con granizo", "Orages avec grêle", "Temporali con grandine", "Gewitter mit Hagel", "Tempestades com granizo", "Trovoadas com granizo", "Burze z gradem"}},
  // The UV index's categories, the pressure tendencies and a calm wind.
  {"Low", {"Низкий", "Bajo", "Faible", "Basso", "Niedrig", "Baixo", "Baixo", "Niski"}},
  {"Moderate", {"Умеренный", "Moderado", "Modéré", "Moderato", "Mäßig", "Moderado", "Moderado", "Umiarkowany"}},
  {"High", {"Высокий", "Alto", "Élevé", "Alto", "Hoch", "Alto", "Elevado", "Wysoki"}},
  {"Very High", {"Очень высокий", "Muy alto", "Très élevé", "Molto alto", "Sehr hoch", "Muito alto", "Muito elevado", "Bardzo wysoki"}},
  {"Extreme", {"Экстремальный", "Extremo", "Extrême", "Estremo", "Extrem", "Extremo", "Extremo", "Ekstremalny"}},
  {"Rising", {"Растёт", "En aumento", "En hausse", "In aumento", "Steigend", "Em alta", "Em subida", "Rośnie"}},
  {"Falling", {"Падает", "En descenso", "En baisse", "In calo", "Fallend", "Em queda", "Em descida", "Spada"}},
  {"Steady", {"Без изменений", "Estable", "Stable", "Stabile", "Gleichbleibend", "Estável", "Estável", "Stałe"}},
  {"CALM", {"ШТИЛЬ", "CALMA", "CALME", "CALMA", "WINDSTILL", "CALMO", "CALMO", "CISZA"}},
};

// The sixteen compass points as each language abbreviates them (east is "O" in German, west "O"
// in the Romance languages, east "L" in Portuguese, the Cyrillic initials in Russian).
constexpr std::array<const char*, 16> English_Points = {
    "N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
// The first index is the language column, the second the position in English_Points, so both
// orders must stay in step. For example "E" is position 4: column 5 ("pt") gives "L" there, while
// column 6 ("pt-PT") gives "E". A new language needs a row here as well as a text in each entry of
// Rows.
const std::array<std::array<const char*, 16>, 8> Points = {{
  {"С", "ССВ", "СВ", "ВСВ", "В", "ВЮВ", "ЮВ", "ЮЮВ", "Ю", "ЮЮЗ", "ЮЗ", "ЗЮЗ", "З", "ЗСЗ", "СЗ", "ССЗ"},
  {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSO", "SO", "OSO", "O", "ONO", "NO", "NNO"},
  {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSO", "SO", "OSO", "O", "ONO", "NO", "NNO"},
  {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSO", "SO", "OSO", "O", "ONO", "NO", "NNO"},
  {"N", "NNO", "NO", "ONO", "O", "OSO", "SO", "SSO", "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"},
  {"N", "NNE", "NE", "ENE", "L", "ESE", "SE", "SSE", "S", "SSO", "SO", "OSO", "O", "ONO", "NO", "NNO"},
  {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSO", "SO", "OSO", "O", "ONO", "NO", "NNO"},
  {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"},
}};
// clang-format on

// The column of a request language, -1 for English and languages without texts. "pt-PT" (also
// "pt_PT") is European Portuguese; any other "pt" is Brazilian; a region is otherwise ignored.
int Column(std::string_view lang) {
  // The tag is brought to one form before any comparison: at most 16 characters, lower case,
  // hyphens for underscores. Thus "pt_PT" and "PT-pt" both become "pt-pt".
  std::string l;
  for (char c : lang.substr(0, 16)) l += c == '_' ? '-' : static_cast<char>(std::tolower(c));
  // This test must come before the region is cut off, since "pt-pt" would otherwise shrink to "pt"
  // and take column 5.
  if (l == "pt-pt") return 6;
  // Without a hyphen find gives npos and the whole tag is the base, so "de" stays "de", and
  // "de-at" is cut to it as well.
  std::string base = l.substr(0, l.find('-'));
  // Column 6 is passed over because only the full tag tested above selects it. The loop index is
  // the column number itself, so the order of Language_Codes decides which texts a language gets:
  // "fr-ca" has the base "fr" and returns 2.
  for (int i = 0; i < static_cast<int>(Language_Codes.size()); ++i)
    if (i != 6 && base == Language_Codes[static_cast<std::size_t>(i)]) return i;
  // "en" has no entry in Language_Codes, so English ends here just as an unknown language does,
  // and the callers hand their text back unchanged.
  return -1;
}

}  // namespace

namespace Descriptions {

// Built on the first call and kept for the life of the program, so the reference stays valid.
// English is not in the list, as it has no column.
const std::vector<std::string>& Languages() {
  static const std::vector<std::string> all(Language_Codes.begin(), Language_Codes.end());
  return all;
}

// Collected from Rows once, in table order. Besides the weather texts the list holds the UV
// categories, the pressure tendencies and "CALM", but not the compass points, which have their own
// table.
const std::vector<std::string>& English_Texts() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> v;
    for (const Row& r : Rows) v.push_back(r.english);
    return v;
  }();
  return all;
}

// Looks the text up by its exact English spelling, case included: "Fog" becomes "Nevoeiro" for
// "pt-PT", but "fog" matches no row. A text without a row comes back in English, so a missing
// translation never gives an empty answer.
std::string Translate(std::string_view english, std::string_view lang) {
  int column = Column(lang);
  // The negative column must be turned away before the cast to size_t below, which would make it a
  // huge index.
  if (column < 0) return std::string(english);
  for (const Row& r : Rows)
    if (english == r.english) return r.texts[static_cast<std::size_t>(column)];
  return std::string(english);
}

// Tries the compass table first and then the general one, so a caller can pass either a point or a
// word such as "CALM". With "de", "SE" is found at position 6 and gives "SO".
std::string Direction(std::string_view english, std::string_view lang) {
  int column = Column(lang);
  if (column < 0) return std::string(english);
  for (std::size_t i = 0; i < English_Points.size(); ++i)
    if (english == English_Points[i]) return Points[static_cast<std::size_t>(column)][i];
  // Whatever is not one of the sixteen points goes on to Rows: "CALM" becomes "WINDSTILL" in
  // German, and a text unknown there too is returned as it came.
  return Translate(english, lang);
}

// Puts the index in front of its translated category: 7 with "de" gives "7 Hoch". The number is
// printed as passed, without clamping, so a negative one keeps its sign and falls under "Low".
std::string Uv_Category(int index, std::string_view lang) {
  // Each bound is the last index of its category, and a test is reached only when those before it
  // failed: 6 is above 2 and 5 but not above 7, so it is "High"; 11 and more are "Extreme". These
  // words must stay spelled as in Rows, or Translate would leave them in English.
  const char* word = index <= 2    ? "Low"
                     : index <= 5  ? "Moderate"
                     : index <= 7  ? "High"
                     : index <= 10 ? "Very High"
                                   : "Extreme";
  return std::to_string(index) + " " + Translate(word, lang);
}

}  // namespace Descriptions
