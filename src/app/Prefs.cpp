// Stores the settings record and the city list in the documents folder and reads them back.
#include "app/Prefs.h"

#include <exception>

#include "app/Exception_Alert.h"
#include "app/Settings.h"
#include "data/Cities.h"
#include "platform/AlertView.h"
#include "platform/Files.h"

namespace {
constexpr int Form_Home = 0;
constexpr int Form_City_List = 2;
constexpr int Form_Search_Results = 3;
constexpr int Form_Graphics = 6;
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
  if (!bytes) return false;
  settings_->Load_From_Bytes(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  // The graphs need the landscape orientation and the search results need a search, so neither is
  // resumed.
  if (settings_->active_form == Form_Graphics) settings_->active_form = Form_Home;
  if (settings_->active_form == Form_Search_Results) settings_->active_form = Form_City_List;
  std::optional<std::string> cities_path = Get_Path_For_File(Cities_File);
  if (cities_path) cities_->load_from_file(*cities_path);
  return true;
}
