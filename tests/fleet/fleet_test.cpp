// End-to-end tests of a fleet: three real cirrodyne-server instances on one private
// redis-server (and, where installed, behind a private nginx), against the fake upstream on
// loopback. In CI they always run; elsewhere, without a Redis that starts, they say why they skip.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Disk_Cache.h"
#include "Fleet_Store.h"
#include "Redis_Store.h"
#include "Shared_Store.h"
#include "server/Server_Process.h"
#include "support/Fake_Upstream.h"
#include "support/Private_Nginx.h"
#include "support/Private_Redis.h"
#include "support/Temp_Folder.h"

using namespace server_test;
using fake_upstream::Fake_Upstream;
using test_support::Private_Nginx;
using test_support::Private_Redis;

// In CI the fleet's programs are installed (scripts/install-deps), so one that cannot start fails
// the test; elsewhere the test skips, saying why.
#define REQUIRE_RUNNING(program)                              \
  do {                                                        \
    if (!(program).Running()) {                               \
      if (test_support::In_CI()) FAIL() << (program).Error(); \
      GTEST_SKIP() << (program).Error();                      \
    }                                                         \
  } while (false)

namespace {

const std::string Common = "&device_name=Test&owner_id=4&device_id=iPhn&units=F&debug=";
// Cities of the server's table (the fake answers every one with a recorded forecast).
const char* const Cities[] = {"24384",  "74456",  "182231", "733900", "541166", "328508",
                              "884091", "543750", "721655", "168184", "809515", "548408"};
constexpr std::size_t Detailed_Fields = 121;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

Answer Detailed(const std::string& base, const std::string& city) {
  std::string body = "city=" + city + "&lang=en" + Common;
  return Fetch(base + "/iphone8/detailed.php", &body, 30000);
}

bool Answered(const Answer& a) {
  return a.status == 200 && Fields(a.body).size() == Detailed_Fields;
}

class Fleet : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::Make_Temp_Folder("cirrodyne-fleet");
    redis_ = std::make_unique<Private_Redis>(Listen());
    REQUIRE_RUNNING(*redis_);
  }
  void TearDown() override {
    instances_.clear();
    redis_.reset();
    std::filesystem::remove_all(dir_);
  }
  virtual Private_Redis::Listen Listen() const { return Private_Redis::Listen::Unix_Socket; }

  // The three instances, each with its own cache folder and log; extra options for every one.
  void Start_Fleet(std::vector<std::string> extra = {}, int count = 3) {
    for (int i = 0; i < count; ++i) {
      std::vector<std::string> args = {"--source",
                                       "live",
                                       "--upstream",
                                       upstream_.Base(),
                                       "--imagery",
                                       upstream_.Base(),
                                       "--store",
                                       redis_->Url(),
                                       "--cache-dir",
                                       dir_ + "/cache" + std::to_string(i),
                                       "--clock",
                                       std::to_string(Fixed_Clock),
                                       "--freeze",
                                       "--upstream-timeout",
                                       "1"};
      args.insert(args.end(), extra.begin(), extra.end());
      instances_.push_back(std::make_unique<Server_Process>(args, Log(i)));
      ASSERT_NE(instances_.back()->Port(), 0) << instances_.back()->First_Line();
    }
  }
  std::string Log(int i) const { return dir_ + "/instance" + std::to_string(i) + ".log"; }
  Server_Process& At(int i) { return *instances_[static_cast<std::size_t>(i)]; }

  // Asks every city on every instance at the same moment; answers in the order asked.
  std::vector<Answer> All_At_Once(const std::vector<std::string>& cities) {
    std::vector<Answer> answers(cities.size() * instances_.size());
    std::vector<std::thread> clients;
    for (std::size_t c = 0; c < cities.size(); ++c)
      for (std::size_t i = 0; i < instances_.size(); ++i)
        clients.emplace_back([&, c, i] {
          answers[c * instances_.size() + i] = Detailed(instances_[i]->Base(), cities[c]);
        });
    for (auto& t : clients) t.join();
    return answers;
  }

  // Waits until the instance's health answer names its store as answering (it asks the store
  // again a moment after losing it).
  bool Store_Answers(int i) {
    for (int tries = 0; tries < 100; ++tries) {
      if (Get(At(i), "/health").body.find("store: redis answers") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::string dir_;
  Fake_Upstream upstream_;
  std::unique_ptr<Private_Redis> redis_;
  std::vector<std::unique_ptr<Server_Process>> instances_;
};

TEST_F(Fleet, ACityAskedOnAllThreeAtOnceCostsOneUpstreamCall) {
  Start_Fleet();
  std::vector<std::string> cities(std::begin(Cities), std::begin(Cities) + 4);
  std::vector<Answer> answers = All_At_Once(cities);
  for (const Answer& a : answers) EXPECT_TRUE(Answered(a)) << a.body;
  // The same city's answer is the same on every instance.
  for (std::size_t c = 0; c < cities.size(); ++c)
    for (std::size_t i = 1; i < 3; ++i) EXPECT_EQ(answers[c * 3 + i].body, answers[c * 3].body);
  EXPECT_EQ(upstream_.Calls("forecast"), 4);
  // Asked again on every instance, each city is answered from the store, without a call.
  for (const Answer& a : All_At_Once(cities)) EXPECT_TRUE(Answered(a));
  EXPECT_EQ(upstream_.Calls("forecast"), 4);
  // The answers are in the store under keys of their own upstream, and no turn is left held.
  EXPECT_EQ(redis_->Keys("cirrodyne:answer:*/detailed/*"), 4);
  EXPECT_EQ(redis_->Keys("cirrodyne:lock:*"), 0);
  // An answer is kept as long as it may stand in for a failing upstream: three hours.
  long ttl =
      std::atol(redis_
                    ->Cli({"EVAL", "return redis.call('TTL', redis.call('KEYS', ARGV[1])[1])", "0",
                           "cirrodyne:answer:*/detailed/24384.json"})
                    .c_str());
  EXPECT_GT(ttl, 3 * 3600 - 60);
  EXPECT_LE(ttl, 3 * 3600);
  // The store runs with the shipped settings: a memory limit with LRU eviction.
  EXPECT_EQ(redis_->Cli({"CONFIG", "GET", "maxmemory-policy"}), "maxmemory-policy\nallkeys-lru");
}

TEST_F(Fleet, TwoUpstreamsNeverShareAnEntry) {
  Start_Fleet({}, 1);
  Fake_Upstream other;
  Server_Process second(
      {"--source", "live", "--upstream", other.Base(), "--store", redis_->Url(), "--cache-dir",
       dir_ + "/other", "--clock", std::to_string(Fixed_Clock), "--freeze"},
      dir_ + "/other.log");
  ASSERT_NE(second.Port(), 0);
  EXPECT_TRUE(Answered(Detailed(At(0).Base(), "24384")));
  EXPECT_TRUE(Answered(Detailed(second.Base(), "24384")));
  EXPECT_EQ(upstream_.Calls("forecast"), 1);
  EXPECT_EQ(other.Calls("forecast"), 1);
  EXPECT_EQ(redis_->Keys("cirrodyne:answer:*/detailed/24384.json"), 2);
}

TEST_F(Fleet, AnotherInstancesAnswerIsFreshDespiteAClockAFewSecondsBehind) {
  Start_Fleet({}, 1);
  // The answer's stamp is 4, 5 (the allowance) and 6 seconds ahead of the asking instance.
  struct Case {
    int behind;
    int calls;
  };
  int city = 0;
  for (Case c : {Case{4, 0}, Case{5, 0}, Case{6, 1}}) {
    SCOPED_TRACE(c.behind);
    ASSERT_TRUE(Answered(Detailed(At(0).Base(), Cities[city])));
    int before = upstream_.Calls("forecast");
    Server_Process late({"--source", "live", "--upstream", upstream_.Base(), "--store",
                         redis_->Url(), "--cache-dir", dir_ + "/late" + std::to_string(c.behind),
                         "--clock", std::to_string(Fixed_Clock - c.behind), "--freeze"},
                        dir_ + "/late.log");
    ASSERT_NE(late.Port(), 0);
    EXPECT_TRUE(Answered(Detailed(late.Base(), Cities[city++])));
    EXPECT_EQ(upstream_.Calls("forecast") - before, c.calls);
  }
}

TEST_F(Fleet, TheBudgetIsTheFleetsInAll) {
  // Budgets of N allow N calls across the fleet: the exact limit, and one above it is refused.
  int first = 0;  // each round asks cities that no instance has kept yet
  for (long budget : {2L, 3L}) {
    SCOPED_TRACE(budget);
    instances_.clear();
    redis_->Cli({"FLUSHALL"});
    int before = upstream_.Calls("forecast");
    Start_Fleet({"--budget", std::to_string(budget)});
    int answered = 0;
    for (int c = 0; c < budget + 2; ++c)
      answered += Answered(Detailed(At(c % 3).Base(), Cities[first++]));
    EXPECT_EQ(upstream_.Calls("forecast") - before, budget);
    EXPECT_EQ(answered, budget);
    EXPECT_EQ(redis_->Cli({"GET", "cirrodyne:budget:" + std::to_string(Fixed_Clock / 86400)}),
              std::to_string(budget));
  }
}

TEST_F(Fleet, ARegistrationThroughOneIsKnownToTheOthers) {
  Start_Fleet();
  Answer r = Get(At(0),
                 "/iphone8/register_token.php?token=ab12&serial=S-1&lang=en&city=24384"
                 "&units=F&owner_id=4&debug=0");
  EXPECT_EQ(r.body, "[REGISTERED]");
  const std::string record =
      R"({"serial":"S-1","token":"ab12","city":"24384","units":"F","lang":"en"})"
      "\n";
  for (int i : {0, 1, 2}) EXPECT_EQ(Get(At(i), "/control/registrations").body, record) << i;
  // Registering again replaces the serial's record, on every instance.
  Get(At(1),
      "/iphone8/register_token.php?token=cd34&serial=S-1&lang=de&city=74456&units=C"
      "&owner_id=4&debug=0");
  EXPECT_EQ(Get(At(2), "/control/registrations").body,
            R"({"serial":"S-1","token":"cd34","city":"74456","units":"C","lang":"de"})"
            "\n");
  EXPECT_EQ(Get(At(2), "/iphone8/unregister_token.php?serial=S-1&owner_id=4").body,
            "[UNREGISTERED]");
  for (int i : {0, 1, 2}) EXPECT_EQ(Get(At(i), "/control/registrations").body, "") << i;
  // Each record has its expiry.
  Get(At(0),
      "/iphone8/register_token.php?token=ef&serial=S-2&lang=en&city=24384&units=F"
      "&owner_id=4&debug=0");
  long ttl = std::atol(redis_->Cli({"TTL", "cirrodyne:registration:S-2"}).c_str());
  EXPECT_GT(ttl, 29 * 86400);
  EXPECT_LE(ttl, 30 * 86400);
}

TEST_F(Fleet, AnInstanceKilledDuringItsCallLeavesNoTurnBehindAndAnotherAnswers) {
  // A long upstream time-out: the killed instance is still in its first attempt.
  Start_Fleet({"--upstream-timeout", "20"});
  upstream_.Queue("hang");
  std::thread asking([&] { Detailed(At(0).Base(), "24384"); });
  for (int tries = 0; tries < 500 && upstream_.Calls("forecast") == 0; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(upstream_.Calls("forecast"), 1);
  EXPECT_EQ(redis_->Keys("cirrodyne:lock:*"), 1);
  At(0).Kill();
  asking.join();
  // The killed instance's turn lapses; another instance then calls and answers.
  EXPECT_TRUE(Answered(Detailed(At(1).Base(), "24384")));
  EXPECT_EQ(upstream_.Calls("forecast"), 2);
  EXPECT_TRUE(Answered(Detailed(At(2).Base(), "24384")));
  EXPECT_EQ(upstream_.Calls("forecast"), 2);
  EXPECT_EQ(redis_->Keys("cirrodyne:lock:*"), 0);
}

TEST_F(Fleet, WithoutTheStoreEveryInstanceAnswersAndRejoinsWhenItIsBack) {
  Start_Fleet();
  EXPECT_TRUE(Answered(Detailed(At(0).Base(), Cities[0])));
  for (int i : {0, 1, 2})
    // Only the instance that called knows how the upstream answered.
    EXPECT_EQ(Get(At(i), "/health").body, std::string("ok\nupstream: ") +
                                              (i == 0 ? "answers" : "not asked yet") +
                                              "\nstore: redis answers\n");
  // A store that is gone, and one that hangs (every command runs into the time-out).
  struct Case {
    const char* name;
    std::function<void()> lose, restore;
  };
  std::vector<Case> cases = {
      {"stopped", [&] { redis_->Stop(); }, [&] { ASSERT_TRUE(redis_->Start()); }},
      {"frozen", [&] { redis_->Freeze(); }, [&] { redis_->Thaw(); }},
  };
  int city = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.lose();
    int before = upstream_.Calls("forecast");
    std::vector<Answer> alone = All_At_Once({Cities[city++]});
    for (const Answer& a : alone) EXPECT_TRUE(Answered(a)) << a.body;
    // Each instance serves alone: it calls the upstream itself.
    EXPECT_EQ(upstream_.Calls("forecast") - before, 3);
    EXPECT_NE(Get(At(1), "/health").body.find("does not answer"), std::string::npos);
    // What an instance fetched before is still served from its own memory.
    EXPECT_TRUE(Answered(Detailed(At(0).Base(), Cities[0])));
    c.restore();
    for (int i : {0, 1, 2}) EXPECT_TRUE(Store_Answers(i)) << i;
    before = upstream_.Calls("forecast");
    for (const Answer& a : All_At_Once({Cities[city++]})) EXPECT_TRUE(Answered(a));
    EXPECT_EQ(upstream_.Calls("forecast") - before, 1);
  }
  // Each loss and each return is said once in each instance's log.
  for (int i : {0, 1, 2}) {
    std::string log = Read(Log(i));
    EXPECT_EQ(Count(log, "does not answer ("), 2) << log;
    EXPECT_EQ(Count(log, "answers again; sharing with the fleet"), 2) << log;
  }
}

TEST(FleetStore, RegistrationsAreOnePerSerialTheOldestDroppedBeyondTheLimit) {
  Private_Redis redis;
  REQUIRE_RUNNING(redis);
  std::string error;
  Redis_Store store(*Store_Url::Parse(redis.Url(), error), 3);
  // Serials in the reverse of their order by name: the oldest goes, whatever its name.
  for (const char* serial : {"c", "b", "a"}) EXPECT_TRUE(store.Register(serial, serial));
  EXPECT_EQ(store.Registrations(), (std::vector<std::string>{"a", "b", "c"}));
  // Registering again makes a serial the youngest, one record still.
  EXPECT_TRUE(store.Register("c", "c2"));
  EXPECT_TRUE(store.Register("z", "z"));
  EXPECT_EQ(store.Registrations(), (std::vector<std::string>{"a", "c2", "z"}));
  EXPECT_EQ(redis.Keys("cirrodyne:registration:*"), 3);
  // A record of the limit's size is kept; one byte more stays with the instance alone.
  EXPECT_TRUE(store.Register("big", std::string(Shared_Store::Record_Limit, 'x')));
  EXPECT_FALSE(store.Register("bigger", std::string(Shared_Store::Record_Limit + 1, 'x')));
  EXPECT_EQ(store.Registrations()->size(), 3u);
  EXPECT_TRUE(store.Unregister("z"));
  EXPECT_EQ(store.Registrations()->size(), 2u);
}

TEST(FleetStore, TheSharedSeamsKeepTheSingleInstancesLimits) {
  Private_Redis redis;
  REQUIRE_RUNNING(redis);
  std::string error;
  Redis_Store store(*Store_Url::Parse(redis.Url(), error));
  const std::int64_t now = Fixed_Clock;
  // The fleet's budget of 10 leaves the last fifth to the weather: pictures take 8, the weather
  // the rest, then nothing is left; the count is the store's.
  Fleet_Budget budget(store, 10, false);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(budget.Take(Upstream_Priority::Picture, now)) << i;
  EXPECT_FALSE(budget.Take(Upstream_Priority::Picture, now));
  EXPECT_EQ(budget.Left(now), 2);
  EXPECT_TRUE(budget.Take(Upstream_Priority::Weather, now));
  EXPECT_TRUE(budget.Take(Upstream_Priority::Weather, now));
  EXPECT_FALSE(budget.Take(Upstream_Priority::Weather, now));
  EXPECT_EQ(budget.Left(now), 0);
  EXPECT_EQ(redis.Cli({"GET", "cirrodyne:budget:" + std::to_string(now / 86400)}), "10");
  // A serial of the single instance's limit is shared; one byte longer is refused before it
  // reaches the store.
  Fleet_Registrations registrations(store);
  EXPECT_TRUE(registrations.Add(
      {std::string(Gateway_Limits::Registration_Serial, 's'), "t", "1", "F", "en"}));
  EXPECT_FALSE(registrations.Add(
      {std::string(Gateway_Limits::Registration_Serial + 1, 's'), "t", "1", "F", "en"}));
  EXPECT_EQ(registrations.Size(), 1u);
  EXPECT_EQ(redis.Keys("cirrodyne:registration:*"), 1);
  registrations.Clear();
  EXPECT_EQ(registrations.Json(), "");
  EXPECT_EQ(redis.Keys("cirrodyne:registration*"), 0);
  // Answers stamped up to the clocks' allowance ahead count as fetched now; the instance's own
  // cache folder keeps them too and answers while the store is gone.
  std::string dir = test_support::Make_Temp_Folder("cirrodyne-fleet");
  Fleet_Answers answers(store, std::make_unique<Disk_Cache>(dir, 1 << 20), [&] { return now; });
  answers.Save("s/detailed/a.json", {"a", now + Clock_Skew_Seconds}, 60);
  answers.Save("s/detailed/b.json", {"b", now + Clock_Skew_Seconds + 1}, 60);
  EXPECT_EQ(answers.Load("s/detailed/a.json")->fetched, now);
  EXPECT_EQ(answers.Load("s/detailed/b.json")->fetched, now + Clock_Skew_Seconds + 1);
  EXPECT_GT(answers.Bytes(), 0u);
  redis.Stop();
  auto own = answers.Load("s/detailed/a.json");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->body, "a");
  // Without the store the budget is this process's own.
  EXPECT_TRUE(budget.Take(Upstream_Priority::Weather, now));
  std::filesystem::remove_all(dir);
}

TEST(FleetStore, AStoreThatNeverStartedLeavesTheServerServingAloneAndTheHealthAnswerSaysWhatFails) {
  Fake_Upstream upstream;
  std::string dir = test_support::Make_Temp_Folder("cirrodyne-fleet");
  Server_Process s(
      {"--source", "live", "--upstream", upstream.Base(), "--store", "unix:" + dir + "/none.sock",
       "--cache-dir", dir + "/c", "--clock", std::to_string(Fixed_Clock), "--freeze"},
      dir + "/server.log");
  ASSERT_NE(s.Port(), 0);
  EXPECT_TRUE(Answered(Detailed(s.Base(), "24384")));
  EXPECT_TRUE(Answered(Detailed(s.Base(), "24384")));
  EXPECT_EQ(upstream.Calls("forecast"), 1);
  std::string health = Get(s, "/health").body;
  EXPECT_EQ(health, "degraded\nupstream: answers\nstore: redis does not answer; serving alone\n");
  EXPECT_EQ(Count(Read(dir + "/server.log"), "does not answer ("), 1);
  // The upstream line tells this instance's last call.
  for (int i = 0; i < 3; ++i) upstream.Queue("500");
  Detailed(s.Base(), "74456");
  EXPECT_EQ(Get(s, "/health").body,
            "degraded\nupstream: fails (status 500)\nstore: redis does not answer; serving "
            "alone\n");
  std::filesystem::remove_all(dir);
}

TEST(FleetStore, TheStoreAddressIsCheckedBeforeTheServerStarts) {
  struct Case {
    const char* url;
    const char* text;  // empty: refused
  };
  for (Case c : {Case{"file:", "file:"}, Case{"file:/var/cache/x", "file:/var/cache/x"},
                 Case{"redis://127.0.0.1", "redis://127.0.0.1:6379/0"},
                 Case{"redis://cache.example:6380/2", "redis://cache.example:6380/2"},
                 Case{"redis://[::1]:6379/255", "redis://[::1]:6379/255"},
                 Case{"redis://h:65535/", "redis://h:65535/0"},
                 Case{"unix:/run/redis/redis.sock", "unix:/run/redis/redis.sock"},
                 Case{"unix:/run/r.sock?db=3", "unix:/run/r.sock?db=3"}, Case{"redis://h:0", ""},
                 Case{"redis://h:65536", ""}, Case{"redis://h:6379/256", ""},
                 Case{"redis://h:6379/x", ""}, Case{"redis://", ""}, Case{"redis://a b:1", ""},
                 Case{"redis://::1:6379", ""}, Case{"unix:relative.sock", ""},
                 Case{"unix:/s?db=x", ""}, Case{"http://127.0.0.1:6379", ""}, Case{"", ""}}) {
    SCOPED_TRACE(c.url);
    std::string error;
    auto u = Store_Url::Parse(c.url, error);
    if (*c.text) {
      ASSERT_TRUE(u) << error;
      EXPECT_EQ(u->Text(), c.text);
    } else {
      EXPECT_FALSE(u);
      EXPECT_FALSE(error.empty());
    }
  }
  Server_Process refused({"--store", "redis://h:0"});
  EXPECT_EQ(refused.Port(), 0);
}

// The same fleet on a Redis reached over TCP, behind the shipped nginx site.
class FleetBehindNginx : public Fleet {
 protected:
  Private_Redis::Listen Listen() const override { return Private_Redis::Listen::Tcp; }
};

TEST_F(FleetBehindNginx, TheBalancerSpreadsTheRequestsAndPassesOverADeadInstance) {
  Start_Fleet();
  Private_Nginx nginx({At(0).Port(), At(1).Port(), At(2).Port()});
  REQUIRE_RUNNING(nginx);
  std::vector<std::thread> clients;
  std::vector<Answer> answers(24);
  for (std::size_t i = 0; i < answers.size(); ++i)
    clients.emplace_back([&, i] { answers[i] = Detailed(nginx.Base(), Cities[i % 2]); });
  for (auto& t : clients) t.join();
  for (const Answer& a : answers) EXPECT_TRUE(Answered(a)) << a.status << a.body;
  EXPECT_EQ(upstream_.Calls("forecast"), 2);
  // The requests were spread: every instance served some.
  for (int i : {0, 1, 2}) EXPECT_GT(Count(Get(At(i), "/control/log").body, "detailed.php"), 0) << i;
  // The test controls are not reachable through the balancer.
  EXPECT_EQ(Fetch(nginx.Base() + "/control/log", nullptr).status, 404);
  EXPECT_EQ(Fetch(nginx.Base() + "/health", nullptr).body.rfind("ok\n", 0), 0u);
  // A dead instance's requests go to the others.
  At(1).Kill();
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(Answered(Detailed(nginx.Base(), Cities[2 + i % 3])));
  EXPECT_EQ(upstream_.Calls("forecast"), 5);
  // Over the body limit, nginx answers before any instance sees the request.
  std::string big(17 * 1024, 'x');
  EXPECT_EQ(Fetch(nginx.Base() + "/iphone8/detailed.php", &big).status, 413);
}

}  // namespace
