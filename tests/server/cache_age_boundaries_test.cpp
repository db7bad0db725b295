// The gateway's cache ages at their limits, against the fake upstream on loopback: current
// conditions are fresh for less than 10:00 and stand in for a failing upstream for less than
// 3:00:00; at each limit exactly, at one second below and one above.
#include <gtest/gtest.h>

#include <filesystem>

#include "server/Server_Process.h"
#include "support/Fake_Upstream.h"
#include "support/Temp_Folder.h"

using namespace server_test;

namespace {

// Current conditions of a city asked for as the application asks.
Answer Current(const Server_Process& server, const std::string& city) {
  return Post(
      server, "/iphone8/detailed.php",
      "city=" + city + "&lang=en&device_name=Test&owner_id=4&device_id=iPhn&units=F&debug=", 20000);
}

struct Age_Case {
  std::int64_t age;  // seconds since the upstream's answer was taken
  bool fresh;        // answered from the cache without asking the upstream
  bool stands_in;    // answered from the cache when the upstream fails
};

class CacheAgeBoundaries : public ::testing::Test {
 protected:
  void SetUp() override {
    cache_ = test_support::Make_Temp_Folder("cirrodyne-cache-ages");
    server_ = std::make_unique<Server_Process>(std::vector<std::string>{
        "--source", "live", "--upstream", upstream_.Base(), "--imagery", upstream_.Base(),
        "--cache-dir", cache_ + "/c", "--clock", std::to_string(Fixed_Clock), "--freeze",
        "--upstream-timeout", "1"});
    ASSERT_NE(server_->Port(), 0);
  }
  void TearDown() override {
    server_.reset();
    std::filesystem::remove_all(cache_);
  }
  // Takes the city's answer from the upstream at the fixed moment and moves the clock `age` on.
  void Answer_Then_Wait(const char* city, std::int64_t age) {
    Set_Clock(*server_, Fixed_Clock);
    ASSERT_EQ(Current(*server_, city).status, 200) << city;
    Set_Clock(*server_, Fixed_Clock + age);
  }
  fake_upstream::Fake_Upstream upstream_;
  std::unique_ptr<Server_Process> server_;
  std::string cache_;
};

// Each case asks for a city of its own (New York, Moscow, Tokyo), first at the fixed moment and
// then `age` later, so that no case meets an answer another case made.
const char* const Cities[] = {"24384", "74456", "182231"};

TEST_F(CacheAgeBoundaries, CurrentConditionsAreFreshForLessThanTenMinutes) {
  const Age_Case cases[] = {
      {10 * 60 - 1, true, true}, {10 * 60, false, true}, {10 * 60 + 1, false, true}};
  int city = 0;
  for (const Age_Case& c : cases) {
    const char* name = Cities[city++];
    ASSERT_NO_FATAL_FAILURE(Answer_Then_Wait(name, c.age));
    int calls = upstream_.Calls("forecast");
    EXPECT_EQ(Fields(Current(*server_, name).body).size(), 121u) << "age " << c.age;
    EXPECT_EQ(upstream_.Calls("forecast") - calls, c.fresh ? 0 : 1) << "age " << c.age;
  }
}

TEST_F(CacheAgeBoundaries, AFailingUpstreamIsStoodInForByAnAnswerYoungerThanThreeHours) {
  const Age_Case cases[] = {
      {3 * 3600 - 1, false, true}, {3 * 3600, false, false}, {3 * 3600 + 1, false, false}};
  int city = 0;
  for (const Age_Case& c : cases) {
    const char* name = Cities[city++];
    ASSERT_NO_FATAL_FAILURE(Answer_Then_Wait(name, c.age));
    for (const char* fault : {"500", "500", "500"}) upstream_.Queue(fault);
    std::string body = Current(*server_, name).body;
    if (c.stands_in)
      EXPECT_EQ(Fields(body).size(), 121u) << "age " << c.age << ": " << body;
    else
      EXPECT_EQ(body, "[START]\r\n-1") << "age " << c.age;
  }
}

}  // namespace
