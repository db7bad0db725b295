// The home form: the lines and their N/A texts, the big temperature, the information box, the
// satellite overlay and the touch state machine.
#include "Home_Fixture.h"
#include "details/DetailedBox.h"
#include "platform/Button.h"
#include "platform/Label.h"
#include "platform/TextService.h"

namespace {

using platform::Dict;
using platform::Value;

class MainFormTest : public HomeTest {
 protected:
  void Set_Current(int city, Dict weather) {
    auto record = iface().cities->City_Pointer(city);
    ASSERT_TRUE(record);
    (*record)["current_weather"] = Value(std::move(weather));
  }

  std::string Text(int tag, platform::View* in = nullptr) {
    platform::View* container = in ? in : iface().main_view.get();
    auto* label = container->viewWithTag<platform::Label>(tag);
    return label ? label->text() : "(missing)";
  }

  platform::ImageView* Glyph(int tag) {
    return iface().main_view->viewWithTag<platform::ImageView>(tag);
  }

  // The x of each shown glyph from the minus to the unit, -1 for a hidden one.
  std::vector<double> Glyph_Xs() {
    std::vector<double> xs;
    for (int tag = Main_Form::Tag_Minus; tag <= Main_Form::Tag_Unit; ++tag) {
      platform::ImageView* g = Glyph(tag);
      xs.push_back(!g || g->isHidden() ? -1 : g->frame().x);
    }
    return xs;
  }
};

TEST(MainFormTexts, TheSpokenWeatherNamesTheCityTheTemperatureAndTheCondition) {
  const struct {
    const char* city;
    std::optional<int> temperature;
    int temp_format;
    const char* description;
    const char* spoken;
  } cases[] = {
      {"New York", 47, 1, "Cloudy", "New York, 47 degrees Fahrenheit, Cloudy"},
      {"Moscow", -3, 0, "Snow", "Moscow, -3 degrees Celsius, Snow"},
      {"Oslo", 0, 0, "", "Oslo, 0 degrees Celsius"},
      {"Rome", std::nullopt, 1, "Clear", "Rome, Clear"},
      {"", std::nullopt, 1, "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Main_Form::Spoken_Weather(c.city, c.temperature, c.temp_format, c.description),
              c.spoken);
}

TEST(MainFormTexts, RegionCoordinatesPressureAndZoneOffsets) {
  EXPECT_EQ(Main_Form::Region_Line(std::string("NY"), std::string("USA")), "NY, USA");
  EXPECT_EQ(Main_Form::Region_Line(std::string(""), std::string("Russia")), "Russia");
  EXPECT_EQ(Main_Form::Region_Line(std::nullopt, std::string("Japan")), "Japan");
  EXPECT_EQ(Main_Form::Region_Line(std::nullopt, std::nullopt), "");

  // Zero itself is north and east; anything below it is south or west, however small.
  const struct {
    float value;
    const char* latitude;
    const char* longitude;
  } coordinates[] = {
      {0, "0.00 N", "0.00 E"},        {-0.004f, "0.00 S", "0.00 W"},
      {0.004f, "0.00 N", "0.00 E"},   {-33.87f, "33.87 S", "33.87 W"},
      {40.71f, "40.71 N", "40.71 E"}, {-74.01f, "74.01 S", "74.01 W"},
      {90, "90.00 N", "90.00 E"},     {-180, "180.00 S", "180.00 W"},
  };
  for (const auto& c : coordinates) {
    EXPECT_EQ(Main_Form::Latitude_Text(c.value), c.latitude) << c.value;
    EXPECT_EQ(Main_Form::Longitude_Text(c.value), c.longitude) << c.value;
  }

  EXPECT_EQ(Main_Form::Pressure_Text(1013, "mb"), "1013 mb");
  EXPECT_EQ(Main_Form::Pressure_Text(29.92f, "in"), "29.92in");

  EXPECT_EQ(Main_Form::Offset_From_Zone_Text("+0530"), 5 * 3600 + 30 * 60);
  EXPECT_EQ(Main_Form::Offset_From_Zone_Text("-0330"), -3 * 3600 - 30 * 60);
  EXPECT_EQ(Main_Form::Offset_From_Zone_Text("+0000"), 0);

  const std::pair<char, std::optional<std::string>> glyphs[] = {
      {'+', "Digit_Plus.png"}, {'-', "Digit_Minus.png"}, {'0', "Digit_0.png"},
      {'9', "Digit_9.png"},    {'C', "Digit_C.png"},     {'F', "Digit_F.png"},
      {'~', "Digit_Grad.png"}, {'K', std::nullopt},      {' ', std::nullopt}};
  for (const auto& [c, picture] : glyphs) EXPECT_EQ(Main_Form::GetBigChar(c), picture) << c;
}

TEST(MainFormTexts, TheGlobeDiscHasRadius156AroundTheRightEdge) {
  EXPECT_TRUE(Main_Form::touchInGlobe({320, 259}));
  EXPECT_TRUE(Main_Form::touchInGlobe({164, 259}));   // 156 points away: on the rim
  EXPECT_FALSE(Main_Form::touchInGlobe({163, 259}));  // 157
  EXPECT_FALSE(Main_Form::touchInGlobe({200, 120}));
}

TEST_F(MainFormTest, TheLinesShowTheConvertedValues) {
  Interface& i = Start();
  i.settings.temp_format = 0;
  i.settings.speed_format = 0;
  i.settings.press_format = 1;
  i.settings.dist_format = 1;
  Set_Current(0, {{"temperature", Value(50)},
                  {"comfort", Value(50)},
                  {"description", Value("Light Rain")},
                  {"image", Value(3)},
                  {"wind_direction", Value("NW")},
                  {"wind_speed", Value(10)},
                  {"pressure", Value(29.92)},
                  {"humidity", Value(65)},
                  {"dew_point", Value(41)},
                  {"visibility", Value(10.0)}});
  i.main_form->Draw_City();
  EXPECT_EQ(Text(Main_Form::Tag_City_Name), "New York");
  EXPECT_EQ(Text(Main_Form::Tag_Description), "Light Rain");
  EXPECT_EQ(Text(Main_Form::Tag_Comfort),
            "Comfort: 10\xC2\xB0"
            "C");
  EXPECT_EQ(Text(Main_Form::Tag_Wind), "NW  10 mph");
  EXPECT_EQ(Text(Main_Form::Tag_Pressure), "29.92in");
  EXPECT_EQ(Text(Main_Form::Tag_Humidity), "65%");
  EXPECT_EQ(Text(Main_Form::Tag_Dew_Point),
            "5\xC2\xB0"
            "C");
  EXPECT_EQ(Text(Main_Form::Tag_Visibility), "10.0 ml");
  EXPECT_EQ(Glyph(Main_Form::Tag_Weather_Icon)->imageName(), i.util->Index_To_Big_Image(2));
  // The "i" button and the box's pointer follow the end of the region text.
  double button = i.main_view->viewWithTag(Main_Form::Tag_Info_Button)->frame().x;
  double pointer = i.info_view->viewWithTag(Main_Form::Tag_Info_Pointer)->frame().x;
  EXPECT_DOUBLE_EQ(pointer - button, 19);
  EXPECT_GT(button, 0);
}

TEST_F(MainFormTest, TheInformationButtonFollowsTheRegionAndStaysReachable) {
  Interface& i = Start();
  auto* button = i.main_view->viewWithTag<platform::Button>(Main_Form::Tag_Info_Button);
  auto* region = i.main_view->viewWithTag<platform::Label>(Main_Form::Tag_Region);
  platform::View* share = i.tool_bar->viewWithTag(Main_Form::Tag_Share_Button);
  ASSERT_TRUE(button && region && share);
  const double layout_width = region->frame().width;
  const platform::Font bold{"Helvetica-Bold", 14};
  struct Case {
    const char* state;
    const char* country;
    bool fits;  // the button goes at the end of the text, x = w - 14
  };
  // The long region comes between two short ones: the line gets its width back.
  for (const Case& c :
       {Case{"NY", "USA", true}, Case{"New South Wales", "Australia", false},
        Case{"Região Metropolitana de São Paulo", "Brazil", false}, Case{"", "Russia", true}}) {
    auto record = i.cities->City_Pointer(0);
    (*record)["state"] = Value(c.state);
    (*record)["country"] = Value(c.country);
    i.main_form->Draw_City();
    std::string text = region->text();
    double w = platform::TextService::shared().measure(text, bold, 320).width;
    platform::Rect b = button->frame();
    platform::Point at = share->convertPointToView({0, 0}, i.main_view.get());
    platform::Rect s{at.x, at.y, share->frame().width, share->frame().height};
    double pointer = i.info_view->viewWithTag(Main_Form::Tag_Info_Pointer)->frame().x;
    EXPECT_DOUBLE_EQ(pointer - b.x, 19) << text;
    if (c.fits) {
      EXPECT_DOUBLE_EQ(b.x, w - 14) << text;
      EXPECT_DOUBLE_EQ(region->frame().width, layout_width) << text;
      continue;
    }
    // The button ends where the share button begins; both get their own taps.
    EXPECT_LE(b.maxX(), s.x) << text;
    platform::Point middle{b.x + b.width / 2, b.y + b.height / 2};
    EXPECT_EQ(app().window()->hitTest(middle), button) << text;
    EXPECT_EQ(app().window()->hitTest({s.x + s.width / 2, s.y + s.height / 2}), share) << text;
    // The region line ends before the button's picture and is set smaller to fit it.
    double picture_left = b.x + (b.width - button->image()->size().width) / 2;
    EXPECT_LE(region->frame().maxX(), picture_left) << text;
    EXPECT_LT(region->effectiveFontSize(), 14) << text;
  }
}

TEST_F(MainFormTest, MissingValuesShowNotAvailableAndHideTheTemperature) {
  Interface& i = Start();
  Set_Current(0, {{"wind_direction", Value("N")}});
  i.main_form->Draw_City();
  EXPECT_EQ(Text(Main_Form::Tag_Comfort), "Comfort: N/A");
  EXPECT_EQ(Text(Main_Form::Tag_Wind), "N/A");  // the speed is missing
  EXPECT_EQ(Text(Main_Form::Tag_Pressure), "N/A");
  EXPECT_EQ(Text(Main_Form::Tag_Humidity), "N/A");
  EXPECT_EQ(Text(Main_Form::Tag_Dew_Point), "N/A");
  EXPECT_EQ(Text(Main_Form::Tag_Visibility), "N/A");
  EXPECT_EQ(Text(Main_Form::Tag_Description), "");
  EXPECT_EQ(Glyph(Main_Form::Tag_Weather_Icon)->imageName(), i.util->Index_To_Big_Image(1));
  EXPECT_EQ(Glyph_Xs(), (std::vector<double>{-1, -1, -1, -1, -1, -1}));
  // Moscow has no state: the country alone.
  i.bottom_panel->Attach_Flags_Bottom(1, i.bottom_view.get());
  i.main_form->Draw_City();
  EXPECT_EQ(Text(Main_Form::Tag_Region), "Russia");
}

TEST_F(MainFormTest, TheBigTemperatureIsLaidOutFromTheRightEdge) {
  Interface& i = Start();
  struct Case {
    int fahrenheit;
    int temp_format;
    std::vector<double> xs;  // minus, hundreds, tens, ones, degree, unit
  };
  // Widths: F 38, C 44, degree 24, digits 46, minus 40.
  const Case cases[] = {
      {-7, 1, {186, -1, -1, 222, 262, 280}},   {0, 1, {-1, -1, -1, 222, 262, 280}},
      {105, 1, {-1, 138, 180, 222, 262, 280}}, {-15, 1, {144, -1, 180, 222, 262, 280}},
      {212, 0, {-1, 132, 174, 216, 256, 274}},  // 100 °C
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fahrenheit);
    i.settings.temp_format = c.temp_format;
    Set_Current(0, {{"temperature", Value(c.fahrenheit)}});
    i.main_form->Draw_Temperature(0);
    EXPECT_EQ(Glyph_Xs(), c.xs);
  }
  EXPECT_EQ(Glyph(Main_Form::Tag_Unit)->imageName(), "Digit_C.png");
  EXPECT_EQ(Glyph(Main_Form::Tag_Hundreds)->imageName(), "Digit_1.png");
  EXPECT_EQ(Glyph(Main_Form::Tag_Tens)->imageName(), "Digit_0.png");
  EXPECT_DOUBLE_EQ(Glyph(Main_Form::Tag_Ones)->frame().width, 46);
}

TEST_F(MainFormTest, TheInformationBoxOpensOverTheFormAndAnyTouchClosesIt) {
  Interface& i = Start();
  auto record = i.cities->City_Pointer(0);
  (*record)["date_time"] = Value(3600.0);
  (*record)["observation_city"] = Value("Central Park");
  (*record)["observation_state"] = Value("NY");
  (*record)["observation_country"] = Value("USA");
  i.main_form->Open_Info();
  EXPECT_EQ(i.sub_form, Sub_Info_Box);
  EXPECT_EQ(i.info_view->superview(), i.context_view.get());
  EXPECT_DOUBLE_EQ(i.info_view->frame().y, 40);
  EXPECT_DOUBLE_EQ(i.empty_view->alpha(), 0.7);
  EXPECT_FALSE(i.empty_view->isUserInteractionEnabled());
  EXPECT_EQ(Text(Main_Form::Tag_Station, i.info_view.get()), "Central Park, NY, USA");
  EXPECT_EQ(Text(Main_Form::Tag_Latitude, i.info_view.get()), "40.72 N");
  EXPECT_EQ(Text(Main_Form::Tag_Longitude, i.info_view.get()), "74.00 W");
  // 1765000000 is 05:46:40 UTC; the city's clock is an hour ahead; 12-hour, month first.
  EXPECT_EQ(Text(Main_Form::Tag_Local_Time, i.info_view.get()), "06:46 AM / Dec 6 Sat");
  EXPECT_NE(Text(Main_Form::Tag_Sunrise, i.info_view.get()), "");
  EXPECT_NE(Text(Main_Form::Tag_Sunset, i.info_view.get()), "");

  // A touch anywhere on the home view, the box included, closes it.
  app().touchDown({100, 100});
  app().touchUp({100, 100});
  EXPECT_EQ(i.sub_form, Sub_None);
  EXPECT_EQ(i.info_view->superview(), nullptr);
  EXPECT_EQ(i.empty_view->superview(), nullptr);
  EXPECT_DOUBLE_EQ(i.empty_view->alpha(), 1.0);
  EXPECT_TRUE(i.empty_view->isUserInteractionEnabled());
}

// The stored clock offset carries the device clock's seconds; the sun times, computed to the
// minute, are shown with it rounded to whole minutes. New York on 21 June 2013, 12:00 UTC.
TEST_F(MainFormTest, SunTimesAreShownWithTheClockOffsetRoundedToMinutes) {
  Launch_App(480, 1, 1371816000);
  Remove_Alerts();
  Interface& i = *iface_;
  const struct {
    double offset;
    const char* sunrise;
    const char* sunset;
  } cases[] = {
      {-14400, "05:24 AM", "08:30 PM"},   {-14402.5, "05:24 AM", "08:30 PM"},
      {-14397.5, "05:24 AM", "08:30 PM"}, {-14429.9, "05:24 AM", "08:30 PM"},
      {-14430.1, "05:23 AM", "08:29 PM"}, {-14370.1, "05:24 AM", "08:30 PM"},
      {-14369.9, "05:25 AM", "08:31 PM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    (*i.cities->City_Pointer(0))["date_time"] = Value(c.offset);
    i.main_form->Draw_Info();
    EXPECT_EQ(Text(Main_Form::Tag_Sunrise, i.info_view.get()), c.sunrise);
    EXPECT_EQ(Text(Main_Form::Tag_Sunset, i.info_view.get()), c.sunset);
  }
  // The local time keeps the offset to the second: it sets the device clock's seconds right.
  (*i.cities->City_Pointer(0))["date_time"] = Value(-14402.5);
  i.main_form->Draw_Info();
  EXPECT_EQ(Text(Main_Form::Tag_Local_Time, i.info_view.get()), "07:59 AM / Jun 21 Fri");
}

TEST_F(MainFormTest, WithTheInformationBoxOpenATouchOnAnyPartOfTheHomeViewOnlyClosesIt) {
  Interface& i = Start();
  struct Case {
    const char* what;
    platform::Point at;
  };
  // Parts of the home view that take touches of their own when the box is closed.
  for (const Case& c : {Case{"small detailed box", {60, 300}}, Case{"menu button", {256, 25}},
                        Case{"share button", {209, 25}}, Case{"carousel", {160, 445}}}) {
    i.main_form->Open_Info();
    ASSERT_EQ(i.sub_form, Sub_Info_Box) << c.what;
    app().touchDown(c.at);
    app().touchUp(c.at);
    Run(1);
    EXPECT_EQ(i.sub_form, Sub_None) << c.what;  // neither open nor the enlarged view
    EXPECT_EQ(i.info_view->superview(), nullptr) << c.what;
    EXPECT_EQ(i.settings.active_form, Form_Home) << c.what;
    EXPECT_EQ(the_detailed_big_box()->superview(), nullptr) << c.what;
  }
  // Closed, the small box opens the enlarged view again.
  app().touchDown({60, 300});
  app().touchUp({60, 300});
  EXPECT_EQ(i.sub_form, Sub_Detail_Enlarged);
}

// With no city the home form shows no city: none of its lines carries a name or a value.
TEST_F(MainFormTest, AnEmptyCityListShowsNoCityOnTheHomeForm) {
  // A later start (the settings file is there) reads the stored list, which is empty.
  Start();
  app().terminate();
  Write_File(
      "Cities8.tmp",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array/></plist>\n");
  Interface& i = Start();
  Run(1);
  Remove_Alerts();
  ASSERT_EQ(i.cities->City_Count(), 0);
  ASSERT_EQ(i.settings.active_form, Form_Home);
  for (int tag : {Main_Form::Tag_City_Name, Main_Form::Tag_Region, 32, 35, 36, 37, 38, 39, 41})
    EXPECT_EQ(Text(tag), "") << tag;
}

TEST_F(MainFormTest, ATapOnTheStillGlobeOpensTheSatelliteOverlay) {
  Interface& i = Start();
  ASSERT_TRUE(i.earth->Is_Stopped());
  app().touchDown({260, 260});
  app().touchUp({260, 260});
  EXPECT_EQ(i.sub_form, Sub_Satellite);
  EXPECT_EQ(i.empty_view->superview(), i.city_view.get());
  EXPECT_EQ(i.satellite_view->superview(), i.empty_view.get());
  EXPECT_TRUE(i.satellite_view->isHidden());
  auto* crop = i.satellite_view->viewWithTag<platform::ImageView>(Main_Form::Tag_Satellite_Map);
  ASSERT_TRUE(crop && crop->image());
  EXPECT_EQ(crop->image()->size(), (platform::Size{300, 200}));
  Run(0.02);
  EXPECT_FALSE(i.satellite_view->isHidden());
  EXPECT_EQ(i.satellite_view->frame(), (platform::Rect{0, 34, 320, 395}));
  EXPECT_TRUE(i.satellite_view->animations().count("animateScale"));
  EXPECT_TRUE(i.satellite_view->animations().count("animateMove"));
  EXPECT_DOUBLE_EQ(i.satellite_view->animations().at("animateMove").from.x, 90);

  // While it is open the home view's touches do nothing; closing it restores them.
  i.main_form->Close_Satellite();
  EXPECT_EQ(i.sub_form, Sub_None);
  EXPECT_EQ(i.satellite_view->superview(), nullptr);
}

TEST_F(MainFormTest, ATouchBesideTheSatelliteViewerClosesItAndTheHomeFormWorksAgain) {
  Interface& i = Start();
  app().touchDown({260, 260});
  app().touchUp({260, 260});
  Run(0.5);
  ASSERT_EQ(i.sub_form, Sub_Satellite);
  // Below the viewer, over the carousel.
  app().touchDown({160, 450});
  app().touchUp({160, 450});
  EXPECT_EQ(i.sub_form, Sub_None);
  EXPECT_EQ(i.empty_view->superview(), nullptr);
  EXPECT_EQ(i.satellite_view->superview(), nullptr);
  EXPECT_TRUE(app().rotate(platform::Application::LandscapeLeft));
}

// On the viewer's own panel a tap that no button takes leaves the viewer open; its close button
// closes it.
TEST_F(MainFormTest, ATapOnTheSatelliteViewersPanelLeavesItOpen) {
  Interface& i = Start();
  app().touchDown({260, 260});
  app().touchUp({260, 260});
  Run(0.5);
  ASSERT_EQ(i.sub_form, Sub_Satellite);
  struct Case {
    const char* what;
    platform::Point at;  // in the viewer
  };
  for (const Case& c :
       {Case{"on the picture", {160, 60}}, Case{"below the play buttons", {290, 325}},
        Case{"on the city name", {200, 360}}, Case{"beside the flag", {3, 370}},
        Case{"at the panel's last point", {319, 394}}}) {
    platform::Point p = i.satellite_view->convertPointToView(c.at, nullptr);
    app().touchDown(p);
    app().touchUp(p);
    EXPECT_EQ(i.sub_form, Sub_Satellite) << c.what;
    EXPECT_EQ(i.satellite_view->superview(), i.empty_view.get()) << c.what;
  }
  platform::Point close = i.satellite_view->convertPointToView({291, 33}, nullptr);
  app().touchDown(close);
  app().touchUp(close);
  EXPECT_EQ(i.sub_form, Sub_None);
  EXPECT_EQ(i.satellite_view->superview(), nullptr);
}

TEST_F(MainFormTest, WithDoubleTapSetTheGlobeNeedsTwoTaps) {
  Interface& i = Start(568);
  i.settings.double_tap = 1;
  app().touchDown({260, 260});
  app().touchUp({260, 260});
  EXPECT_EQ(i.sub_form, Sub_None);
  app().touchDown({260, 260}, 2);
  app().touchUp({260, 260}, 2);
  EXPECT_EQ(i.sub_form, Sub_Satellite);
  Run(0.02);
  EXPECT_EQ(i.satellite_view->frame(), (platform::Rect{0, 64, 320, 395}));
}

TEST_F(MainFormTest, OutsideTheDiscTheGlobeAreaIsNotTouched) {
  Interface& i = Start();
  // Inside the rectangle (160, 76, 160, 318) but off the disc.
  app().touchDown({170, 110});
  app().touchUp({170, 110});
  EXPECT_EQ(i.sub_form, Sub_None);
}

TEST_F(MainFormTest, DraggingTheGlobeTurnsItAndATouchOnASpinningGlobeStopsIt) {
  Interface& i = Start();
  int before = i.earth->position;
  app().touchDown({250, 260});
  app().touchMove({270, 260});
  EXPECT_EQ(i.earth->position, Earth::Wrap_Position(before + 20));
  EXPECT_FALSE(i.earth->Is_Stopped());
  app().touchMove({300, 260});
  app().touchUp({300, 260});
  EXPECT_EQ(i.sub_form, Sub_None);
  EXPECT_FLOAT_EQ(i.earth->speed, 29);  // 30 less the first step's 1/30
  Run(0.1);
  // A touch while it spins stops it and opens nothing.
  app().touchDown({250, 260});
  EXPECT_TRUE(i.earth->Is_Stopped());
  app().touchUp({250, 260});
  EXPECT_EQ(i.sub_form, Sub_None);
}

TEST_F(MainFormTest, ACarouselDragThatLeavesTheCarouselReleasesIt) {
  Interface& i = Start();
  Fill_Cities(5);
  Attach(2);
  app().touchDown({160, 440});
  app().touchMove({120, 440});
  EXPECT_EQ(Position(2), 121);
  // Up into the home view: the carousel goes on with the momentum of its last step, -40.
  app().touchMove({100, 300});
  EXPECT_FLOAT_EQ(i.bottom_panel->speed, -39.5f);
  app().touchUp({100, 300});
  Run(1.5);
  EXPECT_EQ(Position(i.bottom_panel->Get_Current_Index()), 161);
  EXPECT_NE(i.bottom_panel->Get_Current_Index(), 2);
}

TEST_F(MainFormTest, GotoCityStoresTheCityAndTurnsTheGlobeToIt) {
  Interface& i = Start();
  Attach(1);
  i.main_form->Goto_City();
  EXPECT_EQ(i.settings.current_city, 1);
  Run(5);
  // The eased spin from New York (position 63) ends short of the centre line, at -109: each step
  // truncates the position and the last point per step is not travelled.
  EXPECT_EQ(i.earth->position, -109);
  EXPECT_TRUE(i.earth->Is_Stopped());
  platform::Point p = i.util->LatLon_To_XY(i.cities->Get_Latitude(1), i.cities->Get_Longitude(1));
  auto* marker = i.map_view->viewWithTag(Main_Form::Tag_Marker);
  EXPECT_FALSE(marker->isHidden());
  EXPECT_NEAR(marker->frame().x + marker->frame().width / 2, p.x + i.earth->position, 0.01);
}

}  // namespace
