// Tests of the server's city search, nearest-city lookup and badge registration.
#include <gtest/gtest.h>

#include <algorithm>

#include "server/Server_Process.h"

using namespace server_test;

namespace {

// Runs the real server program and drives its city search, nearest-city lookup and badge
// registration over HTTP, as the app would. Search and Locate send a request and hand the body to
// Cities_Of, which checks the shape of the list and cuts it into Found records, all kept as text
// exactly as sent. The search tests share one server, since they only read from it; the badge test
// starts its own, because it changes registrations and refusal switches.
struct Found {
  std::string name, region, country, code, latitude, longitude;
};

// Reads a city list answer; fails the test on a malformed one.
std::vector<Found> Cities_Of(const std::string& body) {
  auto f = Fields(body);
  std::vector<Found> out;
  // A function that returns a value cannot use ASSERT, so the failure is recorded here and the
  // next line leaves by hand.
  EXPECT_GE(f.size(), 2u);
  if (f.size() < 2) return out;
  EXPECT_EQ(f[0], "[START]");
  // The second field announces the number of cities, and each city then takes six fields: one city
  // makes 2 + 6 = 8 fields.
  std::size_t n = std::stoul(f[1]);
  EXPECT_EQ(f.size(), 2 + 6 * n) << body;
  // 7 + 6 * i is the last field of city i. Testing it keeps the loop inside the vector when the
  // announced count is larger than what was sent.
  for (std::size_t i = 0; i < n && 7 + 6 * i < f.size(); ++i) {
    std::size_t b = 2 + 6 * i;
    out.push_back({f[b], f[b + 1], f[b + 2], f[b + 3], f[b + 4], f[b + 5]});
  }
  return out;
}

// Starting a server loads the whole city table, so one process serves the suite. The clock is
// fixed and frozen to keep its answers repeatable.
class ServerSearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new Server_Process({"--clock", std::to_string(Fixed_Clock), "--freeze"});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // The text is escaped because the cases contain spaces and letters outside ASCII, as in "Zür".
  static std::vector<Found> Search(const std::string& text) {
    return Cities_Of(Post(*server_, "/iphone8/search.php", "city=" + Escape(text)).body);
  }
  static std::vector<Found> Locate(const std::string& lat, const std::string& lon) {
    return Cities_Of(Post(*server_, "/iphone8/geo_search.php", "lat=" + lat + "&long=" + lon).body);
  }
  static Server_Process* server_;
};

Server_Process* ServerSearch::server_ = nullptr;

// Covers the ways a user may type a place: the beginning of a name, any case, a full zip code, and
// an accented name with or without its accent. Only the first entry is checked, since further
// matches may follow it.
TEST_F(ServerSearch, BestMatchFirstWithFlagTableCountries) {
  struct Case {
    const char* text;
    const char* name;
    const char* country;
    const char* code;  // "" when any code will do
  };
  const Case cases[] = {
      {"mosc", "Moscow", "Russia", "74456"},
      {"MOSCOW", "Moscow", "Russia", "74456"},
      {"New York", "New York", "USA", "24384"},
      {"new y", "New York", "USA", "24384"},
      {"10001", "New York", "USA", "24384"},
      {"london", "London", "England", ""},
      {"edinb", "Edinburgh", "Scotland", ""},
      {"cardiff", "Cardiff", "Wales", ""},
      {"belfast", "Belfast", "Northern Ireland", ""},
      {"hanoi", "Hanoi", "Viet Nam", ""},
      {"paris", "Paris", "France", ""},
      {"zurich", "Zürich", "Switzerland", ""},
      {"Zür", "Zürich", "Switzerland", ""},
      {"90210", "Beverly Hills", "USA", ""},
  };
  for (const Case& c : cases) {
    auto found = Search(c.text);
    ASSERT_FALSE(found.empty()) << c.text;
    EXPECT_EQ(found[0].name, c.name) << c.text;
    EXPECT_EQ(found[0].country, c.country) << c.text;
    // An empty code means the case leaves the code open.
    if (*c.code) {
      EXPECT_EQ(found[0].code, c.code) << c.text;
    }
  }
  auto ny = Search("10001");
  // A full zip code names one place, so exactly one city comes back.
  ASSERT_EQ(ny.size(), 1u);
  EXPECT_EQ(ny[0].region, "NY");
  EXPECT_EQ(ny[0].latitude, "40.72");
  EXPECT_EQ(ny[0].longitude, "-74.00");
}

// Finding nothing is a normal answer with a count of 0, not an error.
TEST_F(ServerSearch, NothingFoundAndTheCap) {
  EXPECT_EQ(Post(*server_, "/iphone8/search.php", "city=xqzvw").body, "[START]\r\n0");
  EXPECT_EQ(Post(*server_, "/iphone8/search.php", "city=").body, "[START]\r\n0");
  // Two digits are too short for a zip search, though many zips start with 10; three digits, as in
  // "902" below, are enough.
  EXPECT_EQ(Post(*server_, "/iphone8/search.php", "city=10").body, "[START]\r\n0");
  auto many = Search("san");
  // Far more places match than are sent, so the list stops at 50.
  EXPECT_EQ(many.size(), 50u);
  // A zip prefix lists the distinct cities of its zips.
  auto la = Search("902");
  ASSERT_FALSE(la.empty());
  for (const Found& f : la) EXPECT_EQ(f.region, "CA") << f.name;
}

// The code from a search is what the app sends back to ask for weather, so each listed city must
// be known to the weather pages under the same name and country.
TEST_F(ServerSearch, EveryFoundCityHasWeather) {
  for (const char* text : {"springf", "mosc", "sydney", "reykj", "45202"}) {
    for (const Found& f : Search(text)) {
      auto d = Fields(Post(*server_, "/iphone8/detailed.php", "city=" + f.code).body);
      ASSERT_EQ(d.size(), 121u) << f.name << " " << f.code;
      EXPECT_EQ(d[1], f.name);
      EXPECT_EQ(d[3], f.country);
    }
  }
}

TEST_F(ServerSearch, NearestCity) {
  struct Case {
    const char* lat;
    const char* lon;
    const char* name;
    const char* country;
  };
  // Coordinates near a city centre, not the table's own values, so the lookup has to measure
  // distances instead of looking for an equal position.
  const Case cases[] = {{"40.700000", "-74.000000", "New York", "USA"},
                        {"48.856600", "2.352200", "Paris", "France"},
                        {"55.750000", "37.620000", "Moscow", "Russia"},
                        {"-33.870000", "151.210000", "Sydney", "Australia"},
                        {"35.690000", "139.690000", "Tokyo", "Japan"}};
  for (const Case& c : cases) {
    auto found = Locate(c.lat, c.lon);
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_EQ(found[0].name, c.name);
    EXPECT_EQ(found[0].country, c.country);
  }
  EXPECT_EQ(Locate("40.7", "-74.0")[0].code, "24384");
  EXPECT_EQ(Locate("55.74", "37.58")[0].code, "74456");
  // Text that is no number, a latitude beyond 90 and empty values all give an empty list.
  for (auto [lat, lon] : {std::pair{"abc", "1"}, std::pair{"91", "0"}, std::pair{"", ""}})
    EXPECT_EQ(
        Post(*server_, "/iphone8/geo_search.php", std::string("lat=") + lat + "&long=" + lon).body,
        "[START]\r\n0");
}

// The steps build on one another: register, remove, refuse, allow again and replace. The control
// pages show the stored state after them.
TEST(ServerBadge, RegistersUnregistersAndRefuses) {
  Server_Process server;
  const std::string token(64, 'a');
  const std::string query = "/iphone8/register_token.php?token=" + token +
                            "&serial=dev1&lang=en&city=24384&units=F&owner_id=4&debug=0";
  EXPECT_EQ(Get(server, query).body, "[REGISTERED]");
  std::string regs = Get(server, "/control/registrations").body;
  EXPECT_NE(regs.find("\"serial\":\"dev1\""), std::string::npos) << regs;
  EXPECT_NE(regs.find("\"city\":\"24384\""), std::string::npos) << regs;
  EXPECT_NE(regs.find("\"units\":\"F\""), std::string::npos) << regs;
  EXPECT_EQ(Get(server, "/iphone8/unregister_token.php?serial=dev1&owner_id=4").body,
            "[UNREGISTERED]");
  EXPECT_EQ(Get(server, "/control/registrations").body, "");
  // A registration needs a token, a serial and a known city.
  EXPECT_EQ(Get(server, "/iphone8/register_token.php?serial=dev1&city=24384").body, "[ERROR]");
  // The token and serial are present, so it is the unknown city that causes the refusal.
  EXPECT_EQ(Get(server, "/iphone8/register_token.php?token=ab&serial=dev1&city=1").body, "[ERROR]");
  // The switches make the server refuse requests that were accepted before, which lets the app's
  // error handling be tested. They stay on until reset below.
  Post(server, "/control/refuse", "register=1&unregister=1");
  EXPECT_EQ(Get(server, query).body, "[ERROR]");
  EXPECT_EQ(Get(server, "/iphone8/unregister_token.php?serial=dev1&owner_id=4").body, "[ERROR]");
  Post(server, "/control/refuse", "register=0&unregister=0");
  EXPECT_EQ(Get(server, query).body, "[REGISTERED]");
  // One per serial, and a token longer than any push service's is refused.
  EXPECT_EQ(Post(server, "/iphone8/register_token.php",
                 "token=" + std::string(513, 'b') + "&serial=dev2&city=24384&units=F&lang=en")
                .body,
            "[ERROR]");
  EXPECT_EQ(Post(server, "/iphone8/register_token.php",
                 "token=" + std::string(512, 'b') + "&serial=dev1&city=24384&units=F&lang=en")
                .body,
            "[REGISTERED]");
  regs = Get(server, "/control/registrations").body;
  // The list has one line per registration. The single line proves that the 512-character token
  // replaced the earlier one for dev1, and that the refused dev2 left nothing behind.
  EXPECT_EQ(std::count(regs.begin(), regs.end(), '\n'), 1) << regs;
  EXPECT_NE(regs.find(std::string(512, 'b')), std::string::npos);
}

}  // namespace
