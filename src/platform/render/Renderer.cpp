// Draws an application's screen into a Cairo image surface.
#include "platform/render/Renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "platform/ActivityIndicator.h"
#include "platform/Button.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/ScrollView.h"
#include "platform/TableView.h"
#include "platform/TextField.h"
#include "platform/render/CairoDrawing.h"
#include "platform/render/PangoTextService.h"

namespace platform {

namespace {

// How long after the last frame that was known to be current a push may start and still find
// the old picture of its view in that frame.
constexpr double kSnapshotFreshness = 0.1;

// The look of alerts: a light card with a soft shadow over a dimmed screen.
const Color kDim{0, 0, 0, 0.45};
const Color kCard{0.98, 0.98, 0.99, 1};
const Color kTitle{0.09, 0.09, 0.11, 1};
const Color kMessage{0.28, 0.28, 0.32, 1};
const Color kButton{0.91, 0.92, 0.94, 1};
const Color kButtonText{0.0, 0.39, 0.86, 1};
const Color kPrimary{0.0, 0.45, 0.95, 1};
const Color kCaret{0.16, 0.42, 0.96, 1};
const Color kPlaceholder{0.7, 0.7, 0.72, 1};
const Color kSelectedRow{0.82, 0.85, 0.9, 1};

double lerp(double a, double b, double p) {
  return a + (b - a) * p;
}

struct Registry {
  Application* app = nullptr;
  std::weak_ptr<View> window;
  std::unique_ptr<Renderer> renderer;
};

Registry& registry() {
  static Registry r;
  return r;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Walks the view tree and draws each view by its class, with its alpha, clipping, scroll
// offset and layer animations.
class ViewPainter {
 public:
  // With `damage` (pixel rectangles of the device) only views that draw into one of them are
  // drawn; the caller clips to them.
  ViewPainter(const Renderer* renderer, double now, bool animations,
              const std::vector<Rect>* damage = nullptr)
      : renderer_(renderer), now_(now), animations_(animations), damage_(damage) {
    text_ = &PangoTextService::ensureInstalled();
  }

  // The last view, in drawing order below `root` (drawn at the origin, `scale` device pixels per
  // point), whose opaque background alone covers every rectangle of `cover` (device pixels):
  // nothing drawn before it shows, so it need not be drawn. Views that move, fade or are
  // translucent on the way down are not looked into. Null when there is none.
  static const View* findOccluder(const View& root, double scale, const std::vector<Rect>& cover) {
    const View* found = nullptr;
    struct Walk {
      double scale;
      const std::vector<Rect>& cover;
      const View*& found;
      void visit(const View& v, Point origin, Rect clip) {
        if (v.isHidden() || !v.animations().empty() || v.alpha() < 1) return;
        const Rect& f = v.frame();
        if (f.width < 0 || f.height < 0) return;
        Rect own{origin.x * scale, origin.y * scale, f.width * scale, f.height * scale};
        if (clipsContent(v)) clip = intersection(clip, own);
        if (v.backgroundColor().a >= 1) {
          Rect shown = intersection(own, clip);
          bool covers = !cover.empty();
          for (const Rect& r : cover)
            covers = covers && shown.x <= r.x && shown.y <= r.y && shown.maxX() >= r.maxX() &&
                     shown.maxY() >= r.maxY();
          if (covers) found = &v;
        }
        Rect b = v.bounds();
        for (const auto& child : v.subviews())
          visit(*child, {origin.x - b.x + child->frame().x, origin.y - b.y + child->frame().y},
                clip);
      }
    } walk{scale, cover, found};
    walk.visit(root, {0, 0}, {-1e300, -1e300, 2e300, 2e300});
    return found;
  }
  // Views before `occluder` in drawing order draw nothing but lead the way to it.
  void setOccluder(const View* occluder) {
    occluder_ = occluder;
    hidden_by_occluder_ = occluder != nullptr;
  }

  // Draws `view` with its frame's origin, as a child is drawn in its parent.
  void paintView(cairo_t* cr, const View& view) { paint(cr, view, true); }
  // The views are drawn on the light card of an alert.
  void setOnLightCard(bool on) { on_light_card_ = on; }
  // Draws `view` with its top-left corner at the origin.
  void paintAtOrigin(cairo_t* cr, const View& view) { paint(cr, view, false); }

 private:
  // The device rectangle that holds `r` (user space of `cr`), a pixel more on each side.
  static Rect deviceBounds(cairo_t* cr, const Rect& r) {
    double xs[4] = {r.x, r.maxX(), r.x, r.maxX()}, ys[4] = {r.y, r.y, r.maxY(), r.maxY()};
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (int i = 0; i < 4; ++i) {
      cairo_user_to_device(cr, &xs[i], &ys[i]);
      x0 = std::min(x0, xs[i]);
      y0 = std::min(y0, ys[i]);
      x1 = std::max(x1, xs[i]);
      y1 = std::max(y1, ys[i]);
    }
    return {x0 - 1, y0 - 1, x1 - x0 + 2, y1 - y0 + 2};
  }

  // Whether `r` (user space of `cr`) reaches into the damage, inside the views that clip.
  bool touchesDamage(cairo_t* cr, const Rect& r) const {
    if (!damage_ && clips_.empty()) return true;
    Rect device = deviceBounds(cr, r);
    if (!clips_.empty() && !intersects(device, clips_.back())) return false;
    if (!damage_) return true;
    for (const Rect& d : *damage_)
      if (intersects(device, d)) return true;
    return false;
  }

  static bool clipsContent(const View& view) {
    // Scroll views always clip their content, as the platform's do.
    return view.clipsToBounds() || dynamic_cast<const ScrollView*>(&view) != nullptr;
  }

  void paint(cairo_t* cr, const View& view, bool place) {
    if (view.isHidden()) return;
    const Rect& f = view.frame();
    double alpha = view.alpha();
    Point shift{0, 0};
    Point scale{1, 1};
    const Animation* push = nullptr;
    if (animations_) {
      for (const auto& [key, a] : view.animations()) {
        double p = a.progress(now_);
        switch (a.kind) {
          case Animation::Kind::Fade:
            alpha = std::clamp(lerp(a.from.x, a.to.x, p), 0.0, 1.0);
            break;
          case Animation::Kind::Translation:
            shift = {shift.x + lerp(a.from.x, a.to.x, p), shift.y + lerp(a.from.y, a.to.y, p)};
            break;
          case Animation::Kind::Scale: {
            // A scale given by one factor scales both ways.
            bool one = a.from.y == 0 && a.to.y == 0;
            scale = {lerp(a.from.x, a.to.x, p),
                     one ? lerp(a.from.x, a.to.x, p) : lerp(a.from.y, a.to.y, p)};
            break;
          }
          case Animation::Kind::Push:
            push = &a;
            break;
        }
      }
    }
    if (alpha <= 0.001 || f.width < 0 || f.height < 0) return;
    cairo_save(cr);
    if (place) cairo_translate(cr, f.x, f.y);
    cairo_translate(cr, shift.x, shift.y);
    if (scale.x != 1 || scale.y != 1) {
      if (std::fabs(scale.x) < 1e-6 || std::fabs(scale.y) < 1e-6) {
        cairo_restore(cr);
        return;
      }
      cairo_translate(cr, f.width / 2, f.height / 2);
      cairo_scale(cr, scale.x, scale.y);
      cairo_translate(cr, -f.width / 2, -f.height / 2);
    }
    // Nothing of a view that clips, or of a translucent one, reaches the damage: leave it out
    // (a translucent one would otherwise cost a layer of its own).
    bool group = alpha < 0.999;
    if ((damage_ || !clips_.empty()) && (clipsContent(view) || group) && !push &&
        !touchesDamage(
            cr, clipsContent(view) ? Rect{0, 0, f.width, f.height} : view.drawnBounds({0, 0}))) {
      cairo_restore(cr);
      return;
    }
    if (group) {
      // The layer need only hold what the view draws: one as large as the window cost a clear
      // and a blend of every pixel of the window for each translucent view.
      Rect d = deviceBounds(cr, view.drawnBounds({0, 0}));
      cairo_matrix_t m;
      cairo_get_matrix(cr, &m);
      cairo_identity_matrix(cr);
      double x0 = std::floor(d.x), y0 = std::floor(d.y);
      cairo_rectangle(cr, x0, y0, std::ceil(d.maxX()) - x0, std::ceil(d.maxY()) - y0);
      cairo_clip(cr);
      cairo_set_matrix(cr, &m);
      cairo_push_group(cr);
    }
    if (push)
      paintPush(cr, view, *push);
    else
      paintBody(cr, view);
    if (group) {
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
  }

  // The old picture slides out while the view's present contents slide in from the side.
  void paintPush(cairo_t* cr, const View& view, const Animation& a) {
    double p = a.progress(now_);
    double w = view.frame().width, h = view.frame().height;
    double dir = a.push_from >= 0 ? 1 : -1;
    // The last frame, when it still showed the old contents, else the picture taken as the push
    // was added.
    const Image* old = nullptr;
    if (renderer_) {
      if (const Renderer::Snapshot* s = renderer_->snapshotFor(&view, a.begin); s && s->picture)
        old = s->picture.get();
    }
    if (!old) old = a.old_picture.get();
    if (old) paintImage(cr, *old, {dir * w * p, 0, w, h});
    cairo_save(cr);
    cairo_translate(cr, -dir * w * (1 - p), 0);
    paintBody(cr, view);
    cairo_restore(cr);
  }

  void paintBody(cairo_t* cr, const View& view) {
    double w = view.frame().width, h = view.frame().height;
    cairo_save(cr);
    // What lies outside a view that clips (the rows of a scroll view out of sight) is left out.
    bool clips = clipsContent(view);
    if (clips) {
      cairo_rectangle(cr, 0, 0, w, h);
      cairo_clip(cr);
      Rect inside = deviceBounds(cr, {0, 0, w, h});
      clips_.push_back(clips_.empty() ? inside : intersection(inside, clips_.back()));
    }
    if (&view == occluder_) hidden_by_occluder_ = false;
    if (!hidden_by_occluder_ && touchesDamage(cr, view.inkRect())) {
      if (!view.backgroundColor().isClear()) {
        setSourceColor(cr, view.backgroundColor());
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_fill(cr);
      }
      paintContent(cr, view, w, h);
    }
    Rect b = view.bounds();
    cairo_translate(cr, -b.x, -b.y);
    for (const auto& child : view.subviews()) paintView(cr, *child);
    cairo_translate(cr, b.x, b.y);
    if (auto* scroll = dynamic_cast<const ScrollView*>(&view); scroll && !hidden_by_occluder_)
      paintIndicators(cr, *scroll);
    if (clips) clips_.pop_back();
    cairo_restore(cr);
  }

  // Light bars with a dark rim, so they show over the dark forms and over light content alike.
  void paintIndicators(cairo_t* cr, const ScrollView& scroll) {
    ScrollView::Indicators bars = scroll.indicatorsAt(now_);
    for (const Rect& r : {bars.vertical, bars.horizontal}) {
      if (r.width <= 0 || r.height <= 0) continue;
      addRoundedRect(cr, r, std::min(r.width, r.height) / 2);
      cairo_set_source_rgba(cr, 1, 1, 1, 0.55);
      cairo_fill_preserve(cr);
      cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
      cairo_set_line_width(cr, 0.5);
      cairo_stroke(cr);
    }
  }

  void paintContent(cairo_t* cr, const View& view, double w, double h) {
    if (auto* label = dynamic_cast<const Label*>(&view)) return paintLabel(cr, *label, w, h);
    if (auto* image = dynamic_cast<const ImageView*>(&view)) {
      if (const auto& picture = image->imageAt(now_)) paintImage(cr, *picture, {0, 0, w, h});
      return;
    }
    if (auto* button = dynamic_cast<const Button*>(&view)) return paintButton(cr, *button, w, h);
    if (auto* field = dynamic_cast<const TextField*>(&view)) return paintField(cr, *field, w, h);
    if (auto* cell = dynamic_cast<const TableViewCell*>(&view)) return paintCell(cr, *cell, w, h);
    if (auto* spinner = dynamic_cast<const ActivityIndicator*>(&view))
      return paintSpinner(cr, *spinner, w, h);
  }

  void paintLabel(cairo_t* cr, const Label& label, double w, double h) {
    if (label.text().empty()) return;
    TextStyle style;
    style.font = {label.font().name, label.effectiveFontSize()};
    style.color = label.textColor();
    style.alignment = label.textAlignment();
    style.shadow_color = label.shadowColor();
    style.shadow_offset = label.shadowOffset();
    style.lines = label.numberOfLines();
    text_->drawText(cr, label.text(), style, {0, 0, w, h});
  }

  void paintButton(cairo_t* cr, const Button& button, double w, double h) {
    // A pressed button darkens its pictures where they are opaque; its title stays as it is.
    bool darken = button.isHighlighted() && (button.backgroundImage() || button.image());
    double picture_alpha = button.isEnabled() ? 1 : 0.55;
    if (darken) cairo_push_group(cr);
    if (const auto& bg = button.backgroundImage()) paintImage(cr, *bg, {0, 0, w, h}, picture_alpha);
    Size is{0, 0};
    const auto& image = button.image();
    if (image) {
      is = image->size();
      // A picture larger than the button is shrunk to fit, keeping its proportions.
      double fit =
          std::min({1.0, is.width > 0 ? w / is.width : 1.0, is.height > 0 ? h / is.height : 1.0});
      is = {is.width * fit, is.height * fit};
    }
    Font title_font = button.titleFontForWidth(std::max(0.0, w - is.width));
    double tw = button.title().empty() ? 0 : text_->measureWidth(button.title(), title_font);
    double content = is.width + tw;
    double x = (w - content) / 2;
    if (image)
      paintImage(cr, *image, {std::max(0.0, x), (h - is.height) / 2, is.width, is.height},
                 picture_alpha);
    if (darken) {
      cairo_pattern_t* pictures = cairo_pop_group(cr);
      cairo_set_source(cr, pictures);
      cairo_paint(cr);
      cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
      cairo_mask(cr, pictures);
      cairo_pattern_destroy(pictures);
    }
    if (tw > 0) {
      TextStyle style;
      style.font = title_font;
      style.color = button.titleColor();
      if (!button.isEnabled()) style.color.a *= 0.45;
      Rect r{x + is.width, 0, tw + 1, h};
      if (content > w) {
        style.alignment = 1;
        r = {is.width, 0, std::max(1.0, w - is.width), h};
      }
      text_->drawText(cr, button.title(), style, r);
    }
  }

  void paintField(cairo_t* cr, const TextField& field, double w, double h) {
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    bool focused = field.isFirstResponder();
    const std::string& text = field.text().empty() ? field.placeholder() : field.text();
    Font font = field.displayFont();
    double tw = field.text().empty() ? 0 : text_->measureWidth(field.text(), font);
    // A text longer than the field scrolls so that its end, where typing goes on, stays visible.
    const double room = TextField::Caret_Room;
    double x = focused && tw > w - room ? w - room - tw : 0;
    if (!text.empty()) {
      TextStyle style;
      style.font = font;
      style.color = field.text().empty() ? kPlaceholder : field.textColor();
      style.truncate = !focused;
      text_->drawText(cr, text, style, {x, 0, focused ? std::max(w, tw + room) : w, h});
    }
    if (focused && field.caretVisibleAt(now_)) {
      double ch = font.size * 1.2;
      setSourceColor(cr, kCaret);
      cairo_rectangle(cr, std::clamp(x + tw + 1, 0.0, std::max(0.0, w - 2)), (h - ch) / 2, 2, ch);
      cairo_fill(cr);
    }
    cairo_restore(cr);
  }

  void paintCell(cairo_t* cr, const TableViewCell& cell, double w, double h) {
    if (cell.isSelected() && cell.selectionStyle() != 0) {
      setSourceColor(cr, kSelectedRow);
      cairo_rectangle(cr, 0, 0, w, h);
      cairo_fill(cr);
    }
    // The separator is one device pixel high, on the row's last pixel row.
    if (auto* table = dynamic_cast<const TableView*>(cell.superview());
        table && table->separatorStyle() == TableView::Separator::SingleLine) {
      double px = 1, py = 1;
      cairo_device_to_user_distance(cr, &px, &py);
      setSourceColor(cr, table->separatorColor());
      cairo_rectangle(cr, TableView::Separator_Inset, h - std::fabs(py),
                      w - TableView::Separator_Inset, std::fabs(py));
      cairo_fill(cr);
    }
    if (cell.showsReorderControl()) {
      // Three grip lines at the right edge, where the finger takes the row.
      cairo_set_source_rgba(cr, 0.55, 0.55, 0.58, 1);
      for (int i = -1; i <= 1; ++i) cairo_rectangle(cr, w - 32, h / 2 + i * 5 - 0.75, 20, 1.5);
      cairo_fill(cr);
    }
  }

  void paintSpinner(cairo_t* cr, const ActivityIndicator& spinner, double w, double h) {
    if (!spinner.isAnimating() && spinner.hidesWhenStopped()) return;
    double size = spinner.large() ? 37 : 20;
    double outer = size / 2, inner = outer * 0.45;
    // Twelve spokes; the brightest one moves on a spoke every twelfth of a second.
    int head =
        spinner.isAnimating()
            ? static_cast<int>(std::floor(std::max(0.0, now_ - spinner.startedAt()) * 12 + 1e-6)) %
                  12
            : 0;
    cairo_save(cr);
    cairo_translate(cr, w / 2, h / 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, size / 10);
    Color c = spinner.color();
    // A light wheel would vanish on the light card of an alert: there it takes the message's
    // colour, as the dark wheel of a light alert.
    if (on_light_card_ && 0.299 * c.r + 0.587 * c.g + 0.114 * c.b > 0.75)
      c = {kMessage.r, kMessage.g, kMessage.b, c.a};
    for (int i = 0; i < 12; ++i) {
      int behind = (head - i + 12) % 12;
      double angle = i * M_PI / 6 - M_PI / 2;
      cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * (1 - behind / 12.0 * 0.8));
      cairo_move_to(cr, std::cos(angle) * inner, std::sin(angle) * inner);
      cairo_line_to(cr, std::cos(angle) * outer, std::sin(angle) * outer);
      cairo_stroke(cr);
    }
    cairo_restore(cr);
  }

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

namespace {
uint64_t next_reader_id = 1;
}  // namespace

Renderer::Renderer(Application& app)
    : app_(app), window_(app.windowShared()), reader_id_(next_reader_id++) {
  PangoTextService::ensureInstalled();
  app.setLayerPainter(&Renderer::pictureOfLayer);
}

Renderer::~Renderer() {
  if (surface_) cairo_surface_destroy(surface_);
}

Renderer& Renderer::forApplication(Application& app) {
  Registry& r = registry();
  // A renderer belongs to one application; a new one at the same address (tests) gets its own.
  if (!r.renderer || r.app != &app || r.window.expired() || r.window.lock() != app.windowShared()) {
    r.renderer = std::make_unique<Renderer>(app);
    r.app = &app;
    r.window = app.windowShared();
  }
  return *r.renderer;
}

int Renderer::pixelWidth() const {
  return surface_ ? cairo_image_surface_get_width(surface_) : 0;
}
int Renderer::pixelHeight() const {
  return surface_ ? cairo_image_surface_get_height(surface_) : 0;
}

bool Renderer::animating() const {
  for (const auto& view : app_.animatedViews())
    if (view->isOnScreen()) return true;
  return false;
}

bool Renderer::needsRedraw() const {
  if (!surface_ || app_.hasDamageFor(reader_id_)) return true;
  Size s = app_.screenSize();
  if (pixelWidth() != static_cast<int>(std::lround(s.width * pixelScale())) ||
      pixelHeight() != static_cast<int>(std::lround(s.height * pixelScale())))
    return true;
  return animating();
}

bool Renderer::update() {
  if (!needsRedraw()) {
    // Nothing changed: the last frame still shows the screen as it is now.
    frame_time_ = app_.loop().now();
    return false;
  }
  DamageRegion damage = app_.takeDamage(reader_id_);
  // A running animation draws somewhere new on every frame, anywhere along its course.
  for (const auto& view : app_.animatedViews()) {
    Rect area;
    if (view->screenArea(area))
      damage.add({area.x - 1, area.y - 1, area.width + 2, area.height + 2});
  }
  paint(damage);
  return true;
}

void Renderer::render() {
  app_.takeDamage(reader_id_);
  DamageRegion all;
  all.addAll();
  paint(all);
}

DamageRegion Renderer::takeUnpresented() {
  DamageRegion taken = std::move(unpresented_);
  unpresented_.clear();
  return taken;
}

const Renderer::Snapshot* Renderer::snapshotFor(const View* view, double begin) const {
  auto it = snapshots_.find(view);
  if (it == snapshots_.end() || it->second.begin != begin || it->second.view.expired())
    return nullptr;
  return &it->second;
}

void Renderer::takePushSnapshots(View& view, double now) {
  if (view.isHidden()) return;
  for (const auto& [key, a] : view.animations()) {
    if (a.kind != Animation::Kind::Push) continue;
    auto it = snapshots_.find(&view);
    if (it != snapshots_.end() && it->second.begin == a.begin && !it->second.view.expired())
      continue;
    Snapshot s;
    s.view = view.weak_from_this();
    s.begin = a.begin;
    // The last frame shows the view as it was before the push only when it was still current
    // just before the push began.
    if (surface_ && frame_time_ >= 0 && frame_time_ <= a.begin + 1e-9 &&
        a.begin - frame_time_ <= kSnapshotFreshness && now >= a.begin) {
      double sc = pixelScale();
      Point o = view.originOnScreen();
      cairo_surface_reference(surface_);
      if (auto frame = Image::fromSurface(surface_, sc))
        s.picture =
            frame->crop({o.x * sc, o.y * sc, view.frame().width * sc, view.frame().height * sc});
    }
    snapshots_[&view] = std::move(s);
  }
  for (const auto& child : view.subviews()) takePushSnapshots(*child, now);
}

void Renderer::paint(const DamageRegion& damage) {
  Size s = app_.screenSize();
  double sc = pixelScale();
  int pw = static_cast<int>(std::lround(s.width * sc)),
      ph = static_cast<int>(std::lround(s.height * sc));
  double now = app_.loop().now();
  bool full = damage.isAll() || !surface_;
  // A turned screen has a new size; the old frame cannot serve as anybody's old picture.
  if (surface_ && (pixelWidth() != pw || pixelHeight() != ph)) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    full = true;
  }
  View& window = *app_.window();
  takePushSnapshots(window, now);
  for (auto it = snapshots_.begin(); it != snapshots_.end();) {
    auto view = it->second.view.lock();
    bool running = false;
    if (view)
      for (const auto& [key, a] : view->animations())
        running |= a.kind == Animation::Kind::Push && a.begin == it->second.begin;
    it = running ? std::next(it) : snapshots_.erase(it);
  }
  if (!surface_) surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph);
  // The damage in whole pixels, rounded outwards.
  last_damage_.clear();
  if (full) {
    last_damage_.add({0, 0, static_cast<double>(pw), static_cast<double>(ph)});
  } else {
    Rect frame{0, 0, static_cast<double>(pw), static_cast<double>(ph)};
    for (const Rect& r : damage.rects()) {
      double x0 = std::floor(r.x * sc), y0 = std::floor(r.y * sc);
      double x1 = std::ceil(r.maxX() * sc), y1 = std::ceil(r.maxY() * sc);
      last_damage_.add(intersection({x0, y0, x1 - x0, y1 - y0}, frame));
    }
  }
  unpresented_.add(last_damage_);
  cairo_t* cr = cairo_create(surface_);
  for (const Rect& r : last_damage_.rects()) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  cairo_clip(cr);
  // What an opaque view covers entirely is neither cleared nor drawn beneath it (the forms'
  // backgrounds lie one over the other).
  const View* occluder = ViewPainter::findOccluder(window, sc, last_damage_.rects());
  if (!occluder) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  cairo_scale(cr, sc, sc);
  if (!last_damage_.empty()) {
    ViewPainter painter(this, now, true, full ? nullptr : &last_damage_.rects());
    painter.setOccluder(occluder);
    painter.paintAtOrigin(cr, window);
  }
  if (AlertView* alert = app_.topAlert(); alert && !last_damage_.empty()) {
    setSourceColor(cr, kDim);
    cairo_paint(cr);
    drawAlert(cr, *alert, now);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface_);
  frame_time_ = now;
  ++frames_;
}

void Renderer::drawAlert(cairo_t* cr, const AlertView& alert, double now) {
  const PangoTextService& text = PangoTextService::ensureInstalled();
  Rect f = app_.alertFrame(alert);
  const double radius = 14;
  double sc = pixelScale();

  // A soft shadow: the card's shape, blurred, a little below it.
  const double margin = 16;
  int sw = static_cast<int>(std::ceil((f.width + 2 * margin) * sc));
  int sh = static_cast<int>(std::ceil((f.height + 2 * margin) * sc));
  cairo_surface_t* shadow = cairo_image_surface_create(CAIRO_FORMAT_A8, sw, sh);
  cairo_t* sc_cr = cairo_create(shadow);
  cairo_scale(sc_cr, sc, sc);
  addRoundedRect(sc_cr, {margin, margin, f.width, f.height}, radius);
  cairo_set_source_rgba(sc_cr, 0, 0, 0, 1);
  cairo_fill(sc_cr);
  cairo_destroy(sc_cr);
  blurSurface(shadow, 6 * sc);
  cairo_save(cr);
  cairo_translate(cr, f.x - margin, f.y - margin + 4);
  cairo_scale(cr, 1 / sc, 1 / sc);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_mask_surface(cr, shadow, 0, 0);
  cairo_restore(cr);
  cairo_surface_destroy(shadow);

  addRoundedRect(cr, f, radius);
  setSourceColor(cr, kCard);
  cairo_fill(cr);

  int n = static_cast<int>(alert.buttonTitles().size());
  double buttons_top = f.maxY() - 10;
  for (int i = 0; i < n; ++i)
    buttons_top = std::min(buttons_top, app_.alertButtonFrame(alert, i).y);

  const double inset = 18;
  double width = f.width - 2 * inset;
  double y = f.y + 18;
  if (!alert.title().empty()) {
    Font tf{"Helvetica-Bold", 17};
    double th = std::min(text.measure(alert.title(), tf, width).height, 2 * tf.size * 1.25);
    TextStyle st;
    st.font = tf;
    st.color = kTitle;
    st.alignment = 1;
    st.lines = 2;
    st.centre_vertically = false;
    text.drawText(cr, alert.title(), st, {f.x + inset, y, width, th});
    y += th + 6;
  }
  if (!alert.message().empty()) {
    // The message takes the room above the buttons; a long one is set smaller, then cut.
    double room = std::max(10.0, buttons_top - 12 - y);
    Font mf{"Helvetica", 14};
    while (mf.size > 11 && text.measure(alert.message(), mf, width).height > room) mf.size -= 1;
    TextStyle st;
    st.font = mf;
    st.color = kMessage;
    st.alignment = 1;
    st.lines = 0;
    st.centre_vertically = text.measure(alert.message(), mf, width).height < room;
    text.drawText(cr, alert.message(), st, {f.x + inset, y, width, room});
  }
  // What the alert holds (a spinner under its message) in the card's coordinates.
  if (!alert.subviews().empty()) {
    cairo_save(cr);
    addRoundedRect(cr, f, radius);
    cairo_clip(cr);
    cairo_translate(cr, f.x, f.y);
    ViewPainter painter(this, now, true);
    painter.setOnLightCard(true);
    for (const auto& child : alert.subviews()) painter.paintView(cr, *child);
    cairo_restore(cr);
  }
  for (int i = 0; i < n; ++i) {
    Rect b = app_.alertButtonFrame(alert, i);
    // Of one or two buttons side by side the last is the one the question leads to (or the
    // only one of a message); a stack of choices has no favourite.
    bool primary = i == alert.defaultButtonIndex();
    addRoundedRect(cr, b, 10);
    setSourceColor(cr, primary ? kPrimary : kButton);
    cairo_fill(cr);
    if (i == app_.heldAlertButton()) {  // the finger is on it: darker while held
      addRoundedRect(cr, b, 10);
      cairo_set_source_rgba(cr, 0, 0, 0, 0.2);
      cairo_fill(cr);
    }
    TextStyle st;
    st.font = {primary || i == alert.cancelButtonIndex() ? "Helvetica-Bold" : "Helvetica", 16};
    st.color = primary ? Color::white() : kButtonText;
    st.alignment = 1;
    text.drawText(cr, alert.buttonTitles()[static_cast<size_t>(i)], st,
                  {b.x + 6, b.y, b.width - 12, b.height});
  }
}

void Renderer::drawLayer(cairo_t* cr, const View& view, double now) {
  ViewPainter(nullptr, now, false).paintAtOrigin(cr, view);
}

std::shared_ptr<Image> Renderer::pictureOfLayer(const View& view, double scale, double now) {
  int pw = static_cast<int>(std::lround(view.frame().width * scale));
  int ph = static_cast<int>(std::lround(view.frame().height * scale));
  if (pw <= 0 || ph <= 0 || !(scale > 0)) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  drawLayer(cr, view, now);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return Image::fromSurface(surface, scale);
}

std::vector<uint8_t> Renderer::pngData() const {
  std::vector<uint8_t> out;
  if (!surface_) return out;
  if (cairo_surface_write_to_png_stream(surface_, appendBytes, &out) != CAIRO_STATUS_SUCCESS)
    out.clear();
  return out;
}

bool writeScreenshot(Application& app, const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "screenshot: no file name";
    return false;
  }
  Renderer& renderer = Renderer::forApplication(app);
  renderer.render();
  std::vector<uint8_t> png = renderer.pngData();
  if (png.empty()) {
    error = "screenshot: the picture could not be encoded";
    return false;
  }
  // Written beside the target and renamed, so a reader never sees half a picture.
  std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out.good()) {
      out.close();
      std::remove(temp.c_str());
      error = "screenshot: cannot write " + path;
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    error = "screenshot: cannot write " + path;
    return false;
  }
  return true;
}

bool writeScreenshot(Application& app, const std::string& path) {
  std::string error;
  return writeScreenshot(app, path, error);
}

}  // namespace platform
