// What the automation driver reads of the interface: the settings record, the shared flags and the
// city records.
#include "app/Interface.h"
#include "data/Cities.h"
#include "data/MyConnection.h"
#include "home/Bottom_Panel.h"
#include "platform/Application.h"
#include "platform/Value.h"

namespace {

// Turns the interface's current values into one flat dictionary, and single city records into
// values of their own. Interface::state() takes the dictionary settingsState() makes of the
// settings record, then adds what the interface keeps outside that record: the German radar's
// fields, the shared flags and a few figures asked of the components. Rectangles and points become
// plain arrays of doubles, so a reader must go by position. Components are tested for null before
// they are asked, so both methods also answer when start-up has stopped early.
platform::Value rectValue(const Settings_Rect& r) {
  return platform::Value(platform::Array{platform::Value(static_cast<double>(r.x)),
                                         platform::Value(static_cast<double>(r.y)),
                                         platform::Value(static_cast<double>(r.width)),
                                         platform::Value(static_cast<double>(r.height))});
}

// The order is x, then y; the array carries no names, so swapping them would go unnoticed here.
platform::Value pointValue(const Settings_Point& p) {
  return platform::Value(platform::Array{platform::Value(static_cast<double>(p.x)),
                                         platform::Value(static_cast<double>(p.y))});
}

// The list is kept by hand: a field added to Settings stays out of the dictionary until it gets a
// row here, under the key its readers will use.
platform::Dict settingsState(const Settings& s) {
  using platform::Value;
  // Makes a true or false of a byte flag, so 1 and 2 both read as true. geo_button does not go
  // through it and keeps its number.
  auto b = [](uint8_t v) { return Value(v != 0); };
  // Widening to double is exact but shows the float's rounding: a stored 0.1f reads as about
  // 0.100000001, so compare scales with a tolerance.
  auto f = [](float v) { return Value(static_cast<double>(v)); };
  return {
      {"time_format", Value(s.time_format)},
      {"day_format", Value(s.day_format)},
      {"unit_format", Value(s.unit_format)},
      {"temp_format", Value(s.temp_format)},
      {"dist_format", Value(s.dist_format)},
      {"speed_format", Value(s.speed_format)},
      {"press_format", Value(s.press_format)},
      {"active_form", Value(s.active_form)},
      {"current_city", Value(s.current_city)},
      {"sounds", Value(s.sounds)},
      {"main_forecast", Value(s.main_forecast)},
      {"landscape_first_form", Value(s.landscape_first_form)},
      {"geo_button", Value(static_cast<int>(s.geo_button))},
      {"prev_form_id", Value(s.prev_form_id)},
      {"current_radar", Value(s.current_radar)},
      {"last_radar_updated_USA", Value(s.last_radar_updated_USA)},
      {"last_radar_updated_Canada", Value(s.last_radar_updated_Canada)},
      {"last_radar_updated_Australia", Value(s.last_radar_updated_Australia)},
      {"radar_USA_rect", rectValue(s.radar_USA_rect)},
      {"radar_Canada_rect", rectValue(s.radar_Canada_rect)},
      {"radar_Australia_rect", rectValue(s.radar_Australia_rect)},
      {"radar_quality", Value(s.radar_quality)},
      {"radar_USA_scale", f(s.radar_USA_scale)},
      {"radar_Canada_scale", f(s.radar_Canada_scale)},
      {"radar_Australia_scale", f(s.radar_Australia_scale)},
      {"scroll_USA_rect", rectValue(s.scroll_USA_rect)},
      {"scroll_Canada_rect", rectValue(s.scroll_Canada_rect)},
      {"scroll_Australia_rect", rectValue(s.scroll_Australia_rect)},
      {"scroll_USA_offset", pointValue(s.scroll_USA_offset)},
      {"scroll_Canada_offset", pointValue(s.scroll_Canada_offset)},
      {"scroll_Australia_offset", pointValue(s.scroll_Australia_offset)},
      {"last_satellite_preview", Value(s.last_satellite_preview)},
      {"satellite_global", b(s.satellite_global)},
      {"satellite_auto_play", b(s.satellite_auto_play)},
      {"satellite_mode", Value(s.satellite_mode)},
      {"double_tap", b(s.double_tap)},
      {"tap_info", b(s.tap_info)},
      {"show_tutorial", b(s.show_tutorial)},
      {"hint_step", Value(s.hint_step)},
      {"tap_reminder", b(s.tap_reminder)},
      {"show_tutorial_at_start", b(s.show_tutorial_at_start)},
      {"graphics_forecast_page", Value(s.graphics_forecast_page)},
      {"home_city", Value(s.home_city)},
      {"app_version", Value(s.app_version)},
      {"next_update", Value(s.next_update)},
  };
}

}  // namespace

platform::Dict Interface::state() {
  using platform::Value;
  platform::Dict out = settingsState(settings);
  // Germany's radar values live in radar_Germany, not in the settings record. Their keys follow
  // the pattern of the other three countries.
  out["last_radar_updated_Germany"] = Value(radar_Germany.last_radar_updated);
  out["radar_Germany_rect"] = rectValue(radar_Germany.rect);
  out["radar_Germany_scale"] = Value(static_cast<double>(radar_Germany.scale));
  out["scroll_Germany_rect"] = rectValue(radar_Germany.scroll_rect);
  out["scroll_Germany_offset"] = pointValue(radar_Germany.scroll_offset);
  out["sub_form"] = Value(sub_form);
  out["orientation"] = Value(orientation);
  out["first_startup"] = Value(first_startup);
  out["allow_tutorial"] = Value(allow_tutorial);
  out["tutorial_mode"] = Value(tutorial_mode);
  out["need_confirm_after_geo"] = Value(need_confirm_after_geo);
  out["background"] = Value(background);
  out["update_failed"] = Value(update_failed);
  out["need_update_sound"] = Value(need_update_sound);
  out["home_scroll_block"] = Value(home_scroll_block);
  out["landscape_scroll_block"] = Value(landscape_scroll_block);
  out["selected_cell"] = Value(selected_cell);
  out["animation"] = Value(animation);
  // The panel is made at the end of Create_Components, so it is null when an earlier component
  // failed; No_Index then takes the place of a position.
  out["carousel_index"] =
      Value(bottom_panel ? bottom_panel->Get_Current_Index() : Cities::No_Index);
  out["city_count"] = Value(cities ? cities->City_Count() : 0);
  // A connection that has not been created counts as idle; the null test comes first, so is_busy()
  // is not called through a null pointer.
  out["connection_update_busy"] = Value(connection_update && connection_update->is_busy());
  out["connection_search_busy"] = Value(connection_search && connection_search->is_busy());
  // Without a current application the badge reads 0, the same as an application whose badge number
  // is 0.
  platform::Application* a = platform::Application::currentOrNull();
  out["badge"] = Value(a ? a->applicationIconBadgeNumber() : 0);
  return out;
}

// Gives an empty Value when there is no city list, when the index is outside it, or when the slot
// holds no record; the caller has to check for that.
platform::Value Interface::city(int index) {
  if (!cities) return {};
  const auto& list = cities->city();
  // The cast lets one comparison refuse negative indexes too: -1 becomes 4294967295 with a 32-bit
  // unsigned, far above the list's size. The range test must stay ahead of the slot's null test,
  // which already reads the list.
  if (static_cast<unsigned>(index) >= list.size() || !list[static_cast<size_t>(index)]) return {};
  return *list[static_cast<size_t>(index)];
}
