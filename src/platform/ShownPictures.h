// The pictures a screen is about to draw, decoded ahead and several at a time.
#pragma once

#include <string>
#include <vector>

namespace platform {

class View;

// Decodes, on a few threads at once, the pictures that the views under `root` draw in their next
// frame and that are not decoded yet: pictures of shown image views (and their animations'
// pictures) and the backgrounds of shown buttons, of views inside what their clipping ancestors
// show. A start then finds its first frame's pictures ready instead of decoding them one after
// the other while it draws. Pictures being decoded ahead (PicturesAhead) are left to them.
// Answers how many pictures it decoded; `files` gets the bundle files of all it found.
int decodeShownPictures(const View& root, std::vector<std::string>* files = nullptr);

}  // namespace platform
