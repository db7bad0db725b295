// The program's own server: the line by which it names its address and its kind of weather, and
// what it answers once it has.
#include "platform/services/BundledServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/Temp_Folder.h"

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

// The window asks its own server for the weather as soon as the server names its address: the
// first answers then are whole, for each kind of question the first update asks.
TEST(BundledServer, TheOwnServerAnswersTheWeatherAsSoonAsItNamesItsAddress) {
  std::string program = platform::bundledServerProgram();
  ASSERT_FALSE(program.empty());
  platform::BundledServer server;
  std::string error;
  ASSERT_TRUE(server.start(program, {"--source", "synthetic"}, 60, error)) << error;
  ASSERT_EQ(server.base().rfind("http://127.0.0.1:", 0), 0u) << server.base();
  httplib::Client client(server.base());
  const char* form = "application/x-www-form-urlencoded";
  for (const char* path : {"/iphone8/detailed.php", "/iphone8/expanded_15.php"}) {
    auto r = client.Post(path, "city=24384&lang=en", form);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 200) << path;
    EXPECT_EQ(r->body.rfind("[START]\r\nNew York\r\n", 0), 0u) << path << ": " << r->body;
  }
  auto unknown = client.Post("/iphone8/detailed.php", "city=7445&lang=en", form);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->body.find("New York"), std::string::npos);
}

// A city table the server cannot serve from stops it before it names an address, with the fault
// on standard error, as the person who started the window sees it.
TEST(BundledServer, AServerWhoseCityTableIsBrokenSaysSoAndLeavesNothingRunning) {
  std::string program = platform::bundledServerProgram();
  ASSERT_FALSE(program.empty());
  std::string dir = test_support::Make_Temp_Folder("cirrodyne-broken-table");
  {
    std::ofstream out(dir + "/cities.tsv");
    out << "1\tA\tR\tC\t1.5\t2.5\t10\tEurope/Paris\t\n2\tB\tR\tC\tnorth\t2.5\t10\tZ\n";
  }
  std::string said = dir + "/stderr";
  int saved = dup(2);
  int to = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(to, 0);
  dup2(to, 2);
  close(to);
  platform::BundledServer server;
  std::string error;
  bool started = server.start(program, {"--source", "synthetic", "--data", dir}, 60, error);
  dup2(saved, 2);
  close(saved);
  EXPECT_FALSE(started);
  EXPECT_NE(error.find("stopped before it listened"), std::string::npos) << error;
  EXPECT_FALSE(server.running());
  std::ifstream in(said);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("cities.tsv line 2 is malformed"), std::string::npos) << text.str();
  std::filesystem::remove_all(dir);
}

}  // namespace
