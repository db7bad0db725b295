// What the server a window starts maps of its libraries: libcurl and cairo only once a call needs
// them, read from the running server's /proc/PID/maps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "server/Server_Process.h"
#include "support/Fake_Upstream.h"
#include "support/Temp_Folder.h"

using namespace server_test;
using fake_upstream::Fake_Upstream;

namespace {

const std::string Common = "&device_name=Test&owner_id=4&device_id=iPhn&units=F&debug=";
const char* const Satellite =
    "/sat/show_satellite.php?image_name=Satellite_Map&lat=40.71&long=-74.01";

bool Maps(const Server_Process& s, const std::string& library) {
  std::ifstream in("/proc/" + std::to_string(s.Pid()) + "/maps");
  std::stringstream maps;
  maps << in.rdbuf();
  EXPECT_FALSE(maps.str().empty());
  return maps.str().find("/" + library) != std::string::npos;
}

// The cities a window keeps, asked for as it asks: their 48 hours and their 15 days.
void Ask_For_Kept_Cities(const Server_Process& s) {
  for (const char* city : {"24384", "74456", "182231"})
    for (const char* path : {"/iphone8/detailed.php", "/iphone8/expanded_15.php"}) {
      Answer a = Post(s, path, std::string("city=") + city + "&lang=en" + Common);
      EXPECT_EQ(a.status, 200) << path << " " << city;
      EXPECT_EQ(a.body.rfind("[START]\r\n", 0), 0u) << path << " " << city;
    }
}

TEST(LoadedLibraries, TheWindowsOwnServerMapsNeitherLibcurlNorCairoForItsCitiesAndPictures) {
  std::string cache = test_support::Make_Temp_Folder("cirrodyne-loaded");
  ASSERT_FALSE(cache.empty());
  // Port 9 on loopback: nothing listens there, so --source auto stays on synthetic weather.
  const std::string offline = "http://127.0.0.1:9";
  struct Case {
    const char* source;
    std::vector<std::string> more;
  } const cases[] = {
      {"synthetic", {}},
      {"auto", {"--upstream", offline, "--imagery", offline, "--geocoder", offline}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::vector<std::string> args = {"--listen",  "127.0.0.1",   "--no-controls",
                                     "--threads", "16",          "--source",
                                     c.source,    "--cache-dir", cache + "/" + c.source};
    args.insert(args.end(), c.more.begin(), c.more.end());
    Server_Process s(args);
    ASSERT_NE(s.Port(), 0) << s.First_Line();
    Ask_For_Kept_Cities(s);
    EXPECT_FALSE(Maps(s, "libcurl"));
    EXPECT_FALSE(Maps(s, "libcairo"));
    Answer picture = Get(s, Satellite);
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.body.rfind("\xFF\xD8", 0), 0u) << "a JPEG";
    EXPECT_FALSE(Maps(s, "libcurl"));
  }
  std::filesystem::remove_all(cache);
}

TEST(LoadedLibraries, LibcurlAndCairoAreLoadedByTheFirstCallThatNeedsThem) {
  std::string cache = test_support::Make_Temp_Folder("cirrodyne-loaded");
  ASSERT_FALSE(cache.empty());
  Fake_Upstream upstream;
  Server_Process s({"--source", "live", "--upstream", upstream.Base(), "--imagery", upstream.Base(),
                    "--cache-dir", cache, "--clock", std::to_string(Fixed_Clock), "--freeze"});
  ASSERT_NE(s.Port(), 0) << s.First_Line();
  EXPECT_FALSE(Maps(s, "libcurl"));
  Answer weather = Post(s, "/iphone8/detailed.php", "city=24384&lang=en" + Common, 20000);
  EXPECT_EQ(weather.body.rfind("[START]\r\nNew York\r\n", 0), 0u) << weather.body.substr(0, 80);
  EXPECT_EQ(upstream.Calls("forecast"), 1);
  EXPECT_TRUE(Maps(s, "libcurl"));
  // Its GnuTLS build: GnuTLS is mapped already, OpenSSL would come on top.
  EXPECT_TRUE(Maps(s, "libcurl-gnutls"));
  EXPECT_FALSE(Maps(s, "libssl"));
  EXPECT_FALSE(Maps(s, "libcairo"));
  // The source's frame is a PNG, read with cairo and laid over the map.
  Answer picture =
      Get(s, "/sat/show_satellite.php?image_name=Satellite_Map_2_hours&lat=40.71&long=-74.01");
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.body.rfind("\xFF\xD8", 0), 0u) << "a JPEG";
  EXPECT_GT(upstream.Calls("wms"), 0);
  EXPECT_TRUE(Maps(s, "libcairo"));
  std::filesystem::remove_all(cache);
}

// A call to an upstream given by its numeric address that refuses it ends without libcurl, as
// libcurl would end it: the same answer, the same line in the log. A host name goes to libcurl.
TEST(LoadedLibraries, AnUpstreamThatRefusesIsAnsweredAsLibcurlWouldAnswerIt) {
  std::string cache = test_support::Make_Temp_Folder("cirrodyne-loaded");
  ASSERT_FALSE(cache.empty());
  struct Case {
    const char* upstream;
    bool loads_libcurl;
  } const cases[] = {{"http://127.0.0.1:9", false}, {"http://localhost:9", true}};
  std::vector<std::string> answers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upstream);
    std::string folder = cache + "/" + std::to_string(answers.size());
    std::filesystem::create_directories(folder);
    {
      Server_Process s({"--source", "live", "--upstream", c.upstream, "--cache-dir", folder + "/c",
                        "--clock", std::to_string(Fixed_Clock), "--freeze"},
                       folder + "/server.log");
      ASSERT_NE(s.Port(), 0) << s.First_Line();
      answers.push_back(Post(s, "/iphone8/detailed.php", "city=24384&lang=en" + Common).body);
      EXPECT_EQ(Maps(s, "libcurl"), c.loads_libcurl);
    }
    std::ifstream in(folder + "/server.log");
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Couldn't connect to server"), std::string::npos) << log;
  }
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_FALSE(answers[0].empty());
  EXPECT_EQ(answers[0], answers[1]);
  std::filesystem::remove_all(cache);
}

}  // namespace
