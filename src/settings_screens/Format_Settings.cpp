// The units and formats screen.
#include "settings_screens/Format_Settings.h"

// Will mark the chosen caption of every row of format_view (Set_Label:withSettings:withValue:).
void Format_Settings::Set_Format() {}
