// The home form.
#include "home/Main_Form.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/Globals.h"
#include "app/Hints.h"
#include "app/Interface.h"
#include "app/Localization.h"
#include "data/Cities.h"
#include "details/Detail_Elements.h"
#include "details/DetailedBox.h"
#include "format/Util.h"
#include "graphs/GraphicsBox.h"
#include "home/Bottom_Panel.h"
#include "platform/Animation.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Dates.h"
#include "platform/Image.h"
#include "platform/Label.h"
#include "platform/StartupTrace.h"
#include "platform/TextService.h"
#include "push/Notifications.h"
#include "satellite/Earth.h"
#include "satellite/Satellite.h"

namespace {

using platform::Value;

constexpr const char* Degree = "\xC2\xB0";

// The globe area: this rectangle of the home view within the disc of touchInGlobe.
constexpr platform::Rect Globe_Rect{160, 76, 160, 318};
constexpr platform::Rect Carousel_Rect{0, 416, 320, 64};
constexpr platform::Rect Carousel_Rect_Tall{0, 501, 320, 64};

// The overlay of the satellite viewer grows into place.
constexpr double Satellite_Show_Delay = 0.01;
constexpr double Satellite_Animation = 0.4;

platform::View* findNamed(platform::View* view, const std::string& name) {
  if (!view) return nullptr;
  if (view->name() == name) return view;
  for (auto& child : view->subviews())
    if (auto* found = findNamed(child.get(), name)) return found;
  return nullptr;
}

double now() {
  platform::Application* app = platform::Application::currentOrNull();
  return app ? app->loop().now() : 0;
}

int currentIndex(Interface& iface) {
  return iface.bottom_panel ? iface.bottom_panel->Get_Current_Index() : Cities::No_Index;
}

void setText(platform::View* container, int tag, const std::string& text) {
  if (!container) return;
  if (auto* label = container->viewWithTag<platform::Label>(tag)) label->setText(text);
}

std::string notAvailable() {
  return Localized("N/A");
}

void moveX(platform::View* view, double x) {
  if (!view) return;
  platform::Rect f = view->frame();
  f.x = x;
  view->setFrame(f);
}

// Places one glyph with its right edge `advance` points from the screen's right edge, keeping the
// layout's y and height; a picture that cannot be loaded gives the glyph no width.
double placeGlyph(platform::ImageView* view, const std::string& picture, double advance_before,
                  int overlap) {
  view->setImageNamed(picture);
  const std::shared_ptr<platform::Image>& image = view->image();
  double width = image ? image->size().width : 0;
  double advance = std::trunc(advance_before + width) - overlap;
  platform::Rect f = view->frame();
  view->setFrame({320 - advance, f.y, width, f.height});
  view->setHidden(false);
  return advance;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Texts.

std::string Main_Form::Region_Line(const std::optional<std::string>& state,
                                   const std::optional<std::string>& country) {
  if (state && !state->empty()) return *state + ", " + country.value_or("");
  return country.value_or("");
}

std::string Main_Form::Spoken_Weather(const std::string& city, std::optional<int> temperature,
                                      int temp_format, const std::string& description) {
  std::string out = city;
  auto add = [&](const std::string& part) {
    if (part.empty()) return;
    if (!out.empty()) out += ", ";
    out += part;
  };
  if (temperature)
    add(Format(Localized(temp_format != 0 ? "%d degrees Fahrenheit" : "%d degrees Celsius").c_str(),
               *temperature));
  add(description);
  return out;
}

std::string Main_Form::Latitude_Text(float v) {
  return v >= 0 ? Format("%.02f N", static_cast<double>(v))
                : Format("%.02f S", -static_cast<double>(v));
}

std::string Main_Form::Longitude_Text(float v) {
  return v >= 0 ? Format("%.02f E", static_cast<double>(v))
                : Format("%.02f W", -static_cast<double>(v));
}

std::string Main_Form::Pressure_Text(float p, const std::string& unit) {
  if (p == std::trunc(p)) return Format("%d %s", static_cast<int>(p), unit.c_str());
  return Format("%.2f%s", static_cast<double>(p), unit.c_str());
}

int Main_Form::Offset_From_Zone_Text(const std::string& z) {
  int hours = std::atoi(z.substr(0, 3).c_str());
  int minutes = z.size() > 3 ? std::atoi(z.substr(3, 2).c_str()) : 0;
  if (!z.empty() && z[0] == '-') minutes = -minutes;
  return hours * 3600 + minutes * 60;
}

std::optional<std::string> Main_Form::GetBigChar(char c) {
  switch (c) {
    case '+':
      return "Digit_Plus.png";
    case '-':
      return "Digit_Minus.png";
    case 'C':
      return "Digit_C.png";
    case 'F':
      return "Digit_F.png";
    case '~':
      return "Digit_Grad.png";
    default:
      if (c >= '0' && c <= '9') return "Digit_" + std::string(1, c) + ".png";
      return std::nullopt;
  }
}

// ---------------------------------------------------------------------------------------------
// Home screen lines.

Main_Form& Main_Form::Init_Main_Form() {
  Interface* iface = the_interface();
  if (iface && iface->util && iface->cities && iface->earth) {
    int i = currentIndex(*iface);
    platform::Point p =
        iface->util->LatLon_To_XY(iface->cities->Get_Latitude(i), iface->cities->Get_Longitude(i));
    iface->earth->Set_Position(static_cast<int>(250 - p.x));
  }
  Draw_Point();
  earth_touch = false;
  panel_touch = false;
  return *this;
}

// The "i" button goes just after the region text (x = w - 14). A long region ("New South Wales,
// Australia") would put it under the share button, where it could not be pressed: then it stops
// just before the tool bar and the region line gives way, set smaller and cut before the
// button's picture.
double Main_Form::Place_Info_Button(double w) {
  Interface* iface = the_interface();
  platform::View* main = iface ? iface->main_view.get() : nullptr;
  auto* button = main ? main->viewWithTag<platform::Button>(Tag_Info_Button) : nullptr;
  auto* region = main ? main->viewWithTag<platform::Label>(Tag_Region) : nullptr;
  double x = w - 14;
  if (!button) return x;
  if (region && region_width_ <= 0) region_width_ = region->frame().width;
  double limit = x;
  platform::View* share =
      iface->tool_bar ? iface->tool_bar->viewWithTag(Tag_Share_Button) : nullptr;
  if (share && !share->isHidden() && share->superview())
    limit = share->convertPointToView({0, 0}, main).x - button->frame().width;
  double picture_inset =
      button->image() ? (button->frame().width - button->image()->size().width) / 2 : 0;
  if (x > limit) {
    x = limit;
    if (region) {
      platform::Rect f = region->frame();
      f.width = std::fmax(0, x + picture_inset - 2 - f.x);
      region->setFrame(f);
    }
  } else if (region && region_width_ > 0 && region->frame().width != region_width_) {
    platform::Rect f = region->frame();
    f.width = region_width_;
    region->setFrame(f);
  }
  moveX(button, x);
  return x;
}

void Main_Form::Draw_City() {
  Interface* iface = the_interface();
  if (!iface || !iface->cities || !iface->util) return;
  int i = currentIndex(*iface);
  if (i == Cities::No_Index) return;
  if (iface->notifications) iface->notifications->Setup_Push_Button();
  Cities& cities = *iface->cities;
  const Util& util = *iface->util;
  const Settings& s = iface->settings;
  platform::View* main = iface->main_view.get();
  auto current = [&](const char* key) { return cities.Get_Param_Current(i, key); };

  setText(main, Tag_City_Name, cities.City_Name(i).value_or(""));

  // The region, with the "i" button and the box's pointer just after its text.
  std::string region = Region_Line(cities.State(i), cities.Country(i));
  setText(main, Tag_Region, region);
  double w = std::fmin(
      320, platform::TextService::shared().measure(region, {"Helvetica-Bold", 14}, 320).width);
  double button_x = Place_Info_Button(w);
  if (iface->info_view) moveX(iface->info_view->viewWithTag(Tag_Info_Pointer), button_x + 19);

  Value description = current("description");
  setText(main, Tag_Description, description.isString() ? description.asString() : "");

  if (main)
    if (auto* icon = main->viewWithTag<platform::ImageView>(Tag_Weather_Icon)) {
      Value image = current("image");
      icon->setImageNamed(util.Index_To_Big_Image(image.isNil() ? 1 : image.asInt() - 1));
    }

  std::string temp_unit = util.Get_Temp_String(s.temp_format);
  Value comfort = current("comfort");
  setText(main, Tag_Comfort,
          comfort.isNil()
              ? Format("%s: %s", Localized("Comfort").c_str(), notAvailable().c_str())
              : Format("%s: %d%s%s", Localized("Comfort").c_str(),
                       util.Get_Temp(comfort.asInt(), s.temp_format), Degree, temp_unit.c_str()));

  Value direction = current("wind_direction");
  Value wind = current("wind_speed");
  setText(main, Tag_Wind,
          direction.isNil() || wind.isNil()
              ? notAvailable()
              : Format("%s  %d %s", direction.asString().c_str(),
                       util.Get_Speed(wind.asInt(), s.speed_format),
                       util.Get_Speed_String(s.speed_format).c_str()));

  Value pressure = current("pressure");
  setText(main, Tag_Pressure,
          pressure.isNil()
              ? notAvailable()
              : Pressure_Text(
                    util.Get_Pressure(static_cast<float>(pressure.asDouble()), s.press_format),
                    util.Get_Pressure_String(s.press_format)));

  Value humidity = current("humidity");
  setText(main, Tag_Humidity, humidity.isNil() ? notAvailable() : Format("%d%%", humidity.asInt()));

  Value dew = current("dew_point");
  setText(main, Tag_Dew_Point,
          dew.isNil() ? notAvailable()
                      : Format("%d%s%s", util.Get_Temp(dew.asInt(), s.temp_format), Degree,
                               temp_unit.c_str()));

  Value visibility = current("visibility");
  setText(main, Tag_Visibility,
          visibility.isNil()
              ? notAvailable()
              : Format("%.1f %s",
                       static_cast<double>(util.Get_Distance(
                           static_cast<float>(visibility.asDouble()), s.dist_format)),
                       util.Get_Distance_String(s.dist_format).c_str()));

  if (DetailedBox* box = the_detailed_box()) {
    box->Draw_Detailed_48_View();
    box->Draw_Forecast_15_View();
  }
  Draw_Temperature(i);
  // The big temperature is pictures: the home screen says its weather to a screen reader.
  if (main) {
    Value temperature = current("temperature");
    std::optional<int> t;
    if (!temperature.isNil()) t = util.Get_Temp(temperature.asInt(), s.temp_format);
    main->setAccessibilityLabel(
        Spoken_Weather(cities.City_Name(i).value_or(""), t, s.temp_format,
                       description.isString() ? description.asString() : ""));
  }
  iface->Update_Progress(i, main, true, true);
}

void Main_Form::Draw_Temperature(int index) {
  Interface* iface = the_interface();
  if (!iface || !iface->cities || !iface->util || !iface->main_view) return;
  platform::View* main = iface->main_view.get();
  auto glyph = [main](int tag) { return main->viewWithTag<platform::ImageView>(tag); };
  const int tags[] = {Tag_Unit, Tag_Degree, Tag_Ones, Tag_Tens, Tag_Hundreds, Tag_Minus};

  Value temperature = iface->cities->Get_Param_Current(index, "temperature");
  if (temperature.isNil()) {
    for (int tag : tags)
      if (auto* v = glyph(tag)) v->setHidden(true);
    return;
  }
  platform::StartupTrace::shared().weatherDrawn();
  int t = iface->util->Get_Temp(temperature.asInt(), iface->settings.temp_format);
  int magnitude = std::abs(t);

  // The advance: how far left of the screen's right edge the last placed glyph begins.
  double a = 0;
  std::string unit = iface->util->Get_Temp_String(iface->settings.temp_format);
  std::optional<std::string> unit_picture = unit.empty() ? std::nullopt : GetBigChar(unit[0]);
  if (auto* v = glyph(Tag_Unit); v && unit_picture) {
    std::shared_ptr<platform::Image> image = platform::Image::named(*unit_picture);
    v->setImageNamed(*unit_picture);
    double w = std::trunc(image ? image->size().width : 0);
    platform::Rect f = v->frame();
    v->setFrame({318 - w, f.y, w, f.height});
    v->setHidden(false);
    a = w + 2;
  }
  if (auto* v = glyph(Tag_Degree)) {
    a = std::trunc(a + v->frame().width) - 6;
    moveX(v, 320 - a);
    v->setHidden(false);
  }
  if (auto* v = glyph(Tag_Ones)) a = placeGlyph(v, Format("Digit_%d.png", magnitude % 10), a, 6);
  if (auto* v = glyph(Tag_Tens)) {
    if (magnitude >= 10)
      a = placeGlyph(v, Format("Digit_%d.png", (magnitude % 100) / 10), a, 4);
    else
      v->setHidden(true);
  }
  if (auto* v = glyph(Tag_Hundreds)) {
    if (magnitude >= 100)
      a = placeGlyph(v, Format("Digit_%d.png", magnitude / 100), a, 4);
    else
      v->setHidden(true);
  }
  if (auto* v = glyph(Tag_Minus)) {
    if (t < 0)
      placeGlyph(v, "Digit_Minus.png", a, 4);
    else
      v->setHidden(true);
  }
}

void Main_Form::Draw_Point() {
  Interface* iface = the_interface();
  if (!iface || !iface->map_view || !iface->map_view->viewWithTag(Tag_Marker)) return;
  if (!iface->cities || !iface->util || !iface->earth) return;
  int i = currentIndex(*iface);
  if (i == Cities::No_Index) return;
  if (iface->cities->Get_Param(i, "latitude").isNil() ||
      iface->cities->Get_Param(i, "longitude").isNil())
    return;
  platform::Point p =
      iface->util->LatLon_To_XY(iface->cities->Get_Latitude(i), iface->cities->Get_Longitude(i));
  iface->earth->Set_Point(p);
  iface->earth->Draw_Point(p);
}

void Main_Form::Draw_City_Animated() {
  Interface* iface = the_interface();
  if (!iface) return;
  if (iface->settings.active_form == Form_Graphs) {
    if (GraphicsBox* box = the_graphics_box()) box->Draw_Forecast();
  } else if (iface->settings.active_form == Form_Home) {
    Draw_City();
  }
}

void Main_Form::Goto_City() {
  Interface* iface = the_interface();
  if (!iface || !iface->cities || !iface->util || !iface->earth) return;
  int i = currentIndex(*iface);
  if (i == Cities::No_Index) return;
  iface->settings.current_city = i;
  Earth& earth = *iface->earth;
  if (iface->cities->Get_Param(i, "latitude").isNil() ||
      iface->cities->Get_Param(i, "longitude").isNil()) {
    earth.Set_Point({0, 0});
    earth.Draw_Point({0, 0});
    return;
  }
  if (iface->settings.active_form != Form_Home) return;
  earth.Stop();
  if (iface->bottom_panel) iface->bottom_panel->Stop();
  float latitude = iface->cities->Get_Latitude(i);
  float longitude = iface->cities->Get_Longitude(i);
  earth.Apply_Rotation_To_Longitude(longitude);
  platform::Point p = iface->util->LatLon_To_XY(latitude, longitude);
  earth.Set_Point(p);
  earth.Draw_Point(p);
}

// ---------------------------------------------------------------------------------------------
// Information box.

void Main_Form::Open_Info() {
  Interface* iface = the_interface();
  if (!iface) return;
  iface->sub_form = Sub_Info_Box;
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

void Main_Form::Draw_Info() {
  Interface* iface = the_interface();
  if (!iface || !iface->cities || !iface->util || !iface->info_view) return;
  int i = currentIndex(*iface);
  if (i == Cities::No_Index) return;
  Cities& cities = *iface->cities;
  const Util& util = *iface->util;
  const Settings& s = iface->settings;
  platform::View* info = iface->info_view.get();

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
      if (m == Util::No_Sun_Event) {
        setText(info, tag, notAvailable());
        continue;
      }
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
    iface->empty_view->removeFromSuperview();
    iface->empty_view->setAlpha(1.0);
    iface->empty_view->setUserInteractionEnabled(true);
  }
  if (iface->info_view) iface->info_view->removeFromSuperview();
  if (Hints* hints = iface->hints()) hints->Show_Hint();
  iface->sub_form = Sub_None;
}

// ---------------------------------------------------------------------------------------------
// Satellite overlay.

void Main_Form::Open_Satellite() {
  earth_touch = false;
  earth_rotate = false;
  Interface* iface = the_interface();
  if (!iface) return;
  if (platform::View* backdrop = iface->empty_view.get()) {
    backdrop->setBackgroundColor(platform::Color::clear());
    backdrop->setAlpha(1.0);
    if (!backdrop->superview() && iface->city_view) iface->city_view->addSubview(iface->empty_view);
    backdrop->setFrame({0, 0, 960, 960});
  }
  iface->sub_form = Sub_Satellite;
  if (platform::View* overlay = iface->satellite_view.get()) {
    overlay->setHidden(true);
    overlay->setFrame({0, 0, 1, 1});
    if (!overlay->superview() && iface->empty_view)
      iface->empty_view->addSubview(iface->satellite_view);
  }
  Set_Image();
  if (iface->satellite) iface->satellite->First_Show_Satellite();
  // The home form's component shows it, whichever of its objects (the view or the component)
  // opened it.
  platform::later(Satellite_Show_Delay, iface->weak_from_this(), [iface] {
    if (iface->main_form) iface->main_form->Show_Satellite();
  });
}

void Main_Form::Set_Image() {
  Interface* iface = the_interface();
  if (!iface || !iface->cities || !iface->util || !iface->satellite_view) return;
  std::shared_ptr<platform::Image> map = platform::Image::named("Map_1000_500.jpg");
  if (!map) return;
  int i = currentIndex(*iface);
  platform::Point p = iface->util->LatLong_to_Point(iface->cities->Get_Latitude(i),
                                                    iface->cities->Get_Longitude(i), {1000, 500});
  // The rectangle is in points of the map; the picture may have twice as many pixels.
  double k = map->pixelWidth() / 1000.0;
  std::shared_ptr<platform::Image> crop =
      map->crop({(p.x - 75) * k, (p.y - 50) * k, 150 * k, 100 * k});
  if (!crop) return;
  platform::Application* app = platform::Application::currentOrNull();
  std::shared_ptr<platform::Image> picture =
      crop->scaledTo({300, 200}, app ? app->screenScale() : 1);
  if (auto* view = iface->satellite_view->viewWithTag<platform::ImageView>(Tag_Satellite_Map))
    view->setImage(picture);
}

void Main_Form::Show_Satellite() {
  Interface* iface = the_interface();
  if (!iface || !iface->satellite_view) return;
  platform::View& overlay = *iface->satellite_view;
  double d = platform::Application::tallScreen() ? 30 : 0;
  overlay.setFrame({0, 34 + d, 320, 395});
  overlay.setHidden(false);
  platform::Animation scale;
  scale.kind = platform::Animation::Kind::Scale;
  scale.timing = platform::Animation::Timing::Linear;
  scale.duration = Satellite_Animation;
  scale.from = {0.1, 0.1};
  scale.to = {1.0, 1.0};
  overlay.addAnimation("animateScale", std::move(scale));
  platform::Animation move;
  move.kind = platform::Animation::Kind::Translation;
  move.timing = platform::Animation::Timing::Linear;
  move.duration = Satellite_Animation;
  move.from = {90, -44};
  move.to = {0, 0};
  overlay.addAnimation("animateMove", std::move(move));
}

void Main_Form::Close_Satellite() {
  Interface* iface = the_interface();
  if (!iface) return;
  iface->sub_form = Sub_None;
  if (iface->satellite_view) iface->satellite_view->removeFromSuperview();
  if (iface->empty_view) iface->empty_view->removeFromSuperview();
  if (Hints* hints = iface->hints()) hints->Show_Hint();
}

// ---------------------------------------------------------------------------------------------
// Touches.

bool Main_Form::touchInGlobe(platform::Point p) {
  int dx = static_cast<int>(320 - p.x);
  int dy = static_cast<int>(259 - p.y);
  return dx * dx + dy * dy < 24337;
}

bool Main_Form::In_Globe_Area(platform::Point p) const {
  return platform::CGRectContainsPoint(Globe_Rect, p) && touchInGlobe(p);
}

bool Main_Form::In_Carousel_Area(platform::Point p) const {
  return platform::CGRectContainsPoint(
      platform::Application::tallScreen() ? Carousel_Rect_Tall : Carousel_Rect, p);
}

void Main_Form::touchBegan(platform::Point p, int) {
  Interface* iface = the_interface();
  if (!iface) return;
  if (iface->sub_form == Sub_Info_Box) {
    if (iface->main_form) iface->main_form->Close_Info_Box();
    return;
  }
  if (iface->sub_form != Sub_None) return;
  earth_touch = false;
  panel_touch = false;
  earth_rotate = false;
  if (In_Globe_Area(p)) {
    earth_touch = true;
    if (iface->earth) {
      // A touch on a spinning globe stops it.
      if (!iface->earth->Is_Stopped()) {
        iface->earth->Stop();
        earth_rotate = true;
      }
      iface->earth->Scroll_Location_From(p);
    }
  } else if (In_Carousel_Area(p)) {
    panel_touch = true;
    if (iface->bottom_panel) iface->bottom_panel->Move_Location_From(p);
  }
}

void Main_Form::touchMoved(platform::Point p) {
  Interface* iface = the_interface();
  if (!iface) return;
  if (iface->sub_form == Sub_Info_Box) {
    if (iface->main_form) iface->main_form->Close_Info_Box();
    return;
  }
  if (iface->sub_form != Sub_None) return;
  if (In_Carousel_Area(p) && panel_touch) {
    if (iface->bottom_panel) iface->bottom_panel->Move_Location_To(p);
  } else if (In_Globe_Area(p) && earth_touch) {
    if (iface->earth) iface->earth->Scroll_Location_To(p);
    earth_rotate = true;
  } else if (panel_touch) {
    // The drag has left the carousel: it goes on with the momentum of its last step.
    panel_touch = false;
    if (iface->bottom_panel) iface->bottom_panel->Release_Location(p);
  } else if (earth_touch) {
    earth_touch = false;
    if (iface->earth) iface->earth->Scroll_Release(p);
  }
}

void Main_Form::touchEnded(platform::Point p, int tap_count) {
  Interface* iface = the_interface();
  if (!iface || iface->sub_form != Sub_None) return;
  if (earth_rotate && earth_touch) {
    earth_rotate = false;
    earth_touch = false;
    if (iface->earth) iface->earth->Scroll_Release(p);
  } else if (earth_touch) {
    // A tap on the still globe.
    if (iface->settings.double_tap == 0 || tap_count == 2) Open_Satellite();
  } else if (panel_touch) {
    panel_touch = false;
    if (iface->bottom_panel) iface->bottom_panel->Release_Location(p);
  }
}

platform::View* Main_Form::hitTest(platform::Point p) {
  platform::View* hit = View::hitTest(p);
  Interface* iface = the_interface();
  if (hit && iface && iface->sub_form == Sub_Info_Box) return this;
  return hit;
}

void Main_Form::touchesBegan(const platform::Touch& touch) {
  touchBegan(touch.locationInView(this), touch.tap_count);
}

void Main_Form::touchesMoved(const platform::Touch& touch) {
  touchMoved(touch.locationInView(this));
}

void Main_Form::touchesEnded(const platform::Touch& touch) {
  touchEnded(touch.locationInView(this), touch.tap_count);
}

int Main_Form::wheelDragAxes(platform::Point p) const {
  Interface* iface = the_interface();
  if (!iface || iface->sub_form != Sub_None) return Wheel_None;
  if (In_Carousel_Area(p)) return Wheel_Sideways;
  return In_Globe_Area(p) ? Wheel_Both : Wheel_None;
}

// A touch taken over elsewhere lets go of the globe or the carousel without counting as a tap.
void Main_Form::touchesCancelled(const platform::Touch& touch) {
  Interface* iface = the_interface();
  platform::Point p = touch.locationInView(this);
  if (panel_touch && iface && iface->bottom_panel) iface->bottom_panel->Release_Location(p);
  if (earth_touch && iface && iface->earth) iface->earth->Scroll_Release(p);
  earth_touch = false;
  panel_touch = false;
  earth_rotate = false;
}

void Main_Form::Connect_Outlets() {
  if (!back) back = dynamic_cast<platform::ImageView*>(findNamed(this, "back"));
  if (!shadow_bottom)
    shadow_bottom = dynamic_cast<platform::ImageView*>(findNamed(this, "shadow_bottom"));
  if (!detailed_box) detailed_box = dynamic_cast<DetailedBox*>(findNamed(this, "detailed_box"));
  if (!detailed_box) detailed_box = dynamic_cast<DetailedBox*>(viewWithTag(Tag_Detailed_Box));
}
