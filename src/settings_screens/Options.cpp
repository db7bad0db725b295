// The main options screen.
#include "settings_screens/Options.h"

// Will mark the ON/OFF and 48 hours/15 days captions of options_view from the record.
void Options::Set_Format() {}
