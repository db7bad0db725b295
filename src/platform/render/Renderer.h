// Draws an application's screen (the window's view tree, the alert on top, the running
// animations) into a Cairo image surface at the screen's scale; the window shows it and the
// driver's screenshots save it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/DamageRegion.h"
#include "platform/Image.h"

typedef struct _cairo cairo_t;

namespace platform {

class Renderer {
 public:
  explicit Renderer(Application& app);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The renderer of `app` shared by its window and its screenshots, so both show the same
  // pixels; made on first use.
  static Renderer& forApplication(Application& app);

  // Whether the screen would look different from the last frame: part of it changed, or a layer
  // animation is running on screen (frame animations and spinning wheels mark their own view
  // when their picture changes).
  bool needsRedraw() const;
  // Whether a layer animation is running on screen, which needs a frame at every display frame.
  bool animating() const;
  // Redraws what changed since the last frame (and what running animations cover) when
  // needsRedraw(); answers whether it drew.
  bool update();
  // Draws the whole frame now.
  void render();
  // The pixel rectangles drawn since the last call (the whole frame after a full redraw), for
  // the window to show; emptied by the call.
  DamageRegion takeUnpresented();
  // The pixel rectangles the last frame repainted.
  const DamageRegion& lastDamage() const { return last_damage_; }

  // Pixels per point of the frames: the screen's scale unless the window shows the screen at
  // another size (a resized window draws text and shapes at its own scale, so they stay sharp).
  double pixelScale() const { return pixel_scale_ > 0 ? pixel_scale_ : app_.screenScale(); }
  // 0 goes back to the screen's scale.
  void setPixelScale(double scale) { pixel_scale_ = scale > 0 ? scale : 0; }

  // The last frame, screen size in the current orientation times the pixel scale, in pixels
  // (opaque RGB24). Null before the first frame.
  cairo_surface_t* surface() const { return surface_; }
  int pixelWidth() const;
  int pixelHeight() const;
  uint64_t frameCount() const { return frames_; }
  // The last frame as PNG bytes.
  std::vector<uint8_t> pngData() const;

  // Draws `view` and everything below it as its model stands at loop time `now`, with the
  // view's top-left corner at the origin of `cr` (layer animations are left out).
  static void drawLayer(cairo_t* cr, const View& view, double now);
  // The same drawing as a picture of the view's size at `scale` (the application's layer
  // painter: the old picture of a push).
  static std::shared_ptr<Image> pictureOfLayer(const View& view, double scale, double now);

 private:
  struct Snapshot {
    std::weak_ptr<View> view;
    double begin = 0;
    std::shared_ptr<Image> picture;  // null when the old picture was not on screen
  };
  friend class ViewPainter;

  void takePushSnapshots(View& view, double now);
  // Repaints the parts of the frame in `damage` (screen points; all of it when isAll()).
  void paint(const DamageRegion& damage);
  void drawAlert(cairo_t* cr, const AlertView& alert, double now);
  const Snapshot* snapshotFor(const View* view, double begin) const;

  Application& app_;
  std::weak_ptr<View> window_;
  cairo_surface_t* surface_ = nullptr;
  double frame_time_ = -1;
  double pixel_scale_ = 0;
  uint64_t frames_ = 0;
  std::map<const View*, Snapshot> snapshots_;
  uint64_t reader_id_;
  DamageRegion last_damage_;
  DamageRegion unpresented_;
};

// Writes what the window shows (pixel for pixel the same renderer) to a PNG file; answers false
// with a reason in `error` when the file cannot be written.
bool writeScreenshot(Application& app, const std::string& path, std::string& error);
bool writeScreenshot(Application& app, const std::string& path);

}  // namespace platform
