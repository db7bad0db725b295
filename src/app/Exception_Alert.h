// The alert a guarded operation shows when it fails.
#pragma once

#include <string>

// Shows the "Exception" alert with `message` (the operation's name and the reason, as in
// "Get_Path_For_File: no home folder") and its one "Ok" button.
void Exception_Alert(const std::string& message);
