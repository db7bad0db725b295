// The 48-hour rows of the small detailed box and the 48-hour blocks of the enlarged view.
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

// One day part of the current city, read through the city list.
struct Part_Reader {
  Cities* cities;
  int index;
  int part;
  Value operator()(const char* key) const {
    return cities ? cities->Get_Param_Forecast_48(index, part, key) : Value();
  }
};

int Current_Index(Interface& iface) {
  return iface.bottom_panel ? iface.bottom_panel->Get_Current_Index() : Cities::No_Index;
}

}  // namespace

void DetailedBox::Draw_Detailed_48_View() {
  using namespace details;
  Interface* iface = the_interface();
  platform::View* page = detailed_view_48.get();
  if (!iface || !page || !iface->util) return;
  const Util& util = *iface->util;
  const Settings& s = iface->settings;

  // The home box may be absent; only the resizing depends on it, and the rows are drawn either
  // way.
  if (platform::ScrollView* home = Home_Box())
    home->setContentSize(Small_Content_Size(s.main_forecast));

  Page_Header(page, Tag_Page_Header_Image, Tag_Page_Header_Label, Localized("48 Hour Forecast"));

  int index = Current_Index(*iface);
  for (int i = 0; i < Detailed_Rows_48; ++i) {
    Part_Reader value{iface->cities.get(), index, i};
    int tag = Tag_First_Row + Tag_Row_Step * i;
    // The start is 3 less than in the 15-day rows, but so is the distance up to the panel (44, not
    // 47), so the first panel of both pages begins at 63.
    double y = 107 + Detailed_Row_Pitch * i;

    platform::ImageView* back = Image_Element(page, tag, {0, y - 44, 147, 65}, "Detailed_Box.png");
    Set_Weather_Image(Image_Element(page, tag + 10, {10, y - 28, 62, 48}, "big_cloudy.png"),
                      value("image"), util);

    platform::Label* date = Label_Element(page, tag + 20, {5, y - 42, 80, 16});
    Label_Std_Properties(date, 12, White, 0, Bold);
    Value date_time = value("date_time");
    if (date_time.isNil()) {
      date->setText("");
    } else {
      double d = date_time.asDouble();
      date->setText(util.DateToString(
          d, s.day_format != 0 ? Util::Pattern_Row_Day_First : Util::Pattern_Row_Month_First));
      if (Is_Weekend(d)) date->setTextColor(Weekend_Pink);
    }

    Value part = value("part_of_day");
    platform::Label* part_name = Label_Element(page, tag + 30, {77, y - 42, 52, 16});
    Label_Std_Properties(part_name, 12, White, 2, Bold);
    // Parts 1 to 4 have names. Another number gives an empty name, while GetPartOfDayImage answers
    // Night.png for it, so the icon still shows.
    part_name->setText(part.isNil() ? "" : util.GetPartOfDay(part.asInt()).value_or(""));

    // The element is asked for without a picture; picture and visibility are settled just below on
    // each pass, since an earlier draw may have left the icon hidden.
    platform::ImageView* part_icon = Image_Element(page, tag + 40, {128, y - 43, 18, 18}, nullptr);
    if (part.isNil()) {
      part_icon->setHidden(true);
    } else {
      part_icon->setImageNamed(util.GetPartOfDayImage(part.asInt()));
      part_icon->setHidden(false);
    }

    platform::Label* temp = Label_Element(page, tag + 50, {74, y - 24, 70, 26});
    Label_Std_Properties(temp, 22, Gold, 2, Bold);
    temp->setText(Temp_Text(value("temperature"), util, s.temp_format, Localized("N/A")));

    platform::Label* precip = Label_Element(page, tag + 60, {84, y, 60, 19});
    Label_Std_Properties(precip, 15, White, 2, Bold);
    precip->setText(Percent_Text(value("precip_prob")));

    // The block is pictures and short labels: it says its day part as a whole.
    Value desc = value("description");
    back->setAccessibilityLabel(
        Spoken_Part(Spoken_Date(date_time, util, s.day_format), part_name->text(),
                    Temp_Number(value("temperature"), util, s.temp_format),
                    Number(value("precip_prob")), desc.isString() ? desc.asString() : ""));

    // These rows draw nothing at offset 70. An element found there is hidden, not removed, which
    // leaves the list being walked unchanged.
    for (const auto& child : page->subviews())
      if (child->tag() == tag + 70) child->setHidden(true);
  }
  Remove_Elements_Above(page, Tag_Last_Row_48);
}

// Draws four day parts, 0 to 3 or 4 to 7, into the view shared with the 15-day blocks. Apart from
// the icon at 40, both kinds of block fill the same offsets from the block's tag, so a switch
// writes them all again: offset 70 is the wind caption there and the precipitation caption here.
// An element at a new offset has to be removed or filled by the other drawing too.
void DetailedBox::Draw_Detailed_48_Big_View(bool first) {
  using namespace details;
  Interface* iface = the_interface();
  platform::View* blocks = big_detailed_view.get();
  if (!iface || !blocks || !iface->util) return;
  const Util& util = *iface->util;
  const Settings& s = iface->settings;
  bool portrait = s.active_form == Form_Home;
  bool tall = platform::Application::tallScreen();
  int index = Current_Index(*iface);

  int from = first ? 0 : 4;
  // The count of four is fixed here and not taken from Detailed_Rows_48, so changing that constant
  // alters the small rows only.
  for (int i = from; i < from + 4; ++i) {
    Part_Reader value{iface->cities.get(), index, i};
    Big_Block block(blocks, i, portrait, tall);
    int tag = block.tag;

    platform::ImageView* back =
        Image_Element(blocks, tag, block.at(0, -125, 320, 155), "Detailed_Big_Box.png");
    Set_Weather_Image(
        Image_Element(blocks, tag + 10, block.at(205, -141, 110, 85), "big_cloudy.png"),
        value("image"), util);

    Value part = value("part_of_day");
    platform::ImageView* part_icon =
        Image_Element(blocks, tag + 40, block.at(7, -115, 18, 18), nullptr);
    if (part.isNil()) {
      part_icon->setHidden(true);
    } else {
      part_icon->setImageNamed(util.GetPartOfDayImage(part.asInt()));
      part_icon->setHidden(false);
    }

    platform::Label* date = Label_Element(blocks, tag + 20, block.at(30, -115, 200, 17));
    Label_Std_Properties(date, 13, White, 0, Bold);
    Value date_time = value("date_time");
    if (date_time.isNil()) {
      date->setText("");
    } else {
      double d = date_time.asDouble();
      std::string text = util.DateToString(
          d, s.day_format != 0 ? Util::Pattern_Block_Day_First : Util::Pattern_Block_Month_First);
      // The part follows the date after a slash: part 3 adds " / " and the translated "Evening",
      // and a number outside 1 to 4 adds nothing, not even the slash. Without a date the whole
      // line is empty, though a known part is still spoken.
      if (!part.isNil())
        if (auto name = util.GetPartOfDay(part.asInt())) text += " / " + *name;
      date->setText(text);
      if (Is_Weekend(d)) date->setTextColor(Weekend_Pink);
    }

    Value temperature = value("temperature");
    platform::Label* temp = Label_Element(blocks, tag + 50, block.at(216, -69, 94, 30));
    Label_Std_Properties(temp, 26, Gold, 1, Bold);
    temp->setText(Temp_Text(temperature, util, s.temp_format, ""));

    platform::Label* description = Label_Element(blocks, tag + 60, block.at(10, -94, 196, 54));
    Label_Std_Properties(description, 15, White, 0, Bold);
    description->setNumberOfLines(3);
    Value desc = value("description");
    // A part without a temperature shows no description, and none is spoken either, since the
    // spoken label takes its text from here.
    description->setText(!temperature.isNil() && desc.isString() ? desc.asString() : "");

    block.caption(70, block.at(6, -36, 64, 19), "Precip.Pr");
    Value prob = value("precip_prob");
    Value total = value("precip_total");
    std::string precip = Localized("N/A");
    // An amount appears only beside a known chance and when the total is above zero; a missing
    // chance gives N/A whatever the total. With dist_format 0, a chance of 40 and a total of 0.5
    // inch, 12.7 is rounded to 13 and printed with two decimals: "40% 13.00 mm".
    if (!prob.isNil() && !total.isNil() && total.asDouble() > 0)
      precip = Format(
          "%d%% %.2f %s", prob.asInt(),
          static_cast<double>(util.Get_Precip(static_cast<float>(total.asDouble()), s.dist_format)),
          util.Get_Precip_String(s.dist_format).c_str());
    else if (!prob.isNil())
      precip = Format("%d%%", prob.asInt());
    block.field(80, block.at(82, -36, 93, 19), precip);

    Spoken_Lines more;
    // The calls below set the spoken order: visibility and wind from the left column, then
    // comfort, humidity and dew point from the right. The chance of precipitation is left out
    // because Spoken_Part gets it as a number of its own.
    auto line = [&more](platform::Label* caption, platform::Label* field) {
      more.emplace_back(caption->text(), field->text());
    };
    platform::Label* caption = block.caption(170, block.at(6, -18, 64, 19), "Visibility");
    Value visibility = value("visibility");
    // A missing reading gives N/A before any conversion. With dist_format 0 the value is converted
    // from miles, so 10 becomes 16, and %g prints it without decimals as "16 km"; with another
    // setting the number stays as it is.
    line(caption,
         block.field(180, block.at(82, -18, 93, 19),
                     visibility.isNil()
                         ? Localized("N/A")
                         : Format("%g %s",
                                  static_cast<double>(util.Get_Distance(
                                      static_cast<float>(visibility.asDouble()), s.dist_format)),
                                  util.Get_Distance_String(s.dist_format).c_str())));

    caption = block.caption(110, block.at(6, 0, 64, 19), "Wind");
    line(caption, block.field(120, block.at(82, 0, 93, 19),
                              Wind_Text(value("wind_speed"), value("wind_direction"), util,
                                        s.speed_format)));

    caption = block.caption(130, block.at(179, -36, 78, 19), "Comfort");
    line(caption, block.field(140, block.at(268, -36, 42, 19),
                              Temp_Text(value("comfort"), util, s.temp_format, Localized("N/A"))));

    caption = block.caption(150, block.at(179, -18, 78, 19), "Humidity");
    line(caption, block.field(160, block.at(268, -18, 42, 19), Percent_Text(value("humidity"))));

    caption = block.caption(90, block.at(179, 0, 78, 19), "Dew Point");
    line(caption,
         block.field(100, block.at(268, 0, 42, 19),
                     Temp_Text(value("dew_point"), util, s.temp_format, Localized("N/A"))));

    // The enlarged block says its day part as a whole, its other lines after the rest.
    back->setAccessibilityLabel(Spoken_Part(
        Spoken_Date(date_time, util, s.day_format),
        part.isNil() ? "" : util.GetPartOfDay(part.asInt()).value_or(""),
        Temp_Number(temperature, util, s.temp_format), Number(prob), description->text(), more));
  }
  // The 15-day blocks are drawn in this same view, so elements tagged beyond the 48-hour range are
  // cleared here, after the loop and for either half.
  Remove_Elements_Above(blocks, Tag_Last_Block_48);
}
