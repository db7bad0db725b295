// The pictures of a window's first frame, decoded on threads of their own while the screens are
// built: which they are is remembered from the last start (a list in the cache folder). The
// first frame then finds them decoded instead of decoding them once the screens are built.
#pragma once

#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class PicturesAhead {
 public:
  // Begins decoding the bundle pictures the last start remembered (rememberFirstFrame), on up to
  // four threads. Names that are not plain files of the bundle's picture folder are passed over.
  static void start();
  // The pixels of `path` when they were decoded ahead, waited for if their decoding is under way;
  // nullptr otherwise. Each picture is handed out once; the caller owns it.
  static cairo_surface_t* take(const std::string& path);
  // Whether `path` is being decoded ahead, or was and is not taken yet.
  static bool holds(const std::string& path);
  // Frees what no one took and remembers `files` (the first frame's pictures, full paths in the
  // bundle's picture folder) for the next start.
  static void rememberFirstFrame(const std::vector<std::string>& files);

  // The list's place: "first-frame-pictures" in the cache folder ("" when there is none).
  static std::string listPath();
  // The most pictures a list names.
  static constexpr size_t kMaxPictures = 64;
};

}  // namespace platform
