// The command line: every option, and the errors that stop the start.
#include <gtest/gtest.h>

#include "platform/Options.h"

using platform::Config;
using platform::ParsedOptions;
using platform::parseOptions;

namespace {

// Feeds argument lists to parseOptions and compares the configuration, the flags for named servers
// and the error text that come back. Every call starts from an empty base configuration, so the
// results depend on the arguments alone and no test needs an Application or a server. An accepted
// line leaves error empty; a refused one carries the exact sentence the user is to read. Values
// that depend on other options, such as the picture servers and the location, are tried with the
// options in different orders.
TEST(Options, EveryOptionLandsInTheConfiguration) {
  auto p = parseOptions({"--drive",
                         "--data-dir",
                         "/tmp/d",
                         "--server",
                         "http://127.0.0.1:9/",
                         "--sat-server",
                         "http://127.0.0.1:9/sat",
                         "--radar-server",
                         "http://127.0.0.1:9/radar/",
                         "--lang",
                         "pt-PT",
                         "--screen",
                         "568",
                         "--scale",
                         "2",
                         "--location",
                         "48.85,2.35",
                         "--clock",
                         "1700000000",
                         "--tz",
                         "Europe/Paris"},
                        {});
  // Stops here on a refused line, since the fields below mean little without a clean parse.
  ASSERT_EQ(p.error, "");
  EXPECT_TRUE(p.config.drive);
  EXPECT_EQ(p.config.data_dir, "/tmp/d");
  // The three addresses end differently: the application server loses its closing slash, while the
  // picture servers end in exactly one, added to /sat and kept on /radar/.
  EXPECT_EQ(p.config.server, "http://127.0.0.1:9");
  EXPECT_EQ(p.config.sat_server, "http://127.0.0.1:9/sat/");
  EXPECT_EQ(p.config.radar_server, "http://127.0.0.1:9/radar/");
  EXPECT_EQ(p.config.lang, "pt-PT");
  EXPECT_EQ(p.config.screen_height, 568);
  EXPECT_EQ(p.config.scale, 2);
  EXPECT_EQ(p.config.location, "48.85,2.35");
  EXPECT_EQ(p.config.clock, 1700000000);
  EXPECT_EQ(p.config.tz, "Europe/Paris");
}

// With only --server given, the picture addresses are built from it by appending /sat/ and
// /radar/.
TEST(Options, ThePictureServersFollowTheApplicationServerUnlessNamed) {
  auto p = parseOptions({"--server", "http://127.0.0.1:7000"}, {});
  EXPECT_EQ(p.config.sat_server, "http://127.0.0.1:7000/sat/");
  EXPECT_EQ(p.config.radar_server, "http://127.0.0.1:7000/radar/");
  // The satellite address comes before --server on purpose: the later option must not overwrite
  // it, yet the radar address, which nobody named, still follows the server.
  auto q = parseOptions(
      {"--sat-server", "https://sat.example/x", "--server", "http://127.0.0.1:7000"}, {});
  EXPECT_EQ(q.config.sat_server, "https://sat.example/x/");
  EXPECT_EQ(q.config.radar_server, "http://127.0.0.1:7000/radar/");
}

TEST(Options, WithoutAServerTheProgramStartsItsOwnOfTheChosenSource) {
  auto p = parseOptions({"--source", "live", "--sat-server", "http://127.0.0.1:9/s"}, {});
  ASSERT_EQ(p.error, "");
  // The given flags tell a named address from a derived or default one, which the address strings
  // alone cannot show.
  EXPECT_FALSE(p.server_given);
  EXPECT_TRUE(p.sat_given);
  EXPECT_FALSE(p.radar_given);
  EXPECT_EQ(p.config.source, "live");
  EXPECT_TRUE(parseOptions({"--server", "http://127.0.0.1:9"}, {}).server_given);
  // An unnamed source stays empty rather than turning into one of the accepted words.
  EXPECT_EQ(parseOptions({}, {}).config.source, "");
}

// The window asks the desktop where it is unless told otherwise; the driver asks it only when
// told, so that a driven run never depends on the machine.
TEST(Options, TheLocationSourceDependsOnTheModeUnlessGiven) {
  struct Case {
    std::vector<std::string> args;
    std::string location;
  } cases[] = {
      {{}, "geoclue"},
      {{"--inspect"}, "geoclue"},
      {{"--drive"}, Config{}.location},
      {{"--drive", "--location", "geoclue"}, "geoclue"},
      {{"--location", "off"}, "off"},
      {{"--location", "48.85,2.35", "--drive"}, "48.85,2.35"},
  };
  // The last case puts --drive after --location, so the mode's default must not replace a location
  // already given.
  for (auto& c : cases) {
    ParsedOptions p = parseOptions(c.args, {});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.config.location, c.location) << ::testing::PrintToString(c.args);
  }
  EXPECT_EQ(parseOptions({}, {}).config.location_timeout, 30);
  // Fractions of a second are accepted, so the timeout is not a whole number.
  EXPECT_EQ(parseOptions({"--location-timeout", "2.5"}, {}).config.location_timeout, 2.5);
}

// The timeout cases mark its range: 0 and 1e9 are refused like a word is, with 3600 as the upper
// end. Latitude 95 is a well-formed number but lies beyond 90 degrees.
TEST(Options, BadValuesAreRefusedWithAReason) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--screen", "600"}, "--screen is 480 or 568"},
      {{"--scale", "3"}, "--scale is 1 or 2"},
      {{"--location", "95,0"}, "--location is LAT,LON in degrees, off or geoclue"},
      {{"--location", "here"}, "--location is LAT,LON in degrees, off or geoclue"},
      {{"--location-timeout", "0"}, "--location-timeout is a number of seconds up to 3600"},
      {{"--location-timeout", "soon"}, "--location-timeout is a number of seconds up to 3600"},
      {{"--location-timeout", "1e9"}, "--location-timeout is a number of seconds up to 3600"},
      {{"--server", "file:///etc"}, "--server needs an http:// or https:// address"},
      {{"--clock", "soon"}, "--clock needs seconds since 1970"},
      {{"--lang"}, "option --lang needs a value"},
      {{"--frobnicate", "1"}, "unknown option --frobnicate"},
      {{"--source", "real"}, "--source is synthetic, live or auto"},
      {{"--server", "http://127.0.0.1:9", "--source", "live"},
       "--source chooses the weather of the server cirrodyne starts, not of --server"},
      {{"stray"}, "unexpected argument 'stray'"},
  };
  // Messages are compared whole, so a change of wording in the parser must be made here too.
  // Printing the first argument requires each case to have at least one.
  for (auto& c : cases) EXPECT_EQ(parseOptions(c.args, {}).error, c.error) << c.args[0];
  EXPECT_EQ(parseOptions({"--location", "off"}, {}).config.location, "off");
  // There is no window-less mode on the real clock: the driver is the one run without a window.
  EXPECT_FALSE(parseOptions({"--headless"}, {}).error.empty());
  EXPECT_EQ(parseOptions({"--headless", "1"}, {}).error, "unknown option --headless");
}

}  // namespace
