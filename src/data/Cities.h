// The city list: the user's cities with their update bookkeeping and last weather, the cities of
// the last search answer, and the property-list file "Cities8.tmp" that keeps the list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"

// One city of the list: a string-keyed dictionary Value ("city_name", "state", "country", "code",
// "latitude", "longitude", the stamps and flags, "current_weather", "forecast_48_hours",
// "forecast_15_days", "observation_*", "date_time", "selected").
using CityRecord = platform::Value;
// One city of a search or location answer, of the same shape; adding it to the list shares that
// very record with the list.
using FoundCity = platform::Value;

// What the city list needs from the rest of the application. Whoever wires the list sets these;
// an unset hook does nothing.
struct CitiesHooks {
  // Shows standard message `number` (3 = "City exists", 4 = "Limit", 7 = bad answer).
  std::function<void(int number)> show_message;
  // Switches forms (Goto_Form:withDirection:); Add_City goes back to the city list screen with
  // form 2 and direction 2 (pushed from the left).
  std::function<void(int form, int direction)> goto_form;
  // Sets the interface flag need_update_sound (the update-done sound plays once every city is
  // current again).
  std::function<void()> set_need_update_sound;
  // Re-attaches the city carousel at `index` to the bottom view (Attach_Flags_Bottom:withView:
  // with bottom_view); Founded_Add_To_List uses index 0.
  std::function<void(int index)> attach_flags_bottom;
  // Badge registration: remember the home city by its code before a move (Push_City) and find it
  // again by that code after it (Pop_City).
  std::function<void()> push_city;
  std::function<void()> pop_city;
};

class Cities {
 public:
  static constexpr int Max_Cities_From_Search = 100;
  // The index of no city: what an index answers when there is none (the settings record stores
  // it as 65535).
  static constexpr int No_Index = 65535;

  CitiesHooks hooks;

  // Creates an empty list if there is none; answers the list itself.
  Cities& Init_Cities();
  // Appends New York and Moscow, with integer -1 update stamps and no picture stamps.
  void Add_Default_Cities();
  int City_Count() const;

  // Indices are signed; an index is out of range when it is >= the count compared unsigned, so a
  // negative index is out of range as well.

  // The record itself, to be changed in place; out of range: the "Exception" alert, then null.
  std::shared_ptr<CityRecord> City_Pointer(int index);
  // The identity strings; nothing when out of range.
  std::optional<std::string> City_Name(int index);
  std::optional<std::string> State(int index);
  std::optional<std::string> Country(int index);
  std::optional<std::string> Code(int index);
  // Any key of the record; nil when out of range or absent.
  platform::Value Get_Param(int index, const std::string& key);
  // Stores a real under the key; nothing when out of range.
  void Set_Param_Double(int index, const std::string& key, double param);
  // A key of the record's "current_weather"; nil when there is none.
  platform::Value Get_Param_Current(int index, const std::string& key);
  // A key of element `part` (0..7) of "forecast_48_hours" / `day` (0..14) of "forecast_15_days";
  // nil without an alert when the city has no forecast, nil after the "Exception" alert when the
  // element is beyond the stored array.
  platform::Value Get_Param_Forecast_48(int index, int part, const std::string& key);
  platform::Value Get_Param_Forecast_15(int index, int day, const std::string& key);
  // The stored coordinate text read as a float; 0.0 when absent or out of range.
  float Get_Latitude(int index);
  float Get_Longitude(int index);
  // The update stamps in seconds since 1970; -1.0 when out of range (and, for the default cities
  // and new records, -1.0 for never).
  double Last_Update_Forecast(int index);
  double Last_Update_Current(int index);
  // The due flags; false when out of range or absent.
  bool Need_Update_Current(int index);
  bool Need_Update_Forecast(int index);
  // The record's "current_weather" (a copy); out of range: the "Exception" alert, then nil.
  platform::Value Current_Weather(int index);

  // Index of the first city whose "code" equals `code`; No_Index when none.
  int City_By_Code(const std::string& code);
  // Index of the first city whose name, state and country are all equal; -1 when none.
  int City_At_List(const std::string& name, const std::string& state, const std::string& country);

  // Creates a new record (double -1.0 stamps, ten picture stamps, both flags set; a missing or "0"
  // latitude or longitude leaves its key out, and so does one off the globe) and appends it to the
  // found cities when `to_founded` is set, else to the list. Answers City_Count() - 1, or 0 when
  // the list is empty.
  int Add_New_City(const std::string& name, const std::string& state, const std::string& country,
                   const std::string& code, const std::optional<std::string>& latitude,
                   const std::optional<std::string>& longitude, bool to_founded);
  // Removes the record; nothing when out of range.
  void Delete_City_From_List(int index);
  // Moves the record at `from` to position `to`; the others keep their order. Nothing when either
  // is out of range or they are equal. The home city is remembered by its code around the move.
  void Swap_Cities(int from, int to);
  // Every city becomes due for current conditions and forecast; the update-done sound is armed.
  void Need_Update_All();

  int Founded_Count() const;
  std::optional<std::string> Founded_City_Name(int index);
  std::optional<std::string> Founded_State(int index);
  std::optional<std::string> Founded_Country(int index);
  std::optional<std::string> Founded_Code(int index);
  // Whether a city of the list has the found city's code.
  bool Founded_At_List(int index);
  // Appends the found record to the list, arms the update-done sound and re-attaches the carousel
  // at index 0.
  void Founded_Add_To_List(int index);
  // Adds a chosen search result: "City exists" (message 3) and false for a duplicate code; else
  // "Limit" (message 4) when the list already holds 100 cities, or the city is added; either way
  // back to the city list screen and true.
  bool Add_City(int index);
  // Fills the found cities from a search answer ("[START]", count, six fields per city); a city
  // whose fields are cut off is skipped. False (after message 7 for a malformed answer) when the
  // answer has no cities.
  bool Get_Cities_From_Content(const std::string& content);

  // Writes the list as an XML property list, atomically.
  void write_to_file(const std::string& path);
  // Replaces the list by the file's; a missing or unreadable file, or one whose root is not an
  // array, gives the two default cities.
  void load_from_file(const std::string& path);

  // The records themselves, in list order (for the driver and the list screens).
  const std::vector<std::shared_ptr<CityRecord>>& city() const { return city_; }
  const std::vector<std::shared_ptr<FoundCity>>& founded() const { return founded_; }

 private:
  float Coordinate(int index, const char* key, const char* operation);
  std::vector<std::shared_ptr<CityRecord>> city_;
  std::vector<std::shared_ptr<FoundCity>> founded_;
};
