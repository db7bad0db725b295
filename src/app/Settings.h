// The settings record: every user preference and the navigation state that survives a restart,
// kept as the exact 268-byte little-endian image that "Settings8.tmp" stores.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// A double of the record. The stored image puts doubles on 4-byte boundaries, which a C++ double
// member cannot sit on without misaligned access, so the value is kept as two 32-bit words and
// reads and writes like a double: `settings.next_update = now;`, `double t =
// settings.next_update;`.
class Settings_Double {
 public:
  Settings_Double() = default;
  Settings_Double(double d) { std::memcpy(words_, &d, sizeof d); }
  Settings_Double& operator=(double d) {
    std::memcpy(words_, &d, sizeof d);
    return *this;
  }
  operator double() const {
    double d;
    std::memcpy(&d, words_, sizeof d);
    return d;
  }
  Settings_Double& operator+=(double d) { return *this = double(*this) + d; }
  Settings_Double& operator-=(double d) { return *this = double(*this) - d; }

 private:
  uint32_t words_[2] = {0, 0};
};

// A rectangle of the record: four 32-bit floats.
struct Settings_Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// A point of the record: two 32-bit floats.
struct Settings_Point {
  float x = 0;
  float y = 0;
};

// Every member is 4-byte aligned at most, so the struct has the stored layout without packing;
// every offset is checked below. Booleans are single bytes (0 or 1) kept as uint8_t, so that any
// byte a file holds is a valid value. A fresh record is all zeros, pad bytes included.
struct Settings {
  static constexpr std::size_t Size = 268;

  int32_t time_format = 0;           // 0 = 12-hour clock, other = 24-hour clock
  int32_t day_format = 0;            // 0 = month before day, other = day before month
  int32_t unit_format = 0;           // 1 = metric defaults were applied
  int32_t temp_format = 0;           // 0 = Celsius, other = Fahrenheit
  int32_t dist_format = 0;           // 0 = km, 1 = miles
  int32_t speed_format = 0;          // 0 = mph, 1 = km/h, 2 = m/s, 3 = knots
  int32_t press_format = 0;          // 0 = mb, 1 = inches, 2 = torr, 3 = kPa
  int32_t active_form = 0;           // the form on screen
  int32_t current_city = 0;          // index of the current city
  int32_t sounds = 0;                // 0 = sound effects on, 1 = off
  int32_t main_forecast = 0;         // home detailed box page: 0 = 48 hours, 1 = 15 days
  int32_t landscape_first_form = 0;  // always 6 in written files
  uint8_t geo_button = 0;            // always 1
  uint8_t pad_49[3] = {};
  int32_t prev_form_id = 0;  // the form shown before active_form
  int32_t current_radar = 0;
  Settings_Double last_radar_updated_USA = 0;
  Settings_Double last_radar_updated_Canada = 0;
  Settings_Double last_radar_updated_Australia = 0;
  Settings_Rect radar_USA_rect;
  Settings_Rect radar_Canada_rect;
  Settings_Rect radar_Australia_rect;
  int32_t radar_quality = 0;
  float radar_USA_scale = 0;
  float radar_Canada_scale = 0;
  float radar_Australia_scale = 0;
  Settings_Rect scroll_USA_rect;
  Settings_Rect scroll_Canada_rect;
  Settings_Rect scroll_Australia_rect;
  Settings_Point scroll_USA_offset;
  Settings_Point scroll_Canada_offset;
  Settings_Point scroll_Australia_offset;
  // Seconds since 1970 at which the globe's preview tiles were stored; -1.0 = never.
  Settings_Double last_satellite_preview = 0;
  uint8_t satellite_global = 0;     // the globe shows the downloaded preview
  uint8_t satellite_auto_play = 0;  // the viewer fetches and plays all five frames
  uint8_t pad_230[2] = {};
  int32_t satellite_mode = 0;  // 0 = satellite picture, 1 = radar
  uint8_t double_tap = 0;      // elements open on a double tap
  uint8_t tap_info = 0;        // always 0
  uint8_t show_tutorial = 0;   // the tutorial runs
  uint8_t pad_239[1] = {};
  int32_t hint_step = 0;               // tutorial step 0..6, 7 = finished
  uint8_t tap_reminder = 0;            // remind about double tap when it is switched
  uint8_t show_tutorial_at_start = 0;  // restart the tutorial at the next start or foreground
  uint8_t pad_246[2] = {};
  int32_t graphics_forecast_page = 0;  // graphs page: 0 = 48 hours, other = 15 days
  int32_t home_city = 0;               // index of the badge's home city; Cities::No_Index = none
  int32_t app_version = 0;             // 326, written at every start
  Settings_Double next_update = 0;     // current conditions are not requested before this time

  // The stored image: the record's bytes as they stand.
  void Copy_To_Bytes(uint8_t* out) const;
  // Overwrites the leading `count` bytes of the record (at most 268) with `bytes`; the rest keeps
  // its values.
  void Load_From_Bytes(const uint8_t* bytes, std::size_t count);
};

static_assert(std::endian::native == std::endian::little,
              "the settings image is stored little-endian as it stands in memory");
static_assert(std::is_trivially_copyable_v<Settings>);
static_assert(std::is_standard_layout_v<Settings>);
// The viewer state the record keeps for each of its three radar regions (USA, Canada, Australia),
// for a radar region added after them: the record has no room for it and its bytes are fixed, so
// this lives in memory and starts afresh with every run.
struct Radar_Region_State {
  Settings_Double last_radar_updated = 0;
  Settings_Rect rect;
  float scale = 0;
  Settings_Rect scroll_rect;
  Settings_Point scroll_offset;
};

static_assert(sizeof(Settings) == Settings::Size);
static_assert(sizeof(Settings_Rect) == 16 && sizeof(Settings_Point) == 8);
static_assert(sizeof(Settings_Double) == 8 && alignof(Settings) == 4);
static_assert(offsetof(Settings, time_format) == 0);
static_assert(offsetof(Settings, day_format) == 4);
static_assert(offsetof(Settings, unit_format) == 8);
static_assert(offsetof(Settings, temp_format) == 12);
static_assert(offsetof(Settings, dist_format) == 16);
static_assert(offsetof(Settings, speed_format) == 20);
static_assert(offsetof(Settings, press_format) == 24);
static_assert(offsetof(Settings, active_form) == 28);
static_assert(offsetof(Settings, current_city) == 32);
static_assert(offsetof(Settings, sounds) == 36);
static_assert(offsetof(Settings, main_forecast) == 40);
static_assert(offsetof(Settings, landscape_first_form) == 44);
static_assert(offsetof(Settings, geo_button) == 48);
static_assert(offsetof(Settings, pad_49) == 49);
static_assert(offsetof(Settings, prev_form_id) == 52);
static_assert(offsetof(Settings, current_radar) == 56);
static_assert(offsetof(Settings, last_radar_updated_USA) == 60);
static_assert(offsetof(Settings, last_radar_updated_Canada) == 68);
static_assert(offsetof(Settings, last_radar_updated_Australia) == 76);
static_assert(offsetof(Settings, radar_USA_rect) == 84);
static_assert(offsetof(Settings, radar_Canada_rect) == 100);
static_assert(offsetof(Settings, radar_Australia_rect) == 116);
static_assert(offsetof(Settings, radar_quality) == 132);
static_assert(offsetof(Settings, radar_USA_scale) == 136);
static_assert(offsetof(Settings, radar_Canada_scale) == 140);
static_assert(offsetof(Settings, radar_Australia_scale) == 144);
static_assert(offsetof(Settings, scroll_USA_rect) == 148);
static_assert(offsetof(Settings, scroll_Canada_rect) == 164);
static_assert(offsetof(Settings, scroll_Australia_rect) == 180);
static_assert(offsetof(Settings, scroll_USA_offset) == 196);
static_assert(offsetof(Settings, scroll_Canada_offset) == 204);
static_assert(offsetof(Settings, scroll_Australia_offset) == 212);
static_assert(offsetof(Settings, last_satellite_preview) == 220);
static_assert(offsetof(Settings, satellite_global) == 228);
static_assert(offsetof(Settings, satellite_auto_play) == 229);
static_assert(offsetof(Settings, pad_230) == 230);
static_assert(offsetof(Settings, satellite_mode) == 232);
static_assert(offsetof(Settings, double_tap) == 236);
static_assert(offsetof(Settings, tap_info) == 237);
static_assert(offsetof(Settings, show_tutorial) == 238);
static_assert(offsetof(Settings, pad_239) == 239);
static_assert(offsetof(Settings, hint_step) == 240);
static_assert(offsetof(Settings, tap_reminder) == 244);
static_assert(offsetof(Settings, show_tutorial_at_start) == 245);
static_assert(offsetof(Settings, pad_246) == 246);
static_assert(offsetof(Settings, graphics_forecast_page) == 248);
static_assert(offsetof(Settings, home_city) == 252);
static_assert(offsetof(Settings, app_version) == 256);
static_assert(offsetof(Settings, next_update) == 260);
