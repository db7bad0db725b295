// Start-up of the application: first start, later start, the language defaults, failing creations
// and the lifecycle.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "AppFixture.h"
#include "app/Globals.h"
#include "app/Prefs.h"
#include "data/Cities.h"
#include "details/DetailedBox.h"
#include "graphs/GraphicsBox.h"
#include "home/Main_Form.h"
#include "platform/AlertView.h"
#include "platform/Label.h"
#include "platform/PropertyList.h"
#include "settings_screens/About.h"

namespace {

using platform::Value;

TEST_F(AppTest, FirstStartShowsDefaultCitiesAndAsksForSounds) {
  Interface& iface = Start();
  EXPECT_EQ(the_interface(), &iface);
  EXPECT_EQ(iface.city(0)["city_name"].asString(), "New York");
  EXPECT_EQ(iface.city(1)["city_name"].asString(), "Moscow");
  // Asking for a city past the end of the list gives a nil value, so callers can probe an index
  // without knowing the count.
  EXPECT_TRUE(iface.city(2).isNil());

  platform::AlertView* alert = app().topAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "Sounds");
  EXPECT_EQ(alert->message(), "Do you want to enable sound effects?");
  // The tag tells this question from other alerts. The order of the titles matters too: button 0
  // is No and button 1 is Yes, which the next test relies on.
  EXPECT_EQ(alert->tag(), Tag_Sounds_Alert);
  EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"No", "Yes"}));

  platform::Dict state = iface.state();
  EXPECT_EQ(state["active_form"].asInt(), Form_Home);
  EXPECT_EQ(state["city_count"].asInt(), 2);
  EXPECT_EQ(state["carousel_index"].asInt(), 0);
  EXPECT_EQ(state["badge"].asInt(), 0);
  EXPECT_TRUE(state["first_startup"].asBool());
  EXPECT_TRUE(state["tutorial_mode"].asBool());
  // The tutorial mode is on but not yet allowed at a first start. A later start allows it at once,
  // and so does a return from the background.
  EXPECT_FALSE(state["allow_tutorial"].asBool());
  EXPECT_EQ(state["landscape_first_form"].asInt(), 6);
  EXPECT_EQ(state["prev_form_id"].asInt(), 0);
  EXPECT_EQ(iface.register_link, Store_Page_Link);
  // The home form is in the container when the layout provides both.
  if (iface.city_view && iface.context_view) {
    EXPECT_EQ(iface.city_view->superview(), iface.context_view.get());
  }

  // Nothing is written until the application goes to the background.
  EXPECT_FALSE(std::filesystem::exists(Path(Prefs::Settings_File)));
}

TEST_F(AppTest, SoundsAnswerSetsTheRecordAndArmsTheTutorialQuestion) {
  // Both passes are first starts: nothing here sends the application to the background, so no
  // settings file is left for the second pass.
  for (int button : {0, 1}) {
    Interface& iface = Start();
    ASSERT_NE(app().topAlert(), nullptr);
    app().topAlert()->press(button);
    app().loop().runFor(0.2);
    // The stored flag is inverted: Yes, button 1, stores 0, and No, button 0, stores 1. Code that
    // reads `sounds` as a plain "on" would do the opposite of the answer.
    EXPECT_EQ(iface.settings.sounds, button == 1 ? 0 : 1);
    EXPECT_TRUE(iface.need_confirm_after_geo);
    // The location lookup has begun; the sounds question is gone.
    EXPECT_TRUE(app().topAlert() == nullptr || app().topAlert()->title() != "Sounds");
  }
}

// Pins the file format by raw byte offsets and not through the fields of Settings. Moving or
// resizing a field would fail here, and would also make existing settings files unreadable in the
// same way.
TEST_F(AppTest, BackgroundWritesTheRecordAndTheDefaultCities) {
  Interface& iface = Start();
  app().enterBackground();
  EXPECT_TRUE(iface.background);

  std::vector<uint8_t> record = Read_Bytes(Prefs::Settings_File);
  // Fatal if it fails, because the reads below go to fixed offsets, the highest being four bytes
  // at 256.
  ASSERT_EQ(record.size(), 268u);
  EXPECT_EQ(At<int32_t>(record, 256), 326);
  EXPECT_EQ(At<int32_t>(record, 252), 65535);
  EXPECT_EQ(At<double>(record, 220), -1.0);
  EXPECT_EQ(At<int32_t>(record, 44), 6);   // landscape_first_form
  EXPECT_EQ(record[48], 1);                // geo_button
  EXPECT_EQ(record[228], 1);               // satellite_global
  EXPECT_EQ(record[238], 1);               // show_tutorial
  EXPECT_EQ(record[244], 1);               // tap_reminder
  EXPECT_EQ(At<int32_t>(record, 40), 1);   // main_forecast
  EXPECT_EQ(At<int32_t>(record, 248), 1);  // graphics_forecast_page

  Value list = platform::PropertyList::readArrayFromFile(Path(Prefs::Cities_File));
  ASSERT_TRUE(list.isArray());
  ASSERT_EQ(list.asArray().size(), 2u);
  for (const Value& city : list.asArray()) {
    // The type is checked apart from the number: the list must hold the integer -1 for a city
    // never updated, and a real -1.0 would not do.
    ASSERT_TRUE(city["last_update_current"].isInteger());
    EXPECT_EQ(city["last_update_current"].asInteger(), -1);
    ASSERT_TRUE(city["last_update_forecast"].isInteger());
    EXPECT_EQ(city["last_update_forecast"].asInteger(), -1);
  }
  EXPECT_EQ(list.asArray()[0]["city_name"].asString(), "New York");
  EXPECT_EQ(list.asArray()[1]["city_name"].asString(), "Moscow");

  // Coming back clears the background and failure flags and sets need_update_sound and
  // allow_tutorial.
  app().enterForeground();
  EXPECT_FALSE(iface.background);
  EXPECT_FALSE(iface.update_failed);
  EXPECT_TRUE(iface.need_update_sound);
  EXPECT_TRUE(iface.allow_tutorial);
}

// A stored record whose every byte differs from the defaults, with sane values where start-up
// acts on them.
Settings Stored_Record(int active_form) {
  Settings s;
  uint8_t bytes[Settings::Size];
  // The pattern wraps at 256: byte 0 is 3, byte 1 is 10, byte 36 is 255 and byte 37 is 6.
  // Neighbouring bytes always differ, so a field written at a shifted offset shows up in the
  // comparison.
  for (size_t i = 0; i < Settings::Size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  s.Load_From_Bytes(bytes, Settings::Size);
  s.active_form = active_form;
  s.current_city = 1;
  // The detailed box settles on its stored page when the application leaves, so the page must be
  // one it has.
  s.main_forecast = 1;
  s.hint_step = 4;
  s.show_tutorial_at_start = 0;
  s.landscape_first_form = 6;
  // This and the old version number below are values the start must replace, with 0 and 326, so a
  // start that left them alone would be noticed.
  s.prev_form_id = 9;
  s.app_version = 100;
  // A time in the past, so that the updates are not held back.
  s.next_update = 1.5;
  return s;
}

TEST_F(AppTest, LaterStartResumesTheStoredFormAndKeepsTheRecord) {
  struct Case {
    int stored;
    int resumed;
  };
  // Form 6 resumes on 0 and form 3 on 2; the other four resume on themselves.
  for (Case c : {Case{6, 0}, Case{3, 2}, Case{0, 0}, Case{2, 2}, Case{4, 4}, Case{14, 14}}) {
    SCOPED_TRACE(c.stored);
    Settings stored = Stored_Record(c.stored);
    Write_File(Prefs::Settings_File, &stored, Settings::Size);

    Interface& iface = Start();
    EXPECT_EQ(app().topAlert(), nullptr) << "a later start asks nothing";
    EXPECT_FALSE(iface.first_startup);
    EXPECT_TRUE(iface.allow_tutorial);
    EXPECT_EQ(iface.settings.active_form, c.resumed);
    EXPECT_EQ(iface.settings.app_version, 326);
    EXPECT_EQ(iface.settings.prev_form_id, 0);
    // Right after the start a request is running just when the city list was resumed. On the other
    // forms the first request waits for the loop, which has not turned yet.
    EXPECT_EQ(iface.state()["connection_update_busy"].asBool(), c.resumed == Form_City_List);

    app().enterBackground();
    std::vector<uint8_t> written = Read_Bytes(Prefs::Settings_File);
    ASSERT_EQ(written.size(), 268u);
    uint8_t expected[Settings::Size];
    // The expected file is the stored record with three fields changed. Comparing all 268 bytes
    // then shows that the start and the save left every other field as it was, including those the
    // test does not know by name.
    Settings adjusted = stored;
    adjusted.active_form = c.resumed;
    adjusted.prev_form_id = 0;
    adjusted.app_version = 326;
    adjusted.Copy_To_Bytes(expected);
    for (size_t i = 0; i < Settings::Size; ++i) EXPECT_EQ(written[i], expected[i]) << "byte " << i;
  }
}

TEST_F(AppTest, AStoredFormWithoutAViewResumesOnTheHomeFormAndIsNotWrittenBack) {
  // Values below, between and far above the forms that have a view, to catch a check made on one
  // side only.
  for (int stored : {99, -1, 7, 12, 1 << 30}) {
    SCOPED_TRACE(stored);
    Settings record = Stored_Record(stored);
    Write_File(Prefs::Settings_File, &record, Settings::Size);
    Interface& iface = Start();
    EXPECT_EQ(iface.settings.active_form, Form_Home);
    ASSERT_TRUE(iface.city_view && iface.context_view);
    EXPECT_EQ(iface.city_view->superview(), iface.context_view.get());
    app().enterBackground();
    std::vector<uint8_t> written = Read_Bytes(Prefs::Settings_File);
    ASSERT_EQ(written.size(), 268u);
    // Starts from a value that is neither the home form nor one of the stored numbers, so the
    // comparison cannot pass by accident.
    int32_t form = -2;
    // active_form lies at byte 28 of the record. It is copied out because the bytes have no
    // alignment promised for an int32_t.
    std::memcpy(&form, &written[28], 4);
    EXPECT_EQ(form, Form_Home);
  }
}

TEST_F(AppTest, AStoredCurrentCityOutsideTheListIsBroughtIntoIt) {
  platform::Array list;
  for (const char* name : {"Paris", "Lyon", "Nice"})
    list.push_back(Value(platform::Dict{
        {"city_name", Value(name)}, {"country", Value("France")}, {"code", Value(name)}}));
  const struct {
    // An index is moved to the nearest end of the list: with three cities, 3 and 50 become 2, and
    // -1 becomes 0. The two extreme values would overflow in arithmetic done before the limits are
    // applied.
    int32_t stored;
    int resumed;
  } cases[] = {{0, 0}, {2, 2}, {3, 2}, {50, 2}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(platform::PropertyList::writeToFile(Value(list), Path(Prefs::Cities_File)));
    Settings record = Stored_Record(Form_Home);
    record.current_city = c.stored;
    Write_File(Prefs::Settings_File, &record, Settings::Size);
    Interface& iface = Start();
    EXPECT_EQ(iface.settings.current_city, c.resumed);
    // The carousel must start on the corrected index too, or it would show a different city from
    // the one the settings name.
    EXPECT_EQ(iface.state()["carousel_index"].asInt(), c.resumed);
  }
}

// The settings file alone decides whether this is a first start. The list holds one city, so a
// count of 2 proves that the defaults were used and Paris was not read.
TEST_F(AppTest, CityListWithoutSettingsFileIsIgnored) {
  platform::Dict paris;
  paris["city_name"] = Value("Paris");
  paris["country"] = Value("France");
  paris["code"] = Value("1");
  ASSERT_TRUE(platform::PropertyList::writeToFile(Value(platform::Array{Value(paris)}),
                                                  Path(Prefs::Cities_File)));
  Interface& iface = Start();
  EXPECT_EQ(iface.state()["city_count"].asInt(), 2);
  EXPECT_EQ(iface.city(0)["city_name"].asString(), "New York");
  ASSERT_NE(app().topAlert(), nullptr);
  EXPECT_EQ(app().topAlert()->title(), "Sounds");
}

// A list file that is no regular file is unreadable, like a damaged one: the start does not wait
// on it, the two default cities are shown, and it is kept aside so that the next save can write
// the list in its place.
TEST_F(AppTest, AListFileThatIsNoRegularFileCountsAsUnreadable) {
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    bool pipe;
    bool later_start;
  } cases[] = {{"a named pipe, later start", true, true},
               {"a named pipe, first start", true, false},
               {"a folder, later start", false, true}};
  platform::Dict paris;
  paris["city_name"] = Value("Paris");
  paris["country"] = Value("France");
  paris["code"] = Value("1");
  // One city, against the two defaults, so that the count alone tells whether a start took its
  // list from the pipe.
  const std::string one_city = platform::PropertyList::serialize(Value(platform::Array{paris}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the case before left behind, set-aside files included; a leftover settings file
    // would turn the first-start case into a later start.
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    // A complete run leaves a settings file and a list, which makes the next start a later one.
    if (c.later_start) {
      Start();
      app().terminate();
    }
    const std::string list = Path(Prefs::Cities_File);
    // The name must be free, since mkfifo fails on an existing file.
    fs::remove(list);
    if (c.pipe)
      ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0);
    else
      fs::create_directory(list);
    // A start that waited on the pipe would, whenever it opened it, read a list of one other
    // city from this writer.
    std::atomic<bool> started = false;
    std::thread writer;
    if (c.pipe) {
      writer = std::thread([&] {
        // Writing to a pipe whose reader has gone raises SIGPIPE, which would end the whole test
        // program. With the signal blocked in this thread, write fails with an error instead.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        // Tries every 10 ms, at most 500 times, so the thread ends by itself after about five
        // seconds even if the start hangs.
        for (int i = 0; i < 500 && !started; ++i) {
          // Without O_NONBLOCK this open would wait for a reader. With it, the call fails at once
          // while nobody reads, and the loop tries again.
          int fd = ::open(list.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) {
            if (::write(fd, one_city.data(), one_city.size()) < 0) {
              // The reader went away first.
            }
            ::close(fd);
          }
          ::usleep(10000);
        }
      });
    }
    Interface& iface = Start();
    started = true;
    // The writer must be joined before terminate() below. By then the path may name a regular
    // file, which the thread would open and overwrite with its one city. It also uses `list` and
    // `started` by reference, so it may not outlive this pass.
    if (writer.joinable()) writer.join();
    EXPECT_EQ(iface.state()["city_count"].asInt(), 2);
    EXPECT_EQ(iface.city(0)["city_name"].asString(), "New York");
    EXPECT_EQ(iface.city(1)["city_name"].asString(), "Moscow");
    app().terminate();
    EXPECT_TRUE(fs::is_regular_file(list));
    // Ending the application has saved the two default cities as a regular file in place of the
    // pipe or folder.
    EXPECT_EQ(platform::PropertyList::readArrayFromFile(list).array().size(), 2u);
    // Checked for later starts only. The type of the set-aside entry shows that the pipe or folder
    // itself was renamed and not replaced by a copy of its contents.
    if (c.later_start) {
      fs::file_status kept = fs::status(list + ".unreadable");
      EXPECT_EQ(kept.type(), c.pipe ? fs::file_type::fifo : fs::file_type::directory);
    }
  }
}

// The pair pt-PT and pt-BR is the point: they share the language "pt" but get different defaults,
// so comparing the first two letters alone would fail one of them.
TEST_F(AppTest, LanguageDefaultsCompareWholeCodes) {
  struct Case {
    const char* lang;
    bool metric;
  };
  for (Case c : {Case{"pt-PT", true}, Case{"pt-BR", false}, Case{"en-GB", false}, Case{"ru", true},
                 Case{"de", true}, Case{"pl", true}, Case{"en", false}}) {
    SCOPED_TRACE(c.lang);
    platform::config().lang = c.lang;
    const Settings& s = Start().settings;
    // The flags do not all point the same way. For "de", m is 1: time, day, unit and speed formats
    // are 1, while temperature, distance and pressure formats are 0. For "en" each is the other
    // way round.
    int m = c.metric ? 1 : 0;
    EXPECT_EQ(s.time_format, m);
    EXPECT_EQ(s.day_format, m);
    EXPECT_EQ(s.unit_format, m);
    EXPECT_EQ(s.temp_format, 1 - m);
    EXPECT_EQ(s.dist_format, 1 - m);
    EXPECT_EQ(s.speed_format, m);
    EXPECT_EQ(s.press_format, 1 - m);
  }
}

TEST_F(AppTest, FailingCreationEndsStartUpWithAnAlert) {
  struct Case {
    const char* component;
    const char* message;
  };
  for (Case c : {Case{"geo", "init_geo: broken"}, Case{"util", "init_util: broken"},
                 Case{"alerts", "init_alerts: broken"}, Case{"earth", "init_earth: broken"},
                 Case{"satellite", "init_satellite: broken"},
                 Case{"satellite_preview", "init_satellite_preview: broken"},
                 Case{"connections", "init_connections: broken"}}) {
    SCOPED_TRACE(c.component);
    std::string failing = c.component;
    // The hook is called with the name of each component about to be created. Throwing from it for
    // one name stands in for a creation that fails, and the text thrown ends up in the alert after
    // "init_" and the name.
    Interface::creation_check = [failing](const std::string& component) {
      if (component == failing) throw std::runtime_error("broken");
    };
    Interface& iface = Start();
    platform::AlertView* alert = app().topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Init_Interface");
    EXPECT_EQ(alert->message(), c.message);
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"OK"});
    // With no delegate, pressing OK sets nothing in motion.
    EXPECT_EQ(alert->delegate(), nullptr);
    EXPECT_EQ(app().alerts().size(), 1u);
    // Everything after the failing step is skipped, and the application goes on.
    EXPECT_EQ(iface.cities, nullptr);
    // The notifications exist in the last case alone, so they are created after the satellite
    // preview step and before the connections.
    EXPECT_EQ(iface.notifications != nullptr, failing == "connections");
    EXPECT_EQ(iface.state()["city_count"].asInt(), 0);
    EXPECT_TRUE(iface.city(0).isNil());
    // The half-built application must get through its whole lifecycle. It must not save either: a
    // settings file written now would make the next start a later one, with a record that was
    // never set up.
    app().enterBackground();
    app().enterForeground();
    app().terminate();
    app().loop().runFor(1);
    EXPECT_FALSE(std::filesystem::exists(Path(Prefs::Settings_File)));
  }
}

TEST_F(AppTest, FirstUpdatePassWaitsForTheUpdateCycle) {
  // Built by hand and not through Start, so that no start-up code runs and the call counted below
  // can come only from Make_Update.
  app_ = std::make_unique<platform::Application>(std::make_unique<platform::VirtualClock>(1e9), 480,
                                                 1);
  auto iface = std::make_shared<Interface>();
  // Counted beforehand because creating the application or the interface may have queued calls of
  // its own; the difference is what matters.
  size_t before = app().loop().pendingCalls();
  iface->Make_Update();
  EXPECT_EQ(app().loop().pendingCalls(), before + 1);
}

TEST_F(AppTest, LaterStartAsksForTheCityOnScreenAtTheLoopsFirstTurn) {
  Settings stored = Stored_Record(Form_Home);
  // A next update at 0 lies in the past, so nothing holds the first request back.
  stored.next_update = 0;
  Write_File(Prefs::Settings_File, &stored, Settings::Size);
  Interface& iface = Start();
  ASSERT_NE(iface.update, nullptr);
  EXPECT_FALSE(iface.state()["connection_update_busy"].asBool())
      << "nothing is asked while starting";
  // Well before a pass's interval: the first pass has run and the city on screen is asked for.
  app().loop().runFor(0.01);
  // The request comes from the loop's first turn and not from the start itself, as the check
  // before the loop ran has shown.
  EXPECT_TRUE(iface.state()["connection_update_busy"].asBool());
}

// Ending the application saves both files by itself, without a move to the background first.
TEST_F(AppTest, TerminateWritesTheRecord) {
  Start();
  app().terminate();
  EXPECT_EQ(Read_Bytes(Prefs::Settings_File).size(), 268u);
  EXPECT_TRUE(std::filesystem::exists(Path(Prefs::Cities_File)));
}

}  // namespace

namespace {

TEST_F(AppTest, LayoutViewsAreConnected) {
  Interface& iface = Start();
  // A bundle without a layout is allowed, so the test is skipped then and does not fail.
  if (!iface.context_view) GTEST_SKIP() << "no layout in the bundle";
  EXPECT_EQ(iface.context_view->superview(), &iface);
  EXPECT_EQ(iface.superview(), app().window());
  ASSERT_NE(iface.city_form(), nullptr);
  EXPECT_NE(iface.city_form()->back, nullptr);
  EXPECT_NE(iface.city_form()->shadow_bottom, nullptr);
  // The box is reachable in two ways, through the home form and through the global accessor, and
  // both must lead to the same object.
  EXPECT_EQ(iface.city_form()->detailed_box, the_detailed_box());
  EXPECT_NE(the_detailed_box(), nullptr);
  EXPECT_NE(the_detailed_big_box(), nullptr);
  EXPECT_NE(the_graphics_box(), nullptr);
  EXPECT_NE(iface.hints(), nullptr);
  EXPECT_EQ(the_window(), app().window());
  // Each name is looked up twice, as a field of the interface and in the application's table of
  // named views. The two must give the same view, or code that finds views by name would work on
  // another one.
  for (const char* name : {"context_view", "city_view", "main_view", "map_view", "bottom_view",
                           "main_menu_view", "city_select_view", "format_view", "options_view",
                           "about_view", "forecast", "update_view", "hints_view"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(iface.View_Field(name), nullptr);
    EXPECT_EQ(app().namedView(name), iface.View_Field(name).get());
  }
  EXPECT_EQ(app().namedView("interface"), &iface);
  // The texts of the forms are set in the interface language, the spaces of " ml " included.
  if (auto* ml = iface.format_view->viewWithTag<platform::Label>(43)) {
    EXPECT_EQ(ml->text(), " ml ");
  }
  if (auto* version = iface.about_view->viewWithTag<platform::Label>(About::Tag_Version)) {
    EXPECT_EQ(version->text(), "Version 3.2.6");
  }
}

}  // namespace
