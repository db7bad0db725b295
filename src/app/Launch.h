// What the process entry calls to bring the application up on a running platform Application.
#pragma once

#include "app/CirrodyneAppDelegate.h"

// Creates the application delegate (kept for the rest of the process; a second call, as in the
// tests, replaces the first), loads the layout of every form, installs the delegate and the
// rotation rules in `app` and runs the launch sequence.
CirrodyneAppDelegate& Launch_Application(platform::Application& app);
