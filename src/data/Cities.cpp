// The city list, the found cities of the last search answer, and the list's property-list file.
#include "data/Cities.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <filesystem>
#include <utility>

#include "app/Exception_Alert.h"
#include "data/Answer_Limits.h"
#include "platform/AlertView.h"
#include "platform/Files.h"
#include "platform/PropertyList.h"

using platform::Value;

namespace {

constexpr int Form_City_List = 2;
constexpr int Push_From_Left = 2;
constexpr int Message_City_Exists = 3;
constexpr int Message_Limit = 4;
constexpr int Message_Bad_Answer = 7;

// Indices are compared as unsigned values, so a negative index is out of range too.
bool Out_Of_Range(int index, size_t count) {
  return static_cast<uint64_t>(static_cast<int64_t>(index)) >= count;
}

// The reason of a range error, with the index as the unsigned value it was compared as.
std::string Range_Reason(int index, size_t count) {
  std::string shown = std::to_string(static_cast<uint64_t>(static_cast<int64_t>(index)));
  if (count == 0) return "index " + shown + " beyond bounds for empty array";
  return "index " + shown + " beyond bounds [0 .. " + std::to_string(count - 1) + "]";
}

std::string Type_Reason(const std::string& key, const Value& v, const char* wanted) {
  return "\"" + key + "\" is " + platform::typeName(v.type()) + ", not " + wanted;
}

// The number at the start of a text, after blanks: "12abc" gives 12, "abc" gives 0.
double Leading_Double(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  s.remove_prefix(i);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s.front())) || s.front() == '.'))
    return 0.0;
  double d = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
  (void)ptr;
  if (ec == std::errc::result_out_of_range)
    d = HUGE_VAL;
  else if (ec != std::errc())
    d = 0;
  return negative ? -d : d;
}

// The integer at the start of a text, after blanks; clamped to the 32-bit range.
int Leading_Int(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  s.remove_prefix(i);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
    if (v > static_cast<int64_t>(INT_MAX) + 1) break;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// A text read as a yes/no: "Y", "y", "T", "t" or a non-zero digit after blanks, a sign and zeros.
bool Text_Bool(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  if (i < s.size() && (s[i] == 'Y' || s[i] == 'y' || s[i] == 'T' || s[i] == 't')) return true;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] == '0') ++i;
  return i < s.size() && s[i] >= '1' && s[i] <= '9';
}

// Reads a key without creating it: a missing key reads as nil.
const Value& Key_Of(const std::shared_ptr<CityRecord>& record, const std::string& key) {
  return std::as_const(*record)[key];
}

}  // namespace

Cities& Cities::Init_Cities() {
  return *this;
}

void Cities::Add_Default_Cities() {
  struct Default_City {
    const char* city_name;
    const char* state;
    const char* country;
    const char* code;
    const char* latitude;
    const char* longitude;
  };
  static constexpr Default_City kDefaults[] = {
      {"New York", "NY", "USA", "24384", "40.72", "-74.00"},
      {"Moscow", "", "Russia", "74456", "55.74", "37.58"},
  };
  for (const Default_City& d : kDefaults) {
    auto record = std::make_shared<CityRecord>(platform::Dict{});
    CityRecord& r = *record;
    r["city_name"] = d.city_name;
    r["state"] = d.state;
    r["country"] = d.country;
    r["code"] = d.code;
    r["latitude"] = d.latitude;
    r["longitude"] = d.longitude;
    // Integers, not reals: stored lists of earlier versions carry them so.
    r["last_update_current"] = Value::integer(-1);
    r["last_update_forecast"] = Value::integer(-1);
    r["need_update_current"] = true;
    r["need_update_forecast"] = true;
    city_.push_back(std::move(record));
  }
}

int Cities::City_Count() const {
  return static_cast<int>(city_.size());
}

std::shared_ptr<CityRecord> Cities::City_Pointer(int index) {
  if (Out_Of_Range(index, city_.size())) {
    Exception_Alert("Get_Pointer: " + Range_Reason(index, city_.size()));
    return nullptr;
  }
  return city_[static_cast<size_t>(index)];
}

namespace {

std::optional<std::string> String_Of(const std::vector<std::shared_ptr<CityRecord>>& list,
                                     int index, const std::string& key, const char* operation) {
  if (Out_Of_Range(index, list.size())) return std::nullopt;
  const Value& v = Key_Of(list[static_cast<size_t>(index)], key);
  if (v.isNil()) return std::nullopt;
  if (!v.isString()) {
    Exception_Alert(std::string(operation) + ": " + Type_Reason(key, v, "a string"));
    return std::nullopt;
  }
  return v.asString();
}

}  // namespace

std::optional<std::string> Cities::City_Name(int index) {
  return String_Of(city_, index, "city_name", "City_Name");
}
std::optional<std::string> Cities::State(int index) {
  return String_Of(city_, index, "state", "State");
}
std::optional<std::string> Cities::Country(int index) {
  return String_Of(city_, index, "country", "Country");
}
std::optional<std::string> Cities::Code(int index) {
  return String_Of(city_, index, "code", "Code");
}

Value Cities::Get_Param(int index, const std::string& key) {
  if (Out_Of_Range(index, city_.size())) return {};
  return Key_Of(city_[static_cast<size_t>(index)], key);
}

void Cities::Set_Param_Double(int index, const std::string& key, double param) {
  if (Out_Of_Range(index, city_.size())) return;
  (*city_[static_cast<size_t>(index)])[key] = Value::real(param);
}

Value Cities::Get_Param_Current(int index, const std::string& key) {
  if (Out_Of_Range(index, city_.size())) return {};
  const CityRecord& r = *city_[static_cast<size_t>(index)];
  return r["current_weather"][key];
}

namespace {

Value Forecast_Param(const std::vector<std::shared_ptr<CityRecord>>& list, int index,
                     const char* forecast_key, int element, const std::string& key,
                     const char* operation) {
  if (Out_Of_Range(index, list.size())) return {};
  const Value& forecast = Key_Of(list[static_cast<size_t>(index)], forecast_key);
  // A city that never received this forecast has nothing to show, which is not an error.
  if (forecast.isNil()) return {};
  if (!forecast.isArray()) {
    Exception_Alert(std::string(operation) + ": " +
                    Type_Reason(forecast_key, forecast, "an array"));
    return {};
  }
  const platform::Array& a = forecast.asArray();
  if (Out_Of_Range(element, a.size())) {
    Exception_Alert(std::string(operation) + ": " + Range_Reason(element, a.size()));
    return {};
  }
  const Value& period = a[static_cast<size_t>(element)];
  if (!period.isDict()) {
    Exception_Alert(std::string(operation) + ": element " + std::to_string(element) + " is " +
                    platform::typeName(period.type()) + ", not a dictionary");
    return {};
  }
  return period[key];
}

}  // namespace

Value Cities::Get_Param_Forecast_48(int index, int part, const std::string& key) {
  return Forecast_Param(city_, index, "forecast_48_hours", part, key, "Get_Param_Forecast_48");
}

Value Cities::Get_Param_Forecast_15(int index, int day, const std::string& key) {
  return Forecast_Param(city_, index, "forecast_15_days", day, key, "Get_Param_Forecast_15");
}

namespace {

// A value read as a double the way the platform's objects answer doubleValue; `ok` turns false
// for a value that has no number reading.
double Double_Of(const Value& v, bool& ok) {
  if (v.isNil()) return 0.0;
  if (v.isString()) return Leading_Double(v.asString());
  if (v.isNumber()) return v.asDouble();
  ok = false;
  return 0.0;
}

// A coordinate off the globe, or one that is no number at all (not a number, infinite), has no
// place on the map or the globe: it is left out, and the city reads as one without coordinates.
// A value of the wrong kind stays, for the reader's own exception.
void Drop_Coordinates_Off_The_Globe(Value& record) {
  if (!record.isDict()) return;
  const struct {
    const char* key;
    double limit;
  } coordinates[] = {{"latitude", Answer_Limits::Max_Latitude},
                     {"longitude", Answer_Limits::Max_Longitude}};
  platform::Dict& d = record.dict();
  for (const auto& c : coordinates) {
    auto it = d.find(c.key);
    if (it == d.end()) continue;
    bool ok = true;
    double v = Double_Of(it->second, ok);
    if (ok && !(v >= -c.limit && v <= c.limit)) d.erase(it);
  }
}

}  // namespace

// A coordinate of city `index` as a float; a value that is not a number shows the operation's
// exception and reads as 0.
float Cities::Coordinate(int index, const char* key, const char* operation) {
  if (Out_Of_Range(index, city_.size())) return 0.0f;
  const Value& v = Key_Of(city_[static_cast<size_t>(index)], key);
  bool ok = true;
  double d = Double_Of(v, ok);
  if (!ok) {
    Exception_Alert(std::string(operation) + ": " + Type_Reason(key, v, "a string"));
    return 0.0f;
  }
  return static_cast<float>(d);
}

float Cities::Get_Latitude(int index) {
  return Coordinate(index, "latitude", "Get_Latitude");
}

float Cities::Get_Longitude(int index) {
  return Coordinate(index, "longitude", "Get_Longitude");
}

double Cities::Last_Update_Forecast(int index) {
  if (Out_Of_Range(index, city_.size())) return -1.0;
  const Value& v = Key_Of(city_[static_cast<size_t>(index)], "last_update_forecast");
  bool ok = true;
  double d = Double_Of(v, ok);
  if (!ok) {
    Exception_Alert("Last_Update_Forecast: " + Type_Reason("last_update_forecast", v, "a number"));
    return -1.0;
  }
  return d;
}

double Cities::Last_Update_Current(int index) {
  if (Out_Of_Range(index, city_.size())) return -1.0;
  const Value& v = Key_Of(city_[static_cast<size_t>(index)], "last_update_current");
  bool ok = true;
  double d = Double_Of(v, ok);
  if (!ok) {
    Exception_Alert("Last_Update_Current: " + Type_Reason("last_update_current", v, "a number"));
    return -1.0;
  }
  return d;
}

namespace {

bool Flag_Of(const std::vector<std::shared_ptr<CityRecord>>& list, int index,
             const std::string& key, const char* operation) {
  if (Out_Of_Range(index, list.size())) return false;
  const Value& v = Key_Of(list[static_cast<size_t>(index)], key);
  if (v.isNil()) return false;
  if (v.isString()) return Text_Bool(v.asString());
  if (v.isNumber()) return v.asBool();
  Exception_Alert(std::string(operation) + ": " + Type_Reason(key, v, "a boolean"));
  return false;
}

}  // namespace

bool Cities::Need_Update_Current(int index) {
  return Flag_Of(city_, index, "need_update_current", "Need_Update_Current");
}

bool Cities::Need_Update_Forecast(int index) {
  return Flag_Of(city_, index, "need_update_forecast", "Need_Update_Forecast");
}

Value Cities::Current_Weather(int index) {
  if (Out_Of_Range(index, city_.size())) {
    Exception_Alert("Current_Weather: " + Range_Reason(index, city_.size()));
    return {};
  }
  return Key_Of(city_[static_cast<size_t>(index)], "current_weather");
}

int Cities::City_By_Code(const std::string& code) {
  for (size_t i = 0; i < city_.size(); ++i) {
    const Value& c = Key_Of(city_[i], "code");
    if (c.isString() && c.asString() == code) return static_cast<int>(i);
  }
  return No_Index;
}

int Cities::City_At_List(const std::string& name, const std::string& state,
                         const std::string& country) {
  for (size_t i = 0; i < city_.size(); ++i) {
    const CityRecord& r = *city_[i];
    const Value& n = r["city_name"];
    const Value& s = r["state"];
    const Value& c = r["country"];
    if (n.isString() && s.isString() && c.isString() && n.asString() == name &&
        s.asString() == state && c.asString() == country)
      return static_cast<int>(i);
  }
  return -1;
}

int Cities::Add_New_City(const std::string& name, const std::string& state,
                         const std::string& country, const std::string& code,
                         const std::optional<std::string>& latitude,
                         const std::optional<std::string>& longitude, bool to_founded) {
  auto record = std::make_shared<CityRecord>(platform::Dict{});
  CityRecord& r = *record;
  r["city_name"] = name;
  r["state"] = state;
  r["country"] = country;
  r["code"] = code;
  // "0" is how the server says that it has no coordinate.
  if (latitude && *latitude != "0") r["latitude"] = *latitude;
  if (longitude && *longitude != "0") r["longitude"] = *longitude;
  Drop_Coordinates_Off_The_Globe(r);
  r["last_update_current"] = Value::real(-1.0);
  r["last_update_forecast"] = Value::real(-1.0);
  r["need_update_current"] = true;
  r["need_update_forecast"] = true;
  for (int i = 1; i <= 5; ++i) {
    r["last_update_satellite_" + std::to_string(i)] = Value::real(-1.0);
    r["last_update_radar_" + std::to_string(i)] = Value::real(-1.0);
  }
  (to_founded ? founded_ : city_).push_back(std::move(record));
  return city_.empty() ? 0 : City_Count() - 1;
}

void Cities::Delete_City_From_List(int index) {
  if (Out_Of_Range(index, city_.size())) return;
  city_.erase(city_.begin() + index);
}

void Cities::Swap_Cities(int from, int to) {
  if (Out_Of_Range(from, city_.size()) || Out_Of_Range(to, city_.size()) || from == to) return;
  if (hooks.push_city) hooks.push_city();
  try {
    std::shared_ptr<CityRecord> moving = city_[static_cast<size_t>(from)];
    if (to < from) {
      city_.insert(city_.begin() + to, moving);
      city_.erase(city_.begin() + from + 1);
    } else {
      city_.insert(city_.begin() + to + 1, moving);
      city_.erase(city_.begin() + from);
    }
  } catch (const std::exception& e) {
    Exception_Alert(std::string("Swap_Cities: ") + e.what());
  }
  if (hooks.pop_city) hooks.pop_city();
}

void Cities::Need_Update_All() {
  for (auto& record : city_) {
    (*record)["need_update_current"] = true;
    (*record)["need_update_forecast"] = true;
  }
  if (hooks.set_need_update_sound) hooks.set_need_update_sound();
}

int Cities::Founded_Count() const {
  return static_cast<int>(founded_.size());
}

std::optional<std::string> Cities::Founded_City_Name(int index) {
  return String_Of(founded_, index, "city_name", "Founded_City_Name");
}
std::optional<std::string> Cities::Founded_State(int index) {
  return String_Of(founded_, index, "state", "Founded_State");
}
std::optional<std::string> Cities::Founded_Country(int index) {
  return String_Of(founded_, index, "country", "Founded_Country");
}
std::optional<std::string> Cities::Founded_Code(int index) {
  return String_Of(founded_, index, "code", "Founded_Code");
}

bool Cities::Founded_At_List(int index) {
  if (Out_Of_Range(index, founded_.size())) {
    Exception_Alert("Founded_At_List: " + Range_Reason(index, founded_.size()));
    return false;
  }
  const Value& found_code = Key_Of(founded_[static_cast<size_t>(index)], "code");
  if (!found_code.isNil() && !found_code.isString()) {
    Exception_Alert("Founded_At_List: " + Type_Reason("code", found_code, "a string"));
    return false;
  }
  if (found_code.isNil()) return false;
  for (const auto& record : city_) {
    const Value& code = Key_Of(record, "code");
    if (code.isNil()) continue;
    if (!code.isString()) {
      Exception_Alert("Founded_At_List(City array): " + Type_Reason("code", code, "a string"));
      continue;
    }
    if (code.asString() == found_code.asString()) return true;
  }
  return false;
}

void Cities::Founded_Add_To_List(int index) {
  if (Out_Of_Range(index, founded_.size())) {
    Exception_Alert("Founded_Add_To_List: " + Range_Reason(index, founded_.size()));
    return;
  }
  // The list and the found cities share the record; nothing is copied.
  city_.push_back(founded_[static_cast<size_t>(index)]);
  if (hooks.set_need_update_sound) hooks.set_need_update_sound();
  if (hooks.attach_flags_bottom) hooks.attach_flags_bottom(0);
}

bool Cities::Add_City(int index) {
  if (Founded_At_List(index)) {
    if (hooks.show_message) hooks.show_message(Message_City_Exists);
    return false;
  }
  if (City_Count() > Max_Cities_From_Search - 1) {
    if (hooks.show_message) hooks.show_message(Message_Limit);
  } else {
    Founded_Add_To_List(index);
  }
  if (hooks.goto_form) hooks.goto_form(Form_City_List, Push_From_Left);
  return true;
}

bool Cities::Get_Cities_From_Content(const std::string& content) {
  std::vector<std::string_view> fields;
  std::string_view rest(content);
  if (!content.empty()) {
    for (;;) {
      size_t at = rest.find("\r\n");
      fields.push_back(rest.substr(0, at));
      if (at == std::string_view::npos) break;
      rest.remove_prefix(at + 2);
    }
  }
  // An answer with a field too long to show is no answer, and neither is one that names more
  // cities than any search finds: reading it would take far longer than the user waits.
  if (fields.size() < 2 || fields[0] != "[START]" || !Answer_Limits::Fields_Fit(fields)) {
    if (hooks.show_message) hooks.show_message(Message_Bad_Answer);
    return false;
  }
  int n = Leading_Int(fields[1]);
  if (n == 0) return false;
  const int64_t present = static_cast<int64_t>(fields.size() - 2) / 6;
  if (std::min<int64_t>(n, present) > Answer_Limits::Max_Found_Cities) {
    if (hooks.show_message) hooks.show_message(Message_Bad_Answer);
    return false;
  }
  founded_.clear();
  for (int64_t i = 0; i < n; ++i) {
    size_t first = static_cast<size_t>(2 + 6 * i);
    // A city cut off by the end of the answer is skipped, and so is every city after it.
    if (first + 5 >= fields.size()) break;
    Add_New_City(std::string(fields[first]), std::string(fields[first + 1]),
                 std::string(fields[first + 2]), std::string(fields[first + 3]),
                 std::string(fields[first + 4]), std::string(fields[first + 5]), true);
  }
  return true;
}

void Cities::write_to_file(const std::string& path) {
  // The records are written where they are; a copy of a hundred cities' weather costs more than
  // writing it.
  std::vector<const Value*> list;
  list.reserve(city_.size());
  for (const auto& record : city_) list.push_back(record.get());
  // A list that cannot be written leaves the old file; nothing is reported.
  platform::PropertyList::writeArrayToFile(list, path);
}

void Cities::load_from_file(const std::string& path) {
  city_.clear();
  Value stored = platform::PropertyList::readArrayFromFile(path);
  if (stored.isNil()) {
    // An existing file that cannot be read is kept aside, since the next save replaces it.
    if (std::optional<std::string> bytes = platform::Files::readBytes(path);
        bytes && !bytes->empty())
      platform::Files::writeAtomically(path + ".unreadable", *bytes);
    // Something that is no regular file (a pipe, a folder) has no bytes to copy: it is moved
    // aside whole, so that the next save can put the list in its place.
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
      std::filesystem::rename(path, path + ".unreadable", ec);
    Add_Default_Cities();
    return;
  }
  // Only dictionaries can be cities; anything else in the array is left out.
  for (Value& element : stored.array()) {
    if (!element.isDict()) continue;
    Answer_Limits::Clean_City_Record(element);
    Drop_Coordinates_Off_The_Globe(element);
    city_.push_back(std::make_shared<CityRecord>(std::move(element)));
  }
}
