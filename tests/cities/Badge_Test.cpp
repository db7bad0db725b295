// The temperature badge: the token text, the request addresses, the badge number and the home
// city across changes of the list.
#include <gtest/gtest.h>

#include "Cities_Fixture.h"
#include "platform/Config.h"

#include <cstdio>
#include <optional>

namespace {

// Checks the text made from a device token, the two request addresses, and what happens to the
// badge and the home city in a running application. The first two are plain functions compared
// with fixed strings. The others use the started application of the fixture with its two cities,
// change settings or the city list, call the notification or list code and read back the badge
// number, the overlay or the alerts.
struct Token_Case {
  std::vector<uint8_t> bytes;
  std::string text;
};

TEST(TokenText, IsTheBytesInLowerCaseHexadecimal) {
  std::vector<uint8_t> full(32);
  std::string full_text;
  for (int i = 0; i < 32; ++i) {
    // Each value appears twice, from F0 for i = 0 and 1 up to FF for i = 30 and 31, which fills 32
    // bytes without leaving the byte range.
    full[static_cast<size_t>(i)] = static_cast<uint8_t>(0xF0 + i / 2);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", 0xF0 + i / 2);
    full_text += hex;
  }
  const Token_Case cases[] = {
      {{}, ""},
      {{0x0A}, "0a"},
      {{0xDE, 0xAD, 0xBE, 0xEF}, "deadbeef"},
      // Past the first group of four bytes, where the platform's text has a space.
      {{0x00, 0x01, 0x02, 0x03, 0xAB}, "00010203ab"},
      {full, full_text},
  };
  for (const Token_Case& c : cases) {
    EXPECT_EQ(Notifications::Token_Text(c.bytes), c.text);
  }
  EXPECT_EQ(Notifications::Token_Text(full).size(), 64u);
}

// The query's parameters, in order.
std::vector<std::string> Query_Keys(const std::string& url) {
  std::vector<std::string> keys;
  size_t at = url.find('?');
  while (at != std::string::npos) {
    // Relies on every parameter having an equals sign. An encoded & is written %26 and does not
    // split the query, so a value that slipped through unencoded would show as an extra key.
    size_t eq = url.find('=', at);
    keys.push_back(url.substr(at + 1, eq - at - 1));
    at = url.find('&', at + 1);
  }
  return keys;
}

TEST(RequestAddresses, EveryValueIsEncodedSoNoneAddsAParameter) {
  // The configuration is shared by the whole process, so it is put back at the end. The checks
  // between are EXPECTs, which do not return early and skip that.
  platform::Config saved = platform::config();
  platform::config().server = "http://127.0.0.1:8418";
  // The city value tries to bring in a second units parameter; encoded, it stays one value,
  // 1%26units%3DC.
  std::string url = Notifications::Registration_Url("ab01", "S/N 1", "pt-PT", "1&units=C", "F");
  EXPECT_EQ(url,
            "http://127.0.0.1:8418/iphone8/register_token.php?token=ab01&serial=S%2FN%201"
            "&lang=pt-PT&city=1%26units%3DC&units=F&owner_id=4&debug=0");
  EXPECT_EQ(Query_Keys(url), (std::vector<std::string>{"token", "serial", "lang", "city", "units",
                                                       "owner_id", "debug"}));
  EXPECT_EQ(Notifications::Withdrawal_Url("a=b"),
            "http://127.0.0.1:8418/iphone8/unregister_token.php?serial=a%3Db&owner_id=4");
  platform::config() = saved;
}

// The temperature is stored in Fahrenheit whatever unit is shown; temp_format 0 asks for Celsius
// and 1 for Fahrenheit.
struct Badge_Case {
  const char* name;
  bool enabled;
  int temp_format;
  std::optional<int> fahrenheit;  // the stored temperature; nothing: no current conditions
  int badge;
};

// 19 °F is (19 - 32) * 5 / 9 = -7.2 °C, so the badge shows 7. Without conditions the result is
// that of 0 °F: -17.8 °C gives 18, and in Fahrenheit the badge is 0.
TEST_F(CitiesTest, TheBadgeShowsTheHomeTemperatureInTheUnitWithoutItsSign) {
  const Badge_Case cases[] = {
      {"-7 °C in Celsius", true, 0, 19, 7},
      {"19 °F in Fahrenheit", true, 1, 19, 19},
      {"-4 °F in Fahrenheit", true, 1, -4, 4},
      {"the badge off", false, 0, 19, 0},
      {"no conditions in Celsius", true, 0, std::nullopt, 18},
      {"no conditions in Fahrenheit", true, 1, std::nullopt, 0},
  };
  iface().settings.home_city = 1;
  for (const Badge_Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<CityRecord> moscow = iface().cities->City_Pointer(1);
    if (c.fahrenheit)
      (*moscow)["current_weather"]["temperature"] = platform::Value(*c.fahrenheit);
    else
      moscow->dict().erase("current_weather");
    iface().notifications->is_enabled = c.enabled;
    iface().settings.temp_format = c.temp_format;
    // A number that no case expects, so a call that leaves the badge untouched fails, even where 0
    // is expected.
    app().setApplicationIconBadgeNumber(99);
    iface().notifications->Setup_Home_Temperature();
    EXPECT_EQ(app().applicationIconBadgeNumber(), c.badge);
  }
}

TEST_F(CitiesTest, TheHomeCityFollowsItsCityThroughAMove) {
  for (int i = 2; i < 5; ++i)
    iface().cities->Add_New_City("Place", "", "USA", std::to_string(1000 + i), "1", "2", false);
  iface().notifications->is_enabled = true;
  // The two starting cities are followed by codes 1002 to 1004, so index 4 is the city with code
  // 1004. The moves take it to 0 and then to 2, and home_city must name the same city each time.
  iface().settings.home_city = 4;
  iface().cities->Swap_Cities(4, 0);
  EXPECT_EQ(iface().settings.home_city, 0);
  EXPECT_EQ(iface().cities->Code(0), "1004");
  iface().cities->Swap_Cities(0, 2);
  EXPECT_EQ(iface().settings.home_city, 2);
  EXPECT_FALSE(iface().notifications->temp_code.has_value());
}

TEST_F(CitiesTest, RegisteringWithoutCitiesWithdraws) {
  // Removing index 0 twice empties the list, because the second city moves up after the first
  // removal.
  iface().cities->Delete_City_From_List(0);
  iface().cities->Delete_City_From_List(0);
  iface().bottom_panel->Attach_Flags_Bottom(0, iface().bottom_view.get());
  iface().notifications->Register();
  ASSERT_FALSE(app().alerts().empty());
  EXPECT_EQ(app().alerts().front()->title(), "Confirmation");
  EXPECT_EQ(app().alerts().front()->message(),
            "There are no cities added to the list. Push notifications disabled.");
  EXPECT_EQ(iface().notifications->overlay.Text(), "Unregistering...");
}

TEST_F(CitiesTest, ARegistrationTheServerCannotBeReachedForIsReported) {
  iface().notifications->Register();
  EXPECT_TRUE(iface().notifications->overlay.Is_Shown());
  EXPECT_EQ(iface().notifications->overlay.Text(), "Registering...");
  EXPECT_TRUE(iface().notifications->need_show_warning);
  // The token, the delayed request and its failure (nothing listens on the test's server port).
  for (int i = 0; i < 50 && app().alerts().empty(); ++i) app().loop().runFor(0.2);
  // The loop above stops at the first alert or after 50 rounds of 0.2 seconds, 10 seconds in all,
  // so a null here means that no failure was reported in that time.
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->title(), "Error");
  EXPECT_EQ(Top()->buttonTitles(), std::vector<std::string>{"Close"});
  EXPECT_FALSE(iface().notifications->overlay.Is_Shown());
  // The token is kept although the registration failed; its 32 bytes make 64 hexadecimal digits.
  ASSERT_TRUE(iface().notifications->token.has_value());
  EXPECT_EQ(iface().notifications->token->size(), 64u);
  // The badge was off before: it stays off.
  EXPECT_FALSE(iface().notifications->Enabled());
  EXPECT_EQ(app().applicationIconBadgeNumber(), 0);
}

}  // namespace
