// The 15-day rows of the small detailed box and the 15-day blocks of the enlarged view.
#include <string>

#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Localization.h"
#include "data/Cities.h"
#include "details/Detail_Elements.h"
#include "details/DetailedBox.h"
#include "format/Util.h"
#include "home/Bottom_Panel.h"
#include "platform/Application.h"

using platform::Rect;
using platform::Value;

namespace {

// One day of the current city, read through the city list.
struct Day_Reader {
  Cities* cities;
  int index;
  int day;
  Value operator()(const char* key) const {
    // Without a city list, a default Value comes back whatever the key, so the drawing code needs
    // no check of its own for the list, only its handling of missing values.
    return cities ? cities->Get_Param_Forecast_15(index, day, key) : Value();
  }
};

int Current_Index(Interface& iface) {
  return iface.bottom_panel ? iface.bottom_panel->Get_Current_Index() : Cities::No_Index;
}

// The date line: empty without a date, pink on weekends.
void Set_Date_Line(platform::Label* label, const Value& date_time, const Util& util,
                   int day_format) {
  // A missing date ends here, before it is read as a number or tested for a weekend, so the label
  // keeps the colour its caller asked for.
  if (date_time.isNil()) {
    label->setText("");
    return;
  }
  double d = date_time.asDouble();
  label->setText(util.DateToString(
      d, day_format != 0 ? Util::Pattern_Block_Day_First : Util::Pattern_Block_Month_First));
  // Pink has to come after the caller's Label_Std_Properties, which asks for white; in the other
  // order the weekend colour would be lost.
  if (DetailedBox::Is_Weekend(d)) label->setTextColor(details::Weekend_Pink);
}

}  // namespace

// Nothing is drawn when the interface, the page or the util is missing. City and settings are read
// anew on each call, so a change of unit or date order shows after the next draw.
void DetailedBox::Draw_Forecast_15_View() {
  using namespace details;
  Interface* iface = the_interface();
  platform::View* page = detailed_view_15.get();
  if (!iface || !page || !iface->util) return;
  const Util& util = *iface->util;
  const Settings& s = iface->settings;

  Page_Header(page, Tag_Page_Header_Image, Tag_Page_Header_Label, Localized("15 Day Forecast"));

  int index = Current_Index(*iface);
  for (int d = 0; d < Detailed_Rows_15; ++d) {
    Day_Reader value{iface->cities.get(), index, d};
    // A row's elements sit at offsets 0 to 70 from its tag, so Tag_Row_Step has to stay above 70
    // or neighbouring rows would share tags.
    int tag = Tag_First_Row + Tag_Row_Step * d;
    // y is the top of the row's last text line, not of the row: the first row has y 110, its panel
    // runs from 63 to 128 and its chance of precipitation starts at 110.
    double y = 110 + Detailed_Row_Pitch * d;

    platform::ImageView* back = Image_Element(page, tag, {0, y - 47, 147, 65}, "Detailed_Box.png");
    Set_Weather_Image(Image_Element(page, tag + 10, {10, y - 31, 62, 48}, "big_noreport.png"),
                      value("image"), util);

    platform::Label* date = Label_Element(page, tag + 20, {6, y - 45, 140, 16});
    Label_Std_Properties(date, 12, White, 2, Bold);
    Set_Date_Line(date, value("date_time"), util, s.day_format);

    Remove_Element(page, tag + 30);
    Remove_Element(page, tag + 40);

    platform::Label* high = Label_Element(page, tag + 50, {84, y - 30, 60, 21});
    Label_Std_Properties(high, 17, Gold, 2, Bold);
    high->setText(Temp_Text(value("temp_high"), util, s.temp_format, Localized("N/A")));

    platform::Label* low = Label_Element(page, tag + 60, {84, y - 13, 60, 17});
    Label_Std_Properties(low, 13, Light_Blue, 2, Bold);
    low->setText(Temp_Text(value("temp_low"), util, s.temp_format, Localized("N/A")));

    platform::Label* precip = Label_Element(page, tag + 70, {84, y, 60, 17});
    Label_Std_Properties(precip, 13, White, 2, Bold);
    precip->setText(Percent_Text(value("precip_prob")));

    // The block is pictures and short labels: it says its day as a whole.
    Value desc = value("description");
    back->setAccessibilityLabel(Spoken_Day(Spoken_Date(value("date_time"), util, s.day_format),
                                           Temp_Number(value("temp_high"), util, s.temp_format),
                                           Temp_Number(value("temp_low"), util, s.temp_format),
                                           Number(value("precip_prob")),
                                           desc.isString() ? desc.asString() : ""));
  }
}

// Draws half of the days into the view that the 48-hour blocks also use: days 0 to 4 when first is
// set, otherwise day 5 up to Detailed_Rows_15. Unlike the small page, it also needs the big box to
// exist.
void DetailedBox::Draw_Forecast_15_Big_View(bool first) {
  using namespace details;
  Interface* iface = the_interface();
  platform::View* blocks = big_detailed_view.get();
  if (!iface || !blocks || !the_detailed_big_box() || !iface->util) return;
  const Util& util = *iface->util;
  const Settings& s = iface->settings;
  bool portrait = s.active_form == Form_Home;
  bool tall = platform::Application::tallScreen();
  int index = Current_Index(*iface);

  int from = first ? 0 : 5;
  int to = first ? 5 : Detailed_Rows_15;
  for (int d = from; d < to; ++d) {
    Day_Reader value{iface->cities.get(), index, d};
    // The block gets the running day number, not its place within the half, so the second half
    // starts with block 5 and not with another block 0.
    Big_Block block(blocks, d, portrait, tall);
    int tag = block.tag;

    // Offsets are counted from the top of the block's lowest line of values: the panel runs from
    // -125 to 30, and the weather picture, starting at -141, rises 16 above the panel's edge.
    platform::ImageView* back =
        Image_Element(blocks, tag, block.at(0, -125, 320, 155), "Detailed_Big_Box.png");
    Set_Weather_Image(
        Image_Element(blocks, tag + 10, block.at(205, -141, 110, 85), "big_noreport.png"),
        value("image"), util);

    platform::Label* date = Label_Element(blocks, tag + 20, block.at(10, -115, 200, 17));
    Label_Std_Properties(date, 13, White, 0, Bold);
    Set_Date_Line(date, value("date_time"), util, s.day_format);

    // The 48-hour blocks put a part-of-day icon at offset 40 in this same view; without the
    // removal it could stay on a 15-day block after a switch.
    Remove_Element(blocks, tag + 30);
    Remove_Element(blocks, tag + 40);

    Value high = value("temp_high");
    platform::Label* temp = Label_Element(blocks, tag + 50, block.at(216, -67, 94, 26));
    Label_Std_Properties(temp, 26, Gold, 1, Bold);
    temp->setText(Temp_Text(high, util, s.temp_format, ""));

    platform::Label* description = Label_Element(blocks, tag + 60, block.at(10, -94, 202, 54));
    Label_Std_Properties(description, 15, White, 0, Bold);
    description->setNumberOfLines(3);
    Value desc = value("description");
    // Without a high temperature the description stays blank even if the forecast has one, and the
    // spoken label, which takes this label's text, leaves it out as well.
    description->setText(!high.isNil() && desc.isString() ? desc.asString() : "");

    Spoken_Lines more;
    // Both texts are read back from the labels, so the spoken lines match the shown ones in
    // wording and units. They are kept in the order of the calls. Precipitation and night are not
    // added, because the chance and the low temperature go to Spoken_Day as separate arguments.
    auto line = [&more](platform::Label* caption, platform::Label* field) {
      more.emplace_back(caption->text(), field->text());
    };
    platform::Label* caption = block.caption(70, block.at(8, -36, 62, 19), "Wind");
    line(caption, block.field(80, block.at(81, -36, 107, 19),
                              Wind_Text(value("wind_speed"), value("wind_direction"), util,
                                        s.speed_format)));

    block.caption(170, block.at(8, -18, 62, 19), "Precip.Pr");
    Value prob = value("precip_prob");
    std::string precip = Localized("N/A");
    if (!prob.isNil()) {
      precip = Format("%d%%", prob.asInt());
      Value total = value("precip_total");
      if (!total.isNil()) {
        // The amount is tested after conversion because millimetres are rounded to whole numbers.
        // With dist_format 0 and a chance of 40, a total of 0.5 inch becomes 12.7, then 13, and
        // adds "13 mm" after "40%"; 0.01 inch rounds to 0 and leaves just "40%".
        float amount = util.Get_Precip(static_cast<float>(total.asDouble()), s.dist_format);
        // A word of a unit stands apart from its number ("38 mm", "38 мм"); inches do not.
        std::string unit = util.Get_Precip_String(s.dist_format);
        if (amount > 0)
          precip += Format("   %g%s%s", static_cast<double>(amount), unit == "''" ? "" : " ",
                           unit.c_str());
      }
    }
    block.field(180, block.at(81, -18, 96, 19), precip);

    caption = block.caption(110, block.at(8, 0, 62, 19), "UV");
    line(caption, block.field(120, block.at(81, 0, 102, 19), Plain_Text(value("uv_index"))));

    block.caption(130, block.at(189, -36, 69, 19), "Night");
    block.field(140, block.at(267, -36, 45, 19),
                Temp_Text(value("temp_low"), util, s.temp_format, Localized("N/A")));

    caption = block.caption(90, block.at(178, -18, 80, 19), "Humidity");
    line(caption, block.field(100, block.at(267, -18, 45, 19), Percent_Text(value("humidity"))));

    caption = block.caption(150, block.at(189, 0, 69, 19), "Comfort");
    line(caption, block.field(160, block.at(267, 0, 45, 19),
                              Temp_Text(value("comfort"), util, s.temp_format, Localized("N/A"))));

    // The enlarged block says its day as a whole, its other lines after the rest.
    back->setAccessibilityLabel(Spoken_Day(Spoken_Date(value("date_time"), util, s.day_format),
                                           Temp_Number(high, util, s.temp_format),
                                           Temp_Number(value("temp_low"), util, s.temp_format),
                                           Number(prob), description->text(), more));
  }
}
