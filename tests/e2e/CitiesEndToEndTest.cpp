// The city search, the current-location lookup, the city list screens and the temperature badge,
// driven through the real program against the real server.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"

namespace {

using e2e::json;

// The same moment is handed to each server as a number, so the program and the server agree on the
// time; change both together.
constexpr const char* Clock = "1765000000";
const std::string New_York = "24384";
const std::string Moscow = "74456";

// Rows of the city table (tag 22 of city_select_view at y 112, rows 50 points high).
constexpr int Row_Top = 112;
// Used with Row_Top to turn a row number into a touch point, which holds only while the table is
// not scrolled.
constexpr int Row_Height = 50;

// Gives "x y" as the tap and drag commands take it. Row 2 at x 300 becomes "300 237", from 112 +
// 100 + 25.
std::string rowCentre(int row, int x) {
  return std::to_string(x) + " " + std::to_string(Row_Top + Row_Height * row + Row_Height / 2);
}

// The location is "latitude,longitude" or "off". The default tall screen of 568 asks no tutorial
// question, while tests on the 480 screen must answer one.
std::vector<std::string> args(const std::string& location, const std::string& screen = "568",
                              const std::string& lang = "en") {
  return {"--clock", Clock, "--lang", lang, "--screen", screen, "--location", location};
}

// Returns a JSON null when no alert is up, which the tests use to check that nothing was asked.
json alertOf(e2e::Driver& app) {
  json a = app.cmd("alert");
  EXPECT_TRUE(a["ok"]) << a.dump();
  return a["alert"];
}

// A snapshot: ask again after each command, since an earlier copy does not change.
json stateOf(e2e::Driver& app) {
  json s = app.cmd("state");
  EXPECT_TRUE(s["ok"]) << s.dump();
  return s["state"];
}

// The index is a position in the list, so it means another city after a move, a deletion or an
// insertion on top.
json cityOf(e2e::Driver& app, int index) {
  json c = app.cmd("city " + std::to_string(index));
  EXPECT_TRUE(c["ok"]) << c.dump();
  return c["city"];
}

// A failed ASSERT returns only from this function. The test is marked as failed, but the caller
// goes on with its next command; the same holds for the other void helpers.
void ok(e2e::Driver& app, const std::string& command) {
  json answer = app.cmd(command);
  ASSERT_TRUE(answer["ok"]) << command << ": " << answer.dump();
}

// How many requests of `path` the server has seen, and the city of the last one.
struct Requests {
  int count = 0;
  std::string last_city;
};

// Reads the server's log, one JSON entry per line in order, so the last matching entry leaves its
// city behind. With no match the count is 0 and the city empty.
Requests requestsOf(e2e::Server& server, const std::string& path) {
  Requests r;
  std::istringstream log(server.get("/control/log"));
  for (std::string line; std::getline(log, line);) {
    // Parsing with exceptions off gives a discarded value for a line that is not JSON; it has to
    // be tested before any key is read.
    json entry = json::parse(line, nullptr, false);
    if (entry.is_discarded() || entry["path"] != path) continue;
    ++r.count;
    for (const auto& pair : entry["params"])
      if (pair[0] == "city") r.last_city = pair[1];
  }
  return r;
}

// A first start on the tall screen: sounds on, the lookup finds New York, which is in the list,
// and no question follows; the first weather arrives.
void firstStartAtNewYork(e2e::Driver& app) {
  // The question with tag 100 must be up already, so this helper fits only a start on a new data
  // directory.
  ASSERT_EQ(alertOf(app)["tag"], 100);
  ok(app, "press 1");
  // Runs the program's clock far enough for both the location lookup and the first weather
  // request.
  ok(app, "advance 3");
  ASSERT_TRUE(alertOf(app).is_null()) << alertOf(app).dump();
}

// Goes from the home form through the menu to the city list. Form 2 is the list and form 3 the
// search results.
void openCityList(e2e::Driver& app) {
  ok(app, "tap-view tool_bar/320");
  ok(app, "advance 1");
  ok(app, "tap-view main_menu_view/10");
  ok(app, "advance 1");
  ASSERT_EQ(stateOf(app)["active_form"], 2);
}

// Types a search text into the emptied search field and presses the return key.
void search(e2e::Driver& app, const std::string& text) {
  ok(app, "tap-view city_select_view/20");
  json field = app.cmd("view city_select_view/20");
  // One backspace is sent for each byte, which equals one for each character as long as the texts
  // are plain ASCII. Without this the new text would join whatever is left in the field.
  for (size_t i = field["view"]["text"].get<std::string>().size(); i > 0; --i)
    ok(app, "key backspace");
  ok(app, "type " + text);
  ok(app, "key return");
  // The answer needs time on the program's clock before the form can change.
  ok(app, "advance 1");
}

// Gives an empty string when there is no first row. The label's text ends with a space, which
// comparisons must include.
std::string firstResult(e2e::Driver& app) {
  json label = app.cmd("view search_city_view/30/1001");
  return label["ok"] ? label["view"]["text"].get<std::string>() : std::string();
}

// Adds the first result of a search, from the city list screen back to it.
void addBySearch(e2e::Driver& app, const std::string& text) {
  search(app, text);
  // A refused or failed search stays on form 2; stopping here keeps the add button from being
  // tapped on the wrong screen.
  ASSERT_EQ(stateOf(app)["active_form"], 3) << text;
  ok(app, "tap-view search_city_view/32");
  ok(app, "advance 1");
}

// Turns the home index into a city code, so a check still means the same city after rows have
// moved. A home city must have been registered.
std::string homeCode(e2e::Driver& app) {
  int home = stateOf(app)["home_city"];
  return cityOf(app, home)["code"];
}

TEST(CitiesEndToEnd, AFirstStartInNewYorkFindsItInTheListAndStartsTheUpdates) {
  e2e::Server server({}, 1765000000);
  e2e::Driver app(&server, args("40.7,-74.0"));
  firstStartAtNewYork(app);
  json state = stateOf(app);
  // Still the two default cities: the city found was recognised and not added again.
  EXPECT_EQ(state["city_count"], 2);
  EXPECT_EQ(state["carousel_index"], 0);
  EXPECT_EQ(state["need_confirm_after_geo"], false);
  EXPECT_EQ(requestsOf(server, "/iphone8/geo_search.php").count, 1);
  EXPECT_GE(requestsOf(server, "/iphone8/detailed.php").count, 1);
  // Shows that the answer was stored, where the count above shows only that a request was made.
  EXPECT_TRUE(cityOf(app, 0).contains("current_weather"));
}

TEST(CitiesEndToEnd, AFirstStartInParisOffersTheCityAndPutsItOnTop) {
  e2e::Server server({}, 1765000000);
  e2e::Driver app(&server, args("48.8566,2.3522", "480"));
  ok(app, "press 1");
  // Long enough for the lookup to bring its question; the weather has to wait until that is
  // answered.
  ok(app, "advance 1.5");
  json question = alertOf(app);
  ASSERT_EQ(question["title"], "New city") << question.dump();
  std::string message = question["message"];
  // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
  // region between city and country is left open.
  EXPECT_EQ(message.rfind("Do you want to add city\n\"Paris, ", 0), 0u) << message;
  EXPECT_NE(message.find("France\"?"), std::string::npos) << message;
  EXPECT_EQ(question["buttons"], json::array({"No", "Yes"}));
  EXPECT_EQ(requestsOf(server, "/iphone8/detailed.php").count, 0);

  ok(app, "press 1");
  json paris = cityOf(app, 0);
  EXPECT_EQ(paris["city_name"], "Paris");
  EXPECT_EQ(paris["country"], "France");
  // The new city takes index 0 and pushes New York to 1, unlike a city added by search, which goes
  // to the end.
  EXPECT_EQ(cityOf(app, 1)["code"], New_York);
  EXPECT_EQ(stateOf(app)["city_count"], 3);

  // The lookup is over: the tutorial question of the short screen, then the first update, for
  // the new city.
  json tutorial = alertOf(app);
  ASSERT_EQ(tutorial["tag"], 200) << tutorial.dump();
  ok(app, "press 0");
  ok(app, "advance 1");
  Requests weather = requestsOf(server, "/iphone8/detailed.php");
  ASSERT_GE(weather.count, 1);
  // Weather requests name the city by its code, while search requests carry the typed text in the
  // same parameter.
  EXPECT_EQ(weather.last_city, paris["code"]);
  EXPECT_TRUE(cityOf(app, 0).contains("current_weather"));
}

TEST(CitiesEndToEnd, WithLocationServicesOffTheChainStillEndsInUpdates) {
  e2e::Server server({}, 1765000000);
  e2e::Driver app(&server, args("off", "480"));
  ok(app, "press 0");
  ok(app, "advance 0.5");
  json message = alertOf(app);
  EXPECT_EQ(message["title"], "");
  EXPECT_EQ(message["message"], "Location service is disabled.");
  ok(app, "press 0");
  // Closing the message brings up the tutorial question at once, with no time passing between.
  ASSERT_EQ(alertOf(app)["tag"], 200);
  ok(app, "press 0");
  ok(app, "advance 2");
  // Without a position there is nothing to look up, so the server must not be asked.
  EXPECT_EQ(requestsOf(server, "/iphone8/geo_search.php").count, 0);
  EXPECT_TRUE(cityOf(app, 0).contains("current_weather"));
}

TEST(CitiesEndToEnd, ALookupWhoseRequestsFailStillEndsInUpdates) {
  e2e::Server server({}, 1765000000);
  // Scripted before the program starts, so that the very first lookup already meets the dropped
  // answers.
  server.control("/control/script",
                 "path=/iphone8/geo_search.php&answer=drop&answer=drop&answer=drop");
  e2e::Driver app(&server, args("40.7,-74.0"));
  ok(app, "press 1");
  ok(app, "advance 3");
  // One lookup makes three attempts and then gives up without an alert; dropped requests are in
  // the log too.
  EXPECT_EQ(requestsOf(server, "/iphone8/geo_search.php").count, 3);
  EXPECT_TRUE(alertOf(app).is_null());
  EXPECT_GE(requestsOf(server, "/iphone8/detailed.php").count, 1);
}

TEST(CitiesEndToEnd, SearchListsTheCitiesAndRefusesShortTextsAndDuplicates) {
  e2e::Server server({}, 1765000000);
  e2e::Driver app(&server, args("40.7,-74.0"));
  firstStartAtNewYork(app);
  openCityList(app);
  EXPECT_EQ(stateOf(app)["connection_update_busy"], true);

  search(app, "10001");
  EXPECT_EQ(stateOf(app)["active_form"], 3);
  EXPECT_EQ(app.cmd("view search_city_view/30")["view"]["rows"], 1);
  EXPECT_EQ(firstResult(app), "New York, NY, USA ");
  EXPECT_EQ(app.cmd("view search_city_view/30/1003")["view"]["picture"], "String_Yellow.png");
  // Button 31 goes back to the list without adding anything, and button 32 adds the first result.
  ok(app, "tap-view search_city_view/31");
  ok(app, "advance 1");

  search(app, "mosc");
  EXPECT_EQ(stateOf(app)["active_form"], 3);
  EXPECT_EQ(firstResult(app), "Moscow, Russia ");
  // Moscow is one of the default cities: refused, and the results stay.
  ok(app, "tap-view search_city_view/32");
  json exists = alertOf(app);
  EXPECT_EQ(exists["title"], "City exists");
  EXPECT_EQ(exists["message"], "City exists in cities list already.");
  ok(app, "press 0");
  EXPECT_EQ(stateOf(app)["active_form"], 3);
  ok(app, "tap-view search_city_view/31");
  ok(app, "advance 1");

  search(app, "ab");
  EXPECT_EQ(alertOf(app)["title"], "Short city name");
  ok(app, "press 0");
  EXPECT_EQ(stateOf(app)["active_form"], 2);
  Requests searches = requestsOf(server, "/iphone8/search.php");
  // Only the two longer texts reached the server; "ab" was refused in the program, so the last
  // city asked for is still "mosc".
  EXPECT_EQ(searches.count, 2);
  EXPECT_EQ(searches.last_city, "mosc");
}

TEST(CitiesEndToEnd, TheHundredthCityComesInAndTheHundredAndFirstIsRefused) {
  e2e::Server server({}, 1765000000);
  std::string dir;
  {
    // The first run lives in its own block so that it has ended before its list file is rewritten.
    e2e::Driver app(&server, args("40.7,-74.0"));
    firstStartAtNewYork(app);
    // Going to the background makes the program save, which puts the list file on disk.
    ok(app, "background");
    dir = app.dataDir();
    app.quit();
  }
  // The list file with 99 cities: New York and 98 cities the server knows (other than Paris and
  // London), from its own search.
  std::string path = dir + "/Cities8.tmp";
  std::ifstream in(path);
  std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t array = stored.find("<array>");
  ASSERT_NE(array, std::string::npos);
  // Everything before the array is kept from the program's own file, so only the entries are made
  // by hand.
  std::string file = stored.substr(0, array) + "<array>\n";
  // Names go in without XML escaping, so they must not contain characters such as & or <.
  auto entry = [](const std::string& name, const std::string& code) {
    return "<dict><key>city_name</key><string>" + name +
           "</string><key>state</key><string></string><key>country</key><string>USA</string>"
           "<key>code</key><string>" +
           code + "</string></dict>\n";
  };
  file += entry("New York", New_York);
  int count = 1;
  for (const char* prefix : {"san", "new", "port"}) {
    std::vector<std::string> fields;
    std::string answer = server.get(std::string("/iphone8/search.php?city=") + prefix);
    // Splits the answer at each CR LF. The piece after the last break is kept as well, and then
    // the loop ends.
    for (size_t at = 0;;) {
      size_t end = answer.find("\r\n", at);
      fields.push_back(answer.substr(at, end == std::string::npos ? end : end - at));
      if (end == std::string::npos) break;
      at = end + 2;
    }
    // Two leading fields are skipped, then each city takes six: the first has its name in field 2
    // and its code in field 5, the next starts at 8. The bound on i + 5 leaves out an incomplete
    // record.
    for (size_t i = 2; i + 5 < fields.size() && count < 99; i += 6)
      if (fields[i + 3] != New_York) {
        file += entry(fields[i], fields[i + 3]);
        ++count;
      }
  }
  // Fails here if the three searches do not supply enough cities, before the limit is tested with
  // a wrong number.
  ASSERT_EQ(count, 99);
  file += "</array>\n</plist>\n";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // next start reads it.
  std::ofstream(path, std::ios::trunc) << file;

  // Started on the same directory, the program loads the edited list and asks none of the
  // first-start questions.
  e2e::Driver again(&server, {"--clock", Clock, "--lang", "en", "--screen", "568"}, dir);
  ASSERT_EQ(stateOf(again)["city_count"], 99);
  openCityList(again);
  addBySearch(again, "paris");
  EXPECT_TRUE(alertOf(again).is_null());
  EXPECT_EQ(stateOf(again)["city_count"], 100);
  EXPECT_EQ(stateOf(again)["active_form"], 2);
  EXPECT_EQ(cityOf(again, 99)["city_name"], "Paris");

  addBySearch(again, "london");
  json limit = alertOf(again);
  EXPECT_EQ(limit["title"], "Limit");
  EXPECT_EQ(limit["message"], "Limit of 100 cities is reached.");
  ok(again, "press 0");
  EXPECT_EQ(stateOf(again)["city_count"], 100);
  // After the limit message the program is back on the list, whereas the refusal of a duplicate
  // leaves the results open.
  EXPECT_EQ(stateOf(again)["active_form"], 2);
}

// Registers the home city with the home form's push button.
void registerBadge(e2e::Driver& app) {
  // The button is on the home form, so that form must be showing.
  ok(app, "tap-view main_view/92");
  ok(app, "advance 1");
}

int expectedBadge(e2e::Driver& app, bool celsius) {
  int home = stateOf(app)["home_city"];
  int f = cityOf(app, home)["current_weather"]["temperature"];
  // Stored temperatures are in Fahrenheit. For 20 the Celsius value is -6.67, rounded to -7, and
  // the badge shows 7 because the sign is dropped.
  int shown = celsius ? static_cast<int>(std::lround((f - 32.0) * 5.0 / 9.0)) : f;
  return std::abs(shown);
}

TEST(CitiesEndToEnd, RegisteringPutsTheHomeTemperatureOnTheBadgeAndTheListKeepsTheHomeCity) {
  e2e::Server server({}, 1765000000);
  e2e::Driver app(&server, args("40.7,-74.0"));
  firstStartAtNewYork(app);
  registerBadge(app);
  json notice = alertOf(app);
  EXPECT_EQ(notice["title"], "Push notifications") << notice.dump();
  EXPECT_EQ(std::string(notice["message"]).rfind("\"New York\" selected as a current Home", 0), 0u);
  ok(app, "press 0");
  EXPECT_EQ(homeCode(app), New_York);
  EXPECT_EQ(stateOf(app)["badge"], expectedBadge(app, false));
  EXPECT_EQ(app.cmd("view main_view/92")["view"]["picture"], "Button_Push_On.png");
  std::string registrations = server.get("/control/registrations");
  // Checks the server's side as well: it must have received the city's code, and below it the
  // unit.
  EXPECT_NE(registrations.find("\"city\":\"" + New_York + "\""), std::string::npos)
      << registrations;
  EXPECT_NE(registrations.find("\"units\":\"F\""), std::string::npos) << registrations;

  openCityList(app);
  addBySearch(app, "paris");  // New York, Moscow, Paris
  ASSERT_EQ(stateOf(app)["city_count"], 3);

  // New York moves below Paris.
  ok(app, "drag " + rowCentre(0, 300) + " " + rowCentre(2, 300));
  // The order is now Moscow, Paris, New York, and the home index has followed its city from 0 to
  // 2.
  EXPECT_EQ(cityOf(app, 2)["code"], New_York);
  EXPECT_EQ(stateOf(app)["home_city"], 2);

  // Moscow goes with its row button; the home city is still New York.
  ok(app, "tap " + rowCentre(0, 15));
  ok(app, "advance 1");
  // The row button deletes without a question, unlike the deletion of marked cities further down.
  EXPECT_EQ(stateOf(app)["city_count"], 2);
  EXPECT_EQ(homeCode(app), New_York);

  // London added, then Paris and London marked and deleted together.
  addBySearch(app, "london");  // Paris, New York, London
  ASSERT_EQ(stateOf(app)["city_count"], 3);
  ok(app, "tap " + rowCentre(0, 160));
  ok(app, "tap " + rowCentre(2, 160));
  EXPECT_EQ(cityOf(app, 0)["selected"], true);
  // An unmarked city has no "selected" key at all, so the test looks for its absence and not for
  // false.
  EXPECT_EQ(cityOf(app, 1).contains("selected"), false);
  ok(app, "tap-view city_select_view/23");
  json confirm = alertOf(app);
  EXPECT_EQ(confirm["title"], "Delete confirmation");
  ok(app, "press 1");
  ok(app, "advance 1");
  EXPECT_EQ(stateOf(app)["city_count"], 1);
  EXPECT_EQ(cityOf(app, 0)["code"], New_York);
  EXPECT_EQ(cityOf(app, 0).contains("selected"), false);
  // With Paris gone from above it, New York moves from row 1 to row 0, and the home index must
  // follow.
  EXPECT_EQ(homeCode(app), New_York);
  EXPECT_EQ(stateOf(app)["badge"], expectedBadge(app, false));
}

TEST(CitiesEndToEnd, TheBadgeShowsTheChosenUnit) {
  e2e::Server server({}, 1765000000);
  e2e::Driver app(&server, args("40.7,-74.0", "568", "de"));
  firstStartAtNewYork(app);
  // The German start chooses Celsius by itself; no setting is touched before the registration.
  ASSERT_EQ(stateOf(app)["temp_format"], 0);
  registerBadge(app);
  ok(app, "press 0");
  EXPECT_EQ(stateOf(app)["badge"], expectedBadge(app, true));
  EXPECT_NE(server.get("/control/registrations").find("\"units\":\"C\""), std::string::npos);
}

TEST(CitiesEndToEnd, AMarkerFollowedByALineBreakIsAConnectionError) {
  e2e::Server server({}, 1765000000);
  // The %0A puts a line break after the marker. Only an answer that is exactly the marker counts
  // as success, so this one must be reported as an error.
  server.control("/control/script", "path=/iphone8/register_token.php&answer=body:[REGISTERED]%0A");
  e2e::Driver app(&server, args("40.7,-74.0"));
  firstStartAtNewYork(app);
  registerBadge(app);
  json error = alertOf(app);
  EXPECT_EQ(error["title"], "Error");
  EXPECT_EQ(error["message"], "Connection error");
  EXPECT_EQ(error["buttons"], json::array({"Close"}));
  ok(app, "press 0");
  // A failed registration leaves no trace: the badge stays at 0 and the button keeps its off
  // picture.
  EXPECT_EQ(stateOf(app)["badge"], 0);
  EXPECT_EQ(app.cmd("view main_view/92")["view"]["picture"], "Button_Push_Off.png");

  // Refused by the server: the same report.
  server.control("/control/refuse", "register=1");
  registerBadge(app);
  EXPECT_EQ(alertOf(app)["message"], "Connection error");
}

}  // namespace
