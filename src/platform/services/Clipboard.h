// The desktop's clipboard: text through the window system's own clipboard, pictures through
// xclip (X11) or wl-copy (Wayland), whichever is installed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Puts `text` on the clipboard; false when there is no clipboard to put it on.
bool copyTextToClipboard(const std::string& text);

// Puts a PNG picture on the clipboard; `done` hears on the run loop whether it is there, with a
// reason when not. The picture passes through `scratch_path`, a file the caller may remove
// afterwards.
void copyPictureToClipboard(const std::vector<uint8_t>& png, const std::string& scratch_path,
                            std::function<void(bool copied, const std::string& reason)> done);

}  // namespace platform
