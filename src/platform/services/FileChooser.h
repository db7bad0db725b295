// Where to save a file, asked of the person: the desktop's file chooser (through its portal, else
// zenity or kdialog where installed), else a built-in one that offers the usual folders.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// The folders the built-in chooser offers, those of them that exist: the pictures folder, the
// desktop, the documents folder and the home folder, as (label, path).
std::vector<std::pair<std::string, std::string>> builtInSaveFolders();

// Asks where to save a file named `suggested_name`; `done` hears the chosen path on the run
// loop, or "" when the person cancelled.
// The window the chooser belongs to, as the portal names windows ("x11:<id in hex>"; "" for
// none), so that the desktop keeps the dialog above it.
void setFileChooserParent(const std::string& parent_window);

void chooseSavePath(const std::string& suggested_name,
                    std::function<void(const std::string&)> done);

}  // namespace platform
