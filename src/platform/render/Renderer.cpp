// Draws an application's screen into a Cairo image surface.
#include "platform/render/Renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "platform/render/CairoDrawing.h"
#include "platform/render/PangoTextService.h"
#include "platform/render/ViewPainter.h"

namespace platform {

namespace {

// How long after the last frame that was known to be current a push may start and still find
// the old picture of its view in that frame.
constexpr double kSnapshotFreshness = 0.1;

// The look of alerts: a light card with a soft shadow over a dimmed screen.
const Color kDim{0, 0, 0, 0.45};
const Color kCard{0.98, 0.98, 0.99, 1};
const Color kTitle{0.09, 0.09, 0.11, 1};
constexpr Color kMessage = ViewPainter::kMessage;
const Color kButton{0.91, 0.92, 0.94, 1};
const Color kButtonText{0.0, 0.39, 0.86, 1};
const Color kPrimary{0.0, 0.45, 0.95, 1};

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
