// The home form: its texts, the home screen's lines and the big temperature. The information
// box is opened and drawn in Main_Form_Info.cpp, the satellite overlay in Main_Form_Satellite.cpp,
// the touches on the globe and the carousel are read in Main_Form_Touches.cpp.
#include "home/Main_Form.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Localization.h"
#include "data/Cities.h"
#include "details/DetailedBox.h"
#include "format/Util.h"
#include "graphs/GraphicsBox.h"
#include "home/Bottom_Panel.h"
#include "home/Main_Form_Internal.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Image.h"
#include "platform/Label.h"
#include "platform/StartupTrace.h"
#include "platform/TextService.h"
#include "push/Notifications.h"
#include "satellite/Earth.h"

using home_internal::currentIndex;
using home_internal::notAvailable;
using home_internal::setText;

namespace {

using platform::Value;

// The degree sign as its two UTF-8 bytes, written as escapes so that the string does not depend on
// the encoding of the source file. It is passed to Format as a %s argument.
constexpr const char* Degree = "\xC2\xB0";

// Depth-first search that tests the view itself before its children, so with duplicate names the
// first one met on the way down wins. A null view or an unknown name gives nullptr.
platform::View* findNamed(platform::View* view, const std::string& name) {
  if (!view) return nullptr;
  if (view->name() == name) return view;
  for (auto& child : view->subviews())
    if (auto* found = findNamed(child.get(), name)) return found;
  return nullptr;
}

// Changes x alone and keeps y and the size from the layout. Null is accepted, so a failed lookup
// by tag can be passed straight in.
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
  // The overlap pushes the glyph back over its right neighbour. With 50 before, a width of 40 and
  // an overlap of 4, the advance is 86 and x is 234; the right edge is then 274, 4 points past the
  // neighbour's left edge at 270.
  double advance = std::trunc(advance_before + width) - overlap;
  platform::Rect f = view->frame();
  view->setFrame({320 - advance, f.y, width, f.height});
  view->setHidden(false);
  return advance;
}

}  // namespace

namespace home_internal {

// The index comes from where the flags stand at this moment, not from a stored city, so it can
// change while the carousel turns. Flags lie 70 apart and the centre slot spans 131 to 191: with
// neighbours at 125 and 195 no flag is in it.
int currentIndex(Interface& iface) {
  return iface.bottom_panel ? iface.bottom_panel->Get_Current_Index() : Cities::No_Index;
}

// A missing container or label is skipped silently, so a layout may leave out a line without the
// drawing code having to know.
void setText(platform::View* container, int tag, const std::string& text) {
  if (!container) return;
  if (auto* label = container->viewWithTag<platform::Label>(tag)) label->setText(text);
}

std::string notAvailable() {
  return Localized("N/A");
}

}  // namespace home_internal

// ---------------------------------------------------------------------------------------------
// Texts.

std::string Main_Form::Region_Line(const std::optional<std::string>& state,
                                   const std::optional<std::string>& country) {
  // An empty state counts as none, so the line never begins with a comma.
  if (state && !state->empty()) return *state + ", " + country.value_or("");
  return country.value_or("");
}

// The temperature must already be in the unit that temp_format selects: it is spoken as given, and
// the format only picks the wording.
std::string Main_Form::Spoken_Weather(const std::string& city, std::optional<int> temperature,
                                      int temp_format, const std::string& description) {
  std::string out = city;
  auto add = [&](const std::string& part) {
    if (part.empty()) return;
    if (!out.empty()) out += ", ";
    out += part;
  };
  // The translated text serves as the format string, so each translation has to keep exactly one
  // %d for the temperature.
  if (temperature)
    add(Format(Localized(temp_format != 0 ? "%d degrees Fahrenheit" : "%d degrees Celsius").c_str(),
               *temperature));
  add(description);
  return out;
}

// The sign becomes the letter and the number is printed without it: -33.87 gives "33.87 S". Zero
// counts as north.
std::string Main_Form::Latitude_Text(float v) {
  return v >= 0 ? Format("%.02f N", static_cast<double>(v))
                : Format("%.02f S", -static_cast<double>(v));
}

std::string Main_Form::Longitude_Text(float v) {
  return v >= 0 ? Format("%.02f E", static_cast<double>(v))
                : Format("%.02f W", -static_cast<double>(v));
}

std::string Main_Form::Pressure_Text(float p, const std::string& unit) {
  // The test for a whole number is exact and is made on the converted value: 1013 is printed
  // without decimals, 29.92 with two.
  if (p == std::trunc(p)) return Format("%d %s", static_cast<int>(p), unit.c_str());
  return Format("%.2f%s", static_cast<double>(p), unit.c_str());
}

int Main_Form::Offset_From_Zone_Text(const std::string& z) {
  // The first three characters hold the sign and the hours; empty text gives 0. The length check
  // on the next line keeps substr from starting beyond the end of a shorter text.
  int hours = std::atoi(z.substr(0, 3).c_str());
  int minutes = z.size() > 3 ? std::atoi(z.substr(3, 2).c_str()) : 0;
  // The sign is read from the text because the hours lose it when they are zero: "-0030" has hours
  // 0 and must give -1800. For "-0330" the sum is -10800 - 1800 = -12600.
  if (!z.empty() && z[0] == '-') minutes = -minutes;
  return hours * 3600 + minutes * 60;
}

// Draw_Temperature asks this only for the unit's letter and builds the names of the digit and
// minus pictures itself, so a renamed picture has to be changed in both places.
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
    // The fraction is dropped after the subtraction: p.x = 100.6 gives 149.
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
  // The layout width has to be remembered before the first narrowing below; taken later, the
  // narrowed width would be given back to short regions as if it were the original.
  if (region && region_width_ <= 0) region_width_ = region->frame().width;
  double limit = x;
  platform::View* share =
      iface->tool_bar ? iface->tool_bar->viewWithTag(Tag_Share_Button) : nullptr;
  // The share button sets a limit only while it is shown and part of a view. Its left edge is
  // converted to main_view's coordinates, and the button's own width is subtracted so that the two
  // just touch.
  if (share && !share->isHidden() && share->superview())
    limit = share->convertPointToView({0, 0}, main).x - button->frame().width;
  // The button can be wider than its picture; this is the empty margin on one side, which the
  // region text may still use.
  double picture_inset =
      button->image() ? (button->frame().width - button->image()->size().width) / 2 : 0;
  if (x > limit) {
    x = limit;
    if (region) {
      platform::Rect f = region->frame();
      // The text ends 2 points before the picture. With x = 230, an inset of 13 and the label at
      // 10, the width is 231; fmax keeps it from going negative.
      f.width = std::fmax(0, x + picture_inset - 2 - f.x);
      region->setFrame(f);
    }
  } else if (region && region_width_ > 0 && region->frame().width != region_width_) {
    // The button fits again, so a label narrowed for an earlier city returns to its layout width.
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
  // Read once and used for every line below, so all of them describe the same city.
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
  // The font is named here and not taken from the label, so a change of the label's font must be
  // repeated here or the button will miss the end of the text.
  double w = std::fmin(
      320, platform::TextService::shared().measure(region, {"Helvetica-Bold", 14}, 320).width);
  double button_x = Place_Info_Button(w);
  // Uses the x that was really given to the button, not w, so the pointer follows when the share
  // button holds it back.
  if (iface->info_view) moveX(iface->info_view->viewWithTag(Tag_Info_Pointer), button_x + 19);

  Value description = current("description");
  setText(main, Tag_Description, description.isString() ? description.asString() : "");

  if (main)
    if (auto* icon = main->viewWithTag<platform::ImageView>(Tag_Weather_Icon)) {
      Value image = current("image");
      // The picture codes in the data are one higher than the index: code 5 asks for index 4. A
      // missing code falls back to index 1.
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
  // Both direction and speed are needed; if either is missing the whole line is shown as not
  // available.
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
    // The same conversion as in Draw_Temperature, so the spoken number matches the pictures. With
    // no temperature, t stays empty and the phrase leaves it out.
    if (!temperature.isNil()) t = util.Get_Temp(temperature.asInt(), s.temp_format);
    main->setAccessibilityLabel(
        Spoken_Weather(cities.City_Name(i).value_or(""), t, s.temp_format,
                       description.isString() ? description.asString() : ""));
  }
  iface->Update_Progress(i, main, true, true);
}

// The glyphs are placed from right to left, each starting from the advance left by the one before,
// so the order of unit, degree, ones, tens, hundreds and minus cannot be changed freely.
void Main_Form::Draw_Temperature(int index) {
  Interface* iface = the_interface();
  if (!iface || !iface->cities || !iface->util || !iface->main_view) return;
  platform::View* main = iface->main_view.get();
  auto glyph = [main](int tag) { return main->viewWithTag<platform::ImageView>(tag); };
  const int tags[] = {Tag_Unit, Tag_Degree, Tag_Ones, Tag_Tens, Tag_Hundreds, Tag_Minus};

  Value temperature = iface->cities->Get_Param_Current(index, "temperature");
  if (temperature.isNil()) {
    // All six glyphs are hidden, or the digits of the city drawn before would remain.
    for (int tag : tags)
      if (auto* v = glyph(tag)) v->setHidden(true);
    return;
  }
  platform::StartupTrace::shared().weatherDrawn();
  // The sign and the digits are taken after the conversion: -5 Celsius is 23 Fahrenheit and shows
  // no minus.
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
    // Leaves a margin of 2 points at the right edge. A picture 30 wide goes to x = 288 and makes
    // the advance 32, so that 320 - a is again the glyph's left edge.
    v->setFrame({318 - w, f.y, w, f.height});
    v->setHidden(false);
    a = w + 2;
  }
  if (auto* v = glyph(Tag_Degree)) {
    // The degree keeps its layout picture and width. From an advance of 32, a width of 20 gives 46
    // and x = 274, and its right edge at 294 overlaps the unit by 6.
    a = std::trunc(a + v->frame().width) - 6;
    moveX(v, 320 - a);
    v->setHidden(false);
  }
  if (auto* v = glyph(Tag_Ones)) a = placeGlyph(v, Format("Digit_%d.png", magnitude % 10), a, 6);
  if (auto* v = glyph(Tag_Tens)) {
    // Decided by the magnitude and not by the digit, so 105 keeps its middle zero while 7 shows no
    // tens.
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
  // The marker's tag has the same number as Tag_Unit, so it has to be looked up in map_view and
  // not in main_view.
  if (!iface || !iface->map_view || !iface->map_view->viewWithTag(Tag_Marker)) return;
  if (!iface->cities || !iface->util || !iface->earth) return;
  int i = currentIndex(*iface);
  if (i == Cities::No_Index) return;
  // Checked on the raw values, since the float getters are not asked whether a coordinate is
  // known. Without coordinates the mark stays where it is, unlike in Goto_City.
  if (iface->cities->Get_Param(i, "latitude").isNil() ||
      iface->cities->Get_Param(i, "longitude").isNil())
    return;
  platform::Point p =
      iface->util->LatLon_To_XY(iface->cities->Get_Latitude(i), iface->cities->Get_Longitude(i));
  iface->earth->Set_Point(p);
  iface->earth->Draw_Point(p);
}

// Draws only for the graphs and the home form; with any other form active nothing happens.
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
  // Stored before the checks below, so the choice is kept even for a city without coordinates or
  // while another form is showing.
  iface->settings.current_city = i;
  Earth& earth = *iface->earth;
  if (iface->cities->Get_Param(i, "latitude").isNil() ||
      iface->cities->Get_Param(i, "longitude").isNil()) {
    // A city without coordinates sends the mark to the origin and leaves the globe unturned. This
    // happens whichever form is active, as the form is tested only afterwards.
    earth.Set_Point({0, 0});
    earth.Draw_Point({0, 0});
    return;
  }
  if (iface->settings.active_form != Form_Home) return;
  // Globe and carousel are both stopped before the new rotation begins, so that an earlier motion
  // does not run on against it. The index was read above, before the carousel is touched.
  earth.Stop();
  if (iface->bottom_panel) iface->bottom_panel->Stop();
  float latitude = iface->cities->Get_Latitude(i);
  float longitude = iface->cities->Get_Longitude(i);
  earth.Apply_Rotation_To_Longitude(longitude);
  platform::Point p = iface->util->LatLon_To_XY(latitude, longitude);
  earth.Set_Point(p);
  earth.Draw_Point(p);
}

// Outlets already set are kept, so calling this again only fills the gaps. The pointers do not own
// their views. A view with the right name but another class leaves its outlet null.
void Main_Form::Connect_Outlets() {
  if (!back) back = dynamic_cast<platform::ImageView*>(findNamed(this, "back"));
  if (!shadow_bottom)
    shadow_bottom = dynamic_cast<platform::ImageView*>(findNamed(this, "shadow_bottom"));
  if (!detailed_box) detailed_box = dynamic_cast<DetailedBox*>(findNamed(this, "detailed_box"));
  // Reached with a null outlet both when the name is not found and when it belongs to a view of
  // another class; the tag is then the second way to the box.
  if (!detailed_box) detailed_box = dynamic_cast<DetailedBox*>(viewWithTag(Tag_Detailed_Box));
}
