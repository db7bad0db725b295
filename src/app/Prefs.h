// Stores the settings record as its raw 268-byte image in "Settings8.tmp" and the city list beside
// it in "Cities8.tmp", and reads both back at start-up.
#pragma once

#include <optional>
#include <string>

struct Settings;
class Cities;

class Prefs {
 public:
  static constexpr const char* Settings_File = "Settings8.tmp";
  static constexpr const char* Cities_File = "Cities8.tmp";
  // A city list found at a first start is kept as "Cities8.tmp.kept" (then ".kept.1" ... ".kept.9"
  // when older copies are there) before the default cities replace it.
  static constexpr const char* Kept_Suffix = ".kept";
  static constexpr int Kept_Copies = 10;

  // Prefs has no state of its own: it works on the record and the list it is given, either here or
  // later through Attach (the interface creates Prefs before the city list). Until both are
  // attached, Save_Prefs does nothing and Load_Prefs answers false.
  Prefs() = default;
  Prefs(Settings& settings, Cities& cities) : settings_(&settings), cities_(&cities) {}
  void Attach(Settings& settings, Cities& cities) {
    settings_ = &settings;
    cities_ = &cities;
  }

  // The documents folder joined to the name with "/"; nothing when there is no documents folder.
  // An error while building the path shows the "Exception" alert "Get_Path_For_File: <reason>".
  std::optional<std::string> Get_Path_For_File(const std::string& name);

  // Writes the record, then the city list. The record goes to a temporary file that replaces
  // "Settings8.tmp" only once it is complete, so a crash leaves the old record or the new one.
  // When the record cannot be written, nothing is written, not even the city list.
  void Save_Prefs();

  // Reads up to 268 bytes of "Settings8.tmp" over the record (a shorter file overwrites only the
  // leading bytes it holds), turns a stored form 6 into 0, 3 into 2 and a form without a view
  // into 0, brings the fields that name a page or a step into their ranges, then loads the city
  // list and brings `current_city` into it. Answers whether the
  // settings file could be read; when not, the city list file is not read, only kept aside.
  bool Load_Prefs();

  // At a later start (the record is there), starts reading the city list on a thread of its
  // own, so that the window opens meanwhile; Load_Prefs then takes what was read.
  static void Read_Ahead();

 private:
  // Copies a city list file that a first start is about to replace.
  void Keep_Unused_List();
  // The record's values that no screen could use made usable: the resumed form, the detailed
  // box's page, the tutorial step.
  void Bring_Into_Range();
  // The record's values that depend on the list, or that no screen could use, made usable.
  void Clamp_To_List();

  Settings* settings_ = nullptr;
  Cities* cities_ = nullptr;
};
