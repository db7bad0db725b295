// What the rows of the small box and the blocks of the enlarged view show: texts in both unit
// systems and date orders, absent values, weekend colours and the reuse of elements.
#include "Details_Fixture.h"
#include "details/Detail_Elements.h"
#include "format/Util.h"
#include "platform/ImageView.h"

namespace {

struct Units_Case {
  const char* name;
  // 0 and 1 do not mean the same in each: 1 is imperial for temp_format and dist_format, 0 for
  // speed_format, and day_format 0 puts the month first.
  int temp_format, dist_format, speed_format, day_format;
  // Small 48-hour row of part 0 (Saturday, morning).
  const char* row_date;
  const char* row_temp;
  // Enlarged 48-hour block 0.
  const char* block_date;
  const char* block_precip;
  const char* block_visibility;
  const char* block_wind;
  const char* block_comfort;
  // Given as 32.6 and expected as 32°F: the fraction is cut off, not rounded.
  const char* block_dew_point;
  // Small 15-day row and enlarged day 0.
  const char* day_date;
  const char* day_high;
  const char* day_low;
  const char* day_precip;
  const char* day_wind;
};

// Both rows describe the same forecast, held in Fahrenheit, inches, miles and mph. Metric amounts
// come out whole: 0.2 inch is 5.08 mm and shows as 5.00, 1.5 inch is 38.1 mm and shows as 38, 10
// mph is 16.09 km/h and shows as 16.
const Units_Case Units_Cases[] = {
    {"Imperial", 1, 1, 0, 0, "Dec 6 Sat", "50°F", "Dec 6 / Saturday / Morning", "30% 0.20 ''",
     "10 ml", "10 mph NW", "41°F", "32°F", "Dec 6 / Saturday", "68°F", "50°F", "40%   1.5''",
     "20 mph S"},
    {"Metric", 0, 0, 1, 1, "6 Dec Sat", "10°C", "6 Dec / Saturday / Morning", "30% 5.00 mm",
     "16 km", "16 km/h NW", "5°C", "0°C", "6 Dec / Saturday", "20°C", "10°C", "40%   38 mm",
     "32 km/h S"},
};

class UnitsTest : public DetailsTest, public ::testing::WithParamInterface<Units_Case> {};

TEST_P(UnitsTest, RowsAndBlocksShowTheValuesInTheChosenUnits) {
  const Units_Case& c = GetParam();
  Interface& iface = Start();
  iface.settings.temp_format = c.temp_format;
  iface.settings.dist_format = c.dist_format;
  iface.settings.speed_format = c.speed_format;
  iface.settings.day_format = c.day_format;
  Set_Forecast(Full_Part(Saturday, 1), Full_Day(Saturday));

  box().Draw_Detailed_48_View();
  platform::View* page = box().detailed_view_48.get();
  // Tags of the small pages are 1100 + 100 * row + the element's offset. The same tag differs by
  // view: 1160 is the precipitation chance here, the description in the enlarged block and the low
  // temperature on the 15-day page.
  EXPECT_EQ(Text(page, 1120), c.row_date);
  EXPECT_EQ(Text(page, 1130), "Morning");
  EXPECT_EQ(Text(page, 1150), c.row_temp);
  EXPECT_EQ(Text(page, 1160), "30%");
  EXPECT_EQ(Text(page, 1020), "48 Hour Forecast");

  // With true only the first part of the blocks is drawn, which is enough here as block 0 is in
  // it.
  box().Draw_Detailed_48_Big_View(true);
  platform::View* blocks = box().big_detailed_view.get();
  EXPECT_EQ(Text(blocks, 1120), c.block_date);
  EXPECT_EQ(Text(blocks, 1150), c.row_temp);
  EXPECT_EQ(Text(blocks, 1160), "Fog");
  EXPECT_EQ(Text(blocks, 1170), "Precip.Pr");
  EXPECT_EQ(Text(blocks, 1180), c.block_precip);
  EXPECT_EQ(Text(blocks, 1270), "Visibility");
  EXPECT_EQ(Text(blocks, 1280), c.block_visibility);
  EXPECT_EQ(Text(blocks, 1220), c.block_wind);
  EXPECT_EQ(Text(blocks, 1240), c.block_comfort);
  EXPECT_EQ(Text(blocks, 1260), "80%");
  EXPECT_EQ(Text(blocks, 1190), "Dew Point");
  EXPECT_EQ(Text(blocks, 1200), c.block_dew_point);

  box().Draw_Forecast_15_View();
  platform::View* days = box().detailed_view_15.get();
  EXPECT_EQ(Text(days, 1120), c.day_date);
  EXPECT_EQ(Text(days, 1150), c.day_high);
  EXPECT_EQ(Text(days, 1160), c.day_low);
  EXPECT_EQ(Text(days, 1170), "40%");
  EXPECT_EQ(Text(days, 1020), "15 Day Forecast");

  // The days are drawn into the same container, so the labels read below now hold other things:
  // 1180 turns from precipitation to wind, 1220 from wind to the UV index.
  box().Draw_Forecast_15_Big_View(true);
  EXPECT_EQ(Text(blocks, 1120), c.day_date);
  EXPECT_EQ(Text(blocks, 1150), c.day_high);
  EXPECT_EQ(Text(blocks, 1160), "Rain");
  EXPECT_EQ(Text(blocks, 1180), c.day_wind);
  EXPECT_EQ(Text(blocks, 1280), c.day_precip);
  EXPECT_EQ(Text(blocks, 1220), "5 Moderate");
  EXPECT_EQ(Text(blocks, 1240), c.day_low);
  EXPECT_EQ(Text(blocks, 1200), "65%");
}

// The row's name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores, and no name twice.
INSTANTIATE_TEST_SUITE_P(Units, UnitsTest, ::testing::ValuesIn(Units_Cases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(DetailsTest, AmountsCarryTheirUnitAsTheLanguageWritesIt) {
  struct Case {
    const char* lang;
    const char* part_precip;
    const char* day_precip;
  };
  for (Case c : {Case{"ru", "30% 5.00 мм", "40%   38 мм"}, Case{"de", "30% 5.00 mm", "40%   38 mm"},
                 Case{"en", "30% 5.00 mm", "40%   38 mm"}}) {
    SCOPED_TRACE(c.lang);
    // Set before Start, so that the application is launched in this language.
    platform::config().lang = c.lang;
    Interface& iface = Start();
    iface.settings.dist_format = 0;
    Set_Forecast(Full_Part(Saturday, 1), Full_Day(Saturday));
    box().Draw_Detailed_48_Big_View(true);
    EXPECT_EQ(Text(box().big_detailed_view.get(), 1180), c.part_precip);
    box().Draw_Forecast_15_Big_View(true);
    EXPECT_EQ(Text(box().big_detailed_view.get(), 1280), c.day_precip);
  }
}

TEST_F(DetailsTest, AbsentValuesShowNotAvailableOrNothing) {
  Start();
  platform::Dict part;
  part["description"] = "Fog";
  platform::Dict day;
  day["temp_low"] = 50;
  day["description"] = "Rain";
  Set_Forecast(part, day);
  box().Draw_Detailed_48_View();
  platform::View* page = box().detailed_view_48.get();
  EXPECT_EQ(Text(page, 1120), "");
  EXPECT_EQ(Text(page, 1130), "");
  // The day-part icon is hidden, not removed, so Child still finds it.
  EXPECT_TRUE(Child(page, 1140)->isHidden());
  EXPECT_EQ(Text(page, 1150), "N/A");
  EXPECT_EQ(Text(page, 1160), "N/A");
  // Without an icon index the picture of index 1 shows.
  auto* image = dynamic_cast<platform::ImageView*>(Child(page, 1110));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->imageName(), iface_->util->Index_To_Big_Image(1));

  box().Draw_Detailed_48_Big_View(true);
  platform::View* blocks = box().big_detailed_view.get();
  EXPECT_EQ(Text(blocks, 1120), "");
  EXPECT_EQ(Text(blocks, 1150), "");
  // A description without a temperature is not shown.
  EXPECT_EQ(Text(blocks, 1160), "");
  for (int tag : {1180, 1280, 1220, 1240, 1260, 1200}) EXPECT_EQ(Text(blocks, tag), "N/A") << tag;

  box().Draw_Forecast_15_View();
  platform::View* days = box().detailed_view_15.get();
  EXPECT_EQ(Text(days, 1120), "");
  EXPECT_EQ(Text(days, 1150), "N/A");
  EXPECT_EQ(Text(days, 1160), "50°F");
  EXPECT_EQ(Text(days, 1170), "N/A");

  box().Draw_Forecast_15_Big_View(true);
  EXPECT_EQ(Text(blocks, 1150), "");
  // The description depends on the high temperature, 1150; the low one, though present, does not
  // bring it back.
  EXPECT_EQ(Text(blocks, 1160), "");
  EXPECT_EQ(Text(blocks, 1240), "50°F");
  for (int tag : {1180, 1280, 1220, 1200, 1260}) EXPECT_EQ(Text(blocks, tag), "N/A") << tag;
}

TEST_F(DetailsTest, PrecipitationTotalsShowOnlyAboveZero) {
  struct Case {
    double total48;
    const char* big48;
    double total15;
    const char* big15;
    int dist_format;
  } cases[] = {{0.0, "30%", 0.0, "40%", 1},
               {0.2, "30% 0.20 ''", 1.5, "40%   1.5''", 1},
               // A total that rounds to no millimetre: the 48 hours still show it, the days not.
               {0.01, "30% 0.00 mm", 0.01, "40%", 0}};
  Interface& iface = Start();
  for (const Case& c : cases) {
    iface.settings.dist_format = c.dist_format;
    platform::Dict part = Full_Part(Saturday, 1);
    part["precip_total"] = c.total48;
    platform::Dict day = Full_Day(Saturday);
    day["precip_total"] = c.total15;
    Set_Forecast(part, day);
    box().Draw_Detailed_48_Big_View(true);
    EXPECT_EQ(Text(box().big_detailed_view.get(), 1180), c.big48);
    box().Draw_Forecast_15_Big_View(true);
    EXPECT_EQ(Text(box().big_detailed_view.get(), 1280), c.big15);
  }
}

TEST_F(DetailsTest, WeekendDatesArePinkAndWeekdaysWhite) {
  Start();
  // The colour must follow the date itself, not the order in which its text is written.
  for (int day_format : {0, 1}) {
    iface_->settings.day_format = day_format;
    Set_Forecast(Full_Part(Saturday, 1), Full_Day(Friday));
    box().Draw_Detailed_48_View();
    box().Draw_Forecast_15_View();
    auto color = [](platform::View* container, int tag) {
      return dynamic_cast<platform::Label*>(Child(container, tag))->textColor();
    };
    EXPECT_EQ(color(box().detailed_view_48.get(), 1120), details::Weekend_Pink);
    EXPECT_EQ(color(box().detailed_view_15.get(), 1120), details::White);
    // Day 1 of the 15 days is a Saturday.
    EXPECT_EQ(color(box().detailed_view_15.get(), 1220), details::Weekend_Pink);
  }
  EXPECT_TRUE(DetailedBox::Is_Weekend(Saturday));
  EXPECT_TRUE(DetailedBox::Is_Weekend(Saturday + 86400));
  EXPECT_FALSE(DetailedBox::Is_Weekend(Friday));
}

TEST_F(DetailsTest, RedrawsReuseTheElementsAndTheViewsClearEachOther) {
  Start();
  Set_Forecast(Full_Part(Saturday, 1), Full_Day(Saturday));
  platform::View* blocks = box().big_detailed_view.get();
  box().Draw_Detailed_48_View();
  // Kept to compare addresses: the second drawing must find this label again and refill it, and an
  // unchanged child count shows that nothing was added beside it.
  platform::View* row_temp = Child(box().detailed_view_48.get(), 1150);
  size_t count = box().detailed_view_48->subviews().size();
  box().Draw_Detailed_48_View();
  EXPECT_EQ(Child(box().detailed_view_48.get(), 1150), row_temp);
  EXPECT_EQ(box().detailed_view_48->subviews().size(), count);

  // The 15 days fill blocks up to 14; the 48 hours afterwards leave nothing above block 7.
  box().Draw_Forecast_15_Big_View(true);
  // A call with true and then one with false give the whole view, in the order its opening draws
  // it: blocks 0 to 4 first, 5 to 14 after.
  box().Draw_Forecast_15_Big_View(false);
  EXPECT_NE(Child(blocks, 1100 + 300 * 14 + 160), nullptr);
  box().Draw_Detailed_48_Big_View(true);
  box().Draw_Detailed_48_Big_View(false);
  // 3380 is 1100 + 300 * 7 + 180, the visibility value of block 7, so a block left over from the
  // days would be caught.
  for (const auto& child : blocks->subviews()) EXPECT_LE(child->tag(), 3380);
  EXPECT_NE(Child(blocks, 1100 + 300 * 7 + 40), nullptr);

  // A 15-day drawing takes the day-part icons away.
  box().Draw_Forecast_15_Big_View(true);
  box().Draw_Forecast_15_Big_View(false);
  for (int d = 0; d < 8; ++d) {
    // Offsets 40 and 30 are the icon and the name of the part of day, which a whole day does not
    // have.
    EXPECT_EQ(Child(blocks, 1100 + 300 * d + 40), nullptr) << d;
    EXPECT_EQ(Child(blocks, 1100 + 300 * d + 30), nullptr) << d;
  }
}

TEST_F(DetailsTest, TheFirstHalfOfTheFifteenDaysLeavesTheRestAsItWas) {
  Start();
  Set_Forecast(Full_Part(Saturday, 1), Full_Day(Saturday));
  platform::View* blocks = box().big_detailed_view.get();
  box().Draw_Forecast_15_Big_View(true);
  EXPECT_NE(Child(blocks, 1100 + 300 * 4 + 50), nullptr);
  EXPECT_EQ(Child(blocks, 1100 + 300 * 5 + 50), nullptr);
  // The top is the first block's 287 - 125 = 162 plus 4 * 180 for block 4, which makes 882.
  EXPECT_EQ(Child(blocks, 1100 + 300 * 4)->frame(), (platform::Rect{0, 287 + 720 - 125, 320, 155}));
}

TEST_F(DetailsTest, LandscapeBlocksSitSideBySide) {
  for (int height : {480, 568}) {
    Interface& iface = Start(height);
    Set_Forecast(Full_Part(Saturday, 1), Full_Day(Saturday));
    iface.settings.active_form = Form_Graphs;
    // With false the later part is drawn, blocks 4 to 7, so block 5 is there without the first
    // part.
    box().Draw_Detailed_48_Big_View(false);
    // The first block starts at 80, or at 124 on the longer screen, which adds half of its 88
    // extra points. Block 5 lies 1725 further: 80 + 1725 = 1805, and its element 50 is at 1805 +
    // 216 = 2021.
    double x0 = (height == 568 ? 124 : 80) + 345 * 5;
    EXPECT_EQ(Child(box().big_detailed_view.get(), 1100 + 300 * 5 + 50)->frame(),
              (platform::Rect{x0 + 216, 207 - 69, 94, 30}));
  }
}

TEST_F(DetailsTest, SmallBoxContentSizeFollowsThePageAndScreen) {
  struct Case {
    int height, page;
    platform::Size size;
  } cases[] = {
      {480, 0, {300, 673}}, {480, 1, {300, 1163}}, {568, 0, {300, 678}}, {568, 1, {300, 1168}}};
  for (const Case& c : cases) {
    Interface& iface = Start(c.height);
    iface.settings.main_forecast = c.page;
    // The setting decides the height, not the page drawn: the 48-hour page is drawn with page 1
    // set as well, and the box still gets the height of the 15 days.
    box().Draw_Detailed_48_View();
    EXPECT_EQ(box().contentSize(), c.size) << c.height << " " << c.page;
  }
}

}  // namespace
