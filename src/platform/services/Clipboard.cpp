// Text and pictures on the desktop's clipboard.
#include "platform/services/Clipboard.h"

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/Files.h"
#include "platform/services/ChildProcess.h"

namespace platform {

// Text goes straight to SDL and succeeds or fails at once, while a picture is written to a scratch
// file that a helper program reads as its standard input. The picture's outcome comes through the
// callback: directly when no helper is installed or the file cannot be written, otherwise from
// runChild's result.
bool copyTextToClipboard(const std::string& text) {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_SetClipboardText(text.c_str()) == 0) return true;
  return false;
}

void copyPictureToClipboard(const std::vector<uint8_t>& png, const std::string& scratch_path,
                            std::function<void(bool, const std::string&)> done) {
  auto finish = std::make_shared<std::function<void(bool, const std::string&)>>(std::move(done));
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::vector<std::string> argv;
  // A Wayland session without wl-copy still falls through to xclip.
  if (wayland && *wayland && !findOnPath("wl-copy").empty())
    argv = {"wl-copy", "--type", "image/png"};
  else if (!findOnPath("xclip").empty())
    argv = {"xclip", "-selection", "clipboard", "-target", "image/png", "-in"};
  if (argv.empty()) {
    (*finish)(false, "no program to put pictures on the clipboard (xclip or wl-copy) is installed");
    return;
  }
  if (!Files::writeAtomically(
          scratch_path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()))) {
    (*finish)(false, "the picture could not be written");
    return;
  }
  std::string program = argv[0];
  runChild(argv, scratch_path, [finish, program](const ChildResult& r) {
    // Both tests matter: a helper that never started and one ended by a signal each leave
    // exit_code at -1.
    if (r.started && r.exit_code == 0)
      (*finish)(true, "");
    else
      (*finish)(false, program + " could not put the picture on the clipboard");
  });
}

}  // namespace platform
