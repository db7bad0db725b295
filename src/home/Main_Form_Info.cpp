// The home form's information box: the city's local time, observation station, sunrise and
// sunset and position over the dimmed home screen.
#include "home/Main_Form.h"

#include <cmath>

#include "app/Globals.h"
#include "app/Hints.h"
#include "app/Interface.h"
#include "data/Cities.h"
#include "details/Detail_Elements.h"
#include "format/Util.h"
#include "home/Main_Form_Internal.h"
#include "platform/Application.h"
#include "platform/Dates.h"
#include "platform/Label.h"

using home_internal::currentIndex;
using home_internal::notAvailable;
using home_internal::setText;

namespace {

using platform::Value;

// The current time in seconds on the application's own clock, which is virtual when the program is
// driven. It is 0 without an application, so callers need no check of their own.
double now() {
  platform::Application* app = platform::Application::currentOrNull();
  return app ? app->loop().now() : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Information box.

void Main_Form::Open_Info() {
  Interface* iface = the_interface();
  if (!iface) return;
  // Set before any view is tested: while it stands, hitTest gives every hit to the form and the
  // next touch goes to Close_Info_Box.
  iface->sub_form = Sub_Info_Box;
  // The satellite overlay uses this same view with a clear background and full opacity, so frame,
  // colour and opacity are all set anew here. It is added before info_view, which has to lie above
  // the dimming.
  if (iface->empty_view && iface->context_view) {
    iface->context_view->addSubview(iface->empty_view);
    iface->empty_view->setFrame({0, 0, 960, 960});
    iface->empty_view->setBackgroundColor(platform::Color::black());
    iface->empty_view->setAlpha(0.7);
    iface->empty_view->setUserInteractionEnabled(false);
  }
  if (iface->info_view && iface->context_view) {
    iface->context_view->addSubview(iface->info_view);
    platform::Rect f = iface->info_view->frame();
    f.y = 40;
    iface->info_view->setFrame(f);
  }
  Draw_Info();
}

// Runs when the box opens and again from Update_Status::Redraw_City while it is open, so each call
// must fill the labels afresh. Without a city it returns early and leaves the labels as they are.
void Main_Form::Draw_Info() {
  Interface* iface = the_interface();
  if (!iface || !iface->cities || !iface->util || !iface->info_view) return;
  int i = currentIndex(*iface);
  if (i == Cities::No_Index) return;
  Cities& cities = *iface->cities;
  const Util& util = *iface->util;
  const Settings& s = iface->settings;
  platform::View* info = iface->info_view.get();

  // The offset is in seconds and leads from the device's clock to the city's. Adding it to now()
  // gives a time that reads as the city's wall clock when formatted in the device's zone. With a
  // nil offset the local time is left blank and the sun times are not computed.
  Value offset = cities.Get_Param(i, "date_time");
  double local = now() + offset.asDouble();
  const char* pattern = s.day_format != 0
                            ? (s.time_format != 0 ? Util::Pattern_Local_Day_First_24
                                                  : Util::Pattern_Local_Day_First_12)
                            : (s.time_format != 0 ? Util::Pattern_Local_Month_First_24
                                                  : Util::Pattern_Local_Month_First_12);
  setText(info, Tag_Local_Time, offset.isNil() ? "" : util.DateToString(local, pattern));

  Value city = cities.Get_Param(i, "observation_city");
  Value state = cities.Get_Param(i, "observation_state");
  Value country = cities.Get_Param(i, "observation_country");
  std::string station;
  // A nil or empty state is left out with its comma, giving "Paris, France" and not "Paris, ,
  // France". If the city or the country is nil the station stays empty, and setting it clears the
  // text of the city shown before.
  if (!city.isNil() && !state.isNil() && !country.isNil() && !state.asString().empty())
    station = city.asString() + ", " + state.asString() + ", " + country.asString();
  else if (!city.isNil() && !country.isNil())
    station = city.asString() + ", " + country.asString();
  setText(info, Tag_Station, station);

  float latitude = cities.Get_Latitude(i);
  float longitude = cities.Get_Longitude(i);
  if (!offset.isNil()) {
    for (bool sunrise : {true, false}) {
      int m = sunrise ? util.Get_Sunrise_Time(local, latitude, longitude)
                      : util.Get_Sunset_Time(local, latitude, longitude);
      int tag = sunrise ? Tag_Sunrise : Tag_Sunset;
      // Near the poles the sun may not rise or set on a given day, so there is no minute to
      // format. Each event is tested on its own.
      if (m == Util::No_Sun_Event) {
        setText(info, tag, notAvailable());
        continue;
      }
      // The date comes from the city's local time and only the time of day is replaced: m = 375
      // gives 6:15:00. The seconds are cleared so that the rounding below works from a whole
      // minute.
      platform::DateComponents c = platform::Dates::components(local);
      c.hour = m / 60;
      c.minute = m % 60;
      c.second = 0;
      std::optional<double> d = platform::Dates::date(c);
      if (!d) {
        setText(info, tag, notAvailable());
        continue;
      }
      // The event's minutes are counted in UTC; the device's offset brings them to its clock.
      int zone = Offset_From_Zone_Text(util.DateToString(*d, "Z"));
      // The city's offset holds the device clock's few seconds of error besides the zone; the
      // event is a whole minute, so the offset is taken to whole minutes too, or the shown
      // minute would drop by one whenever the device clock is ahead.
      double city_offset = std::round(offset.asDouble() / 60) * 60;
      // With m = 375, a device one hour ahead of UTC and a city offset of 7198 seconds, the offset
      // rounds to 7200 and the sum is 6:15 + 2:00 + 1:00 = 09:15. Unrounded it would be 09:14:58
      // and show as 09:14. Only the time of day is printed, so a sum that passes midnight needs no
      // care.
      setText(
          info, tag,
          util.DateToString(*d + city_offset + zone, s.time_format != 0 ? "HH':'mm" : "hh':'mm a"));
    }
  }
  setText(info, Tag_Latitude, Latitude_Text(latitude));
  setText(info, Tag_Longitude, Longitude_Text(longitude));

  // The box is read as one text: each title with its value.
  details::Spoken_Lines lines;
  for (int tag :
       {Tag_Local_Time, Tag_Station, Tag_Sunrise, Tag_Sunset, Tag_Latitude, Tag_Longitude}) {
    // The texts are read back from the labels, so what is spoken matches what is shown. This has
    // to follow all the setText calls above, and a row that lacks either label is left out.
    auto* title = info->viewWithTag<platform::Label>(Title_Of(tag));
    auto* value = info->viewWithTag<platform::Label>(tag);
    if (title && value) lines.emplace_back(title->text(), value->text());
  }
  info->setAccessibilityLabel(details::Spoken_Captions(lines));
}

void Main_Form::Close_Info_Box() {
  Interface* iface = the_interface();
  if (!iface) return;
  if (iface->empty_view) {
    // Opacity and interaction are put back because the backdrop is shared: Open_Satellite places
    // its overlay inside this view and does not turn interaction on itself.
    iface->empty_view->removeFromSuperview();
    iface->empty_view->setAlpha(1.0);
    iface->empty_view->setUserInteractionEnabled(true);
  }
  if (iface->info_view) iface->info_view->removeFromSuperview();
  if (Hints* hints = iface->hints()) hints->Show_Hint();
  iface->sub_form = Sub_None;
}
