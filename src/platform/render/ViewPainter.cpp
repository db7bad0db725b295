// Draws a view tree by its classes into a Cairo context.
#include "platform/render/ViewPainter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ActivityIndicator.h"
#include "platform/Button.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/ScrollView.h"
#include "platform/TableView.h"
#include "platform/TextField.h"
#include "platform/render/CairoDrawing.h"
#include "platform/render/PangoTextService.h"
#include "platform/render/Renderer.h"

namespace platform {

namespace {

const Color kCaret{0.16, 0.42, 0.96, 1};
const Color kPlaceholder{0.7, 0.7, 0.72, 1};
const Color kSelectedRow{0.82, 0.85, 0.9, 1};

double lerp(double a, double b, double p) {
  return a + (b - a) * p;
}

}  // namespace

ViewPainter::ViewPainter(const Renderer* renderer, double now, bool animations,
                         const std::vector<Rect>* damage)
    : renderer_(renderer), now_(now), animations_(animations), damage_(damage) {
  text_ = &PangoTextService::ensureInstalled();
}

const View* ViewPainter::findOccluder(const View& root, double scale,
                                      const std::vector<Rect>& cover) {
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
        visit(*child, {origin.x - b.x + child->frame().x, origin.y - b.y + child->frame().y}, clip);
    }
  } walk{scale, cover, found};
  walk.visit(root, {0, 0}, {-1e300, -1e300, 2e300, 2e300});
  return found;
}

void ViewPainter::setOccluder(const View* occluder) {
  occluder_ = occluder;
  hidden_by_occluder_ = occluder != nullptr;
}

// The device rectangle that holds `r` (user space of `cr`), a pixel more on each side.
Rect ViewPainter::deviceBounds(cairo_t* cr, const Rect& r) {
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
bool ViewPainter::touchesDamage(cairo_t* cr, const Rect& r) const {
  if (!damage_ && clips_.empty()) return true;
  Rect device = deviceBounds(cr, r);
  if (!clips_.empty() && !intersects(device, clips_.back())) return false;
  if (!damage_) return true;
  for (const Rect& d : *damage_)
    if (intersects(device, d)) return true;
  return false;
}

bool ViewPainter::clipsContent(const View& view) {
  // Scroll views always clip their content, as the platform's do.
  return view.clipsToBounds() || dynamic_cast<const ScrollView*>(&view) != nullptr;
}

void ViewPainter::paint(cairo_t* cr, const View& view, bool place) {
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
void ViewPainter::paintPush(cairo_t* cr, const View& view, const Animation& a) {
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

void ViewPainter::paintBody(cairo_t* cr, const View& view) {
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
void ViewPainter::paintIndicators(cairo_t* cr, const ScrollView& scroll) {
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

void ViewPainter::paintContent(cairo_t* cr, const View& view, double w, double h) {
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

void ViewPainter::paintLabel(cairo_t* cr, const Label& label, double w, double h) {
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

void ViewPainter::paintButton(cairo_t* cr, const Button& button, double w, double h) {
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

void ViewPainter::paintField(cairo_t* cr, const TextField& field, double w, double h) {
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

void ViewPainter::paintCell(cairo_t* cr, const TableViewCell& cell, double w, double h) {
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

void ViewPainter::paintSpinner(cairo_t* cr, const ActivityIndicator& spinner, double w, double h) {
  if (!spinner.isAnimating() && spinner.hidesWhenStopped()) return;
  double size = spinner.large() ? 37 : 20;
  double outer = size / 2, inner = outer * 0.45;
  // Twelve spokes; the brightest one moves on a spoke every twelfth of a second.
  int head =
      spinner.isAnimating()
          ? static_cast<int>(std::floor(std::max(0.0, now_ - spinner.startedAt()) * 12 + 1e-6)) % 12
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

}  // namespace platform
