// Frame names, radar areas, cache names and their safety, age rules, addresses, the marker and
// the preview tiles: the pure rules of the satellite subsystem.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/Config.h"
#include "satellite/Satellite.h"
#include "satellite/Satellite_Preview.h"

// Frames count from 1, the oldest, to 5, the latest, whose name has no age in it. Without a
// position the radar name is the general one; with a position it carries the area's name, here
// Canada for (60, -100).
TEST(SatelliteNames, FramesOneToFiveAndNothingElse) {
  const char* satellite[] = {"Satellite_Map_8_hours", "Satellite_Map_6_hours",
                             "Satellite_Map_4_hours", "Satellite_Map_2_hours", "Satellite_Map"};
  const char* radar[] = {"Radar_Map_120_minutes", "Radar_Map_90_minutes", "Radar_Map_60_minutes",
                         "Radar_Map_30_minutes", "Radar_Map"};
  const char* request[] = {"Radar_Canada-v3_120_minutes", "Radar_Canada-v3_90_minutes",
                           "Radar_Canada-v3_60_minutes", "Radar_Canada-v3_30_minutes",
                           "Radar_Canada-v3"};
  for (int frame = 1; frame <= 5; ++frame) {
    EXPECT_EQ(Satellite::Get_File_Name_Satellite(frame), satellite[frame - 1]);
    EXPECT_EQ(Satellite::Get_File_Name_Radar(frame), radar[frame - 1]);
    EXPECT_EQ(Satellite::Get_File_Name_Radar(frame, 60, -100), request[frame - 1]);
  }
  // Numbers outside 1 to 5 give no name at all instead of the nearest frame's, with or without a
  // position.
  for (int frame : {0, 6, -1}) {
    EXPECT_FALSE(Satellite::Get_File_Name_Satellite(frame));
    EXPECT_FALSE(Satellite::Get_File_Name_Radar(frame));
    EXPECT_FALSE(Satellite::Get_File_Name_Radar(frame, 45, -100));
  }
  // The frame is valid here, but the position lies in no radar area.
  EXPECT_FALSE(Satellite::Get_File_Name_Radar(5, 30, 10));
}

TEST(SatelliteNames, RadarAreasInTheirOrderWithInclusiveBounds) {
  struct Case {
    // An area is tested at two opposite corners, which pins all four of its sides. Germany holds
    // (45.5, 2) and (56, 19), while 45.4, 56.1, 1.9 and 19.1 each fall just outside. No area is an
    // empty optional, not an empty name.
    float lat, lon;
    std::optional<std::string> country;
  } cases[] = {
      {45, -100, "USA"},  // in the USA box and the Canada box: USA is tested first
      {60, -100, "Canada"},
      {-33.9f, 151.2f, "Australia"},
      {-44.5f, 106, "Australia"},
      {-6, 161, "Australia"},
      {22, -126, "USA"},
      {52, -66, "USA"},
      {70, -52, "Canada"},
      {30, 10, std::nullopt},
      {55.74f, 37.58f, std::nullopt},
      {-45, 120, std::nullopt},
      {71, -100, std::nullopt},
      {21.9f, -100, std::nullopt},
      // Deutscher Wetterdienst's composite: Berlin, the corners and just outside each side.
      {52.52f, 13.40f, "Germany"},
      {45.5f, 2, "Germany"},
      {56, 19, "Germany"},
      {45.4f, 10, std::nullopt},
      {56.1f, 10, std::nullopt},
      {50, 1.9f, std::nullopt},
      {50, 19.1f, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Satellite::Get_Country_Name(c.lat, c.lon), c.country) << c.lat << ", " << c.lon;
}

TEST(SatelliteNames, CacheNamesStayInsideTheDocumentsFolder) {
  // Letters, digits, hyphens and underscores pass through unchanged, so ordinary codes stay
  // readable in the file name.
  EXPECT_EQ(Satellite::Cache_File_Name("Satellite_Map", "24384"), "Satellite_Map_24384.jpg");
  EXPECT_EQ(Satellite::Cache_File_Name("Radar_Map_30_minutes", "ab-C_9"),
            "Radar_Map_30_minutes_ab-C_9.jpg");
  EXPECT_FALSE(Satellite::Cache_File_Name("Satellite_Map", ""));
  EXPECT_FALSE(Satellite::Cache_File_Name("", "24384"));
  // These codes are encoded, not refused: each still gives a name. The explicit length of 3 keeps
  // the zero byte in the string, which would otherwise end after "a".
  for (const std::string& code :
       std::vector<std::string>{"../../etc/passwd", "/tmp/x", "a/b", "..", "1&lat=2", "x\\y", "a b",
                                std::string("a\0b", 3), "%2F", "\xC3\xA9"}) {
    std::optional<std::string> name = Satellite::Cache_File_Name("Satellite_Map", code);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->find('/'), std::string::npos) << *name;
    EXPECT_EQ(name->find(".."), std::string::npos) << *name;
    EXPECT_EQ(name->find('\0'), std::string::npos);
    EXPECT_EQ(name->find('&'), std::string::npos);
    EXPECT_EQ(name->find('\\'), std::string::npos);
    // The fixed start and ending must survive, so that no code can change which kind of file is
    // named.
    EXPECT_EQ(name->rfind("Satellite_Map_", 0), 0u);
    EXPECT_EQ(name->substr(name->size() - 4), ".jpg");
  }
  // Different codes never share a file.
  EXPECT_NE(Satellite::Cache_File_Name("M", "a/b"), Satellite::Cache_File_Name("M", "a%2Fb"));
  // The slash becomes %2F. A percent sign in a code must be encoded too, or the codes "a/b" and
  // "a%2Fb" would both end up as this name.
  EXPECT_EQ(Satellite::Cache_File_Name("M", "a/b"), "M_a%2Fb.jpg");
}

// The limit is inclusive: a frame exactly 3600 seconds old is still fresh, and one second more
// makes it stale.
TEST(SatelliteNames, FrameAgeRule) {
  const double now = 1e9;
  EXPECT_FALSE(Satellite::Is_Fresh(-1, now));
  EXPECT_TRUE(Satellite::Is_Fresh(now, now));
  EXPECT_TRUE(Satellite::Is_Fresh(now - 3600, now));
  EXPECT_FALSE(Satellite::Is_Fresh(now - 3601, now));
  EXPECT_FALSE(Satellite::Is_Fresh(0, now));  // an absent stamp reads as 0
}

// The ring closes at both ends: after 5 comes 1, not 6, and before 1 comes 5, not 0, since neither
// 0 nor 6 names a frame.
TEST(SatelliteNames, FramesWrapAround) {
  int expected_next[] = {2, 3, 4, 5, 1};
  int expected_previous[] = {5, 1, 2, 3, 4};
  for (int s = 1; s <= 5; ++s) {
    EXPECT_EQ(Satellite::Next_State(s), expected_next[s - 1]);
    EXPECT_EQ(Satellite::Previous_State(s), expected_previous[s - 1]);
  }
}

TEST(SatelliteNames, Addresses) {
  // The configuration is shared by the whole process, so it is copied here and put back on the
  // last line. The checks between are EXPECT and not ASSERT, because a failed ASSERT would return
  // early and leave the example servers in place for later tests.
  platform::Config saved = platform::config();
  platform::config().sat_server = "http://sat.example/sat/";
  platform::config().radar_server = "http://radar.example/radar/";
  // For satellite frames (kind 0) the latitude is sent with its sign reversed, 55.75 as -55.75;
  // radar frames (kind 1) keep it. Both coordinates have two decimals, and the last argument
  // selects the HD script.
  EXPECT_EQ(
      Satellite::Frame_Address(0, 5, 55.75f, 37.58f, false),
      "http://sat.example/sat/show_satellite.php?image_name=Satellite_Map&lat=-55.75&long=37.58");
  EXPECT_EQ(Satellite::Frame_Address(0, 1, -33.87f, 151.21f, true),
            "http://sat.example/sat/show_satellite_HD.php?image_name=Satellite_Map_8_hours"
            "&lat=33.87&long=151.21");
  EXPECT_EQ(Satellite::Frame_Address(1, 4, 40.7f, -74.0f, false),
            "http://radar.example/radar/show_radar_USA.php?image_name=Radar_USA-v3_30_minutes"
            "&lat=40.70&long=-74.00");
  EXPECT_EQ(Satellite::Frame_Address(1, 5, -33.87f, 151.21f, true),
            "http://radar.example/radar/show_radar_Australia_HD.php?image_name=Radar_Australia-v3"
            "&lat=-33.87&long=151.21");
  EXPECT_FALSE(Satellite::Frame_Address(1, 5, 30, 10, false));  // no radar outside the areas
  EXPECT_FALSE(Satellite::Frame_Address(0, 6, 30, 10, false));
  platform::config() = saved;
}

// Near the poles the marker keeps its own x and only y is worked out; elsewhere it goes to the
// fixed point (148, 102). The limit depends on the scale: 90 - 18 = 72 at scale 1 and 90 - 36 = 54
// at scale 2. So latitude 60 is moved at scale 2, to 99 - 12 = 87, but not at scale 1. The
// marker's own y of 20 appears in no result.
TEST(SatelliteNames, MarkerPositions) {
  const platform::Rect marker{10, 20, 24, 24};
  struct Case {
    float lat;
    double scale;
    double x, y;
  } cases[] = {
      {80, 2, 10, 43.5 - 12},  // (55 + 32) * 0.5 - height / 2
      {80, 1, 10, 43.5 - 12},  // above 90 - 18 on a scale-1 screen too
      {60, 2, 10, 99 - 12},    // above 90 - 36: (166 + 32) * 0.5
      {60, 1, 148, 102},      {50, 2, 148, 102}, {-80, 1, 10, (-55 + 432) * 0.5 - 12},
      {-60, 1, 148, 102},  // not below 18 - 90
      {0, 1, 148, 102},
  };
  for (const Case& c : cases) {
    platform::Rect r = Satellite::Marker_Frame(marker, c.lat, c.scale);
    EXPECT_DOUBLE_EQ(r.x, c.x) << c.lat << " scale " << c.scale;
    EXPECT_DOUBLE_EQ(r.y, c.y) << c.lat << " scale " << c.scale;
    EXPECT_EQ(r.width, 24);
    EXPECT_EQ(r.height, 24);
  }
}

// The counterpart of the frame age rule, with the same boundary: at exactly 3600 seconds the
// preview is not yet due, and at 3601 it is.
TEST(PreviewRules, DueOnceAnHour) {
  const double now = 1e9;
  EXPECT_TRUE(Satellite_Preview::Is_Due(-1, now));
  EXPECT_FALSE(Satellite_Preview::Is_Due(now - 3599, now));
  EXPECT_FALSE(Satellite_Preview::Is_Due(now - 3600, now));
  EXPECT_TRUE(Satellite_Preview::Is_Due(now - 3601, now));
}

TEST(PreviewRules, FourStripsPerScale) {
  auto one = Satellite_Preview::Tiles(1);
  auto two = Satellite_Preview::Tiles(2);
  // These stop the test if a strip is missing, as the loop below indexes all four without
  // checking.
  ASSERT_EQ(one.size(), 4u);
  ASSERT_EQ(two.size(), 4u);
  // Three strips of 160 and a last one of 154 make 480 + 154 = 634. At scale 2 positions and sizes
  // double, so the last strip starts at 960 and is 308 wide, ending at 1268.
  const double x1[] = {0, 160, 320, 480}, w1[] = {160, 160, 160, 154};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(one[i].name, "Satellite_Preview_" + std::to_string(i + 1) + ".png");
    EXPECT_EQ(two[i].name, "Satellite_Preview_" + std::to_string(i + 1) + "@2x.png");
    EXPECT_EQ(one[i].rect.x, x1[i]);
    EXPECT_EQ(one[i].rect.width, w1[i]);
    EXPECT_EQ(one[i].rect.height, 317);
    EXPECT_EQ(two[i].rect.x, 2 * x1[i]);
    EXPECT_EQ(two[i].rect.width, 2 * w1[i]);
    EXPECT_EQ(two[i].rect.height, 634);
  }
  // The strips cover the map exactly.
  EXPECT_EQ(one[3].rect.x + one[3].rect.width, 634);
  EXPECT_EQ(two[3].rect.x + two[3].rect.width, 1268);
}
