// The weather data provider's logo and the window's note follow what the application server
// says of its source, asked again after each update pass: a server that turns live between two
// passes is credited as Open-Meteo, with its site, and a synthetic one says so and opens nothing.
#include <fstream>
#include <mutex>
#include <sstream>

#include "Home_Fixture.h"
#include "data/Update.h"
#include "platform/AlertView.h"
#include "platform/Button.h"
#include "services/LoopbackServer.h"

namespace {

using services_test::LoopbackServer;
using services_test::ReceivedRequest;
using services_test::Responder;

std::string Recorded(const std::string& name) {
  std::ifstream in(std::string(CIRRODYNE_TEST_DATA) + "/weather/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ProviderTest : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    for (const char* path : {"/iphone8/detailed.php", "/iphone8/expanded_15.php"}) {
      std::string body = Recorded(std::string(path).find("detailed") != std::string::npos
                                      ? "detailed_24384.txt"
                                      : "expanded_15_24384.txt");
      server_.route(path, [body](const ReceivedRequest&, Responder& r) {
        r.write(LoopbackServer::answer(200, body));
      });
    }
    server_.route("/source", [this](const ReceivedRequest&, Responder& r) {
      std::lock_guard<std::mutex> lock(mutex_);
      ++asked_;
      r.write(LoopbackServer::answer(200, source_));
    });
    platform::config().server = server_.url("");
  }
  void Say(const std::string& source) {
    std::lock_guard<std::mutex> lock(mutex_);
    source_ = source;
  }
  int Asked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_;
  }
  std::string Logo(platform::View* form) {
    auto* logo = form->viewWithTag<platform::Button>(Tag_Provider_Link);
    return logo ? logo->title() : "(none)";
  }
  // Every city due, one update pass to its end, and the server's answer about its source.
  void Pass() {
    int before = Asked();
    iface_->cities->Need_Update_All();
    Run_Until([&] { return Asked() > before; }, 60);
    ASSERT_GT(Asked(), before) << "the pass ends with the question";
    app_->loop().runFor(1);
  }
  LoopbackServer server_;
  std::mutex mutex_;
  std::string source_ = "synthetic";
  int asked_ = 0;
};

TEST_F(ProviderTest, TheLogoAndTheNoteFollowTheServersSourceAfterEachPass) {
  Interface& iface = Start();
  iface.update->Make_Update();
  EXPECT_EQ(Logo(iface.city_view.get()), "") << "nothing is claimed before the server says";
  Pass();
  EXPECT_EQ(app_->weatherNote(), "synthetic weather");
  EXPECT_EQ(Logo(iface.city_view.get()), "Synthetic");
  EXPECT_EQ(Logo(iface.forecast.get()), "Synthetic");
  // The synthetic weather's note opens nothing outside.
  Remove_Alerts();
  iface.city_view->viewWithTag<platform::Button>(Tag_Provider_Link)->sendAction();
  ASSERT_EQ(app_->alerts().size(), 1u);
  EXPECT_EQ(Alert_Texts()[0],
            "Note|The weather shown is synthetic: made up by Cirrodyne's own server, not "
            "measured.");
  Events("open");
  app_->alerts()[0]->press(0);
  EXPECT_TRUE(Events("open").empty());

  // The upstream came back: after the next pass the title loses its note and the logo credits
  // the live weather's provider, whose site the "Note" offers and "Yes" opens.
  Say("live");
  Pass();
  EXPECT_EQ(app_->weatherNote(), "");
  EXPECT_EQ(Logo(iface.city_view.get()), "Open-Meteo.com");
  EXPECT_EQ(Logo(iface.forecast.get()), "Open-Meteo.com");
  Remove_Alerts();
  iface.forecast->viewWithTag<platform::Button>(Tag_Provider_Link)->sendAction();
  ASSERT_EQ(app_->alerts().size(), 1u);
  EXPECT_EQ(Alert_Texts()[0],
            "Note|Do you want to leave Cirrodyne application and visit open-meteo.com");
  Events("open");
  app_->alerts()[0]->press(1);
  EXPECT_EQ(Events("open"), std::vector<std::string>{"https://open-meteo.com/"});

  // And back, both ways.
  Say("synthetic");
  Pass();
  EXPECT_EQ(app_->weatherNote(), "synthetic weather");
  EXPECT_EQ(Logo(iface.city_view.get()), "Synthetic");
}

TEST_F(ProviderTest, AnAnswerThatIsNoSourceChangesNothing) {
  Interface& iface = Start();
  Weather_Provider& provider = iface.update->provider;
  for (const char* noise : {"", "LIVE", "live\n", "<html>", "synthetic weather"}) {
    provider.Heard(noise);
    EXPECT_EQ(provider.source(), Weather_Provider::Source::Unknown) << noise;
  }
  EXPECT_EQ(provider.Site_Link(), "");
  EXPECT_EQ(provider.Picture_Credit(false, ""), "") << "nothing is claimed before the server says";
  provider.Heard("live");
  EXPECT_EQ(provider.Site_Link(), "https://open-meteo.com/");
  // The picture's credit names the source of what is shown; a region without one has none.
  EXPECT_EQ(provider.Picture_Credit(false, ""),
            "Imagery: NASA GIBS (ESDIS); GOES (NOAA), Himawari (JMA)");
  EXPECT_EQ(provider.Picture_Credit(true, "USA"),
            "Radar: Iowa Environmental Mesonet, Iowa State University; NOAA NEXRAD");
  EXPECT_EQ(provider.Picture_Credit(true, "Canada"),
            "Radar: Environment and Climate Change Canada");
  EXPECT_EQ(provider.Picture_Credit(true, "Germany"), "Radar: Quelle: Deutscher Wetterdienst");
  EXPECT_EQ(provider.Picture_Credit(true, "Australia"), "");
  provider.Heard("nonsense");
  EXPECT_EQ(provider.source(), Weather_Provider::Source::Live);
  provider.Heard("synthetic");
  EXPECT_EQ(provider.Picture_Credit(true, "USA"), "synthetic weather");
}

}  // namespace
