// Requests to the application server over loopback: the body and its encoding, the three
// attempts, empty and error answers, and a request stopped halfway.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include "Weather_Fixture.h"
#include "data/Answer_Limits.h"

using namespace weather_test;
using services_test::LoopbackServer;
using services_test::ReceivedRequest;
using services_test::Responder;

namespace {

// Before anything asks the device service for its name.
const bool device_name_given = [] {
  // The lambda runs during static initialisation, before main and so before a fixture exists. The
  // last argument, 1, makes setenv replace a value inherited from the environment.
  setenv("CIRRODYNE_DEVICE_NAME", Device_Name, 1);
  return true;
}();

class ConnectionTest : public Weather_Fixture {
 protected:
  // The connection belongs to the interface object of the fixture; tests borrow a reference and
  // drive that same object.
  MyConnection& connection() { return *iface_->connection_update; }
  // Takes one entry for an answer handed over: the text, or an empty optional when the request has
  // failed. It is passed by address, so it has to stay alive while a request is open.
  Recorder recorder_;
};

// A map keeps one value per key, so a repeated parameter disappears here. Tests that care about
// repeats must look at the decoded vector.
std::map<std::string, std::string> As_Map(
    const std::vector<std::pair<std::string, std::string>>& v) {
  return {v.begin(), v.end()};
}

}  // namespace

TEST_F(ConnectionTest, TheBodyStartsWithTheCallersPairsAndCarriesTheCommonOnes) {
  ASSERT_TRUE(device_name_given);
  Answer("/iphone8/detailed.php", "[START]");
  connection().Open_URL("detailed.php", Update::City_Param("24384"), &recorder_, 0);
  // The request is already marked busy when Open_URL returns, before the event loop has had a turn
  // to deliver anything.
  EXPECT_TRUE(connection().is_busy());
  Run_Until([&] { return !recorder_.answers.empty(); });
  ASSERT_EQ(recorder_.answers.size(), 1u);
  EXPECT_EQ(recorder_.answers[0], std::optional<std::string>("[START]"));
  EXPECT_FALSE(connection().is_busy());

  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const ReceivedRequest& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/iphone8/detailed.php");
  EXPECT_EQ(r.headers.at("content-type"), "application/x-www-form-urlencoded");
  // With 0 as the last position to try, rfind can match only at the start of the body, so this is
  // a prefix check.
  EXPECT_EQ(r.body.rfind("city=24384&", 0), 0u) << r.body;

  auto pairs = Decode_Form(r.body);
  std::set<std::string> keys;
  // insert reports false in second when the key is already there, which is how a parameter sent
  // twice shows up.
  for (const auto& [k, v] : pairs) EXPECT_TRUE(keys.insert(k).second) << "twice: " << k;
  EXPECT_EQ(keys, (std::set<std::string>{"city", "device_name", "serial", "model", "version",
                                         "owner_id", "device_id", "lang", "app_name", "push",
                                         "home_city", "units", "debug"}));
  auto p = As_Map(pairs);
  // The decoded name is "Ann's phone & co = 1". Its '&' and '=' would split the pair if they were
  // sent unescaped.
  EXPECT_EQ(p["device_name"], Device_Name);
  EXPECT_EQ(p["owner_id"], "4");
  EXPECT_EQ(p["device_id"], "iPhn");
  EXPECT_EQ(p["app_name"], "Cirrodyne-HD");
  // Indexing the map yields an empty string for an absent key too, so this check and the one for
  // debug prove an empty value only because the key set was compared first.
  EXPECT_EQ(p["push"], "");
  EXPECT_EQ(p["units"], "F");
  EXPECT_EQ(p["debug"], "");
  EXPECT_EQ(p["lang"], "en");
  EXPECT_EQ(p["home_city"], "24384");
  EXPECT_FALSE(p["serial"].empty());
  // Asking for the home city made the city on screen the home city.
  EXPECT_EQ(iface_->settings.home_city, 0);
  // The device name is sent encoded: nothing but unreserved characters and escapes.
  EXPECT_NE(r.body.find("device_name=Ann%27s%20phone%20%26%20co%20%3D%201&"), std::string::npos);
}

TEST_F(ConnectionTest, ACityCodeCannotAddOrChangeAParameter) {
  Answer("/iphone8/expanded_15.php", "[START]");
  // Pasted in raw, this code would end the city value at '&' and start a second units pair, and
  // "%2" would be an incomplete escape.
  connection().Open_URL("expanded_15.php", Update::City_Param("1&units=C%2"), &recorder_, 0);
  Run_Until([&] { return !recorder_.answers.empty(); });
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  auto pairs = Decode_Form(requests[0].body);
  // Counted on the vector, since the map would fold two units pairs into one and hide the fault
  // being looked for.
  int units = 0;
  for (const auto& [k, v] : pairs) units += k == "units";
  EXPECT_EQ(units, 1);
  auto p = As_Map(pairs);
  EXPECT_EQ(p["city"], "1&units=C%2");
  EXPECT_EQ(p["units"], "F");
}

TEST_F(ConnectionTest, ThreeFailedAttemptsGiveOneNilAndABlockedConnection) {
  // The server closes every connection without an answer.
  server_.route("/iphone8/detailed.php", [](const ReceivedRequest&, Responder&) {});
  connection().Open_URL("detailed.php", Update::City_Param("24384"), &recorder_, 0);
  Run_Until([&] { return !recorder_.answers.empty(); });
  // The condition is never true, so this runs for its whole limit and gives a fourth attempt or a
  // second delivery the time to appear.
  Run_Until([] { return false; }, 2);

  EXPECT_EQ(server_.requests().size(), 3u);
  ASSERT_EQ(recorder_.answers.size(), 1u);
  EXPECT_FALSE(recorder_.answers[0].has_value());
  EXPECT_TRUE(iface_->update_failed);
  // The connection stays busy although the failure has been delivered, which keeps it from being
  // taken as free straight away. Stop below releases it.
  EXPECT_TRUE(connection().is_busy());
  // The counter starts from zero, so it stands at 2 once the third attempt has been made.
  EXPECT_EQ(connection().retry, 2);
  // Each attempt built its parameters afresh and carried the same own parameters.
  for (const auto& r : server_.requests()) EXPECT_EQ(r.body.rfind("city=24384&", 0), 0u);

  connection().Stop();
  EXPECT_FALSE(connection().is_busy());
  connection().set_busy();
  connection().reset_busy();
  EXPECT_FALSE(connection().is_busy());
}

// What decides is whether a body arrived, not the status: a 500 with text is delivered after one
// request, while an empty 200 goes through the three attempts.
TEST_F(ConnectionTest, ErrorPagesAreHandedOnAndEmptyBodiesAreFailedAttempts) {
  const std::string page = "<html><body>Internal Server Error</body></html>";
  Answer("/iphone8/expanded_15.php", page, 500);
  connection().Open_URL("expanded_15.php", "city=1", &recorder_, 0);
  Run_Until([&] { return recorder_.answers.size() == 1; });
  ASSERT_EQ(recorder_.answers.size(), 1u);
  EXPECT_EQ(recorder_.answers[0], std::optional<std::string>(page));
  EXPECT_FALSE(iface_->update_failed);
  EXPECT_EQ(server_.requests().size(), 1u);

  // An empty answer is asked for three times in all, then the connection pauses with "Update
  // failed" instead of asking again at once.
  Answer("/iphone8/detailed.php", "");
  connection().Open_URL("detailed.php", "city=1", &recorder_, 0);
  Run_Until([&] { return recorder_.answers.size() == 2; });
  Run_Until([] { return false; }, 2);
  ASSERT_EQ(recorder_.answers.size(), 2u);
  EXPECT_FALSE(recorder_.answers[1].has_value());
  // One request for the error page plus three for the empty answer; the server's list covers the
  // whole test.
  EXPECT_EQ(server_.requests().size(), 4u);
  EXPECT_TRUE(iface_->update_failed);
  EXPECT_TRUE(connection().is_busy());
}

// The limit is inclusive: a body of exactly Max_Answer_Bytes is delivered, and one byte more
// counts as a failed attempt, with the same retries as a dropped connection.
TEST_F(ConnectionTest, AnAnswerLargerThanAnyTheServerSendsIsAFailedAttempt) {
  const struct {
    const char* name;
    std::size_t size;
    // True sends a Content-Length, so the size is known before the body. False sends chunks, where
    // the excess shows only as the bytes are added up.
    bool announced;
    bool accepted;
  } cases[] = {
      {"the largest answer", Answer_Limits::Max_Answer_Bytes, true, true},
      {"one byte more, announced", Answer_Limits::Max_Answer_Bytes + 1, true, false},
      {"one byte more, chunked", Answer_Limits::Max_Answer_Bytes + 1, false, false},
      {"8 MiB, chunked", 8u << 20, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.answers.clear();
    const std::size_t sent_before = server_.requests().size();
    // A refused case leaves this flag set, so it is cleared to let the check below speak for the
    // current case alone.
    iface_->update_failed = false;
    const std::string body(c.size, 'x');
    const bool announced = c.announced;
    // The handler runs later, from the event loop or the server, so it captures copies of the body
    // and the flag.
    server_.route("/iphone8/detailed.php", [body, announced](const ReceivedRequest&, Responder& r) {
      if (announced) {
        r.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body);
        return;
      }
      r.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
      // A full piece is 65536 bytes, written as "10000" in hexadecimal; 8 MiB makes 128 of them.
      // The last piece is whatever remains.
      for (std::size_t at = 0; at < body.size(); at += 65536) {
        std::size_t n = std::min<std::size_t>(65536, body.size() - at);
        char head[16];
        std::snprintf(head, sizeof head, "%zx\r\n", n);
        r.write(head + body.substr(at, n) + "\r\n");
      }
      // A chunk of size zero ends a chunked body. Without it the client could not tell a complete
      // answer from a broken one.
      r.write("0\r\n\r\n");
    });
    connection().Open_URL("detailed.php", "city=1", &recorder_, 0);
    Run_Until([&] { return !recorder_.answers.empty(); }, 30);
    ASSERT_EQ(recorder_.answers.size(), 1u);
    EXPECT_EQ(recorder_.answers[0].has_value(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(recorder_.answers[0]->size(), c.size);
    }
    // Requests pile up across the cases, hence the difference: one for an accepted body, three
    // when every attempt is refused.
    EXPECT_EQ(server_.requests().size() - sent_before, c.accepted ? 1u : 3u);
    EXPECT_EQ(iface_->update_failed, !c.accepted);
    // Frees the connection, which a failed case leaves busy, before the next case opens it.
    connection().Stop();
  }
}

TEST_F(ConnectionTest, AStoppedRequestDeliversNothingAndLeavesNoBytesBehind) {
  server_.route("/iphone8/detailed.php", [](const ReceivedRequest&, Responder& r) {
    r.write("HTTP/1.1 200 OK\r\nContent-Length: 2000\r\nConnection: close\r\n\r\n");
    r.write(std::string(1000, 'A'));
    r.pause(3000);
    r.write(std::string(1000, 'A'));
  });
  Answer("/iphone8/expanded_15.php", "BBBB");
  connection().Open_URL("detailed.php", "city=1", &recorder_, 0);
  // The virtual clock would wait for the whole answer; take the events as they come instead.
  for (int n = 0; n < 3000 && !connection().data; ++n) {
    app().loop().runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(connection().data.has_value());
  // At this point part of the 2000-byte body is buffered and the rest is still to come, so Stop
  // has to drop both the transfer and the buffer.
  connection().Stop();
  EXPECT_FALSE(connection().is_busy());

  connection().Open_URL("expanded_15.php", "city=2", &recorder_, 0);
  Run_Until([&] { return !recorder_.answers.empty(); });
  // Leaves time for the second half of the stopped answer. If it still reached the recorder, there
  // would be more than one entry.
  Run_Until([] { return false; }, 5);
  ASSERT_EQ(recorder_.answers.size(), 1u);
  // An exact match: leftover 'A' bytes in the buffer would stand in front of "BBBB".
  EXPECT_EQ(recorder_.answers[0], std::optional<std::string>("BBBB"));
}

TEST_F(ConnectionTest, ANewRequestAbandonsTheOneInFlight) {
  server_.route("/iphone8/detailed.php", [](const ReceivedRequest&, Responder& r) {
    r.pause(1000);
    r.write(LoopbackServer::answer(200, "first"));
  });
  Answer("/iphone8/expanded_15.php", "second");
  Recorder other;
  connection().Open_URL("detailed.php", "city=1", &recorder_, 0);
  // No event has been processed since the first call, so the first request is certainly unanswered
  // when this one replaces it.
  connection().Open_URL("expanded_15.php", "city=2", &other, 0);
  Run_Until([&] { return !other.answers.empty(); });
  Run_Until([] { return false; }, 3);
  // The abandoned caller gets nothing at all, not even the empty optional that marks a failure.
  EXPECT_TRUE(recorder_.answers.empty());
  ASSERT_EQ(other.answers.size(), 1u);
  EXPECT_EQ(other.answers[0], std::optional<std::string>("second"));
  EXPECT_EQ(connection().path, "expanded_15.php");
  // Only the caller's own pairs are held here. The common ones are added when a body is built, so
  // a retry can build them afresh.
  EXPECT_EQ(connection().params, "city=2");
}
