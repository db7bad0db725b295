// The flag carousel.
#include "home/Bottom_Panel.h"

#include "app/Globals.h"
#include "app/Interface.h"
#include "data/Cities.h"

// Will build the flag queue in the view; for now only the current city is taken over.
void Bottom_Panel::Attach_Flags_Bottom(int index, platform::View*) {
  current_city = index;
}

// Will build the landscape flag queue in the view; for now only the current city is taken over.
void Bottom_Panel::Attach_Flags_Left(int index, platform::View*) {
  current_city = index;
}

int Bottom_Panel::Get_Current_Index() const {
  Interface* iface = the_interface();
  int count = iface && iface->cities ? iface->cities->City_Count() : 0;
  // Compared unsigned, so that a negative index is no city either.
  if (static_cast<unsigned>(current_city) >= static_cast<unsigned>(count)) return No_Index;
  return current_city;
}
