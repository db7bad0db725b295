// The home form.
#include "home/Main_Form.h"

#include "details/DetailedBox.h"

namespace {

platform::View* findNamed(platform::View* view, const std::string& name) {
  if (!view) return nullptr;
  if (view->name() == name) return view;
  for (auto& child : view->subviews())
    if (auto* found = findNamed(child.get(), name)) return found;
  return nullptr;
}

}  // namespace

// Will also turn the globe to the current city and draw its mark.
Main_Form& Main_Form::Init_Main_Form() {
  earth_touch = false;
  panel_touch = false;
  return *this;
}

// Will fill the city name, the conditions lines and the big temperature of the current city.
void Main_Form::Draw_City() {}

// Will put the marker (tag 66 of map_view) at the current city's map position.
void Main_Form::Draw_Point() {}

// Will show info_view over the home form and set sub_form 4.
void Main_Form::Open_Info() {}

// Will take info_view away and set sub_form 0.
void Main_Form::Close_Info_Box() {}

void Main_Form::Connect_Outlets() {
  if (!back) back = dynamic_cast<platform::ImageView*>(findNamed(this, "back"));
  if (!shadow_bottom)
    shadow_bottom = dynamic_cast<platform::ImageView*>(findNamed(this, "shadow_bottom"));
  if (!detailed_box) detailed_box = dynamic_cast<DetailedBox*>(findNamed(this, "detailed_box"));
  if (!detailed_box) detailed_box = dynamic_cast<DetailedBox*>(viewWithTag(90));
}
