// The line by which the program's own server names its address and its kind of weather.
#include "platform/services/BundledServer.h"

#include <gtest/gtest.h>

namespace {

// Checks how the program reads its server's first line of output and what it reports when a server
// fails to start. The first test feeds sample lines to the static parser, which returns success
// and fills in a base address and a weather flag. The second runs real start attempts on one
// server object and expects an error text and no running process after each.
TEST(BundledServer, TheFirstLineNamesTheBaseAndTheSource) {
  // A base keeps its scheme, host and port, brackets of an IPv6 host included; a port that is
  // missing or has a letter in it, as in "80x", refuses the line.
  struct Case {
    const char* line;
    bool ok;
    const char* base;
    bool synthetic;
  } cases[] = {
      {"cirrodyne-server listening on http://127.0.0.1:41234 (36552 cities, synthetic weather)",
       true, "http://127.0.0.1:41234", true},
      {"cirrodyne-server listening on http://127.0.0.1:8418 (36552 cities, live weather)", true,
       "http://127.0.0.1:8418", false},
      {"cirrodyne-server listening on http://[::1]:8418 (10 cities, live weather)", true,
       "http://[::1]:8418", false},
      {"cirrodyne-server listening on http://127.0.0.1:99", true, "http://127.0.0.1:99", true},
      {"cirrodyne-server: cannot listen on 127.0.0.1:0", false, "", true},
      {"cirrodyne-server listening on http://127.0.0.1: (1 cities, live weather)", false, "", true},
      {"cirrodyne-server listening on http://127.0.0.1:80x (1 cities)", false, "", true},
      {"cirrodyne-server listening on ftp://127.0.0.1:80 (1 cities)", false, "", true},
      {"", false, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string base;
    // Starting from true means the live rows pass only if the parser writes false; the row that
    // ends after port 99 names no weather and expects true.
    bool synthetic = true;
    EXPECT_EQ(platform::BundledServer::parseFirstLine(c.line, base, synthetic), c.ok);
    // For a refused line only the return value is compared, so the base and flag in those rows are
    // never checked.
    if (!c.ok) continue;
    EXPECT_EQ(base, c.base);
    EXPECT_EQ(synthetic, c.synthetic);
  }
}

TEST(BundledServer, AProgramThatNamesNoAddressLeavesNothingRunning) {
  platform::BundledServer server;
  std::string error;
  // /bin/true ends at once without a word; a missing program cannot be started.
  EXPECT_FALSE(server.start("/bin/true", {}, 10, error));
  EXPECT_NE(error.find("stopped before it listened"), std::string::npos) << error;
  EXPECT_FALSE(server.running());
  // The same object is started again, so a failed start has to leave it usable.
  EXPECT_FALSE(server.start("/nonexistent/cirrodyne-server", {}, 10, error));
  EXPECT_NE(error.find("cannot start /nonexistent/cirrodyne-server"), std::string::npos) << error;
  EXPECT_FALSE(server.running());
}

}  // namespace
