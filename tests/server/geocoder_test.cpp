// Tests of the place search beyond the city table: Open-Meteo's geocoding answers read as city
// records, and the real server finding, keeping and serving villages through the fake geocoder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Daily_Budget.h"
#include "Geocoder.h"
#include "Upstream.h"
#include "server/Server_Process.h"
#include "support/Fake_Upstream.h"
#include "support/Temp_Folder.h"

using namespace server_test;
using fake_upstream::Fake_Upstream;

namespace {

const std::string Common = "&device_name=Test&owner_id=4&device_id=iPhn&units=F&debug=";

TEST(Geocoder, AnswersBecomeCityRecordsWithTheFlagTablesCountryAndRegion) {
  nlohmann::json answer = {{"results", Fake_Upstream::Geocoder_Places()}};
  auto places = Geocoder::Places_Of(answer.dump());
  ASSERT_EQ(places.size(), 4u);
  struct Expected {
    const char *code, *name, *region, *country, *zone;
  };
  const Expected expected[] = {
      {"g2858738", "Oberkirnach", "Baden-Wurttemberg", "Germany", "Europe/Berlin"},
      {"g2644219", "Little Snoring", "Norfolk", "England", "Europe/London"},  // GB: by admin1
      {"g5445820", "Kim", "CO", "USA", "America/Denver"},                     // a state's code
      {"g2179537", "Waipu", "Northland", "New Zealand", "Pacific/Auckland"},
  };
  for (std::size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ(places[i].code, expected[i].code);
    EXPECT_EQ(places[i].name, expected[i].name);
    EXPECT_EQ(places[i].region, expected[i].region);
    EXPECT_EQ(places[i].country, expected[i].country);
    EXPECT_EQ(places[i].zone, expected[i].zone);
  }
  EXPECT_DOUBLE_EQ(places[0].latitude, 48.12806);
  EXPECT_EQ(places[0].population, 812);
  // Nothing found is an answer without "results"; places without a position or id are left out.
  EXPECT_TRUE(Geocoder::Places_Of(R"({"generationtime_ms":0.2})").empty());
  EXPECT_TRUE(Geocoder::Places_Of("<html>busy</html>").empty());
  EXPECT_TRUE(Geocoder::Places_Of(
                  R"({"results":[{"id":1,"name":"A","latitude":91,"longitude":0},
                                 {"name":"B","latitude":1,"longitude":2},
                                 {"id":3,"name":"C\tD","latitude":1},7]})")
                  .empty());
  // The answer's size has a bound: the limit is kept, one more is left out.
  nlohmann::json many = {{"results", nlohmann::json::array()}};
  for (std::size_t n = 0; n <= Geocoder::Max_Results; ++n)
    many["results"].push_back({{"id", n + 1},
                               {"name", "Place\t" + std::to_string(n)},
                               {"latitude", 1},
                               {"longitude", 2}});
  auto bounded = Geocoder::Places_Of(many.dump());
  ASSERT_EQ(bounded.size(), Geocoder::Max_Results);
  EXPECT_EQ(bounded[0].name, "Place 0");  // no separator of the protocol or the file in a name
  EXPECT_EQ(Geocoder::Search_Request("St. Märgen 2"),
            "/v1/search?name=St.%20M%C3%A4rgen%202&count=20&language=en&format=json");
}

class GeocodingServer : public ::testing::Test {
 protected:
  void SetUp() override { cache_ = test_support::Make_Temp_Folder("cirrodyne-geocoder"); }
  void TearDown() override {
    server_.reset();
    std::filesystem::remove_all(cache_);
  }
  void Start(const std::string& source = "live") {
    server_.reset();
    server_ = std::make_unique<Server_Process>(std::vector<std::string>{
        "--source", source, "--upstream", upstream_.Base(), "--geocoder", upstream_.Base(),
        "--cache-dir", cache_, "--clock", std::to_string(Fixed_Clock), "--freeze",
        "--upstream-timeout", "1"});
    ASSERT_NE(server_->Port(), 0);
  }
  std::vector<std::string> Search(const std::string& text) {
    return Fields(Post(*server_, "/iphone8/search.php", "city=" + Escape(text) + Common).body);
  }
  Fake_Upstream upstream_;
  std::unique_ptr<Server_Process> server_;
  std::string cache_;
};

TEST_F(GeocodingServer, AVillageTheTableLacksIsFoundThroughTheGeocoderAndHasWeather) {
  Start();
  auto f = Search("Oberkirnach");
  ASSERT_EQ(f.size(), 8u);
  EXPECT_EQ(f[1], "1");
  EXPECT_EQ(f[2], "Oberkirnach");
  EXPECT_EQ(f[3], "Baden-Wurttemberg");
  EXPECT_EQ(f[4], "Germany");
  EXPECT_EQ(f[5], "g2858738");
  EXPECT_EQ(f[6], "48.13");
  EXPECT_EQ(f[7], "8.32");
  EXPECT_NE(upstream_.Last_Query().find("name=Oberkirnach"), std::string::npos);
  // A postcode outside the United States, too.
  auto zip = Search("NR21");
  ASSERT_EQ(zip.size(), 8u);
  EXPECT_EQ(zip[5], "g2644219");
  EXPECT_EQ(zip[4], "England");
  EXPECT_EQ(upstream_.Calls("geocode"), 2);
  // The answer is kept: asking again costs no call, in any spelling the folding makes equal.
  EXPECT_EQ(Search("oberkirnach"), f);
  EXPECT_EQ(upstream_.Calls("geocode"), 2);

  // The added village has weather and can be the badge's city.
  auto weather = Fields(Post(*server_, "/iphone8/detailed.php", "city=g2858738" + Common).body);
  ASSERT_EQ(weather.size(), 121u);
  EXPECT_EQ(weather[1], "Oberkirnach");
  EXPECT_EQ(weather[3], "Germany");
  EXPECT_EQ(
      Fields(Post(*server_, "/iphone8/expanded_15.php", "city=g2858738" + Common).body).size(),
      182u);
  EXPECT_EQ(Get(*server_, "/iphone8/register_token.php?serial=s&token=t&city=g2858738").body,
            "[REGISTERED]");

  // After a restart (the application starts its server anew each time) the village is known;
  // lines of the places file that are no place are passed over.
  {
    std::ofstream places(cache_ + "/geocoder/places.tsv", std::ios::app);
    places << "g../../etc\tEvil\t\tNowhere\t1\t2\t0\tUTC\n"
           << "g77\tTorn line\n"
           << "g78\tFar\t\tNowhere\t95\t2\t0\tUTC\n";
  }
  Start();
  for (const char* code : {"g../../etc", "g77", "g78"})
    EXPECT_EQ(
        Fields(
            Post(*server_, "/iphone8/detailed.php", std::string("city=") + code + Common).body)[1],
        "-1")
        << code;
  weather = Fields(Post(*server_, "/iphone8/detailed.php", "city=g2858738" + Common).body);
  ASSERT_EQ(weather.size(), 121u);
  EXPECT_EQ(weather[1], "Oberkirnach");
  EXPECT_EQ(upstream_.Calls("geocode"), 2);
}

TEST_F(GeocodingServer, TheTableAnswersFirstAndOfflineAndAFailingGeocoderFindsNothing) {
  Start();
  auto moscow = Search("Moscow");
  ASSERT_GE(moscow.size(), 8u);
  EXPECT_EQ(moscow[5], "74456");
  EXPECT_EQ(Search("Nowhere-at-all"), (std::vector<std::string>{"[START]", "0"}));
  EXPECT_EQ(upstream_.Calls("geocode"), 1);  // Moscow was the table's
  for (int i = 0; i < 3; ++i) upstream_.Queue("500");
  EXPECT_EQ(Search("Little Snoring"), (std::vector<std::string>{"[START]", "0"}));
  EXPECT_EQ(Fields(Post(*server_, "/iphone8/detailed.php", "city=g2644219" + Common).body)[1],
            "-1");
  // With synthetic weather nothing the user types leaves the machine.
  Start("synthetic");
  int calls = upstream_.Calls("geocode");
  EXPECT_EQ(Search("Little Snoring"), (std::vector<std::string>{"[START]", "0"}));
  EXPECT_EQ(upstream_.Calls("geocode"), calls);
}

// The geocoder in this process against the fake, for its bounds: the places file is read up to
// its limit, a new place beyond it drops the oldest, and the search answers kept have theirs.
TEST(Geocoder, ThePlacesAndTheAnswersKeptStayWithinTheirLimits) {
  Fake_Upstream fake;
  std::string dir = test_support::Make_Temp_Folder("cirrodyne-geocoder-limits");
  std::string file = dir + "/geocoder/places.tsv";
  std::filesystem::create_directories(dir + "/geocoder");
  {
    std::ofstream places(file);
    for (std::size_t i = 1; i <= Geocoder::Max_Places + 1; ++i)
      places << "g" << i << "\tPlace " << i << "\t\tGermany\t48\t8\t10\t\n";  // no zone
  }
  Upstream_Options options;
  options.retries = 0;
  options.log = false;
  Daily_Budget budget(100000, false);
  Upstream upstream(options, budget, [] { return Fixed_Clock; });
  Geocoder geocoder(upstream, fake.Base(), file, [] { return Fixed_Clock; });
  // The file's limit: the last place within it is known, the one past it is not.
  ASSERT_TRUE(geocoder.By_Code("g1"));
  EXPECT_EQ(geocoder.By_Code("g1")->zone, "");
  EXPECT_TRUE(geocoder.By_Code("g10000"));
  EXPECT_FALSE(geocoder.By_Code("g10001"));
  // A new place makes one too many: the oldest goes, in memory and in the file.
  ASSERT_EQ(geocoder.Search("Oberkirnach").size(), 1u);
  EXPECT_TRUE(geocoder.By_Code("g2858738"));
  EXPECT_FALSE(geocoder.By_Code("g1"));
  EXPECT_TRUE(geocoder.By_Code("g2"));
  Geocoder reread(upstream, fake.Base(), file, [] { return Fixed_Clock; });
  EXPECT_TRUE(reread.By_Code("g2858738"));
  EXPECT_FALSE(reread.By_Code("g1"));
  EXPECT_TRUE(reread.By_Code("g2"));

  // Search answers: the limit's worth are kept; one more forgets the oldest.
  int calls = fake.Calls("geocode");
  for (std::size_t i = 1; i < Geocoder::Max_Searches; ++i)
    geocoder.Search("Nowhere " + std::to_string(i));
  EXPECT_EQ(fake.Calls("geocode"), calls + static_cast<int>(Geocoder::Max_Searches) - 1);
  geocoder.Search("Oberkirnach");  // the first answer, still kept
  EXPECT_EQ(fake.Calls("geocode"), calls + static_cast<int>(Geocoder::Max_Searches) - 1);
  geocoder.Search("Nowhere " + std::to_string(Geocoder::Max_Searches));
  geocoder.Search("Oberkirnach");  // forgotten now: asked again
  EXPECT_EQ(fake.Calls("geocode"), calls + static_cast<int>(Geocoder::Max_Searches) + 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
