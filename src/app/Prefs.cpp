// Stores the settings record and the city list in the documents folder and reads them back.
#include "app/Prefs.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/Exception_Alert.h"
#include "app/Settings.h"
#include "data/Cities.h"
#include "platform/AlertView.h"
#include "platform/Files.h"
#include "platform/PropertyList.h"

namespace {
constexpr int Form_Home = 0;
constexpr int Form_City_List = 2;
constexpr int Form_Search_Results = 3;
constexpr int Form_Graphics = 6;
constexpr int Finished_Hint_Step = 7;

// The forms a start can resume on: every form with a view of its own except the graphs and the
// search results, which start-up turns into others.
constexpr int Resumable_Forms[] = {0, 1, 2, 4, 5, 10, 13, 14};

// Seconds since 1970 beyond which a stored "next update" time is no time at all.
constexpr double Latest_Next_Update = 1e12;

bool Resumable(int form) {
  for (int f : Resumable_Forms)
    if (f == form) return true;
  return false;
}
}  // namespace

std::optional<std::string> Prefs::Get_Path_For_File(const std::string& name) {
  try {
    std::optional<std::string> folder = platform::Files::documentsFolder();
    if (!folder) return std::nullopt;
    return *folder + "/" + name;
  } catch (const std::exception& e) {
    Exception_Alert(std::string("Get_Path_For_File: ") + e.what());
    return std::nullopt;
  }
}

void Prefs::Save_Prefs() {
  if (!settings_ || !cities_) return;
  std::optional<std::string> settings_path = Get_Path_For_File(Settings_File);
  if (!settings_path) return;
  uint8_t image[Settings::Size];
  settings_->Copy_To_Bytes(image);
  // The record replaces the old file only once it is complete on the disk. A record that cannot
  // be written stops the save, so the two files never disagree by more than one save.
  if (!platform::Files::writeAtomically(
          *settings_path, std::string_view(reinterpret_cast<const char*>(image), sizeof image)))
    return;
  std::optional<std::string> cities_path = Get_Path_For_File(Cities_File);
  if (!cities_path) return;
  cities_->write_to_file(*cities_path);
}

bool Prefs::Load_Prefs() {
  if (!settings_ || !cities_) return false;
  std::optional<std::string> settings_path = Get_Path_For_File(Settings_File);
  if (!settings_path) return false;
  std::optional<std::string> bytes = platform::Files::readBytes(*settings_path, Settings::Size);
  if (!bytes) {
    Keep_Unused_List();
    return false;
  }
  settings_->Load_From_Bytes(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  Bring_Into_Range();
  std::optional<std::string> cities_path = Get_Path_For_File(Cities_File);
  if (cities_path) cities_->load_from_file(*cities_path);
  Clamp_To_List();
  return true;
}

void Prefs::Read_Ahead() {
  try {
    std::optional<std::string> folder = platform::Files::documentsFolder();
    if (!folder) return;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*folder + "/" + Settings_File, ec)) return;
    platform::PropertyList::prefetchArrayFile(*folder + "/" + Cities_File);
  } catch (const std::exception&) {
    // Nothing is read ahead; Load_Prefs reads the list and reports what goes wrong.
  }
}

void Prefs::Keep_Unused_List() {
  // A first start writes the two default cities over the list file at the next save. A list that
  // is there all the same (the settings file was lost, or removed by hand) is the user's: it is
  // kept beside it under the first free name, and an older kept copy is never overwritten.
  std::optional<std::string> cities_path = Get_Path_For_File(Cities_File);
  if (!cities_path) return;
  std::optional<std::string> list = platform::Files::readBytes(*cities_path);
  if (!list || list->empty()) return;
  for (int n = 0; n < Kept_Copies; ++n) {
    std::string copy = *cities_path;
    copy.append(Kept_Suffix);
    if (n > 0) copy.append(1, '.').append(std::to_string(n));
    std::optional<std::string> old = platform::Files::readBytes(copy);
    if (old && *old == *list) return;
    if (!old && !platform::Files::exists(copy)) {
      platform::Files::writeAtomically(copy, *list);
      return;
    }
  }
}

void Prefs::Bring_Into_Range() {
  // The graphs need the landscape orientation and the search results need a search, so neither is
  // resumed.
  if (settings_->active_form == Form_Graphics) settings_->active_form = Form_Home;
  if (settings_->active_form == Form_Search_Results) settings_->active_form = Form_City_List;
  // A form this version does not know would leave a blank screen that nothing leaves; it
  // resumes on the home form, and so is not written back.
  if (!Resumable(settings_->active_form)) settings_->active_form = Form_Home;
  // The detailed box has two pages; any other page would scroll it off its content (and its
  // offset off the range of numbers), so a record that names one opens on the default page.
  if (settings_->main_forecast != 0 && settings_->main_forecast != 1) settings_->main_forecast = 1;
  // A tutorial step the tutorial does not have is taken as the tutorial finished.
  if (settings_->hint_step < 0 || settings_->hint_step > Finished_Hint_Step)
    settings_->hint_step = Finished_Hint_Step;
}

void Prefs::Clamp_To_List() {
  // The current city is a position in the list: one outside it would leave the home form with
  // no city and the carousel computing positions far off screen.
  int count = cities_->City_Count();
  if (settings_->current_city < 0 || count == 0)
    settings_->current_city = 0;
  else if (settings_->current_city >= count)
    settings_->current_city = count - 1;
  // Nothing of this program writes the time before which no update is asked for; one that is
  // no time (a damaged or foreign file) would stop the updates for good.
  double next = settings_->next_update;
  if (!std::isfinite(next) || next > Latest_Next_Update) settings_->next_update = 0.0;
}
