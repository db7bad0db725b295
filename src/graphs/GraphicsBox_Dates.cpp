// The landscape forecast graphs' date labels: date and weekday of each 48-hour column with its
// part-of-day picture, day, month and weekday of each of the 15 days; weekends in red.
#include "graphs/GraphicsBox.h"

#include "app/Globals.h"
#include "app/Interface.h"
#include "data/Cities.h"
#include "format/Util.h"
#include "graphs/GraphicsBox_Internal.h"
#include "platform/Dates.h"
#include "platform/ImageView.h"
#include "platform/Label.h"

using graphs_internal::Bold_Font;

namespace {

using platform::Color;
using platform::Rect;

}  // namespace

// Weekdays count from 1 for Sunday to 7 for Saturday, so the weekend is the two ends of the range.
bool GraphicsBox::Is_Weekend(double date) {
  int weekday = platform::Dates::components(date).weekday;
  return weekday == 7 || weekday == 1;
}

// Finds the label by its tag or makes it, so drawing again reuses the labels instead of piling up
// new ones. The frame is used only when the label is made; font, colours and shrinking are set on
// each call.
platform::Label* GraphicsBox::Date_Label(platform::View* container, int tag, const Rect& frame,
                                         double size, bool shrink) {
  auto* label = container->viewWithTag<platform::Label>(tag);
  // Holds a newly made label alive past the block that creates it, until the container has taken
  // it; the caller gets only a raw pointer.
  std::shared_ptr<platform::View> keep;
  if (!label) {
    auto made = std::make_shared<platform::Label>(frame);
    made->setTag(tag);
    label = made.get();
    keep = made;
  } else {
    keep = label->shared();
  }
  label->setFont(Bold_Font, size);
  // Going back to white also clears the weekend red that an earlier drawing may have left, so
  // callers colour weekends after this call.
  label->setTextColor(Color::white());
  label->setTextAlignment(1);
  label->setBackgroundColor(Color::clear());
  label->setShadowColor(Color::black());
  label->setShadowOffset({1, 1});
  label->setMinimumFontSize(9);
  label->setAdjustsFontSizeToFitWidth(shrink);
  container->addSubview(keep);
  return label;
}

// Can be called again for another city: labels and pictures are found by tag and refilled. Without
// a container, cities or util it does nothing.
void GraphicsBox::Draw_Dates_48(platform::View* container, int index) {
  Interface* iface = the_interface();
  if (!container || !iface || !iface->cities || !iface->util) return;
  Graph_Geometry g = Geometry();
  const int c = g.Column_48();
  for (int i = 0; i < Graph_Geometry::Columns_48; ++i) {
    const double x = Graph_Geometry::Picture_X + c * i;
    // Tags go up by 10 per column, so column 3 uses the base plus 30. The bases of the different
    // kinds of view must be chosen so that no two columns produce the same tag.
    platform::Label* date =
        Date_Label(container, Tag_Date_48 + 10 * i, {x, 220, double(c), 14}, 12, true);
    platform::Label* weekday =
        Date_Label(container, Tag_Weekday_48 + 10 * i, {x, 234, double(c), 14}, 12, false);

    // The picture follows the same find-or-make pattern as the labels, and its frame is likewise
    // fixed when it is made.
    auto* part = container->viewWithTag<platform::ImageView>(Tag_Part_Image_48 + 10 * i);
    if (!part) {
      auto made =
          std::make_shared<platform::ImageView>(Rect{double(g.Part_Image_X(i)), 248, 18, 18});
      made->setTag(Tag_Part_Image_48 + 10 * i);
      container->addSubview(made);
      part = made.get();
    }
    platform::Value part_of_day = iface->cities->Get_Param_Forecast_48(index, i, "part_of_day");
    // A missing part of day leaves the picture as it was.
    if (!part_of_day.isNil())
      part->setImageNamed(iface->util->GetPartOfDayImage(part_of_day.asInt()));

    platform::Value when = iface->cities->Get_Param_Forecast_48(index, i, "date_time");
    // The labels may still hold an earlier city's date, so a missing date has to empty them
    // explicitly.
    if (when.isNil()) {
      date->setText("");
      weekday->setText("");
      continue;
    }
    double t = when.asDouble();
    date->setText(iface->util->DateToString(t, Util::Pattern_Graph_Date));
    weekday->setText(iface->util->DateToString(t, Util::Pattern_Weekday));
    // Must come after Date_Label, which has just set both labels to white.
    if (Is_Weekend(t)) {
      iface->util->Set_Label_Color(date, 1, 0.58f, 0.58f);
      iface->util->Set_Label_Color(weekday, 1, 0.58f, 0.58f);
    }
  }
}

void GraphicsBox::Draw_Dates_15(platform::View* container, int index) {
  Interface* iface = the_interface();
  if (!container || !iface || !iface->cities || !iface->util) return;
  constexpr int c = Graph_Geometry::Column_15;
  for (int i = 0; i < Graph_Geometry::Columns_15; ++i) {
    const double x = Graph_Geometry::Picture_X + c * i;
    platform::Label* labels[] = {
        Date_Label(container, Tag_Day_15 + 10 * i, {x, 515, c, 14}, 12, true),
        Date_Label(container, Tag_Month_15 + 10 * i, {x, 527, c, 13}, 11, true),
        Date_Label(container, Tag_Weekday_15 + 10 * i, {x, 540, c, 13}, 11, true)};
    // The patterns stand in the same order as the labels above, because the loop below pairs them
    // by k.
    static const char* const patterns[] = {Util::Pattern_Day, Util::Pattern_Month,
                                           Util::Pattern_Weekday};

    platform::Value when = iface->cities->Get_Param_Forecast_15(index, i, "date_time");
    // The missing value is tested first, so no date is read from it and such a column stays white
    // and empty.
    bool weekend = !when.isNil() && Is_Weekend(when.asDouble());
    for (int k = 0; k < 3; ++k) {
      labels[k]->setText(when.isNil() ? ""
                                      : iface->util->DateToString(when.asDouble(), patterns[k]));
      if (weekend) iface->util->Set_Label_Color(labels[k], 1, 0.58f, 0.58f);
    }
  }
}
