// Choosing where to save.
#include "platform/services/FileChooser.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "platform/Log.h"
#include "platform/services/ChildProcess.h"
#include "platform/services/Choices.h"
#include "platform/services/DesktopPortal.h"

namespace platform {

namespace {

// Finds a save path by trying choosers in turn and reports it through one callback, with "" for no
// choice. chooseSavePath asks the desktop portal first; if that is unavailable, programChooser
// runs zenity or kdialog, and the built-in folder list steps in when neither is found or the
// program does not start. A cancel ends the chain instead of opening the next dialog. The parent
// window is shared state read when the portal is asked, so it must be set before then.
bool isFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A relative or unset HOME counts as no home, so the paths built from it are absolute.
std::string homeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home == '/' ? home : "";
}

// The chosen path as a chooser prints it: one line, absolute.
std::string chosenPath(const std::string& output) {
  // "/home/a/x.png\n" gives "/home/a/x.png". Output that is empty or not absolute becomes "",
  // which callers treat like a cancel.
  std::string path = output.substr(0, output.find('\n'));
  return !path.empty() && path.front() == '/' ? path : "";
}

// Returned by reference, so setFileChooserParent() writes the same string that chooseSavePath()
// reads.
std::string& parentWindow() {
  static std::string parent;
  return parent;
}

// Offers only folders, never a name: the result is the picked folder plus the suggested name.
// After the move below, the callback must be reached through `finish`.
void builtInChooser(const std::string& name, std::function<void(const std::string&)> done) {
  auto folders = builtInSaveFolders();
  std::vector<std::string> labels;
  for (const auto& f : folders) labels.push_back(f.first);
  auto finish = std::make_shared<std::function<void(const std::string&)>>(std::move(done));
  if (folders.empty()) {
    log("FileChooser: no folder to save into");
    (*finish)("");
    return;
  }
  // Button indexes start at 1 for the first label, so with three folders 2 selects folders[1], and
  // 0 or 4 reports "". The folder list is captured by value because the answer may come after this
  // function has returned.
  showChoices("Save Picture As\u2026", "Choose the folder for " + name + ".", "Cancel", labels,
              [finish, folders, name](int index) {
                if (index < 1 || index > static_cast<int>(folders.size())) {
                  (*finish)("");
                  return;
                }
                (*finish)(folders[static_cast<size_t>(index - 1)].second + "/" + name);
              });
}

}  // namespace

// The order here is the order of the buttons. The empty suffix stands for the home folder itself;
// without a usable home the list is empty and the built-in chooser reports "" at once.
std::vector<std::pair<std::string, std::string>> builtInSaveFolders() {
  std::vector<std::pair<std::string, std::string>> out;
  std::string home = homeFolder();
  if (home.empty()) return out;
  for (const auto& [label, sub] :
       std::vector<std::pair<std::string, std::string>>{{"Pictures", "/Pictures"},
                                                        {"Desktop", "/Desktop"},
                                                        {"Documents", "/Documents"},
                                                        {"Home Folder", ""}})
    if (isFolder(home + sub)) out.emplace_back(label, home + sub);
  return out;
}

void setFileChooserParent(const std::string& parent_window) {
  parentWindow() = parent_window;
}

namespace {

// zenity or kdialog where installed, else the built-in chooser.
void programChooser(const std::string& suggested_name, const std::string& suggested,
                    const std::shared_ptr<std::function<void(const std::string&)>>& finish) {
  std::vector<std::string> argv;
  // zenity wins when both are installed. Each program gets the full suggested path, so it opens in
  // that folder with the name filled in.
  if (!findOnPath("zenity").empty())
    argv = {"zenity",
            "--file-selection",
            "--save",
            "--confirm-overwrite",
            "--title=Save Picture As\u2026",
            "--filename=" + suggested};
  else if (!findOnPath("kdialog").empty())
    argv = {"kdialog",           "--title", "Save Picture As\u2026",
            "--getsavefilename", suggested, "image/png"};
  if (argv.empty()) {
    builtInChooser(suggested_name, [finish](const std::string& p) { (*finish)(p); });
    return;
  }
  // A program that was found may still fail to start, and only then does the built-in chooser take
  // over. Once it has run, a nonzero exit status reports "".
  runChild(argv, "", [finish, suggested_name](const ChildResult& r) {
    if (!r.started) {
      builtInChooser(suggested_name, [finish](const std::string& p) { (*finish)(p); });
      return;
    }
    // Exit status 1 is the person's cancel.
    (*finish)(r.exit_code == 0 ? chosenPath(r.output) : "");
  });
}

}  // namespace

void chooseSavePath(const std::string& suggested_name,
                    std::function<void(const std::string&)> done) {
  // Shared ownership lets the portal's callback and the later fallbacks hold the same `done` after
  // this function returns.
  auto finish = std::make_shared<std::function<void(const std::string&)>>(std::move(done));
  std::string home = homeFolder();
  std::string folder = isFolder(home + "/Pictures") ? home + "/Pictures" : home;
  // Without any folder the programs get "./" plus the name, while the portal is given the empty
  // folder as it is.
  std::string suggested = (folder.empty() ? std::string(".") : folder) + "/" + suggested_name;
  // The desktop's own dialog first, through its portal; without one, the programs that show one.
  portalSaveFile("Save Picture As\u2026", suggested_name, folder, parentWindow(),
                 [finish, suggested_name, suggested](PortalOutcome outcome, const std::string& p) {
                   if (outcome == PortalOutcome::Unavailable)
                     programChooser(suggested_name, suggested, finish);
                   else
                     (*finish)(outcome == PortalOutcome::Chosen ? p : "");
                 });
}

}  // namespace platform
