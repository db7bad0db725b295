// Tests of the server's fault scripts, canned bodies, request log and pictures.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>

#include "server/Server_Process.h"

using namespace server_test;

namespace {

const std::string Detailed_Path = "/iphone8/detailed.php";

// Queues scripted answers for one path, one answer field each, in the order given. ASSERT_EQ works
// only in a function returning void and leaves only this helper, so after a refused script the
// calling test still runs on and its later expectations fail.
void Script(const Server_Process& s, const std::string& path,
            const std::vector<std::string>& answers) {
  // Answers carry characters such as &, = and line breaks, which would split or garble the form
  // body if sent unescaped.
  std::string body = "path=" + Escape(path);
  for (const auto& a : answers) body += "&answer=" + Escape(a);
  auto r = Post(s, "/control/script", body);
  ASSERT_EQ(r.status, 200) << r.body;
}

// Walks from lead byte to lead byte and checks the shape of each sequence: its length and its
// continuation bytes. An empty string counts as valid.
bool Valid_Utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the sequence length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >> 4 is
    // 14, so 3; 0xF0 >> 3 is 30, so 4. A stray continuation byte such as 0x80 matches none of them
    // and gives 0.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Refusing a sequence that runs past the end must come before the loop below, which reads up
    // to s[i + n - 1].
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST(ServerFaults, EachKindThenNormalAnswersAgain) {
  Server_Process server({"--clock", std::to_string(Fixed_Clock), "--freeze"});
  // Taken before the script is set, so it uses up none of the scripted answers; the frozen clock
  // lets later bodies be compared with it byte for byte.
  const std::string normal = Post(server, Detailed_Path, "city=24384").body;
  ASSERT_EQ(Fields(normal).size(), 121u);
  // Each request to the path takes the next answer, so the posts below must stay in the order of
  // this list. Adding or removing one shifts every expectation after it.
  Script(server, Detailed_Path,
         {"drop", "status:500:<html>Server error</html>", "garbage:300", "invalid_utf8", "cut:40",
          "length:100", "length:-10", "out_of_date:http://example.invalid/new", "no_data",
          "body:[START]\r\n7", "empty", "ok"});

  auto drop = Post(server, Detailed_Path, "city=24384");
  // libcurl reports this when the connection closes before a single byte of the response has come.
  EXPECT_EQ(drop.error, CURLE_GOT_NOTHING);
  auto error_page = Post(server, Detailed_Path, "city=24384");
  EXPECT_EQ(error_page.status, 500);
  EXPECT_EQ(error_page.body, "<html>Server error</html>");
  EXPECT_EQ(Post(server, Detailed_Path, "city=24384").body.size(), 300u);
  auto bad = Post(server, Detailed_Path, "city=24384");
  EXPECT_EQ(bad.error, CURLE_OK);
  EXPECT_FALSE(Valid_Utf8(bad.body));
  auto cut = Post(server, Detailed_Path, "city=24384");
  // Fewer bytes came than Content-Length declared; libcurl still hands over those that arrived,
  // here the first 40.
  EXPECT_EQ(cut.error, CURLE_PARTIAL_FILE);
  EXPECT_EQ(cut.body, normal.substr(0, 40));
  auto longer = Post(server, Detailed_Path, "city=24384");
  // The number in a length answer is added to the true length: with 100 the whole body arrives,
  // but the client goes on expecting 100 bytes more.
  EXPECT_EQ(longer.error, CURLE_PARTIAL_FILE);
  EXPECT_EQ(longer.body, normal);
  auto shorter = Post(server, Detailed_Path, "city=24384");
  // With -10 the client stops at the declared length and sees no error, so only the body, ten
  // bytes short, shows the loss.
  EXPECT_EQ(shorter.error, CURLE_OK);
  EXPECT_EQ(shorter.body, normal.substr(0, normal.size() - 10));
  EXPECT_EQ(Post(server, Detailed_Path, "city=24384").body,
            "[OUT_OF_DATE]\r\nhttp://example.invalid/new");
  EXPECT_EQ(Post(server, Detailed_Path, "city=24384").body, "[START]\r\n-1");
  EXPECT_EQ(Post(server, Detailed_Path, "city=24384").body, "[START]\r\n7");
  auto empty = Post(server, Detailed_Path, "city=24384");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, "");
  EXPECT_EQ(Post(server, Detailed_Path, "city=24384").body, normal);  // "ok"
  EXPECT_EQ(Post(server, Detailed_Path, "city=24384").body, normal);  // script used up
  // Other paths were never affected.
  EXPECT_EQ(Fields(Post(server, "/iphone8/expanded_15.php", "city=24384").body).size(), 182u);
}

TEST(ServerFaults, HangOutlastsTheClientAndResetEndsIt) {
  Server_Process server;
  // The first hang is for the request that times out; the second is there to be forgotten by the
  // reset, or the last request of the test would get it instead of a normal answer.
  Script(server, Detailed_Path, {"hang:30", "hang:30"});
  auto hung = Post(server, Detailed_Path, "city=24384", 500);
  EXPECT_EQ(hung.error, CURLE_OPERATION_TIMEDOUT);
  // A reset frees the hanging answer and forgets the rest of the script.
  Post(server, "/control/reset", "");
  auto next = Post(server, Detailed_Path, "city=24384", 5000);
  EXPECT_EQ(next.error, CURLE_OK);
  EXPECT_EQ(Fields(next.body).size(), 121u);
}

TEST(ServerFaults, RejectsUnknownKindsAndPaths) {
  Server_Process server;
  // A kind the server does not know is refused when the script is set, not when the path is next
  // asked; the post after it is refused for naming no path.
  EXPECT_EQ(Post(server, "/control/script", "path=/iphone8/detailed.php&answer=explode").status,
            400);
  EXPECT_EQ(Post(server, "/control/script", "answer=drop").status, 400);
}

TEST(ServerLog, HoldsDecodedParametersUnchanged) {
  Server_Process server;
  // The & and = belong to the value. They travel escaped, and the log must show them inside one
  // parameter, not as separators.
  const std::string device = "Jo's phone & co = 1";
  Post(server, Detailed_Path,
       "city=24384&device_name=" + Escape(device) + "&owner_id=4&push=&units=F");
  Get(server, "/iphone8/unregister_token.php?serial=s%201&owner_id=4");
  std::string log = Get(server, "/control/log").body;
  EXPECT_NE(log.find("\"path\":\"/iphone8/detailed.php\""), std::string::npos) << log;
  EXPECT_NE(log.find("[\"device_name\",\"Jo's phone & co = 1\"]"), std::string::npos) << log;
  // A parameter sent without a value is logged with an empty string, not left out.
  EXPECT_NE(log.find("[\"push\",\"\"]"), std::string::npos) << log;
  EXPECT_EQ(log.find("[\"co \""), std::string::npos) << log;
  // One unbroken piece of the entry is matched, so this also pins the order of the parameters and
  // the decoding of %20 to a space.
  EXPECT_NE(log.find("\"method\":\"GET\",\"path\":\"/iphone8/unregister_token.php\","
                     "\"params\":[[\"serial\",\"s 1\"],[\"owner_id\",\"4\"]]"),
            std::string::npos)
      << log;
  // A reset clears the log as well as the scripts, and neither the reset itself nor the reading of
  // the log leaves an entry.
  Post(server, "/control/reset", "");
  EXPECT_EQ(Get(server, "/control/log").body, "");
}

TEST(ServerFixtures, CannedBodiesByPathAndCity) {
  Server_Process server({"--fixtures", std::string(CIRRODYNE_TEST_DATA) + "/server/fixtures"});
  EXPECT_EQ(Post(server, Detailed_Path, "city=24384").body, "[START]\r\n-1");
  EXPECT_EQ(Post(server, "/iphone8/search.php", "city=zzz").body,
            "[START]\r\n1\r\nTestville\r\n\r\nUSA\r\n42\r\n1.5\r\n2.5");
  // No fixture for this city: the normal answer.
  EXPECT_EQ(Fields(Post(server, Detailed_Path, "city=74456").body).size(), 121u);
  // Names that would leave the fixtures folder are never read.
  EXPECT_EQ(Fields(Post(server, Detailed_Path, "city=..%2F..%2Fany").body).size(), 2u);
}

struct Jpeg_Size {
  int width = 0, height = 0;
};

// Reads only the JPEG header, so a good size does not prove that the pixels decode. Data that is
// no JPEG gives 0 by 0.
Jpeg_Size Decode_Size(const std::string& jpeg) {
  Jpeg_Size s;
  tjhandle h = tjInitDecompress();
  int sub = 0, space = 0;
  if (tjDecompressHeader3(h, reinterpret_cast<const unsigned char*>(jpeg.data()),
                          static_cast<unsigned long>(jpeg.size()), &s.width, &s.height, &sub,
                          &space) != 0)
    s = {};
  tjDestroy(h);
  return s;
}

TEST(ServerPictures, SatelliteRadarAndPreviewAreJpegs) {
  Server_Process server({"--clock", std::to_string(Fixed_Clock), "--freeze"});
  struct Case {
    std::string path;
    int width, height;
  };
  // The satellite paths take the latitude with its sign turned: New York is -40.72 there and 40.72
  // on the radar paths. The HD frames are twice the plain ones each way, 640 by 464 against 320 by
  // 232.
  const Case cases[] = {
      {"/sat/show_satellite.php?image_name=Satellite_Map_8_hours&lat=-40.72&long=-74.00", 320, 232},
      {"/sat/show_satellite_HD.php?image_name=Satellite_Map&lat=-55.74&long=37.58", 640, 464},
      {"/sat/show_satellite_HD.php?image_name=Satellite_Map_2_hours&lat=-89.90&long=179.99", 640,
       464},
      {"/radar/show_radar_USA.php?image_name=Radar_USA-v3_120_minutes&lat=40.72&long=-74.00", 320,
       232},
      {"/radar/show_radar_Canada_HD.php?image_name=Radar_Canada-v3&lat=45.50&long=-73.57", 640,
       464},
      {"/radar/show_radar_Germany.php?image_name=Radar_Germany-v3_60_minutes&lat=52.52&long=13.40",
       320, 232},
      {"/radar/show_radar_Australia.php?image_name=Radar_Australia-v3_30_minutes&lat=-33.87&"
       "long=151.21",
       320, 232},
      {"/sat/show_preview.php", 634, 317},
      {"/sat/show_preview_HD.php", 1268, 634},
  };
  for (const Case& c : cases) {
    auto r = Get(server, c.path);
    ASSERT_EQ(r.error, CURLE_OK) << c.path;
    EXPECT_EQ(r.status, 200) << c.path;
    Jpeg_Size s = Decode_Size(r.body);
    EXPECT_EQ(s.width, c.width) << c.path;
    EXPECT_EQ(s.height, c.height) << c.path;
  }
  // The same frame at the same time is the same picture; older frames differ.
  const std::string now = "/sat/show_satellite.php?image_name=Satellite_Map&lat=-40.72&long=-74";
  EXPECT_EQ(Get(server, now).body, Get(server, now).body);
  EXPECT_NE(Get(server, now).body,
            Get(server,
                "/sat/show_satellite.php?image_name=Satellite_Map_8_hours&lat=-40.72&"
                "long=-74")
                .body);
  // The first three mix an image name with a path of another kind or country. In the last the two
  // agree, but the country is not served.
  for (const char* bad : {"/sat/show_satellite.php?image_name=Radar_Map&lat=1&long=1",
                          "/radar/show_radar_USA.php?image_name=Radar_Canada-v3&lat=1&long=1",
                          "/radar/show_radar_Germany.php?image_name=Radar_USA-v3&lat=1&long=1",
                          "/radar/show_radar_France.php?image_name=Radar_France-v3"})
    EXPECT_EQ(Get(server, bad).status, 404) << bad;
}

struct Rgb_Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  // Rows lie top to bottom, three bytes a pixel, without padding: in a picture 1268 wide, At(2, 1)
  // starts at byte (1268 + 2) * 3 = 3810. Nothing checks the range, so x and y must lie inside the
  // picture.
  const unsigned char* At(int x, int y) const {
    return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
  }
};

// The width and height are set only once the pixels have decoded, so a width of 0 means failure;
// callers check the width before using At.
Rgb_Picture Decode_Rgb(const std::string& jpeg) {
  Rgb_Picture p;
  Jpeg_Size s = Decode_Size(jpeg);
  if (s.width <= 0) return p;
  p.rgb.resize(static_cast<std::size_t>(s.width) * s.height * 3);
  tjhandle h = tjInitDecompress();
  // The pitch of 0 asks TurboJPEG for tightly packed rows, the layout At counts on.
  bool ok = tjDecompress2(h, reinterpret_cast<const unsigned char*>(jpeg.data()),
                          static_cast<unsigned long>(jpeg.size()), p.rgb.data(), s.width, 0,
                          s.height, TJPF_RGB, 0) == 0;
  tjDestroy(h);
  if (!ok) return {};
  p.width = s.width;
  p.height = s.height;
  return p;
}

std::string Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The share of preview pixels whose hue and saturation (brightness left out, so that darkening
// does not count) are those of the world map at the same place: clear sky shows the map.
double Share_Like_Map(const Rgb_Picture& preview, const Rgb_Picture& map) {
  int alike = 0;
  for (int y = 0; y < preview.height; ++y) {
    for (int x = 0; x < preview.width; ++x) {
      const unsigned char* p = preview.At(x, y);
      // Scales to the map's size by whole-number division: for a preview 1268 wide and a map 2000
      // wide, x = 634 reads column 1000. The result stays below the map's width and height.
      const unsigned char* m =
          map.At(x * map.width / preview.width, y * map.height / preview.height);
      // Each channel is taken as a share of the pixel's sum, which removes brightness; the added 1
      // keeps a black pixel from dividing by zero. (100, 50, 50) and its half (50, 25, 25) differ
      // by about 0.005, well under the limit, while grey (100, 100, 100) and blue (20, 40, 140)
      // differ by about 0.73.
      double ps = p[0] + p[1] + p[2] + 1.0, ms = m[0] + m[1] + m[2] + 1.0;
      double d = std::abs(p[0] / ps - m[0] / ms) + std::abs(p[1] / ps - m[1] / ms) +
                 std::abs(p[2] / ps - m[2] / ms);
      if (d < 0.08) ++alike;
    }
  }
  return static_cast<double>(alike) / (static_cast<double>(preview.width) * preview.height);
}

TEST(ServerPictures, GroundComesFromTheWorldMap) {
  const std::string map_file =
      std::string(CIRRODYNE_TEST_DATA) + "/../../resources/pictures/Map_1000_500@2x.jpg";
  Rgb_Picture map = Decode_Rgb(Read_File(map_file));
  ASSERT_EQ(map.width, 2000);
  const std::string clock = std::to_string(Fixed_Clock);
  // Both servers share the frozen clock and differ only in the map, so a gap between their shares
  // comes from the ground.
  Server_Process with_map({"--clock", clock, "--freeze", "--map", map_file});
  // A file that is no JPEG: the land is drawn from the city table instead.
  Server_Process without_map(
      {"--clock", clock, "--freeze", "--map", Server_Data() + "/cities.tsv"});
  Rgb_Picture a = Decode_Rgb(Get(with_map, "/sat/show_preview_HD.php").body);
  Rgb_Picture b = Decode_Rgb(Get(without_map, "/sat/show_preview_HD.php").body);
  ASSERT_EQ(a.width, 1268);
  ASSERT_EQ(b.width, 1268);
  double share_map = Share_Like_Map(a, map), share_fallback = Share_Like_Map(b, map);
  EXPECT_GT(share_map, 0.45);
  // The margin is relative to the fallback: if that scored 0.30, the mapped preview would need
  // more than 0.55.
  EXPECT_GT(share_map, share_fallback + 0.25) << share_fallback;

  // Mean colours of broad regions, clouds and all: the Sahara is sand, the south Pacific blue.
  auto mean = [&](const Rgb_Picture& p, double lat0, double lat1, double lon0, double lon1) {
    std::array<double, 3> sum{};
    int n = 0;
    for (int y = 0; y < p.height; ++y) {
      // The latitude of the row's centre: with 634 rows, row 0 lies at about 89.86 and row 316 at
      // about 0.14. Longitudes are found the same way, from -180 at the left edge.
      double lat = 90 - (y + 0.5) * 180.0 / p.height;
      if (lat < lat0 || lat > lat1) continue;
      for (int x = 0; x < p.width; ++x) {
        double lon = -180 + (x + 0.5) * 360.0 / p.width;
        if (lon < lon0 || lon > lon1) continue;
        for (int c = 0; c < 3; ++c) sum[c] += p.At(x, y)[c];
        ++n;
      }
    }
    // A region that catches no pixel gives zeros instead of a division by zero, and both colour
    // expectations below then fail.
    for (double& v : sum) v /= std::max(n, 1);
    return sum;
  };
  auto sahara = mean(a, 18, 28, -5, 25);
  EXPECT_GT(sahara[0], sahara[2] + 30) << sahara[0] << " " << sahara[1] << " " << sahara[2];
  auto pacific = mean(a, -30, -10, -150, -110);
  EXPECT_GT(pacific[2], pacific[0] * 1.5) << pacific[0] << " " << pacific[1] << " " << pacific[2];

  // Satellite and radar pictures keep working on the fallback land map.
  for (const char* path :
       {"/sat/show_satellite_HD.php?image_name=Satellite_Map&lat=-40.72&long=-74.00",
        "/radar/show_radar_USA.php?image_name=Radar_USA-v3&lat=40.72&long=-74.00"}) {
    auto r = Get(without_map, path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_GT(Decode_Size(r.body).width, 0) << path;
  }
}

TEST(ServerPictures, ScriptsApplyToPicturesToo) {
  Server_Process server;
  const std::string path = "/sat/show_satellite.php";
  // The script names the path without its query, yet applies to the request that carries one. The
  // picture arrives whole and its header decodes; only the declared length is too long.
  Script(server, path, {"length:1000"});
  auto r = Get(server, path + "?image_name=Satellite_Map&lat=0&long=0");
  EXPECT_EQ(r.error, CURLE_PARTIAL_FILE);
  EXPECT_GT(Decode_Size(r.body).width, 0);
}

}  // namespace
