// Tests of the gateway to the live sources, against the fake upstream on loopback: the recorded
// answers arrive mapped, the cache and its freshness, one upstream call for many clients, every
// fault kind, the stale answer, the budget, the User-Agent, the log, the pictures and --source.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/Server_Process.h"
#include "support/Fake_Upstream.h"
#include "support/Temp_Folder.h"

using namespace server_test;
using fake_upstream::Fake_Upstream;

namespace {

// The remaining parameters of a weather request. The text starts with an ampersand and so must
// follow at least one other parameter.
const std::string Common = "&device_name=Test&owner_id=4&device_id=iPhn&units=F&debug=";

// The caller has to remove the folder: the fixture does so in TearDown, the test that uses it
// directly does so at its end, after its servers are gone.
std::string Temp_Dir() {
  return test_support::Make_Temp_Folder("cirrodyne-live");
}

// A file that cannot be opened reads as an empty string, so a missing golden file or log shows up
// as a failed comparison.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The golden protocol answer of a recorded upstream answer, one field a line.
std::vector<std::string> Golden(const std::string& name) {
  // Lines have the form "5: 25", of which "25" is kept; "16: " gives an empty field. The cut is at
  // the first colon and space, so a value may contain them, but a line has to have its number in
  // front.
  std::vector<std::string> f;
  std::istringstream in(Read(std::string(CIRRODYNE_TEST_DATA) + "/server/open_meteo/" + name));
  std::string line;
  while (std::getline(in, line)) f.push_back(line.substr(line.find(": ") + 2));
  return f;
}

class LiveServer : public ::testing::Test {
 protected:
  void SetUp() override {
    cache_ = Temp_Dir();
    // The log lies beside the cache in "/c", not in it, so both survive a restart and disappear
    // together with the one folder.
    log_ = cache_ + "/server.log";
  }
  void TearDown() override {
    // The process must end before its folder is deleted, because it keeps its cache and log there.
    server_.reset();
    std::filesystem::remove_all(cache_);
  }
  // Weather and imagery both point at the fake. With the clock frozen, cached answers age only
  // through Set_Clock, and the upstream timeout of 1 keeps the tests with a hanging upstream
  // short.
  void Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--source",
                                     "live",
                                     "--upstream",
                                     upstream_.Base(),
                                     "--imagery",
                                     upstream_.Base(),
                                     "--cache-dir",
                                     cache_ + "/c",
                                     "--clock",
                                     std::to_string(Fixed_Clock),
                                     "--freeze",
                                     "--upstream-timeout",
                                     "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    // The assignment builds the new process before it destroys an earlier one. A test that
    // restarts therefore resets server_ first, so that two processes do not share the cache and
    // the log.
    server_ = std::make_unique<Server_Process>(args, log_);
    ASSERT_NE(server_->Port(), 0);
  }
  // The limit of 20000 is generous because one request may include several upstream attempts,
  // their timeouts and the pauses between them.
  Answer Weather(const std::string& path, const std::string& city, const std::string& lang = "en") {
    return Post(*server_, path, "city=" + city + "&lang=" + lang + Common, 20000);
  }
  // Declared before server_, so it is destroyed after it: the process does not outlive the
  // upstream it talks to.
  Fake_Upstream upstream_;
  std::unique_ptr<Server_Process> server_;
  std::string cache_, log_;
};

TEST_F(LiveServer, NewYorkAndMoscowArriveAsTheirGoldenAnswers) {
  Start();
  EXPECT_NE(server_->First_Line().find("live weather"), std::string::npos) << server_->First_Line();
  struct Case {
    const char* path;
    const char* city;
    const char* lang;
    const char* golden;
  };
  for (Case c : {Case{"/iphone8/detailed.php", "24384", "en", "new_york_detailed.golden"},
                 Case{"/iphone8/detailed.php", "74456", "ru", "moscow_detailed.golden"},
                 Case{"/iphone8/expanded_15.php", "24384", "en", "new_york_daily.golden"},
                 Case{"/iphone8/expanded_15.php", "74456", "ru", "moscow_daily.golden"}}) {
    Answer a = Weather(c.path, c.city, c.lang);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(Fields(a.body), Golden(c.golden)) << c.golden;
  }
  EXPECT_EQ(upstream_.Calls("forecast"), 4);
  EXPECT_NE(upstream_.Last_User_Agent().find("cirrodyne"), std::string::npos)
      << upstream_.Last_User_Agent();
  EXPECT_NE(upstream_.Last_Query().find("temperature_unit=fahrenheit"), std::string::npos);
}

TEST_F(LiveServer, ManyClientsAskingAtOnceCauseOneUpstreamCall) {
  Start();
  std::vector<std::thread> clients;
  std::vector<Answer> answers(12);
  const char* langs[] = {"en", "ru", "de", "fr", "es", "it", "pl", "pt", "pt-PT", "en", "ru", "de"};
  for (int i = 0; i < 12; ++i)
    clients.emplace_back(
        [&, i] { answers[i] = Weather("/iphone8/detailed.php", "24384", langs[i]); });
  for (auto& t : clients) t.join();
  for (auto& a : answers) EXPECT_EQ(Fields(a.body).size(), 121u);
  EXPECT_EQ(upstream_.Calls("forecast"), 1);
  // A second client's identical request is answered from the cache.
  Weather("/iphone8/detailed.php", "24384");
  EXPECT_EQ(upstream_.Calls("forecast"), 1);
}

TEST_F(LiveServer, CurrentConditionsStayFreshTenMinutesAndTheDaysAnHour) {
  Start();
  Weather("/iphone8/detailed.php", "24384");
  Weather("/iphone8/expanded_15.php", "24384");
  ASSERT_EQ(upstream_.Calls("forecast"), 2);
  Set_Clock(*server_, Fixed_Clock + 9 * 60);
  Weather("/iphone8/detailed.php", "24384");
  EXPECT_EQ(upstream_.Calls("forecast"), 2);
  Set_Clock(*server_, Fixed_Clock + 11 * 60);
  Weather("/iphone8/detailed.php", "24384");
  Weather("/iphone8/expanded_15.php", "24384");
  EXPECT_EQ(upstream_.Calls("forecast"), 3);
  Set_Clock(*server_, Fixed_Clock + 61 * 60);
  Weather("/iphone8/expanded_15.php", "24384");
  EXPECT_EQ(upstream_.Calls("forecast"), 4);
}

TEST_F(LiveServer, The429And5xxAnswersAreRetriedWithBackoff) {
  Start();
  upstream_.Queue("429");
  upstream_.Queue("500");
  Answer a = Weather("/iphone8/detailed.php", "24384");
  EXPECT_EQ(Fields(a.body), Golden("new_york_detailed.golden"));
  EXPECT_EQ(upstream_.Calls("forecast"), 3);
}

TEST_F(LiveServer, AHangAndACutBodyAreRetriedAfterTheirTimeOut) {
  Start();
  upstream_.Queue("hang");
  upstream_.Queue("cut");
  Answer a = Weather("/iphone8/detailed.php", "24384");
  EXPECT_EQ(Fields(a.body), Golden("new_york_detailed.golden"));
  EXPECT_EQ(upstream_.Calls("forecast"), 3);
}

TEST_F(LiveServer, WithoutAnyGoodAnswerTheApplicationHearsThatTheServerHasNone) {
  Start();
  for (const char* f : {"500", "500", "500"}) upstream_.Queue(f);
  EXPECT_EQ(Weather("/iphone8/detailed.php", "24384").body, "[START]\r\n-1");
  // A refusal in Open-Meteo's JSON is not retried; garbage with status 200 is not kept.
  upstream_.Queue("error");
  EXPECT_EQ(Weather("/iphone8/expanded_15.php", "24384").body, "[START]\r\n-1");
  upstream_.Queue("garbage");
  EXPECT_EQ(Weather("/iphone8/expanded_15.php", "74456").body, "[START]\r\n-1");
  EXPECT_EQ(upstream_.Calls("forecast"), 5);
  // The next request tries again and gets the weather.
  EXPECT_EQ(Fields(Weather("/iphone8/expanded_15.php", "74456", "ru").body),
            Golden("moscow_daily.golden"));
}

TEST_F(LiveServer, WhenTheUpstreamFailsTheLastGoodAnswerIsServedWhileYoungEnough) {
  Start();
  Weather("/iphone8/detailed.php", "24384");
  Set_Clock(*server_, Fixed_Clock + 20 * 60);
  for (const char* f : {"500", "500", "500"}) upstream_.Queue(f);
  auto stale = Fields(Weather("/iphone8/detailed.php", "24384").body);
  ASSERT_EQ(stale.size(), 121u);
  EXPECT_EQ(stale[4], "050320240920");  // the clock moves on, the recorded weather stays
  EXPECT_EQ(stale[7], "39");
  Set_Clock(*server_, Fixed_Clock + 4 * 3600);
  for (const char* f : {"500", "500", "500"}) upstream_.Queue(f);
  EXPECT_EQ(Weather("/iphone8/detailed.php", "24384").body, "[START]\r\n-1");
}

TEST_F(LiveServer, MissingFieldsOfAnAnswerShowAsNotAvailable) {
  Start();
  upstream_.Queue("sparse");
  auto f = Fields(Weather("/iphone8/detailed.php", "24384", "de").body);
  EXPECT_EQ(f, Golden("sparse_detailed.golden"));
}

TEST_F(LiveServer, TheDailyBudgetStopsCallsAndTheDiskCacheOutlivesTheProcess) {
  Start({"--budget", "1"});
  Weather("/iphone8/detailed.php", "24384");
  EXPECT_EQ(Weather("/iphone8/detailed.php", "74456").body, "[START]\r\n-1");
  EXPECT_EQ(upstream_.Calls("forecast"), 1);
  std::string log = Read(log_);
  EXPECT_NE(log.find("/detailed/24384.json: " + upstream_.Base()), std::string::npos) << log;
  EXPECT_NE(log.find("budget of 1 calls used up"), std::string::npos) << log;
  EXPECT_NE(log.find(" ms, 1 attempt"), std::string::npos) << log;

  // A new process with the same cache folder answers New York from the disk.
  server_.reset();
  Start();
  EXPECT_EQ(Fields(Weather("/iphone8/detailed.php", "24384").body),
            Golden("new_york_detailed.golden"));
  EXPECT_EQ(upstream_.Calls("forecast"), 1);
  EXPECT_NE(Read(log_).find("/detailed/24384.json: cache answered"), std::string::npos);
}

// The RGB of a pixel of a JPEG.
std::array<int, 3> Pixel(const std::string& jpeg, int x, int y, int* width = nullptr) {
  tjhandle h = tjInitDecompress();
  int w = 0, ht = 0, sub = 0, space = 0;
  auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
  // These values remain when the data is no readable JPEG. No real channel is negative, so the
  // brightness checks on the centre then fail. The caller must pass x and y inside the picture.
  std::array<int, 3> out{-1, -1, -1};
  if (tjDecompressHeader3(h, bytes, jpeg.size(), &w, &ht, &sub, &space) == 0) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * ht * 3);
    if (tjDecompress2(h, bytes, jpeg.size(), rgb.data(), w, 0, ht, TJPF_RGB, 0) == 0) {
      std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
      out = {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
  }
  tjDestroy(h);
  if (width) *width = w;
  return out;
}

TEST_F(LiveServer, SatelliteAndRadarFramesAreTheSourcesPicturesOverTheMap) {
  Start();
  struct Case {
    const char* path;
    int width;
  };
  for (Case c :
       {Case{"/sat/show_satellite.php?image_name=Satellite_Map_2_hours&lat=-40.71&long=-74.01",
             320},
        Case{"/sat/show_satellite_HD.php?image_name=Satellite_Map&lat=-55.75&long=37.62", 640},
        Case{"/radar/show_radar_USA.php?image_name=Radar_USA-v3_30_minutes&lat=40.71&long=-74.01",
             320},
        Case{"/radar/show_radar_Canada_HD.php?image_name=Radar_Canada-v3&lat=45.42&long=-75.70",
             640},
        Case{"/radar/show_radar_Germany.php?image_name=Radar_Germany-v3_60_minutes&lat=52.52&"
             "long=13.40",
             320},
        Case{"/sat/show_preview.php", 634}}) {
    Answer a = Get(*server_, c.path);
    ASSERT_EQ(a.status, 200) << c.path;
    int w = 0;
    auto centre = Pixel(a.body, c.width / 2, c.width == 634 ? 158 : c.width * 232 / 640, &w);
    EXPECT_EQ(w, c.width) << c.path;
    // The fake's magenta square, laid nearly opaque over the map.
    EXPECT_GT(centre[0], 180) << c.path;
    EXPECT_LT(centre[1], 90) << c.path;
    EXPECT_GT(centre[2], 180) << c.path;
    auto corner = Pixel(a.body, 2, 2);
    EXPECT_LT(corner[0] + corner[2] - 2 * corner[1], 200) << "the map shows around " << c.path;
  }
  int calls = upstream_.Calls("wms");
  EXPECT_EQ(calls, 8);  // the preview joins the three geostationary discs
  Get(*server_, "/sat/show_satellite.php?image_name=Satellite_Map_2_hours&lat=-40.71&long=-74.01");
  EXPECT_EQ(upstream_.Calls("wms"), calls) << "a frame is fetched once";
  // Australia has no public radar source: the picture is missing, as for an unknown frame.
  EXPECT_EQ(
      Get(*server_,
          "/radar/show_radar_Australia.php?image_name=Radar_Australia-v3&lat=-33.87&long=151.21")
          .status,
      404);
  upstream_.Queue("500");
  upstream_.Queue("500");
  upstream_.Queue("500");
  EXPECT_EQ(Get(*server_, "/radar/show_radar_USA.php?image_name=Radar_USA-v3&lat=40.71&long=-74.01")
                .status,
            502);
}

TEST_F(LiveServer, EachRadarRegionAsksItsOwnSourceOnceAGridCell) {
  Start();
  struct Case {
    const char* country;
    double lat, lon;
    const char* request;  // the start of the source's GetMap
    const char* layer;
  } cases[] = {
      {"USA", 40.71, -74.01, "/cgi-bin/wms/nexrad/n0q-t.cgi?", "LAYERS=nexrad-n0q-wmst&"},
      {"Canada", 45.42, -75.70, "/geomet?", "LAYERS=RADAR_1KM_RRAI&"},
      {"Germany", 52.52, 13.40, "/geoserver/dwd/wms?", "LAYERS=dwd:Niederschlagsradar&"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.country);
    auto frame = [&](double lat, double lon, bool hd) {
      char query[128];
      std::snprintf(query, sizeof query, "?image_name=Radar_%s-v3_30_minutes&lat=%.2f&long=%.2f",
                    c.country, lat, lon);
      return Get(*server_, std::string("/radar/show_radar_") + c.country + (hd ? "_HD" : "") +
                               ".php" + query);
    };
    int before = upstream_.Calls("wms");
    Answer a = frame(c.lat, c.lon, false);
    ASSERT_EQ(a.status, 200);
    int width = 0;
    Pixel(a.body, 2, 2, &width);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(upstream_.Calls("wms"), before + 1);
    std::string asked = upstream_.Last_Query();
    EXPECT_EQ(asked.rfind(c.request, 0), 0u) << asked;
    EXPECT_NE(asked.find(std::string("&") + c.layer), std::string::npos) << asked;
    EXPECT_NE(asked.find("REQUEST=GetMap&"), std::string::npos) << asked;
    EXPECT_NE(asked.find("&TIME="), std::string::npos) << asked;
    // A position nearby and the other resolution are cut from the same frame of the source.
    EXPECT_EQ(frame(c.lat - 0.3, c.lon - 0.3, true).status, 200);
    EXPECT_EQ(upstream_.Calls("wms"), before + 1);
  }
}

TEST_F(LiveServer, SatelliteFramesNearTheAntimeridianAndThePolesAreWhole) {
  upstream_.Cover_The_Earth();
  Start();
  struct Case {
    const char* place;
    double latitude, longitude;
  };
  for (Case c : {Case{"179 E", -37.0, 179.0}, Case{"179 W", -16.0, -179.0},
                 Case{"170 E (Auckland's frame)", -36.85, 174.76}, Case{"170 E", 45.0, 170.0},
                 Case{"70 N", 70.0, 25.0}, Case{"70 N by the antimeridian", 70.0, -175.0}}) {
    for (bool hd : {false, true}) {
      SCOPED_TRACE(std::string(c.place) + (hd ? " HD" : ""));
      char path[160];
      std::snprintf(path, sizeof path,
                    "/sat/show_satellite%s.php?image_name=Satellite_Map&lat=%.2f&long=%.2f",
                    hd ? "_HD" : "", -c.latitude, c.longitude);
      Answer a = Get(*server_, path);
      ASSERT_EQ(a.status, 200);
      int w = hd ? 640 : 320, h = hd ? 464 : 232;
      // Every column of the row through the city, and every row of its column down from the pole,
      // shows the source's picture: no bare half.
      auto covered = [&](int x, int y) {
        auto p = Pixel(a.body, x, y);
        return p[0] > 180 && p[1] < 90 && p[2] > 180;
      };
      std::vector<int> bare_columns, bare_rows;
      for (int x = 0; x < w; x += 4)
        if (!covered(x, h / 2)) bare_columns.push_back(x);
      for (int y = h / 2; y < h; y += 4)
        if (!covered(w / 2, y)) bare_rows.push_back(y);
      EXPECT_TRUE(bare_columns.empty()) << ::testing::PrintToString(bare_columns);
      EXPECT_TRUE(bare_rows.empty()) << ::testing::PrintToString(bare_rows);
    }
  }
  // No box asked of the source leaves the Earth's longitudes and latitudes.
  for (const std::string& box : upstream_.Boxes()) {
    double west = 0, south = 0, east = 0, north = 0;
    ASSERT_EQ(std::sscanf(box.c_str(), "%lf,%lf,%lf,%lf", &west, &south, &east, &north), 4);
    EXPECT_TRUE(west >= -180 && east <= 180 && west < east) << box;
    EXPECT_TRUE(south >= -90 && north <= 90 && south < north) << box;
  }
}

// Codes of the city table's first cities south of 50° N, which the fake answers with New York's
// recorded weather.
std::vector<std::string> City_Codes(std::size_t n) {
  std::vector<std::string> codes;
  std::istringstream in(Read(Server_Data() + "/cities.tsv"));
  std::string line;
  while (codes.size() < n && std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols;
    std::istringstream row(line);
    for (std::string col; std::getline(row, col, '\t');) cols.push_back(col);
    if (cols.size() > 4 && std::atof(cols[4].c_str()) < 50) codes.push_back(cols[0]);
  }
  return codes;
}

// A figure of /proc/PID/status in kB ("VmHWM", "VmRSS").
long Status_Kb(pid_t pid, const std::string& field) {
  std::istringstream in(Read("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  return -1;
}

std::uintmax_t Folder_Bytes(const std::string& dir) {
  std::uintmax_t total = 0;
  std::error_code ec;
  for (auto& f : std::filesystem::recursive_directory_iterator(dir, ec))
    if (f.is_regular_file()) total += f.file_size();
  return total;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(LiveServer, CachesStayUnderTheirLimitsWhenTheUpstreamSendsLargeBodies) {
  const std::size_t memory = 64 * 1024, disk = 128 * 1024;
  Start({"--cache-memory", std::to_string(memory), "--cache-disk", std::to_string(disk)});
  auto codes = City_Codes(20);
  ASSERT_EQ(codes.size(), 20u);
  for (const std::string& code : codes) {
    upstream_.Queue("large:1000000");
    EXPECT_EQ(Fields(Weather("/iphone8/detailed.php", code).body).size(), 121u) << code;
  }
  long kept_memory = 0, kept_disk = 0;
  std::sscanf(Get(*server_, "/control/cache").body.c_str(), "memory %ld\ndisk %ld", &kept_memory,
              &kept_disk);
  EXPECT_GT(kept_memory, 0);
  EXPECT_LE(kept_memory, static_cast<long>(memory));
  EXPECT_LE(kept_disk, static_cast<long>(disk));
  EXPECT_LE(Folder_Bytes(cache_ + "/c"), disk);
  // What is kept is what the answers are made of, not the megabyte around it: the newest city
  // is answered from the cache, the oldest was dropped and is asked again.
  int calls = upstream_.Calls("forecast");
  Weather("/iphone8/detailed.php", codes.back(), "de");
  EXPECT_EQ(upstream_.Calls("forecast"), calls);
  Weather("/iphone8/detailed.php", codes.front(), "de");
  EXPECT_EQ(upstream_.Calls("forecast"), calls + 1);
}

TEST_F(LiveServer, APictureBombIsRefusedFromItsHeaderWithABoundedResidentSize) {
  Start();
  const std::string path =
      "/sat/show_satellite_HD.php?image_name=Satellite_Map&lat=-40.71&long=-74.01";
  long before = Status_Kb(server_->Pid(), "VmHWM");
  ASSERT_GT(before, 0);
  // Made before it is asked for, so that the fake answers within the server's time-out.
  ASSERT_GT(fake_upstream::Picture_Bomb().size(), 100000u);
  upstream_.Queue("bomb");
  EXPECT_EQ(Get(*server_, path).status, 502);
  // Decoding would have filled 256 MB of a 1 GB picture before failing.
  EXPECT_LT(Status_Kb(server_->Pid(), "VmHWM") - before, 64 * 1024);
  EXPECT_EQ(upstream_.Calls("wms"), 1);
  // The refusal is not kept: the next request asks again and gets the picture.
  EXPECT_EQ(Get(*server_, path).status, 200);
}

TEST_F(LiveServer, AnEntryStampedInTheFutureIsNeitherFreshNorServedStale) {
  Start({"--clock", std::to_string(Fixed_Clock + 86400)});
  Weather("/iphone8/detailed.php", "24384");
  ASSERT_EQ(upstream_.Calls("forecast"), 1);
  // The same cache, a day earlier: the entry's age is unknown.
  server_.reset();
  Start();
  upstream_.Queue("error");
  EXPECT_EQ(Weather("/iphone8/detailed.php", "24384").body, "[START]\r\n-1");
  EXPECT_EQ(upstream_.Calls("forecast"), 2);
  EXPECT_EQ(Fields(Weather("/iphone8/detailed.php", "24384", "en").body),
            Golden("new_york_detailed.golden"));
  EXPECT_EQ(upstream_.Calls("forecast"), 3);
}

TEST_F(LiveServer, CurrentConditionsAreFreshBelowTenMinutesAndServedStaleBelowThreeHours) {
  Start();
  struct Case {
    std::int64_t age;
    bool upstream_fails;
    bool asks_upstream;
    bool answered;
  };
  const Case cases[] = {
      {599, false, false, true},     {600, false, true, true},
      {601, false, true, true},      {3 * 3600 - 1, true, true, true},
      {3 * 3600, true, true, false}, {3 * 3600 + 1, true, true, false},
  };
  auto codes = City_Codes(std::size(cases));
  for (const std::string& code : codes) Weather("/iphone8/detailed.php", code);
  ASSERT_EQ(upstream_.Calls("forecast"), static_cast<int>(codes.size()));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("age " + std::to_string(c.age));
    Set_Clock(*server_, Fixed_Clock + c.age);
    if (c.upstream_fails) upstream_.Queue("error");  // a refusal: one attempt, no retry
    int calls = upstream_.Calls("forecast");
    auto f = Fields(Weather("/iphone8/detailed.php", codes[i]).body);
    EXPECT_EQ(upstream_.Calls("forecast") - calls, c.asks_upstream ? 1 : 0);
    EXPECT_EQ(f.size(), c.answered ? 121u : 2u);
  }
}

TEST_F(LiveServer, TheBudgetCountsEveryAttemptAndTheLogSaysOnceWhenItIsUsedUp) {
  Start({"--budget", "3"});
  upstream_.Queue("500");
  upstream_.Queue("500");
  EXPECT_EQ(Fields(Weather("/iphone8/detailed.php", "24384").body),
            Golden("new_york_detailed.golden"));
  EXPECT_EQ(upstream_.Calls("forecast"), 3);
  for (const char* city : {"74456", "182231"})
    EXPECT_EQ(Weather("/iphone8/detailed.php", city).body, "[START]\r\n-1") << city;
  EXPECT_EQ(upstream_.Calls("forecast"), 3);
  EXPECT_EQ(Count(Read(log_), "budget of 3 calls used up"), 1u) << Read(log_);
}

TEST_F(LiveServer, PicturePositionsShareAGridCellAndLeaveTheLastOfTheBudgetToTheWeather) {
  // Pictures may spend the budget down to its fifth: 4 of 5 attempts.
  Start({"--budget", "5"});
  auto satellite = [&](double lat, double lon, bool hd) {
    return Get(*server_, std::string("/sat/show_satellite") + (hd ? "_HD" : "") +
                             ".php?image_name=Satellite_Map&lat=" + std::to_string(-lat) +
                             "&long=" + std::to_string(lon))
        .status;
  };
  // Nearby positions and both resolutions are cut from one frame of the source.
  EXPECT_EQ(satellite(40.71, -74.01, false), 200);
  EXPECT_EQ(satellite(41.5, -73.2, true), 200);
  EXPECT_EQ(upstream_.Calls("wms"), 1);
  for (double lon : {-34.0, 6.0, 46.0}) EXPECT_EQ(satellite(40.71, lon, false), 200) << lon;
  EXPECT_EQ(upstream_.Calls("wms"), 4);
  EXPECT_EQ(satellite(40.71, 86.0, false), 502);
  EXPECT_EQ(upstream_.Calls("wms"), 4);
  EXPECT_EQ(Fields(Weather("/iphone8/detailed.php", "24384").body),
            Golden("new_york_detailed.golden"));
  EXPECT_EQ(Count(Read(log_), "upstream budget low"), 1u) << Read(log_);
}

TEST_F(LiveServer, ARetryAfterOfA429IsHonoured) {
  Start();
  upstream_.Queue("429:120");
  EXPECT_EQ(Weather("/iphone8/detailed.php", "24384").body, "[START]\r\n-1");
  EXPECT_EQ(upstream_.Calls("forecast"), 1);
  // Not asked again, for any city, before the time it named.
  Set_Clock(*server_, Fixed_Clock + 119);
  EXPECT_EQ(Weather("/iphone8/detailed.php", "74456").body, "[START]\r\n-1");
  EXPECT_EQ(upstream_.Calls("forecast"), 1);
  Set_Clock(*server_, Fixed_Clock + 120);
  EXPECT_EQ(Fields(Weather("/iphone8/detailed.php", "74456", "ru").body).size(), 121u);
  EXPECT_EQ(upstream_.Calls("forecast"), 2);
  // The other form, an HTTP date (ten minutes from now on the wall clock), counts the same.
  char date[64];
  std::time_t later = std::time(nullptr) + 600;
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&later));
  upstream_.Queue(std::string("429:") + date);
  EXPECT_EQ(Weather("/iphone8/expanded_15.php", "24384").body, "[START]\r\n-1");
  Set_Clock(*server_, Fixed_Clock + 120 + 540);
  EXPECT_EQ(Weather("/iphone8/expanded_15.php", "74456").body, "[START]\r\n-1");
  EXPECT_EQ(upstream_.Calls("forecast"), 3);
  Set_Clock(*server_, Fixed_Clock + 120 + 660);
  EXPECT_EQ(Fields(Weather("/iphone8/expanded_15.php", "74456", "ru").body).size(), 182u);
  EXPECT_EQ(upstream_.Calls("forecast"), 4);
}

TEST_F(LiveServer, AnUnreachableUpstreamIsRememberedAndAskedAgainAfterABackoff) {
  int port = 0;
  { port = Fake_Upstream().Port(); }  // a port that was free a moment ago, closed now
  Start({"--upstream", "http://127.0.0.1:" + std::to_string(port)});
  auto codes = City_Codes(5);
  for (const std::string& code : codes)
    for (const char* path : {"/iphone8/detailed.php", "/iphone8/expanded_15.php"})
      EXPECT_EQ(Weather(path, code).body, "[START]\r\n-1");
  std::string log = Read(log_);
  // One attempt; every later request is answered at once without one.
  EXPECT_EQ(Count(log, " attempt"), 1u) << log;
  EXPECT_EQ(Count(log, " not asked: "), 9u) << log;
  Set_Clock(*server_, Fixed_Clock + 9);
  Weather("/iphone8/detailed.php", codes[0], "de");
  EXPECT_EQ(Count(Read(log_), " attempt"), 1u);
  Set_Clock(*server_, Fixed_Clock + 10);
  Weather("/iphone8/detailed.php", codes[0], "ru");
  EXPECT_EQ(Count(Read(log_), " attempt"), 2u);
}

TEST_F(LiveServer, TwoUpstreamBasesNeverShareAnEntry) {
  Start();
  Weather("/iphone8/detailed.php", "24384");
  ASSERT_EQ(upstream_.Calls("forecast"), 1);
  server_.reset();
  // The same cache folder before another upstream: its own call, not the first one's answer.
  Fake_Upstream other;
  Start({"--upstream", other.Base()});
  EXPECT_EQ(Fields(Weather("/iphone8/detailed.php", "24384").body),
            Golden("new_york_detailed.golden"));
  EXPECT_EQ(other.Calls("forecast"), 1);
  EXPECT_EQ(upstream_.Calls("forecast"), 1);
}

TEST(LiveSource, AutoSwitchesToLiveWhenTheUpstreamComesUpAndBackWhenItGoes) {
  std::string cache = Temp_Dir();
  int port = 0;
  { port = Fake_Upstream().Port(); }  // a port that was free a moment ago, closed now
  Server_Process s({"--source", "auto", "--upstream", "http://127.0.0.1:" + std::to_string(port),
                    "--cache-dir", cache, "--clock", std::to_string(Fixed_Clock), "--freeze"});
  ASSERT_NE(s.First_Line().find("synthetic weather"), std::string::npos) << s.First_Line();
  auto source_becomes = [&](const std::string& wanted) {
    for (int i = 0; i < 200; ++i) {
      if (Get(s, "/source").body == wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  {
    Fake_Upstream upstream(port);
    ASSERT_EQ(upstream.Port(), port);
    // Within the probes' period the server stays synthetic; past it, a request starts a probe.
    Set_Clock(s, Fixed_Clock + 299);
    EXPECT_EQ(Get(s, "/source").body, "synthetic");
    Set_Clock(s, Fixed_Clock + 300);
    EXPECT_TRUE(source_becomes("live"));
    auto live = Fields(Post(s, "/iphone8/detailed.php", "city=24384&lang=en" + Common).body);
    auto golden = Golden("new_york_detailed.golden");
    ASSERT_EQ(live.size(), golden.size());
    live[4] = golden[4];  // the clock moved on, the recorded weather stays
    EXPECT_EQ(live, golden);
  }
  // The upstream goes, and the cache has nothing young enough: synthetic weather again.
  Set_Clock(s, Fixed_Clock + 300 + 4 * 3600);
  auto synthetic = Fields(Post(s, "/iphone8/detailed.php", "city=24384&lang=en" + Common).body);
  EXPECT_EQ(synthetic.size(), 121u);
  EXPECT_NE(synthetic, Golden("new_york_detailed.golden"));
  EXPECT_EQ(Get(s, "/source").body, "synthetic");
  std::filesystem::remove_all(cache);
}

TEST(LiveSource, AutoChoosesLiveWhenTheUpstreamAnswersAndSyntheticOtherwise) {
  Fake_Upstream upstream;
  std::string cache = Temp_Dir();
  {
    Server_Process s({"--source", "auto", "--upstream", upstream.Base(), "--cache-dir", cache});
    EXPECT_NE(s.First_Line().find("live weather"), std::string::npos) << s.First_Line();
    EXPECT_EQ(Get(s, "/source").body, "live");
  }
  {
    // Port 9 on loopback: nothing listens there.
    Server_Process s(
        {"--source", "auto", "--upstream", "http://127.0.0.1:9", "--cache-dir", cache + "/none"});
    EXPECT_NE(s.First_Line().find("synthetic weather"), std::string::npos) << s.First_Line();
    EXPECT_EQ(Get(s, "/source").body, "synthetic");
    EXPECT_EQ(Fields(Post(s, "/iphone8/detailed.php", "city=24384" + Common).body).size(), 121u);
  }
  // The probe is one attempt: a failing or hanging upstream means synthetic weather, without
  // the retries a served request would make.
  for (const char* fault : {"500", "429", "hang"}) {
    SCOPED_TRACE(fault);
    Fake_Upstream failing;
    failing.Queue(fault);
    Server_Process s(
        {"--source", "auto", "--upstream", failing.Base(), "--cache-dir", cache + "/" + fault});
    EXPECT_NE(s.First_Line().find("synthetic weather"), std::string::npos) << s.First_Line();
    EXPECT_EQ(failing.Calls("forecast"), 1);
  }
  std::filesystem::remove_all(cache);
}

TEST(LiveSource, TheServerListensWhereItIsTold) {
  Server_Process s({"--listen", "127.0.0.1"});
  EXPECT_NE(s.First_Line().find("listening on http://127.0.0.1:"), std::string::npos);
  EXPECT_EQ(Get(s, "/health").body,
            "ok\nupstream: not used (synthetic weather)\nstore: file (this instance alone)\n");
  EXPECT_EQ(Get(s, "/control/clock").status, 200);
  // A server for people has no test controls, even on loopback.
  Server_Process served({"--no-controls"});
  EXPECT_EQ(Get(served, "/health").body.rfind("ok\n", 0), 0u);
  for (const char* control : {"/control/clock", "/control/log", "/control/registrations"})
    EXPECT_EQ(Get(served, control).status, 404) << control;
  EXPECT_EQ(Post(served, "/control/script", "path=/iphone8/detailed.php&answer=drop").status, 404);
  // The IPv6 loopback, named in brackets in the first line.
  Server_Process v6({"--listen", "::1"});
  const std::string marker = "listening on http://[::1]:";
  std::size_t at = v6.First_Line().find(marker);
  ASSERT_NE(at, std::string::npos) << v6.First_Line();
  httplib::Client c("::1", std::atoi(v6.First_Line().c_str() + at + marker.size()));
  auto health = c.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->body.rfind("ok\n", 0), 0u);
  // Only numeric addresses: a name or anything else is refused before the server starts.
  for (const char* bad : {"localhost; rm -rf /", "localhost", "127.0.0.256", "", "::1%lo;x"}) {
    SCOPED_TRACE(bad);
    Server_Process refused({"--listen", bad});
    EXPECT_EQ(refused.Port(), 0);
    EXPECT_EQ(refused.First_Line().find("listening"), std::string::npos);
  }
}

}  // namespace
