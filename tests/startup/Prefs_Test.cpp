// The settings record's stored image and the save and load of both files.
#include "app/Prefs.h"

#include <cstring>

#include "Startup_Fixture.h"
#include "app/Settings.h"
#include "data/Cities.h"

namespace {

// A record as start-up leaves it before loading: the defaults of a fresh installation.
Settings Default_Record() {
  Settings s;
  s.time_format = 0;
  s.day_format = 0;
  s.temp_format = 1;
  s.dist_format = 1;
  s.press_format = 1;
  s.main_forecast = 1;
  s.landscape_first_form = 6;
  s.geo_button = 1;
  s.last_satellite_preview = -1.0;
  s.satellite_global = 1;
  s.show_tutorial = 1;
  s.tap_reminder = 1;
  s.graphics_forecast_page = 1;
  s.home_city = 65535;
  s.app_version = 326;
  return s;
}

std::string Image_Of(const Settings& s) {
  std::string out(Settings::Size, '\0');
  s.Copy_To_Bytes(reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

std::string Pattern(size_t size, unsigned seed) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 37 + seed) & 0xFF);
  return out;
}

void Put_Int(std::string& image, size_t offset, int32_t v) {
  std::memcpy(&image[offset], &v, 4);
}

}  // namespace

class PrefsTest : public Startup_Fixture {
 protected:
  void SetUp() override {
    Startup_Fixture::SetUp();
    settings_ = Default_Record();
    cities_.Init_Cities().Add_Default_Cities();
  }

  Settings settings_;
  Cities cities_;
  Prefs prefs_{settings_, cities_};
};

TEST_F(PrefsTest, FieldsSitAtTheirOffsetsInTheWrittenFile) {
  settings_.time_format = 0x11;
  settings_.press_format = 0x22;
  settings_.active_form = 0x33;
  settings_.geo_button = 1;
  settings_.prev_form_id = 0x44;
  settings_.last_radar_updated_USA = 2.0;
  settings_.radar_USA_rect = {1.0f, 2.0f, 3.0f, 4.0f};
  settings_.scroll_Australia_offset = {5.0f, 6.0f};
  settings_.satellite_auto_play = 1;
  settings_.satellite_mode = 0x55;
  settings_.hint_step = 7;
  settings_.show_tutorial_at_start = 1;
  settings_.next_update = 1.5;
  prefs_.Save_Prefs();
  std::string f = Read_Text("Settings8.tmp");
  ASSERT_EQ(f.size(), 268u);

  auto bytes = [&](size_t offset, size_t n) { return f.substr(offset, n); };
  auto int_bytes = [](int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto double_bytes = [](double v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
  auto float_bytes = [](float v) { return std::string(reinterpret_cast<const char*>(&v), 4); };

  EXPECT_EQ(bytes(256, 4), std::string("\x46\x01\x00\x00", 4)) << "app_version 326";
  EXPECT_EQ(bytes(252, 4), std::string("\xff\xff\x00\x00", 4)) << "home_city 65535";
  EXPECT_EQ(bytes(220, 8), std::string("\x00\x00\x00\x00\x00\x00\xf0\xbf", 8))
      << "last_satellite_preview -1.0";
  EXPECT_EQ(bytes(0, 4), int_bytes(0x11));
  EXPECT_EQ(bytes(24, 4), int_bytes(0x22));
  EXPECT_EQ(bytes(28, 4), int_bytes(0x33));
  EXPECT_EQ(bytes(44, 4), int_bytes(6));
  EXPECT_EQ(bytes(48, 4), std::string("\x01\x00\x00\x00", 4)) << "geo_button and its pad";
  EXPECT_EQ(bytes(52, 4), int_bytes(0x44));
  EXPECT_EQ(bytes(60, 8), double_bytes(2.0)) << "doubles on 4-byte boundaries";
  EXPECT_EQ(bytes(84, 4), float_bytes(1.0f));
  EXPECT_EQ(bytes(96, 4), float_bytes(4.0f));
  EXPECT_EQ(bytes(212, 4), float_bytes(5.0f));
  EXPECT_EQ(bytes(216, 4), float_bytes(6.0f));
  EXPECT_EQ(bytes(228, 4), std::string("\x01\x01\x00\x00", 4)) << "satellite_global, auto play";
  EXPECT_EQ(bytes(232, 4), int_bytes(0x55));
  EXPECT_EQ(bytes(236, 4), std::string("\x00\x00\x01\x00", 4)) << "double_tap, tap_info, tutorial";
  EXPECT_EQ(bytes(240, 4), int_bytes(7));
  EXPECT_EQ(bytes(244, 4), std::string("\x01\x01\x00\x00", 4)) << "tap_reminder, at start";
  EXPECT_EQ(bytes(248, 4), int_bytes(1));
  EXPECT_EQ(bytes(260, 8), double_bytes(1.5));
  // Both files are written by one save.
  EXPECT_TRUE(platform::Files::exists(Path("Cities8.tmp")));
}

TEST_F(PrefsTest, AFreshRecordIsAllZeros) {
  Settings fresh;
  EXPECT_EQ(Image_Of(fresh), std::string(268, '\0'));
}

TEST_F(PrefsTest, UnusedFieldsAndPadBytesAreKeptByteForByte) {
  std::string stored = Pattern(268, 5);
  Put_Int(stored, 28, 1);   // a form that is resumed as it stands
  Put_Int(stored, 32, 1);   // a city of the list
  Put_Int(stored, 40, 0);   // a page of the detailed box
  Put_Int(stored, 240, 3);  // a step of the tutorial
  Write_File("Settings8.tmp", stored);
  ASSERT_TRUE(prefs_.Load_Prefs());
  EXPECT_EQ(Image_Of(settings_), stored);
  prefs_.Save_Prefs();
  EXPECT_EQ(Read_Text("Settings8.tmp"), stored);
}

TEST_F(PrefsTest, BytesBeyondTheRecordAreIgnored) {
  std::string stored = Pattern(300, 9);
  Put_Int(stored, 28, 0);
  Put_Int(stored, 32, 0);
  Put_Int(stored, 40, 1);
  Put_Int(stored, 240, 7);
  Write_File("Settings8.tmp", stored);
  ASSERT_TRUE(prefs_.Load_Prefs());
  EXPECT_EQ(Image_Of(settings_), stored.substr(0, 268));
  prefs_.Save_Prefs();
  EXPECT_EQ(Read_Text("Settings8.tmp").size(), 268u);
}

TEST_F(PrefsTest, AShorterFileOverwritesOnlyTheBytesItHolds) {
  std::string stored = Pattern(100, 3);
  Put_Int(stored, 0, 1);   // time_format
  Put_Int(stored, 12, 0);  // temp_format
  Put_Int(stored, 28, 2);  // active_form
  Put_Int(stored, 32, 1);  // current_city
  Put_Int(stored, 36, 1);  // sounds
  Put_Int(stored, 40, 0);  // main_forecast
  Write_File("Settings8.tmp", stored);
  std::string before = Image_Of(settings_);
  ASSERT_TRUE(prefs_.Load_Prefs());
  std::string after = Image_Of(settings_);
  EXPECT_EQ(after.substr(0, 100), stored);
  EXPECT_EQ(after.substr(100), before.substr(100));
  EXPECT_EQ(settings_.time_format, 1);
  EXPECT_EQ(settings_.temp_format, 0);
  EXPECT_EQ(settings_.active_form, 2);
  EXPECT_EQ(settings_.current_city, 1);
  EXPECT_EQ(settings_.sounds, 1);
  EXPECT_EQ(settings_.home_city, 65535);
  EXPECT_EQ(settings_.last_satellite_preview, -1.0);
  EXPECT_EQ(settings_.graphics_forecast_page, 1);
  EXPECT_EQ(settings_.show_tutorial, 1);

  // An empty file exists, so it is a later start that keeps every default.
  Write_File("Settings8.tmp", "");
  Settings reference = Default_Record();
  settings_ = reference;
  EXPECT_TRUE(prefs_.Load_Prefs());
  EXPECT_EQ(Image_Of(settings_), Image_Of(reference));
}

TEST_F(PrefsTest, TheStoredFormIsResumedExceptGraphsAndSearchResults) {
  const struct {
    int stored;
    int resumed;
  } cases[] = {{6, 0},   {3, 2},   {0, 0},  {1, 1}, {2, 2}, {4, 4},  {5, 5},  {10, 10},
               {13, 13}, {14, 14}, {-1, 0}, {7, 0}, {9, 0}, {11, 0}, {12, 0}, {99, 0}};
  for (const auto& c : cases) {
    std::string stored = Image_Of(Default_Record());
    Put_Int(stored, 28, c.stored);
    Write_File("Settings8.tmp", stored);
    ASSERT_TRUE(prefs_.Load_Prefs());
    EXPECT_EQ(settings_.active_form, c.resumed) << "stored form " << c.stored;
  }
}

TEST_F(PrefsTest, WithoutASettingsFileTheCityListFileIsIgnored) {
  Cities stored;
  stored.Init_Cities();
  stored.Add_New_City("Paris", "", "France", "1", "48.85", "2.35", false);
  stored.write_to_file(Path("Cities8.tmp"));
  EXPECT_FALSE(prefs_.Load_Prefs());
  ASSERT_EQ(cities_.City_Count(), 2);
  EXPECT_EQ(cities_.City_Name(0), "New York");
  EXPECT_EQ(Image_Of(settings_), Image_Of(Default_Record()));

  // With the settings file the stored list replaces the default cities.
  prefs_.Save_Prefs();
  stored.write_to_file(Path("Cities8.tmp"));
  EXPECT_TRUE(prefs_.Load_Prefs());
  ASSERT_EQ(cities_.City_Count(), 1);
  EXPECT_EQ(cities_.City_Name(0), "Paris");
}

TEST_F(PrefsTest, AFirstStartKeepsACityListItFindsBeforeTheDefaultsReplaceIt) {
  Cities stored;
  stored.Init_Cities();
  for (const char* name : {"Paris", "Lyon", "Nice"})
    stored.Add_New_City(name, "", "France", name, "1", "2", false);
  stored.write_to_file(Path("Cities8.tmp"));
  const std::string users_list = Read_Text("Cities8.tmp");

  EXPECT_FALSE(prefs_.Load_Prefs());
  EXPECT_EQ(Read_Text("Cities8.tmp.kept"), users_list);
  // The first start's save writes the defaults; the kept copy is still the user's list.
  prefs_.Save_Prefs();
  EXPECT_NE(Read_Text("Cities8.tmp"), users_list);
  EXPECT_EQ(Read_Text("Cities8.tmp.kept"), users_list);

  // The settings file is lost again: the defaults are kept too, beside the first copy, which
  // stays as it was; the same list is not kept twice.
  std::filesystem::remove(Path("Settings8.tmp"));
  const std::string defaults = Read_Text("Cities8.tmp");
  EXPECT_FALSE(prefs_.Load_Prefs());
  EXPECT_FALSE(prefs_.Load_Prefs());
  EXPECT_EQ(Read_Text("Cities8.tmp.kept"), users_list);
  EXPECT_EQ(Read_Text("Cities8.tmp.kept.1"), defaults);
  EXPECT_FALSE(platform::Files::exists(Path("Cities8.tmp.kept.2")));

  // With the loaded copy put back by hand and a settings file, the list is the user's again.
  Write_File("Cities8.tmp", users_list);
  prefs_.Save_Prefs();
  Write_File("Cities8.tmp", users_list);
  EXPECT_TRUE(prefs_.Load_Prefs());
  EXPECT_EQ(cities_.City_Count(), 3);
}

TEST_F(PrefsTest, ACutShortWriteNeverReplacesTheRecord) {
  settings_.current_city = 1;
  prefs_.Save_Prefs();
  std::string good = Read_Text("Settings8.tmp");

  // A crash in the middle of the next save leaves a partial temporary file behind; the record
  // itself is still the old one, whole.
  Write_File(".Settings8.tmp.writing", good.substr(0, 40));
  settings_ = Default_Record();
  ASSERT_TRUE(prefs_.Load_Prefs());
  EXPECT_EQ(settings_.current_city, 1);
  EXPECT_EQ(Read_Text("Settings8.tmp"), good);

  // The next save replaces the leftover and the record.
  cities_.Add_New_City("Paris", "", "France", "1", "48.85", "2.35", false);
  settings_.current_city = 2;
  prefs_.Save_Prefs();
  EXPECT_EQ(Read_Text("Settings8.tmp").size(), 268u);
  EXPECT_FALSE(platform::Files::exists(platform::Files::temporaryPathFor(Path("Settings8.tmp"))));
  settings_ = Default_Record();
  ASSERT_TRUE(prefs_.Load_Prefs());
  EXPECT_EQ(settings_.current_city, 2);
}

TEST_F(PrefsTest, AFailedSaveLeavesBothFilesAsTheyWere) {
  settings_.current_city = 1;
  prefs_.Save_Prefs();
  std::string old_settings = Read_Text("Settings8.tmp");
  std::string old_cities = Read_Text("Cities8.tmp");

  // The temporary file cannot be made: the settings write fails, so the list is not written.
  std::filesystem::create_directory(platform::Files::temporaryPathFor(Path("Settings8.tmp")));
  settings_.current_city = 9;
  cities_.Delete_City_From_List(0);
  prefs_.Save_Prefs();
  EXPECT_EQ(Read_Text("Settings8.tmp"), old_settings);
  EXPECT_EQ(Read_Text("Cities8.tmp"), old_cities);
  EXPECT_EQ(settings_.current_city, 9) << "the record in memory is unaffected";
}

TEST_F(PrefsTest, NoDocumentsFolderMeansNoFiles) {
  Write_File("plain", "x");
  platform::config().data_dir = Path("plain") + "/docs";
  EXPECT_FALSE(prefs_.Get_Path_For_File("Settings8.tmp"));
  prefs_.Save_Prefs();
  EXPECT_FALSE(prefs_.Load_Prefs());
  EXPECT_TRUE(app().alerts().empty());
  platform::config().data_dir = dir_;
  EXPECT_EQ(prefs_.Get_Path_For_File("Settings8.tmp"), Folder() + "/Settings8.tmp");
}

TEST_F(PrefsTest, AnUnattachedPrefsDoesNothing) {
  Prefs detached;
  detached.Save_Prefs();
  EXPECT_FALSE(platform::Files::exists(Path("Settings8.tmp")));
  Write_File("Settings8.tmp", Image_Of(settings_));
  EXPECT_FALSE(detached.Load_Prefs());
  detached.Attach(settings_, cities_);
  EXPECT_TRUE(detached.Load_Prefs());
}
