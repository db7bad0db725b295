// Sharing the forecast picture and text, and the support mail, on a running application.
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/Interface.h"
#include "data/Cities.h"
#include "format/Util.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Config.h"
#include "platform/Dates.h"
#include "platform/Image.h"
#include "platform/View.h"
#include "platform/services/Device.h"
#include "platform/services/MailComposer.h"
#include "platform/services/ShareSheet.h"
#include "sharing/CustomActivityItemProvider.h"
#include "sharing/Image_Scale.h"
#include "sharing/MailComposerViewController.h"
#include "sharing/Share_Picture.h"
#include "support/App_Test.h"

namespace {

// Binary mode keeps the CRLF line ends that the mail checks search for. A file that cannot be
// opened reads as an empty string, so a missing file shows up as a failed comparison and not as an
// exception.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pixel at (x, y) as 0xAARRGGBB.
uint32_t Pixel(const platform::Image& image, int x, int y) {
  // The surface must hold 32 bits a pixel, and (x, y) must lie inside it, since the address is
  // computed without a range check.
  cairo_surface_t* s = image.surface();
  // Cairo may still hold drawing back; the flush brings it into memory before the bytes are read
  // directly.
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  // The stride counts bytes and can exceed width * 4, so rows are stepped by the stride and only
  // columns by 4.
  return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
}

// Whether any pixel of the rectangle differs from `colour`.
bool Region_Differs(const platform::Image& image, int x0, int y0, int w, int h, uint32_t colour) {
  // Both ranges leave out their end: y0 = 455 with h = 25 covers rows 455 to 479. The search stops
  // at the first differing pixel, so false means that the whole rectangle has the one colour; an
  // empty rectangle also gives false.
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      if (Pixel(image, x, y) != colour) return true;
  return false;
}

}  // namespace

// Runs the application with its outbox inside the test's own folder and judges a share by the
// files it leaves there. A test starts the application, sets the city's temperature, triggers the
// share, then reads the picture and text through the paths of the current share sheet. Tests that
// share repeatedly empty the outbox in between, so that one share's files cannot pass for the next
// one's.
class SharingTest : public App_Test {
 protected:
  void SetUp() override {
    // The base class goes first because the outbox path is built from its dir_.
    App_Test::SetUp();
    outbox_ = dir_ / "Outbox-test";
    // The folder is looked up when something is shared or mailed, not at the start: tests below
    // change this setting on a running application and see the effect.
    platform::config().mail_dir = outbox_.string();
  }

  // The application with the current city's temperature (°F as stored), shown in °C.
  Interface& Start_With_Temperature(int screen_height, int fahrenheit, double clock = 1e9) {
    Interface& iface = Start(screen_height, clock);
    // A first start runs the tutorial, which holds the device's turns back.
    iface.tutorial_mode = false;
    // With 0 the text is in °C, so a stored 70 is shared as 21; with 1 the stored number is shared
    // as it is.
    iface.settings.temp_format = 0;
    // The pointer leads to the list's own record, so the value written through it is the one the
    // share reads.
    auto city = iface.cities->City_Pointer(0);
    (*city)["current_weather"]["temperature"] = platform::Value(fahrenheit);
    return iface;
  }

  // Builds the date and unit with the application's own helpers, so comparisons against it check
  // how the text is put together; the fixed strings of the turn-of-the-year test check the date
  // format itself. The temperature is passed already converted, and callers append the closing
  // ".\nBy BrightLoom." themselves.
  std::string Expected_Text(Interface& iface, int temperature) {
    std::string date = iface.util->Get_Date_String_Year(
        app().loop().now(), iface.settings.day_format, iface.settings.time_format);
    return date + " " + iface.cities->City_Name(0).value_or("") + " " +
           std::to_string(temperature) + " " + iface.util->Get_Temp_String(0);
  }

  // The text the home form's share button saves with the given day order and clock, or, when
  // `with_picture` is false, the text of a share without the picture (the same text, without the
  // cost of drawing the form); the outbox is emptied again.
  std::string Share(Interface& iface, int day_format, int time_format, bool with_picture = true) {
    // Both settings stay changed after the call, so a later share through another route would use
    // them too.
    iface.settings.day_format = day_format;
    iface.settings.time_format = time_format;
    if (with_picture) {
      auto* share = iface.tool_bar ? iface.tool_bar->viewWithTag<platform::Button>(310) : nullptr;
      // A marker text is returned where a step is missing, so the caller's comparison fails with
      // the reason in its message and no null pointer is followed.
      if (!share) return "(no share button)";
      iface.button_click(share);
    } else {
      iface.Share(nullptr);
    }
    platform::ShareSheet* sheet = Current_Share_Sheet();
    // The text has to be read before the next line deletes the folder it was written to.
    std::string text = sheet ? Slurp(sheet->writtenTextPath()) : "(no share sheet)";
    std::filesystem::remove_all(outbox_);
    return text;
  }

  // The files the outbox holds whose names end with `suffix`.
  std::vector<std::string> Outbox_Files(const std::string& suffix) const {
    std::vector<std::string> found;
    // With the error code, a folder that does not exist gives an empty range and no exception, so
    // "no outbox at all" counts as "no files".
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(outbox_, ec)) {
      std::string name = entry.path().string();
      if (name.size() >= suffix.size() && name.ends_with(suffix)) found.push_back(name);
    }
    return found;
  }

  // The title must match exactly but the message only has to begin with the given text, so tests
  // need not know the system's wording of the error.
  bool Has_Exception_Alert(const std::string& message_start) const {
    for (const auto& alert : app_->alerts())
      if (alert->title() == "Exception" && alert->message().rfind(message_start, 0) == 0)
        return true;
    return false;
  }

  // Only the path is set by the fixture; the folder appears when the application first writes to
  // it.
  std::filesystem::path outbox_;
};

TEST(CustomActivityItemProviderTest, TextFollowsTheChosenService) {
  CustomActivityItemProvider provider =
      CustomActivityItemProvider::initWithPlaceholderItem("Sat, 2 Mar 2024 Moscow 21 °C");
  // The placeholder stays the bare text; endings are added only when an item is asked for by
  // service.
  EXPECT_EQ(provider.placeholderItem(), "Sat, 2 Mar 2024 Moscow 21 °C");
  // One service gets hashtags after a space and no full stop. The other two rows, a known type and
  // an empty one, show the ending that serves as the default.
  struct Case {
    std::string activity;
    std::string text;
  } cases[] = {
      {Activity_Type_Post_To_Twitter, "Sat, 2 Mar 2024 Moscow 21 °C #weather #brightloom"},
      {platform::ShareSheet::ActivityTypeSaveToFolder,
       "Sat, 2 Mar 2024 Moscow 21 °C.\nBy BrightLoom."},
      {"", "Sat, 2 Mar 2024 Moscow 21 °C.\nBy BrightLoom."},
  };
  for (const auto& c : cases) EXPECT_EQ(provider.item(c.activity), c.text) << c.activity;
}

// The watermark is 25 high and ends at 480, so a 568 screen leaves 88 rows of form below it. In
// landscape it sits on the bottom edge instead: 320 - 25 = 295.
TEST(SharePictureTest, WatermarkSitsAt455FromTheTopOnEveryScreen) {
  // A red form on a tall screen: the watermark covers (0, 455, 136, 25) and nothing else.
  auto form = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 568});
  form->setBackgroundColor(platform::Color{1, 0, 0, 1});
  auto picture = Make_Share_Picture(form.get(), {320, 568}, false);
  ASSERT_TRUE(picture);
  // Checked separately so that a missing bundle file is reported as such and not as a misplaced
  // watermark.
  ASSERT_TRUE(platform::Image::named(Watermark_Picture)) << "the bundle lacks the watermark";
  EXPECT_EQ(picture->pixelWidth(), 320);
  EXPECT_EQ(picture->pixelHeight(), 568);
  // The sample at (300, 10) lies outside the watermark and gives the reference colour; its exact
  // value also confirms the byte order Pixel relies on.
  uint32_t red = Pixel(*picture, 300, 10);
  EXPECT_EQ(red, 0xFFFF0000u);
  EXPECT_TRUE(Region_Differs(*picture, 0, 455, 136, 25, red));
  // The strips directly above, below and to the right must be untouched: 430 + 25 = 455, 480 + 88
  // = 568 and 136 + 184 = 320.
  EXPECT_FALSE(Region_Differs(*picture, 0, 430, 136, 25, red));
  EXPECT_FALSE(Region_Differs(*picture, 0, 480, 136, 88, red));
  EXPECT_FALSE(Region_Differs(*picture, 136, 455, 184, 25, red));

  // The form is still 320 by 568; the picture takes its size from the argument, not from the form.
  auto landscape = Make_Share_Picture(form.get(), {480, 320}, true);
  ASSERT_TRUE(landscape);
  EXPECT_EQ(landscape->pixelWidth(), 480);
  EXPECT_EQ(landscape->pixelHeight(), 320);
  EXPECT_TRUE(Region_Differs(*landscape, 0, 295, 136, 25, red));
  EXPECT_FALSE(Region_Differs(*landscape, 0, 270, 136, 25, red));
}

TEST(SharePictureTest, EmptySizeGivesNoPicture) {
  // The empty size is answered with no picture even though the form is null as well.
  EXPECT_FALSE(Make_Share_Picture(nullptr, {0, 0}, false));
}

TEST(ImageScaleTest, ScalesToTheGivenSize) {
  auto form = std::make_shared<platform::View>(platform::Rect{0, 0, 40, 20});
  auto picture = Make_Share_Picture(form.get(), {40, 20}, false);
  ASSERT_TRUE(picture);
  // 40 by 20 becomes 10 by 30: the proportions are not kept, the picture is stretched to exactly
  // what is asked. A zero side or a null source gives no picture.
  auto scaled = scaleToSize(picture.get(), {10, 30});
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->size(), (platform::Size{10, 30}));
  EXPECT_FALSE(scaleToSize(picture.get(), {0, 30}));
  EXPECT_FALSE(scaleToSize(nullptr, {10, 10}));
}

TEST_F(SharingTest, ShareButtonOfTheHomeFormSavesPictureAndText) {
  // Each pass starts the application anew, and the height returns below as the height of the
  // picture.
  for (int height : {480, 568}) {
    SCOPED_TRACE(height);
    Interface& iface = Start_With_Temperature(height, 70);
    ASSERT_EQ(iface.settings.active_form, Form_Home);
    ASSERT_TRUE(iface.tool_bar);
    auto* share = iface.tool_bar->viewWithTag<platform::Button>(310);
    ASSERT_TRUE(share);
    iface.button_click(share);
    platform::ShareSheet* sheet = Current_Share_Sheet();
    ASSERT_TRUE(sheet);
    ASSERT_FALSE(sheet->writtenPicturePath().empty());
    auto picture = platform::Image::fromFile(sheet->writtenPicturePath());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 320);
    EXPECT_EQ(picture->pixelHeight(), height);
    // 70 °F is 21 °C.
    EXPECT_EQ(Slurp(sheet->writtenTextPath()), Expected_Text(iface, 21) + ".\nBy BrightLoom.");
    // A failed share can report through the loop, so the check for the absence of an alert means
    // something only after the pending work has run.
    app().loop().runPending();
    EXPECT_FALSE(Has_Exception_Alert("Share"));
    std::filesystem::remove_all(outbox_);
  }
}

TEST_F(SharingTest, ShareTextShowsTheCalendarYearAtTheTurnOfTheYear) {
  // Noon on 31 December 2012 in New York, month first and a 12-hour clock.
  platform::config().tz = "America/New_York";
  // The components are local time, so the zone above must be set before they are turned into a
  // moment.
  double new_years_eve = *platform::Dates::date({2012, 12, 31, 12, 0, 0, 0});
  Interface& iface = Start_With_Temperature(480, 41, new_years_eve);
  // Fahrenheit leaves the stored 41 unconverted, which keeps rounding out of the expected strings.
  iface.settings.temp_format = 1;
  (*iface.cities->City_Pointer(0))["city_name"] = platform::Value(std::string("New York"));
  EXPECT_EQ(Share(iface, 0, 0), "Dec 31 2012 12:00 PM New York 41 F.\nBy BrightLoom.");
  EXPECT_EQ(Share(iface, 1, 1), "31 Dec 2012 12:00 New York 41 F.\nBy BrightLoom.");
}

TEST_F(SharingTest, ShareTextYearTableOverTheTurnOfTheYear) {
  // 28 December to 3 January of two turns of the year, in three languages and both orders and
  // clocks: the only year in the text is the calendar year of the device's day.
  struct Turn {
    int year;
    const char* zone;
  };
  // The two turns catch a week-based year in opposite directions. By ISO weeks, 31 December 2012
  // already belongs to 2013, while 1 January 2016 still belongs to 2015.
  const Turn turns[] = {{2012, "America/New_York"}, {2015, "Europe/Berlin"}};
  for (const char* language : {"en", "de", "ru"}) {
    platform::config().lang = language;
    // One start per language is enough: the zone, the clock and both formats are changed while the
    // application runs.
    Interface& iface = Start_With_Temperature(480, 41);
    for (const Turn& turn : turns) {
      platform::config().tz = turn.zone;
      for (int k = 0; k < 7; ++k) {
        // Days past 31 roll over: k = 4 asks for 32 December, which is 1 January of the next year.
        // The expected day and year are therefore read back from the moment and not taken from the
        // table.
        double morning = *platform::Dates::date({turn.year, 12, 28 + k, 8, 15, 0, 0});
        clock_->set(morning);
        platform::DateComponents day = platform::Dates::components(morning);
        std::string year = std::to_string(day.year);
        for (int day_format : {0, 1}) {
          for (int time_format : {0, 1}) {
            std::string text = Share(iface, day_format, time_format, false);
            SCOPED_TRACE(testing::Message()
                         << language << " " << day.year << "-" << day.month << "-" << day.day
                         << " day " << day_format << " time " << time_format << ": " << text);
            // Everything before the city's name is the date, so the year must be found there; the
            // neighbouring years are searched for in the whole text.
            std::string date = text.substr(0, text.find(iface.cities->City_Name(0).value_or("")));
            EXPECT_NE(date.find(year), std::string::npos);
            for (int other : {day.year - 1, day.year + 1})
              EXPECT_EQ(text.find(std::to_string(other)), std::string::npos);
            // The day, the month's name and the time stay where the order puts them.
            std::string day_text = std::to_string(day.day);
            // The text must begin with the day and a space exactly when the day comes first. The
            // space keeps day 3 from matching "31".
            EXPECT_EQ(date.rfind(day_text + " ", 0) == 0, day_format != 0);
            EXPECT_NE(date.find(time_format == 1 ? "08:15" : "08:15 AM"), std::string::npos);
          }
        }
      }
    }
  }
}

TEST_F(SharingTest, ShareFromTheLandscapeGraphsIsLandscape) {
  for (int height : {480, 568}) {
    SCOPED_TRACE(height);
    Interface& iface = Start_With_Temperature(height, 32);
    iface.sub_form = Sub_None;
    ASSERT_TRUE(app().rotate(platform::Application::LandscapeLeft));
    ASSERT_EQ(iface.settings.active_form, Form_Graphs);
    ASSERT_TRUE(iface.tool_bar_landscape);
    auto* share = iface.tool_bar_landscape->viewWithTag<platform::Button>(40);
    ASSERT_TRUE(share);
    iface.button_click(share);
    platform::ShareSheet* sheet = Current_Share_Sheet();
    ASSERT_TRUE(sheet);
    auto picture = platform::Image::fromFile(sheet->writtenPicturePath());
    ASSERT_TRUE(picture);
    // The sides are exchanged: the screen's height of 480 or 568 becomes the picture's width.
    EXPECT_EQ(picture->pixelWidth(), height);
    EXPECT_EQ(picture->pixelHeight(), 320);
    // 32 °F is 0 °C, so this also shows that a temperature of zero is shared like any other and
    // not taken for a missing one.
    EXPECT_EQ(Slurp(sheet->writtenTextPath()), Expected_Text(iface, 0) + ".\nBy BrightLoom.");
    std::filesystem::remove_all(outbox_);
  }
}

TEST_F(SharingTest, NoTemperatureSharesNothing) {
  Interface& iface = Start();
  iface.cities->City_Pointer(0)->dict().erase("current_weather");
  // The sheet is compared with the one from before the call, so the test does not depend on there
  // being none.
  platform::ShareSheet* before = Current_Share_Sheet();
  iface.Send_Mail();
  EXPECT_EQ(Current_Share_Sheet(), before);
  EXPECT_TRUE(Outbox_Files(".png").empty());
  EXPECT_TRUE(Outbox_Files(".txt").empty());
}

TEST_F(SharingTest, ShareWithoutAnOutboxSaysSo) {
  Interface& iface = Start_With_Temperature(480, 50);
  // A file where the outbox folder should be: no folder can be made there.
  std::ofstream(dir_ / "blocker") << "x";
  platform::config().mail_dir = (dir_ / "blocker" / "Outbox").string();
  iface.Send_Mail();
  app().loop().runPending();
  EXPECT_TRUE(Has_Exception_Alert("Share: "));
}

TEST_F(SharingTest, SupportMailHasSubjectRecipientAndDetails) {
  Start();
  MailComposerViewController controller;
  controller.Send_Support();
  EXPECT_TRUE(controller.rotate_self);
  ASSERT_TRUE(controller.composer());
  // The path must be taken while the composer exists, because running the loop below closes and
  // releases it. The file itself stays.
  std::string path = controller.composer()->writtenPath();
  ASSERT_FALSE(path.empty());
  app().loop().runPending();
  EXPECT_FALSE(controller.rotate_self);
  EXPECT_FALSE(controller.composer());
  EXPECT_FALSE(Has_Exception_Alert("Send_Support"));

  std::string eml = Slurp(path);
  EXPECT_NE(eml.find("Subject: Cirrodyne-HD support\r\n"), std::string::npos) << eml;
  EXPECT_NE(eml.find(std::string("To: ") + Support_Address + "\r\n"), std::string::npos) << eml;
  EXPECT_NE(eml.find("Content-Type: text/plain"), std::string::npos) << eml;
  // The support mail carries the details only, no picture.
  EXPECT_EQ(eml.find("Content-Disposition: attachment"), std::string::npos) << eml;
  size_t body_start = eml.find("\r\n\r\n");
  ASSERT_NE(body_start, std::string::npos);
  // The 4 skips the blank line that ends the headers. Quoted-printable folds long lines and
  // escapes characters, so the body is compared only once decoded.
  std::string body = platform::mime::decodeQuotedPrintable(eml.substr(body_start + 4));
  // Device and system names are asked for at run time, so the expected text fits whichever machine
  // runs the test.
  std::string expected =
      "\n\nPlease don't edit below this line:\n_______________________________\n"
      "App: Cirrodyne-HD 3.26\nDevice: " +
      platform::Device::name() + "\nOS: " + platform::Device::systemName() + " " +
      platform::Device::systemVersion() + "\n_______________________________\n";
  EXPECT_EQ(MailComposerViewController::Support_Body(), expected);
  EXPECT_NE(body.find(expected), std::string::npos) << body;
}

TEST_F(SharingTest, SupportMailWithoutMailDoesNothing) {
  Start();
  std::ofstream(dir_ / "blocker") << "x";
  platform::config().mail_dir = (dir_ / "blocker" / "Outbox").string();
  // Alerts are counted before and after because a first start may already have some up. Unlike a
  // share, a support mail that cannot be written adds none.
  size_t alerts = app().alerts().size();
  MailComposerViewController controller;
  controller.Send_Support();
  // The flag must stay down: while it is up the controller holds the device's turns back, and here
  // no composer would ever close to release them.
  EXPECT_FALSE(controller.rotate_self);
  EXPECT_FALSE(controller.composer());
  app().loop().runPending();
  EXPECT_EQ(app().alerts().size(), alerts);
}

TEST_F(SharingTest, TurningWhileTheComposerIsUpWaitsForItToClose) {
  Interface& iface = Start();
  iface.tutorial_mode = false;
  iface.sub_form = Sub_None;
  MailComposerViewController controller;
  // The interface keeps a plain pointer to this local object, which is why the last line of the
  // test clears it.
  iface.send_mail = &controller;
  // Without a composer the controller answers as the root view controller does.
  iface.Goto_Form(Form_Menu, 0);
  // The same orientation is refused on the menu and accepted on the home form, so the answer
  // depends on the active form.
  EXPECT_FALSE(controller.shouldAutorotateToInterfaceOrientation(4));
  iface.Goto_Form(Form_Home, 0);
  EXPECT_TRUE(controller.shouldAutorotateToInterfaceOrientation(4));

  controller.Send_Support();
  // The home form accepted this orientation a moment ago; with the composer up the answer is no.
  EXPECT_FALSE(controller.shouldAutorotateToInterfaceOrientation(4));
  // The composer turns with the device; the home form stays until it closes.
  ASSERT_TRUE(app().rotate(platform::Application::LandscapeLeft));
  EXPECT_EQ(iface.settings.active_form, Form_Home);
  // Closing the composer applies the turn that was held back, with the form, the orientation and
  // the view's frame changing together.
  app().loop().runPending();
  EXPECT_FALSE(controller.rotate_self);
  EXPECT_EQ(iface.settings.active_form, Form_Graphs);
  EXPECT_EQ(iface.orientation, 1);
  EXPECT_EQ(iface.context_view->frame(), (platform::Rect{0, 0, 480, 320}));

  // Back in portrait while the next composer is up: the home form returns when it closes.
  controller.Send_Support();
  ASSERT_TRUE(app().rotate(platform::Application::Portrait));
  EXPECT_EQ(iface.settings.active_form, Form_Graphs);
  app().loop().runPending();
  EXPECT_EQ(iface.settings.active_form, Form_Home);
  EXPECT_EQ(iface.settings.landscape_first_form, 6);
  EXPECT_EQ(iface.orientation, 0);

  // The root view controller has the turns again.
  ASSERT_TRUE(app().rotate(platform::Application::LandscapeRight));
  EXPECT_EQ(iface.settings.active_form, Form_Graphs);
  iface.send_mail = nullptr;
}
