// Pictures: loaded from the bundle by name (the "@2x" file on a scale-2 screen) or from a path,
// decoded from PNG or JPEG bytes, cropped, scaled and encoded. A picture that cannot be decoded
// is no picture (nullptr), never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class Image {
 public:
  // No picture the application shows, of its own or from a server, is larger; a file or a
  // header that claims more is refused before any decoding, so that a small file cannot make a
  // picture of gigabytes.
  static constexpr int Max_Side = 2048;
  static constexpr std::size_t Max_File_Bytes = 4u << 20;

  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // A picture of the bundle, "Name.png" or "Name@2x.png" on a scale-2 screen when it exists;
  // cached by name like the platform does. nullptr when missing or unreadable. A PNG is only
  // measured here (its header) and decoded when it is first drawn: many of the pictures a
  // screen's views are given at start are never shown (the landscape background, the enlarged
  // box, the tutorial's bubbles).
  static std::shared_ptr<Image> named(const std::string& name);
  // The same for a screen of `scale` (the "@2x" file from 2 up).
  static std::shared_ptr<Image> namedAt(const std::string& name, double scale);
  static std::shared_ptr<Image> fromFile(const std::string& path, double scale = 1);
  static std::shared_ptr<Image> fromData(const std::vector<uint8_t>& bytes, double scale = 1);
  // Wraps a Cairo image surface (takes one reference).
  static std::shared_ptr<Image> fromSurface(cairo_surface_t* surface, double scale);
  static void clearCache();
  // The pixels of a PNG file with the checks every picture gets (size of the file, of the
  // picture); nullptr for a file that is missing, not a PNG or refused. The caller owns them.
  static cairo_surface_t* decodePngFile(const std::string& path);
  // The file a bundle picture not decoded yet is read from ("" once decoded).
  const std::string& pendingFile() const { return pending_; }

  Size size() const;  // in points
  int pixelWidth() const;
  int pixelHeight() const;
  double scale() const { return scale_; }
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  // A rectangle in pixels of this picture (clipped to it); nullptr when empty.
  std::shared_ptr<Image> crop(const Rect& pixels) const;
  // This picture drawn into a new one of `points` at `scale`.
  std::shared_ptr<Image> scaledTo(Size points, double scale) const;
  std::vector<uint8_t> pngData() const;
  std::vector<uint8_t> jpegData(double quality) const;  // quality 0..1

  // The pixels, decoded now if their decoding was put off.
  cairo_surface_t* surface() const { return surface_ ? surface_ : decode(); }
  // Whether the pixels are in memory (a bundle picture not drawn yet is not).
  bool decoded() const { return surface_ != nullptr; }

  // A bundle picture shown at `pixels_per_point` with fewer pixels than that (its 1x file in an
  // enlarged window): the same picture from its "@2x" file, so that it stays sharp; nullptr
  // when there is none or this one is sharp enough.
  std::shared_ptr<Image> sharperFor(double pixels_per_point) const;

  // The picture as drawn at a size other than its own, kept where it is drawn so again: a
  // screen that stays still redraws its flags and photos by copying these pixels instead of
  // filtering every pixel of the pictures again. `place` is what the drawing depends on (the
  // size in device pixels and the place within a pixel); nullptr until the picture has been
  // drawn twice in a row at the same place within a pixel, which a moving picture never is.
  struct Placement {
    double width = 0, height = 0, phase_x = 0, phase_y = 0;
    bool operator==(const Placement&) const = default;
  };
  cairo_surface_t* renditionFor(const Placement& place) const;
  void keepRendition(const Placement& place, cairo_surface_t* pixels) const;
  // Whether the last drawing asked for this placement too (the second time in a row).
  bool askedBefore(const Placement& place) const;

 private:
  Image(cairo_surface_t* surface, double scale);
  // A bundle PNG of the given size, read from `path` when first drawn.
  Image(std::string path, int width, int height, double scale);
  // A file that changed or broke since it was measured becomes a transparent picture of the
  // measured size: a view that holds it draws nothing rather than failing.
  cairo_surface_t* decode() const;

  mutable cairo_surface_t* surface_;
  double scale_;
  int width_ = 0, height_ = 0;
  mutable std::string pending_;  // the file to decode; empty once decoded
  std::string name_;
  bool bundled_ = false;  // loaded by name from the bundle
  mutable Placement asked_, kept_;
  mutable cairo_surface_t* rendition_ = nullptr;
};

}  // namespace platform
