// Walks a view tree and draws each view by its class, with its alpha, clipping, scroll offset and
// layer animations: what the renderer paints its frames, its alerts and pictures of layers with.
#pragma once

#include <vector>

#include "platform/Geometry.h"

typedef struct _cairo cairo_t;

namespace platform {

class ActivityIndicator;
struct Animation;
class Button;
class Label;
class PangoTextService;
class Renderer;
class ScrollView;
class TableViewCell;
class TextField;
class View;

class ViewPainter {
 public:
  // The colour of an alert's message, which a light activity wheel on the alert's card takes.
  static constexpr Color kMessage{0.28, 0.28, 0.32, 1};

  // With `damage` (pixel rectangles of the device) only views that draw into one of them are
  // drawn; the caller clips to them.
  ViewPainter(const Renderer* renderer, double now, bool animations,
              const std::vector<Rect>* damage = nullptr);

  // The last view, in drawing order below `root` (drawn at the origin, `scale` device pixels per
  // point), whose opaque background alone covers every rectangle of `cover` (device pixels):
  // nothing drawn before it shows, so it need not be drawn. Views that move, fade or are
  // translucent on the way down are not looked into. Null when there is none.
  static const View* findOccluder(const View& root, double scale, const std::vector<Rect>& cover);
  // Views before `occluder` in drawing order draw nothing but lead the way to it.
  void setOccluder(const View* occluder);

  // Draws `view` with its frame's origin, as a child is drawn in its parent.
  void paintView(cairo_t* cr, const View& view) { paint(cr, view, true); }
  // The views are drawn on the light card of an alert.
  void setOnLightCard(bool on) { on_light_card_ = on; }
  // Draws `view` with its top-left corner at the origin.
  void paintAtOrigin(cairo_t* cr, const View& view) { paint(cr, view, false); }

 private:
  static Rect deviceBounds(cairo_t* cr, const Rect& r);
  bool touchesDamage(cairo_t* cr, const Rect& r) const;
  static bool clipsContent(const View& view);
  void paint(cairo_t* cr, const View& view, bool place);
  void paintPush(cairo_t* cr, const View& view, const Animation& a);
  void paintBody(cairo_t* cr, const View& view);
  void paintIndicators(cairo_t* cr, const ScrollView& scroll);
  void paintContent(cairo_t* cr, const View& view, double w, double h);
  void paintLabel(cairo_t* cr, const Label& label, double w, double h);
  void paintButton(cairo_t* cr, const Button& button, double w, double h);
  void paintField(cairo_t* cr, const TextField& field, double w, double h);
  void paintCell(cairo_t* cr, const TableViewCell& cell, double w, double h);
  void paintSpinner(cairo_t* cr, const ActivityIndicator& spinner, double w, double h);

  const Renderer* renderer_;
  double now_;
  bool animations_;
  const std::vector<Rect>* damage_;
  // Device bounds of the clip of each view being drawn that clips its content, innermost last.
  std::vector<Rect> clips_;
  const View* occluder_ = nullptr;
  bool hidden_by_occluder_ = false;
  PangoTextService* text_;
  bool on_light_card_ = false;
};

}  // namespace platform
