// Asset generator: renders every bundled picture of Cirrodyne at scale 1 and scale 2 with Cairo.
//
// Flags and weather pictures come from SVG sources rendered with librsvg; everything else is drawn
// here in one visual style. Built and run by tools/assets/generate, never by the main build.
//
// Usage: asset-generator FLAG_SVG_DIR WEATHER_SVG_DIR OUTPUT_DIR [ICON_DIR]
// ICON_DIR receives the desktop's hicolor icon theme files of the application icon.

#include <cairo-svg.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Draws a fixed set of PNG pictures, plus one SVG icon when an icon directory is given, and stops
// at the first error. main stores the directories in the globals below, then runs one function per
// group of pictures. These hand drawing callbacks to emit or emit_exact, which rasterise them
// through render and save them through write_surface. Callbacks work in unscaled points and may
// run several times, because with_shadow renders its callback twice for each scale. Weather
// pictures take a longer path: compose merges source icons into one SVG, ink_box measures it and
// place_icon fits it. Failures travel as exceptions to main.
std::string flag_dir;
std::string weather_dir;
// The directory has to exist before the run: write_surface opens files in it and creates no
// folders, unlike desktop_icons, which makes its own.
std::string out_dir;
// Counts files, not pictures, so one emit call adds 2. desktop_icons writes without write_surface
// and raises the count itself.
int written = 0;

using Draw = std::function<void(cairo_t*, double w, double h)>;

// ---------------------------------------------------------------------------------------------
// Palette: one set of colours for every picture.

struct Rgba {
  // Components run from 0 to 1 and are not premultiplied; cairo does that when it takes the source
  // or the gradient stop.
  double r, g, b, a;
};

constexpr Rgba Sky_Top{0.035, 0.086, 0.20, 1};
constexpr Rgba Sky_Mid{0.075, 0.19, 0.38, 1};
constexpr Rgba Sky_Bottom{0.16, 0.34, 0.58, 1};
constexpr Rgba Glass{0.04, 0.10, 0.24, 0.46};
// Opaque on purpose: it goes under a glass panel to hide whatever lies behind the picture.
constexpr Rgba Block_Ground{0.05, 0.11, 0.25, 1};
constexpr Rgba Glass_Light{0.55, 0.70, 0.95, 0.16};
constexpr Rgba Edge{1, 1, 1, 0.22};
constexpr Rgba Amber{1.0, 0.71, 0.18, 1};
constexpr Rgba Amber_Deep{0.96, 0.52, 0.05, 1};
constexpr Rgba Cyan{0.31, 0.76, 0.97, 1};
constexpr Rgba Cyan_Deep{0.09, 0.45, 0.85, 1};
constexpr Rgba White{1, 1, 1, 1};

// alpha_scale multiplies the colour's own alpha and may exceed 1. cairo clamps the product, so a
// strong factor ends at fully opaque rather than failing.
void set(cairo_t* cr, Rgba c, double alpha_scale = 1) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha_scale);
}

// `at` is the position along the gradient from 0 to 1. As in set, the scaled alpha may pass 1 and
// is then clamped by cairo.
void stop(cairo_pattern_t* p, double at, Rgba c, double alpha_scale = 1) {
  cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, c.a * alpha_scale);
}

// ---------------------------------------------------------------------------------------------
// Output.

void write_surface(cairo_surface_t* s, const std::string& name) {
  // The name is appended to the output directory as it stands, so it must carry its extension and
  // any @2x mark already. The surface stays the caller's to destroy.
  std::string path = out_dir + "/" + name;
  if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write " + path);
  ++written;
}

// Runs the callback on a new transparent ARGB surface and returns that surface, which the caller
// must destroy. The callback sees w and h in points while the context carries the scale: a 40 x 40
// button at scale 2 gets an 80 x 80 pixel surface but still draws with its centre at 20, 20.
cairo_surface_t* render(double w, double h, double scale, const Draw& draw) {
  int pw = static_cast<int>(std::lround(w * scale));
  int ph = static_cast<int>(std::lround(h * scale));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, scale, scale);
  draw(cr, w, h);
  cairo_destroy(cr);
  // Pending drawing must reach the pixel memory first, because blur reads and changes that memory
  // directly.
  cairo_surface_flush(s);
  return s;
}

// Writes Name.png at w x h pixels and Name@2x.png at twice that.
void emit(const std::string& name, double w, double h, const Draw& draw) {
  std::string stem = name.substr(0, name.size() - 4);
  // The callback is drawn anew for each scale instead of enlarging the first bitmap, which keeps
  // edges and text sharp at scale 2.
  for (int scale : {1, 2}) {
    cairo_surface_t* s = render(w, h, scale, draw);
    write_surface(s, scale == 1 ? name : stem + "@2x.png");
    cairo_surface_destroy(s);
  }
}

// Writes one file whose name already fixes its scale (for example "Back-568h@2x.png").
void emit_exact(const std::string& name, double w, double h, double scale, const Draw& draw) {
  // w and h are still points: 320 x 568 at scale 2 writes a file of 640 x 1136 pixels.
  cairo_surface_t* s = render(w, h, scale, draw);
  write_surface(s, name);
  cairo_surface_destroy(s);
}

// ---------------------------------------------------------------------------------------------
// Drawing helpers.

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // A radius larger than half the shorter side would make the corner arcs overlap, so it is cut
  // down: a 5 x 12 bar takes at most 2.5.
  r = std::min({r, w / 2, h / 2});
  // Starts a separate subpath without clearing the path. Callers can therefore collect several
  // shapes and fill them together, and the first arc is not joined by a line to an earlier current
  // point.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Rounded rectangle with separate radii for the left and the right corners.
void rounded_rect_lr(cairo_t* cr, double x, double y, double w, double h, double rl, double rr) {
  // Unlike rounded_rect this does not limit the radii, so the caller must keep them within half
  // the height and let both fit into the width. The outline runs clockwise from the top right
  // corner.
  cairo_new_sub_path(cr);
  if (rr > 0) {
    cairo_arc(cr, x + w - rr, y + rr, rr, -M_PI / 2, 0);
    cairo_arc(cr, x + w - rr, y + h - rr, rr, 0, M_PI / 2);
  } else {
    // After the new subpath there is no current point, so this first line_to acts as a move_to and
    // the corner becomes square.
    cairo_line_to(cr, x + w, y);
    cairo_line_to(cr, x + w, y + h);
  }
  if (rl > 0) {
    cairo_arc(cr, x + rl, y + h - rl, rl, M_PI / 2, M_PI);
    cairo_arc(cr, x + rl, y + rl, rl, M_PI, 3 * M_PI / 2);
  } else {
    cairo_line_to(cr, x, y + h);
    cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
}

// Three box-blur passes approximate a Gaussian; works on premultiplied ARGB in place.
void blur(cairo_surface_t* s, int radius) {
  // Radius 0 would leave the pixels as they are, and a negative one would break the window size
  // below, so both return at once.
  if (radius < 1) return;
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s);
  int h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  // Holds an untouched copy of one row or column with four channels per pixel. The pass writes its
  // result over the pixels it reads, so the window sums have to come from this copy. Sized for the
  // longer side, it serves both directions.
  std::vector<int> line(static_cast<size_t>(std::max(w, h)) * 4);
  auto pass = [&](bool horizontal) {
    int n = horizontal ? w : h;
    int lines = horizontal ? h : w;
    for (int l = 0; l < lines; ++l) {
      // Lets the same loop walk along a row or down a column: i moves along the line and l selects
      // the line.
      auto px = [&](int i) -> unsigned char* {
        return horizontal ? data + l * stride + i * 4 : data + i * stride + l * 4;
      };
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c) line[static_cast<size_t>(i * 4 + c)] = px(i)[c];
      for (int c = 0; c < 4; ++c) {
        // The sum is first filled for the window around pixel 0. Positions outside the picture
        // count as transparent, so shapes that touch the border fade there instead of smearing
        // their edge colour.
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
          sum += (i >= 0 && i < n) ? line[static_cast<size_t>(i * 4 + c)] : 0;
        for (int i = 0; i < n; ++i) {
          // The divisor is the full window even at the border. With radius 2 a single pixel of 255
          // becomes 51 on five neighbouring pixels in one pass. Averaging the four channels alike
          // is correct because the colours are premultiplied by alpha.
          px(i)[c] = static_cast<unsigned char>(sum / (2 * radius + 1));
          int add = i + radius + 1;
          int sub = i - radius;
          // Moves the window one pixel on by adding the value that enters and removing the one
          // that leaves. The cost per pixel therefore does not grow with the radius.
          if (add < n) sum += line[static_cast<size_t>(add * 4 + c)];
          if (sub >= 0) sum -= line[static_cast<size_t>(sub * 4 + c)];
        }
      }
    }
  };
  for (int k = 0; k < 3; ++k) {
    pass(true);
    pass(false);
  }
  // Tells cairo that the memory was changed behind its back; without it, later drawing could use
  // stale contents.
  cairo_surface_mark_dirty(s);
}

// Draws `draw` with a soft shadow of the given colour, blur (points) and offset.
void with_shadow(cairo_t* cr, double w, double h, double blur_pt, double dx, double dy, Rgba shadow,
                 const Draw& draw) {
  // Reads the context's scale so that the two layers are rendered at device resolution. Only m.xx
  // is used, so the context must be scaled evenly and not rotated.
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  double scale = m.xx;
  // The callback runs twice, once for the sharp picture and once for the copy that is blurred, so
  // it must draw the same thing each time. Both layers are w x h in size, and anything outside
  // that area is lost; drawings need to leave a margin for the shadow.
  cairo_surface_t* layer = render(w, h, scale, draw);
  cairo_surface_t* shade = render(w, h, scale, draw);
  // Converts points to a pixel radius, so the shadow looks alike at both scales: a blur of 3 gives
  // radius 2 at scale 1 and radius 4 at scale 2.
  blur(shade, static_cast<int>(std::lround(blur_pt * scale / 1.7)));
  cairo_save(cr);
  // The layers already hold device pixels. Painting them under the old scale would enlarge them
  // again, so the matrix is reset and only its translation is kept.
  cairo_identity_matrix(cr);
  cairo_translate(cr, m.x0, m.y0);
  set(cr, shadow);
  // Only the alpha of the blurred copy counts here: the shadow colour is painted through it. The
  // offsets are multiplied by the scale because the context now works in pixels.
  cairo_mask_surface(cr, shade, dx * scale, dy * scale);
  // The sharp layer goes on last so that it covers the shadow beneath it.
  cairo_set_source_surface(cr, layer, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(layer);
  cairo_surface_destroy(shade);
}

// The glass panel: translucent navy with a light top sheen and a thin light edge.
void glass_panel(cairo_t* cr, double x, double y, double w, double h, double r, double strength = 1,
                 Rgba tint = Glass) {
  // The half-point inset puts the 1-point edge line on whole pixels at scale 1 instead of
  // spreading it over two. Tint, sheen and edge share this one path, so the fills preserve it and
  // the final stroke uses it up. `strength` scales the alpha of the three together.
  rounded_rect(cr, x + 0.5, y + 0.5, w - 1, h - 1, r);
  set(cr, tint, strength);
  cairo_fill_preserve(cr);
  cairo_pattern_t* sheen = cairo_pattern_create_linear(0, y, 0, y + h);
  stop(sheen, 0, {1, 1, 1, 0.14 * strength});
  stop(sheen, 0.45, {1, 1, 1, 0.04 * strength});
  stop(sheen, 1, {1, 1, 1, 0.0});
  cairo_set_source(cr, sheen);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(sheen);
  cairo_pattern_t* edge = cairo_pattern_create_linear(0, y, 0, y + h);
  // The edge is brighter at the top than at the bottom: at strength 1 its alpha falls from 0.22 x
  // 1.3 = 0.286 to 0.22 x 0.45 = 0.099.
  stop(edge, 0, Edge, 1.3 * strength);
  stop(edge, 1, Edge, 0.45 * strength);
  cairo_set_source(cr, edge);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// A glossy "on" fill in the accent colour.
void accent_fill(cairo_t* cr, double y, double h, Rgba top, Rgba bottom) {
  // Works on the path the caller has already built; y and h only place the gradients and should
  // match the shape's top and height. The closing stroke consumes the path, so a caller that needs
  // the shape again has to build it anew.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  stop(p, 0, top);
  stop(p, 1, bottom);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  cairo_pattern_t* sheen = cairo_pattern_create_linear(0, y, 0, y + h);
  stop(sheen, 0, {1, 1, 1, 0.32});
  stop(sheen, 0.6, {1, 1, 1, 0.04});
  stop(sheen, 1, {1, 1, 1, 0});
  cairo_set_source(cr, sheen);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(sheen);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.45);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// Covers the whole w x h area with an opaque vertical gradient, so it has to come before anything
// else in a background.
void sky(cairo_t* cr, double w, double h) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
  stop(p, 0, Sky_Top);
  stop(p, 0.55, Sky_Mid);
  stop(p, 1, Sky_Bottom);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // A faint light from the upper left keeps large areas from looking flat.
  cairo_pattern_t* glow =
      cairo_pattern_create_radial(w * 0.15, h * 0.05, 0, w * 0.15, h * 0.05, std::max(w, h) * 0.8);
  stop(glow, 0, {0.45, 0.65, 1.0, 0.22});
  stop(glow, 1, {0.45, 0.65, 1.0, 0});
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_set_source(cr, glow);
  cairo_fill(cr);
  cairo_pattern_destroy(glow);
}

// A few faint stars near the top; placed by a fixed sequence so every run draws the same sky.
void stars(cairo_t* cr, double w, double h, int count) {
  // The seed starts afresh in each call, which also gives the scale 1 and scale 2 files the same
  // stars.
  unsigned seed = 12345;
  auto next = [&]() {
    // Unsigned arithmetic wraps around by definition, and the sequence depends on that.
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly, so bits 8 to 23 are taken. The result lies
    // between 0 and 1, both included.
    return static_cast<double>((seed >> 8) & 0xFFFF) / 65535.0;
  };
  for (int i = 0; i < count; ++i) {
    double x = next() * w;
    // The power crowds the stars towards the top: a draw of 0.5 lands at about 0.29 of the height.
    // Each star takes four numbers in a fixed order, so adding or moving a next() call rearranges
    // the whole sky.
    double y = std::pow(next(), 1.8) * h;
    double r = 0.3 + next() * 0.6;
    // The last factor dims a star with its depth, down to nothing at y = h, so the star field has
    // no visible lower border.
    double a = (0.15 + next() * 0.45) * (1 - y / h);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 1, 1, a);
    cairo_fill(cr);
  }
}

// Centres by the advance width, which includes the space around the glyphs, and takes y as the
// baseline rather than the middle. glyph_picture centres on the ink instead.
void text_centered(cairo_t* cr, const std::string& text, double cx, double baseline, double size,
                   bool bold, Rgba colour) {
  cairo_select_font_face(cr, "Nimbus Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  cairo_move_to(cr, cx - e.x_advance / 2, baseline);
  set(cr, colour);
  cairo_show_text(cr, text.c_str());
}

// ---------------------------------------------------------------------------------------------
// SVG sources.

std::string read_text(const std::string& path) {
  // Reads the file whole and without newline conversion. A file that cannot be opened throws, with
  // its path in the message.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Parses the text and passes ownership of the handle to the caller, who releases it with
// g_object_unref. The result is never null, since a parse failure throws.
RsvgHandle* svg_handle(const std::string& svg) {
  GError* err = nullptr;
  RsvgHandle* h =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &err);
  if (!h) {
    // The message must be copied before g_error_free releases the memory it lives in.
    std::string msg = err ? err->message : "unknown error";
    if (err) g_error_free(err);
    throw std::runtime_error("bad SVG: " + msg);
  }
  return h;
}

// Draws the document fitted into the rectangle x, y, w, h of the current user space. The text is
// parsed on each call, and the handle is released on the error path as well.
void render_svg(cairo_t* cr, const std::string& svg, double x, double y, double w, double h) {
  RsvgHandle* handle = svg_handle(svg);
  RsvgRectangle viewport{x, y, w, h};
  GError* err = nullptr;
  if (!rsvg_handle_render_document(handle, cr, &viewport, &err)) {
    std::string msg = err ? err->message : "unknown error";
    if (err) g_error_free(err);
    g_object_unref(handle);
    throw std::runtime_error("cannot render SVG: " + msg);
  }
  g_object_unref(handle);
}

// One source icon split into its definitions and its top-level drawing elements, with every id
// given a prefix so that several icons can share one composed document.
struct SvgParts {
  // Holds the contents of the defs elements without their tags, so that compose can join those of
  // several icons inside a single defs element.
  std::string defs;
  std::vector<std::string> elements;
};

// Replaces from left to right and returns the changed copy. `from` must not be empty, since an
// empty string is found at any position and the search would not end.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Continues behind the inserted text. The replacement for id=" contains id=" itself, so
    // searching it again would loop forever.
    pos += to.size();
  }
  return s;
}

// Works on plain text: each match is cut from the tag's start to the next "/>". It relies on
// animation elements that close themselves.
std::string strip_animation(std::string s) {
  // Animations are static here: the first frame is the picture.
  for (const char* tag : {"<animateTransform", "<animate"}) {
    size_t pos;
    // The search matches a prefix, so the shorter tag also removes other elements whose names
    // begin with it, such as animateMotion. It starts from the beginning after each cut, which is
    // simple and fast enough for small icons.
    while ((pos = s.find(tag)) != std::string::npos) {
      size_t end = s.find("/>", pos);
      if (end == std::string::npos) throw std::runtime_error("unterminated animation element");
      s.erase(pos, end + 2 - pos);
    }
  }
  return s;
}

// Strips the animations, cuts away the outer svg tags, prefixes the ids and then splits what is
// left into top-level elements. It is a text scan and no XML parser: comments in the body, or a
// ">" inside an attribute value, would upset the tag counting, so the sources must have neither.
SvgParts split_svg(const std::string& file, const std::string& prefix) {
  std::string s = strip_animation(read_text(file));
  size_t open = s.find("<svg");
  size_t body = s.find('>', open);
  // Searched from the end so that the outermost closing tag is found even if the document nests
  // another svg element.
  size_t close = s.rfind("</svg>");
  if (open == std::string::npos || body == std::string::npos || close == std::string::npos)
    throw std::runtime_error("not an SVG document: " + file);
  s = s.substr(body + 1, close - body - 1);
  // Definitions and references must change together or gradients and clips lose their targets.
  // With prefix "l0_", id="a" becomes id="l0_a" and url(#a) becomes url(#l0_a).
  s = replace_all(s, "id=\"", "id=\"" + prefix);
  s = replace_all(s, "url(#", "url(#" + prefix);
  // Also catches xlink:href, whose last part is the same text.
  s = replace_all(s, "href=\"#", "href=\"#" + prefix);
  SvgParts parts;
  size_t i = 0;
  while (i < s.size()) {
    size_t start = s.find('<', i);
    if (start == std::string::npos) break;
    // Walk to the end of this top-level element, counting nested tags.
    int depth = 0;
    // j stands on the "<" of the tag being read. For <g><path/></g> the depth goes 1, 1, 0 and the
    // whole group is one element; a lone <path/> leaves the depth at 0 and ends after one round.
    size_t j = start;
    do {
      size_t gt = s.find('>', j);
      if (gt == std::string::npos) throw std::runtime_error("unterminated tag in " + file);
      bool closing = s[j + 1] == '/';
      bool self_closing = s[gt - 1] == '/';
      if (closing)
        --depth;
      else if (!self_closing)
        ++depth;
      j = gt + 1;
      // Inside an element, skip the text up to the next tag. At depth 0, j stays just behind the
      // closing ">", which is where the element ends.
      if (depth > 0) j = s.find('<', j);
    } while (depth > 0 && j != std::string::npos);
    std::string element = s.substr(start, j - start);
    // Definitions are gathered apart and take no place in `elements`, so the indices in
    // Layer::pick count drawing elements only.
    if (element.rfind("<defs", 0) == 0) {
      size_t a = element.find('>') + 1;
      size_t b = element.rfind("</defs>");
      parts.defs += element.substr(a, b - a);
    } else {
      parts.elements.push_back(element);
    }
    // Text between top-level elements is dropped, because the next round searches for the next
    // "<".
    i = j;
  }
  return parts;
}

// One layer of a composed weather picture, in the 64 x 64 space of the source icons.
struct Layer {
  std::string icon;       // source file name without ".svg", or "" for raw SVG
  std::string transform;  // SVG transform, may be empty
  double opacity = 1;
  // Indices start at 0 and follow the order in the source file. One past the end matches nothing
  // and raises no error.
  std::vector<int> pick;                        // element indices to keep; empty keeps all
  std::string raw;                              // raw SVG elements for a layer drawn here
  std::map<std::string, std::string> recolour;  // colour replacements
};

// Builds one 64 x 64 document with a group per layer. Later layers lie on top of earlier ones, and
// the definitions of the source icons are gathered at the front.
std::string compose(const std::vector<Layer>& layers) {
  std::string defs, body;
  int n = 0;
  for (const Layer& l : layers) {
    // Each layer gets its own prefix, so the same icon can be used twice in one picture without
    // its ids colliding: the first layer has l0_, the second l1_.
    std::string prefix = "l" + std::to_string(n++) + "_";
    std::string content;
    if (!l.icon.empty()) {
      SvgParts p = split_svg(weather_dir + "/" + l.icon + ".svg", prefix);
      defs += p.defs;
      for (size_t i = 0; i < p.elements.size(); ++i)
        if (l.pick.empty() ||
            std::find(l.pick.begin(), l.pick.end(), static_cast<int>(i)) != l.pick.end())
          content += p.elements[i];
    }
    // Raw elements follow the icon's within the same group. Their ids receive no prefix, so they
    // have to be unique in the document by themselves.
    content += l.raw;
    // A plain text replacement over the layer's elements. Colours inside an icon's defs, such as
    // gradient stops, have already been moved to the shared definitions and stay as they were.
    for (const auto& [from, to] : l.recolour) content = replace_all(content, from, to);
    body += "<g";
    if (!l.transform.empty()) body += " transform=\"" + l.transform + "\"";
    // Set on the group, so overlapping elements of a layer fade as one picture and do not show
    // through each other.
    if (l.opacity < 1) body += " opacity=\"" + std::to_string(l.opacity) + "\"";
    body += ">" + content + "</g>";
  }
  // The xlink namespace has to be declared here because the elements were cut out of the root tags
  // that declared it for them.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "viewBox=\"0 0 64 64\" width=\"64\" height=\"64\"><defs>" +
         defs + "</defs>" + body + "</svg>";
}

// Edges in the units of the 64 x 64 icon space, with x1 and y1 just past the last visible pixel,
// so that x1 - x0 is the width.
struct Box {
  double x0, y0, x1, y1;
};

// Bounding box of the visible pixels of a 64 x 64 document, in its own units.
Box ink_box(const std::string& svg) {
  // Renders 8 pixels per unit, which makes the result exact to an eighth of a unit on a 512 x 512
  // surface.
  const int k = 8;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64 * k, 64 * k);
  cairo_t* cr = cairo_create(s);
  render_svg(cr, svg, 0, 0, 64 * k, 64 * k);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  int stride = cairo_image_surface_get_stride(s);
  // The loop tests byte 3 of each pixel, which is the alpha on a little-endian machine. The
  // threshold of 10 out of 255 ignores the faint fringe of antialiasing and soft gradients.
  unsigned char* d = cairo_image_surface_get_data(s);
  // The start values are reversed on purpose: any visible pixel replaces them, and an x1 still at
  // -1 afterwards means that nothing was drawn.
  int x0 = 64 * k, y0 = 64 * k, x1 = -1, y1 = -1;
  for (int y = 0; y < 64 * k; ++y)
    for (int x = 0; x < 64 * k; ++x)
      if (d[y * stride + x * 4 + 3] > 10) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  cairo_surface_destroy(s);
  if (x1 < 0) throw std::runtime_error("empty weather picture");
  // The 1 is added because the last pixel has a width too: ink in columns 80 to 399 gives 10 to
  // 50, a width of 40 units.
  return {x0 / double(k), y0 / double(k), (x1 + 1) / double(k), (y1 + 1) / double(k)};
}

// Places a composed icon in a w x h picture: one common scale for all pictures of a size, so a
// cloud is the same size everywhere; larger compositions shrink to fit, and the ink is centred.
void place_icon(cairo_t* cr, const std::string& svg, const Box& ink, double w, double h,
                double unit, double margin) {
  // Both sizes are divisors on the next line, so the ink must not be empty; ink_box ensures that
  // by throwing for an empty picture.
  double iw = ink.x1 - ink.x0, ih = ink.y1 - ink.y0;
  // `unit` is the wished scale, and the other two are the largest that fit between the margins. In
  // a big picture (124 wide, margin 5, unit 2.25), ink 40 wide could grow to 2.85 and stays at
  // 2.25, while ink 60 wide shrinks to 1.9.
  double u = std::min({unit, (w - 2 * margin) / iw, (h - 2 * margin) / ih});
  double cx = (ink.x0 + ink.x1) / 2, cy = (ink.y0 + ink.y1) / 2;
  // Moves the whole 64-unit square so that the ink's centre meets the picture's centre. With cx =
  // 32, u = 2.25 and w = 124 the square starts at -10, and -10 + 32 x 2.25 = 62, the middle.
  render_svg(cr, svg, w / 2 - cx * u, h / 2 - cy * u, 64 * u, 64 * u);
}

// ---------------------------------------------------------------------------------------------
// Weather pictures.

const std::string Small_Cloud = "translate(47 44) scale(.5) translate(-34.5 -34)";

// Maps a picture name to its layers, listed from bottom to top. SVG transforms apply from right to
// left: Small_Cloud moves the point (34.5, 34) to the origin, halves the drawing and puts that
// point at (47, 44). The pick lists depend on the element order in the source files, so they need
// checking whenever an icon is replaced.
std::vector<Layer> weather_layers(const std::string& name) {
  // Leaves out element 0 of the rain and snow icons, because the pictures that use this list
  // already have a cloud from the layer beneath.
  const std::vector<int> drops{1, 2, 3};
  // Two wave lines that bring their own gradient. It is laid out in user space from y 50 to 60, so
  // both lines take their colour from one common run. Each "t7 0" continues the curve with a
  // mirrored control point, which makes crests and troughs alternate; the upper line has five such
  // arcs and runs from x 15 to 50.
  const std::string waves =
      "<defs><linearGradient id=\"wv\" x1=\"0\" x2=\"0\" y1=\"50\" y2=\"60\" "
      "gradientUnits=\"userSpaceOnUse\"><stop offset=\"0\" stop-color=\"#4286ee\"/>"
      "<stop offset=\"1\" stop-color=\"#0950bc\"/></linearGradient></defs>"
      "<path fill=\"none\" stroke=\"url(#wv)\" stroke-width=\"2.2\" stroke-linecap=\"round\" "
      "d=\"M15 51.5q3.5-2.6 7 0t7 0 7 0 7 0 7 0\"/>"
      "<path fill=\"none\" stroke=\"url(#wv)\" stroke-width=\"2.2\" stroke-linecap=\"round\" "
      "d=\"M18.5 56.5q3.5-2.6 7 0t7 0 7 0 7 0\"/>";
  if (name == "cloudy") return {{"cloudy"}};
  // A cloud at 0.22 opacity lies under the sign, which is shrunk to 0.8 about its centre and set 4
  // units lower. The replacement turns the sign's dark grey into a light one.
  if (name == "noreport")
    return {{"cloudy", "", 0.22},
            {"not-available",
             "translate(32 36) scale(.8) translate(-32 -32)",
             1,
             {},
             "",
             {{"#374151", "#d5deea"}}}};
  if (name == "dense_fog") return {{"fog"}};
  if (name == "early_fog") return {{"fog-day"}};
  // The rain is lifted by 6 units to make room for the waves at the bottom.
  if (name == "flood") return {{"rain", "translate(0 -6)"}, {"", "", 1, {}, waves}};
  if (name == "hail") return {{"hail"}};
  if (name == "haze") return {{"haze"}};
  // The second set of drops is the first shifted by (-3.5, 7), so the two rows are staggered
  // rather than in line.
  if (name == "heavy_rain")
    return {{"overcast"}, {"rain", "", 1, drops}, {"rain", "translate(-3.5 7)", 1, drops}};
  if (name == "heavy_snow")
    return {{"overcast"}, {"snow", "", 1, drops}, {"snow", "translate(3.5 7)", 1, {1, 2}}};
  // Two reduced copies of element 0 of the cloud icon lie over the sun, slightly transparent so
  // that it shines through.
  if (name == "highclouds")
    return {{"clear-day", "translate(32 34) scale(.92) translate(-32 -32)"},
            {"cloudy", "translate(19 19) scale(.42) translate(-34.5 -34)", 0.8, {0}},
            {"cloudy", "translate(46 23) scale(.5) translate(-34.5 -34)", 0.85, {0}}};
  if (name == "hurricane") return {{"hurricane"}};
  if (name == "ice_fog")
    return {{"fog"}, {"snowflake", "translate(47 18) scale(.36) translate(-32 -32)"}};
  if (name == "light_fog") return {{"mist"}};
  if (name == "light_snow") return {{"snow", "", 1, {0, 1}}};
  if (name == "mostly_sunny")
    return {{"clear-day", "translate(-4 -4)"}, {"cloudy", Small_Cloud, 1, {0}}};
  if (name == "night_clear") return {{"clear-night"}};
  if (name == "night_highclouds")
    return {{"clear-night"},
            {"cloudy", "translate(21 21) scale(.42) translate(-34.5 -34)", 0.75, {0}},
            {"cloudy", "translate(45 28) scale(.5) translate(-34.5 -34)", 0.8, {0}}};
  if (name == "night_mostlyclear")
    return {{"clear-night", "translate(-4 -4)"}, {"cloudy", Small_Cloud, 1, {0}}};
  if (name == "night_mostlycloudy") return {{"overcast-night"}};
  if (name == "night_partycloudy") return {{"partly-cloudy-night"}};
  if (name == "night_sprinkles") return {{"partly-cloudy-night-drizzle"}};
  if (name == "night_thunderstorms") return {{"thunderstorms-night-rain"}};
  if (name == "partycloudy") return {{"partly-cloudy-day"}};
  if (name == "rain") return {{"rain"}};
  if (name == "sandstorm") return {{"dust-wind"}};
  if (name == "scattered_tstorms") return {{"thunderstorms-day"}};
  if (name == "severe_tstorms")
    return {{"thunderstorms-rain"}, {"rain", "translate(-3.5 7)", 1, drops}};
  if (name == "showers") return {{"partly-cloudy-day-rain"}};
  if (name == "sleet") return {{"sleet"}};
  if (name == "snow") return {{"snow"}};
  // Takes single elements from both icons so that rain and snow alternate; only the first layer
  // keeps element 0.
  if (name == "snow_rain_mix")
    return {{"rain", "", 1, {0, 1, 3}},
            {"snow", "", 1, {1}},
            {"snow", "translate(3.5 7)", 1, {2}},
            {"rain", "translate(-3.5 7)", 1, {3}}};
  if (name == "sprinkles") return {{"drizzle"}};
  if (name == "sunny") return {{"clear-day"}};
  if (name == "tornado") return {{"tornado"}};
  if (name == "tstorms") return {{"thunderstorms"}};
  // A name without a branch ends the whole run, so a missing picture cannot go unnoticed.
  throw std::runtime_error("no weather picture for " + name);
}

// Each name needs a branch in weather_layers and yields four files: big and small, each at two
// scales. The names become parts of the file names.
const std::vector<std::string> Weather_Names{"cloudy",
                                             "noreport",
                                             "dense_fog",
                                             "early_fog",
                                             "flood",
                                             "hail",
                                             "haze",
                                             "heavy_rain",
                                             "heavy_snow",
                                             "highclouds",
                                             "hurricane",
                                             "ice_fog",
                                             "light_fog",
                                             "light_snow",
                                             "mostly_sunny",
                                             "night_clear",
                                             "night_highclouds",
                                             "night_mostlyclear",
                                             "night_mostlycloudy",
                                             "night_partycloudy",
                                             "night_sprinkles",
                                             "night_thunderstorms",
                                             "partycloudy",
                                             "rain",
                                             "sandstorm",
                                             "scattered_tstorms",
                                             "severe_tstorms",
                                             "showers",
                                             "sleet",
                                             "snow",
                                             "snow_rain_mix",
                                             "sprinkles",
                                             "sunny",
                                             "tornado",
                                             "tstorms"};

// The document is composed and measured once per name, and both sizes use the result. They differ
// only in unit and margin: ink up to about 50 x 38 units keeps the full scale in a big picture,
// and up to about 36 units square in a small one.
void weather_pictures() {
  for (const std::string& name : Weather_Names) {
    std::string svg = compose(weather_layers(name));
    Box ink = ink_box(svg);
    // Big pictures fill the 62 x 48 rows and the 110 x 85 blocks; small ones the graph columns.
    emit("big_" + name + ".png", 124, 96, [&](cairo_t* cr, double w, double h) {
      // The margin of 5 around the icon also gives the blurred, lowered shadow room before the
      // picture's edge.
      with_shadow(cr, w, h, 3, 0, 2, {0, 0.03, 0.12, 0.35}, [&](cairo_t* c, double ww, double hh) {
        place_icon(c, svg, ink, ww, hh, 2.25, 5);
      });
    });
    // Blur, offset and margin are smaller here too; the values of the big picture would swallow
    // most of a 32-point one.
    emit("small_" + name + ".png", 32, 32, [&](cairo_t* cr, double w, double h) {
      with_shadow(
          cr, w, h, 1.5, 0, 1, {0, 0.03, 0.12, 0.35},
          [&](cairo_t* c, double ww, double hh) { place_icon(c, svg, ink, ww, hh, 0.82, 1); });
    });
  }
}

// ---------------------------------------------------------------------------------------------
// Flags.

struct FlagSource {
  // The file name to write, passed to emit unchanged. It must end in ".png", because emit cuts off
  // the last four characters.
  const char* picture;
  // Names the SVG file in the flag directory. A code with no characters makes flag_pictures use
  // the flag drawn in this file instead.
  const char* code;  // flag-icons file name
};

// The order decides only the order of writing. A code whose file is missing from the flag
// directory stops the run through read_text.
const FlagSource Flags[] = {
    {"Argentina(AR).png", "ar"},
    {"Australia(AU).png", "au"},
    {"Austria(AT).png", "at"},
    {"Belgium(BE).png", "be"},
    {"Brazil(BR).png", "br"},
    {"Canada(CA).png", "ca"},
    {"Chile(CL).png", "cl"},
    {"China(CN).png", "cn"},
    {"Colombia(CO).png", "co"},
    {"CzechRepublic(CZ).png", "cz"},
    {"Denmark(DK).png", "dk"},
    {"German(DE).png", "de"},
    {"Greece(GR).png", "gr"},
    {"HongKong(HK).png", "hk"},
    {"Hungary(HU).png", "hu"},
    {"Indonesia(ID).png", "id"},
    {"Ireland(IE).png", "ie"},
    {"Israel(IL).png", "il"},
    {"Italy(IT).png", "it"},
    {"Japan(JP).png", "jp"},
    {"Luxembourg(LU).png", "lu"},
    {"Mexico(MX).png", "mx"},
    {"Netherlands(NL).png", "nl"},
    {"NewZealand(NZ).png", "nz"},
    {"Norway(NO).png", "no"},
    {"Philippines(PH).png", "ph"},
    {"Poland(PL).png", "pl"},
    {"Portugal(PT).png", "pt"},
    {"Romania(RO).png", "ro"},
    {"Russia(RU).png", "ru"},
    {"Singapore(SG).png", "sg"},
    {"SouthAfrica(ZA).png", "za"},
    {"Spain(ES).png", "es"},
    {"Sweden(SE).png", "se"},
    {"Switzerland(CH).png", "ch"},
    {"Turkey(TR).png", "tr"},
    {"UnitedArabEmirates(AE).png", "ae"},
    // The server calls every city of the United Kingdom outside Scotland, Wales and Northern
    // Ireland "England"; the picture is named for the kingdom and shows its flag.
    {"UnitedKingdom(GB).png", "gb"},
    {"USA(US).png", "us"},
    {"Finland(FI).png", "fi"},
    {"France(FR).png", "fr"},
    {"Belarus.png", "by"},
    {"Korea_North.png", "kp"},
    {"Korea_South.png", "kr"},
    {"Ukraine.png", "ua"},
    {"Thailand.png", "th"},
    {"Kuwait(KW).png", "kw"},
    {"Andorra.png", "ad"},
    {"Lebanon.png", "lb"},
    {"Scotland.png", "gb-sct"},
    {"Namibia.png", "na"},
    {"Botswana.png", "bw"},
    {"CookIslands.png", "ck"},
    {"Egypt.png", "eg"},
    {"Iceland.png", "is"},
    {"India.png", "in"},
    {"Malaysia.png", "my"},
    {"Maldives.png", "mv"},
    {"NorthernIreland.png", "gb-nir"},
    {"SriLanka.png", "lk"},
    {"Swaziland.png", "sz"},
    {"Kazakhstan.png", "kz"},
    {"Faroe_Islands.png", "fo"},
    {"Bolivia.png", "bo"},
    {"Peru.png", "pe"},
    {"Paraguay.png", "py"},
    {"Azerbaijan.png", "az"},
    {"Bahrain.png", "bh"},
    {"AmericanSamoa.png", "as"},
    {"Angola.png", "ao"},
    {"Bosnia_ang_Her.png", "ba"},
    {"Bulgaria.png", "bg"},
    {"Burma.png", "mm"},
    {"Croatia.png", "hr"},
    {"DominicanRepublic.png", "do"},
    {"Ecuador.png", "ec"},
    {"Ethiopia.png", "et"},
    {"Lithuania.png", "lt"},
    {"Morocco.png", "ma"},
    {"PuertoRico.png", "pr"},
    {"Reunion.png", "re"},
    {"Serbia.png", "rs"},
    {"Slovakia.png", "sk"},
    {"Slovenia.png", "si"},
    {"Syria.png", "sy"},
    {"Uganda.png", "ug"},
    {"Venezuela.png", "ve"},
    {"Wales.png", "gb-wls"},
    {"Zambia.png", "zm"},
    {"Estonia.png", "ee"},
    {"Georgia.png", "ge"},
    {"Latvia.png", "lv"},
    {"Mauritius.png", "mu"},
    {"Trinidad_Tobago.png", "tt"},
    {"Afghanistan.png", "af"},
    {"Netherlands_Antilles.png", ""},
    {"Kyrgyzstan.png", "kg"},
    {"Montenegro.png", "me"},
    {"Saudi_Arabia.png", "sa"},
    {"Taiwan.png", "tw"},
    {"Tajikistan.png", "tj"},
    {"Cambodia.png", "kh"},
    {"Iran.png", "ir"},
    {"Honduras.png", "hn"},
    {"Palestine.png", "ps"},
    {"Uruguay.png", "uy"},
    {"Armenia.png", "am"},
    {"CaymanIslands.png", "ky"},
    {"Cyprus.png", "cy"},
    {"Greenland.png", "gl"},
    {"Guernsey.png", "gg"},
    {"Malta.png", "mt"},
    {"Panama.png", "pa"},
    {"Qatar.png", "qa"},
    {"Uzbekistan.png", "uz"},
    {"Vanuatu.png", "vu"},
    {"CostaRica.png", "cr"},
    {"Libya.png", "ly"},
    {"Moldova.png", "md"},
    {"Mozambique.png", "mz"},
    {"BermudaIslands.png", "bm"},
    {"Surinam.png", "sr"},
    {"Algeria.png", "dz"},
    {"Congo.png", "cd"},
    {"Madagascar.png", "mg"},
    {"Mali.png", "ml"},
    {"Sudan.png", "sd"},
    {"Vietnam.png", "vn"},
    {"Albania.png", "al"},
    {"Nigeria.png", "ng"},
    {"Ghana.png", "gh"},
    {"Kenya.png", "ke"},
    {"Bangladesh.png", "bd"},
    {"Jordan.png", "jo"},
    {"Jamaica.png", "jm"},
    {"Cuba.png", "cu"},
    {"Guatemala.png", "gt"},
    {"Guadeloupe.png", "gp"},
    {"Antarctica.png", "aq"},
    {"FrenchPolynesia.png", "pf"},
    {"Gibraltar.png", "gi"},
    {"Guinea.png", "gn"},
    {"Laos.png", "la"},
    {"Monaco.png", "mc"},
    {"Zimbabwe.png", "zw"},
    {"IsleofMan.png", "im"},
    {"Liechtenstein.png", "li"},
    {"MarshallIslands.png", "mh"},
    {"Liberia.png", "lr"},
    {"Pakistan.png", "pk"},
    {"Iraq.png", "iq"},
    {"Bahamas.png", "bs"},
    {"CapeVerde.png", "cv"},
    {"Tunisia.png", "tn"},
    {"Oman.png", "om"},
    {"Aruba.png", "aw"},
    {"ElSalvador.png", "sv"},
    {"Mongolia.png", "mn"},
    {"Barbados.png", "bb"},
    {"FijiIslands.png", "fj"},
    {"FederatedStatesofMicronesia.png", "fm"},
    {"Nepal.png", "np"},
    {"Niger.png", "ne"},
    {"Senegal.png", "sn"},
    {"UnitedStatesVirginIslands.png", "vi"},
    {"Gambia.png", "gm"},
    {"PapuaNewGuinea.png", "pg"},
    {"Seychelles.png", "sc"},
    {"Tanzania.png", "tz"},
    {"AntiguaandBarbuda.png", "ag"},
    {"Belize.png", "bz"},
    {"BurkinaFaso.png", "bf"},
    {"Burundi.png", "bi"},
    {"FalklandIslands.png", "fk"},
    {"Haiti.png", "ht"},
    {"Jersey.png", "je"},
    {"Martinique.png", "mq"},
    {"Turkmenistan.png", "tm"},
    {"Yemen.png", "ye"},
    {"Gabon.png", "ga"},
    {"NewCaledonia.png", "nc"},
    {"NorthernMarianaIslands.png", "mp"},
    {"Tuvalu.png", "tv"},
};

// flag-icons has no flag of the former Netherlands Antilles (dissolved 2010); its last flag is
// drawn here: white with a red vertical and a blue horizontal stripe carrying five white stars.
std::string netherlands_antilles_svg() {
  std::string stars_svg;
  // Star centres in the 640 x 480 flag. They are arranged evenly about x = 320, where the red
  // stripe has its middle, and lie within the blue stripe from y 186 to 294.
  const double cx[] = {200, 440, 250, 390, 320};
  const double cy[] = {212, 212, 270, 270, 240};
  for (int i = 0; i < 5; ++i) {
    std::string pts;
    for (int k = 0; k < 10; ++k) {
      // Even corners are the tips and odd ones the notches between them. The walk starts straight
      // up and turns by 36 degrees a step, so the first star begins with its tip at (200, 188),
      // just inside the blue stripe.
      double r = (k % 2) ? 9.5 : 24;
      double a = -M_PI / 2 + k * M_PI / 5;
      pts += std::to_string(cx[i] + r * std::cos(a)) + "," +
             std::to_string(cy[i] + r * std::sin(a)) + " ";
    }
    stars_svg += "<polygon fill=\"#fff\" points=\"" + pts + "\"/>";
  }
  // The order is the layering: white ground, red stripe, blue stripe across it and the stars on
  // top.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 640 480\" width=\"640\" "
         "height=\"480\"><rect width=\"640\" height=\"480\" fill=\"#fff\"/>"
         "<rect x=\"266\" width=\"108\" height=\"480\" fill=\"#ce1126\"/>"
         "<rect y=\"186\" width=\"640\" height=\"108\" fill=\"#00247d\"/>" +
         stars_svg + "</svg>";
}

void flag_pictures() {
  // Each flag is a 4:3 card centred in a 44-point square, since the carousel and the lists
  // show flags in square frames.
  for (const FlagSource& f : Flags) {
    // The text is read once per flag, while render_svg parses it for each rendering: two scales
    // with two layers each.
    std::string svg =
        *f.code ? read_text(flag_dir + "/" + f.code + ".svg") : netherlands_antilles_svg();
    emit(f.picture, 44, 44, [&](cairo_t* cr, double w, double h) {
      // The card takes x 2 to 42 and y 7 to 37, which leaves at least 2 points on each side for
      // the shadow.
      const double fx = 2, fy = 7, fw = 40, fh = 30, r = 3.5;
      with_shadow(cr, w, h, 2, 0, 1.2, {0, 0.02, 0.1, 0.45}, [&](cairo_t* c, double, double) {
        // The clip rounds the corners of the flag and the sheen, which are both painted as
        // rectangles. It has to end before the outline is drawn, or the outline's antialiased
        // outer edge would be cut as well.
        cairo_save(c);
        rounded_rect(c, fx, fy, fw, fh, r);
        cairo_clip(c);
        render_svg(c, svg, fx, fy, fw, fh);
        cairo_pattern_t* sheen = cairo_pattern_create_linear(0, fy, 0, fy + fh);
        stop(sheen, 0, {1, 1, 1, 0.22});
        stop(sheen, 0.55, {1, 1, 1, 0});
        stop(sheen, 1, {0, 0, 0, 0.12});
        cairo_set_source(c, sheen);
        cairo_paint(c);
        cairo_pattern_destroy(sheen);
        cairo_restore(c);
        // The inset of 0.25 is half the line width, so the stroke's outer edge meets the edge of
        // the card.
        rounded_rect(c, fx + 0.25, fy + 0.25, fw - 0.5, fh - 0.5, r);
        cairo_set_source_rgba(c, 0, 0, 0, 0.28);
        cairo_set_line_width(c, 0.5);
        cairo_stroke(c);
      });
    });
  }
  // Draws nothing, so the file is fully transparent but has the same size as a flag.
  emit("Empty.png", 44, 44, [](cairo_t*, double, double) {});
}

// ---------------------------------------------------------------------------------------------
// Big temperature glyphs.

void glyph_picture(const std::string& name, const std::string& text, double size, double width,
                   double y_shift = 0) {
  // All glyph pictures share this height, so their baselines line up when they stand side by side.
  const double h = 72;
  emit(name, width, h, [&](cairo_t* cr, double w, double hh) {
    with_shadow(cr, w, hh, 3, 0, 2, {0, 0.03, 0.15, 0.55}, [&](cairo_t* c, double ww, double) {
      cairo_select_font_face(c, "Nimbus Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(c, size);
      cairo_text_extents_t e;
      cairo_text_extents(c, text.c_str(), &e);
      // Centres the ink, not the advance: x_bearing is the gap before the ink starts and is
      // subtracted together with half the ink's width. The baseline is at 60, and a negative
      // y_shift raises the glyph.
      cairo_move_to(c, ww / 2 - e.x_bearing - e.width / 2, 60 + y_shift);
      cairo_text_path(c, text.c_str());
      // The gradient is fixed to the picture and not to the glyph, so neighbouring characters have
      // the same shade at the same height.
      cairo_pattern_t* p = cairo_pattern_create_linear(0, 8, 0, 62);
      stop(p, 0, White);
      stop(p, 1, {0.80, 0.89, 1.0, 1});
      cairo_set_source(c, p);
      cairo_fill(c);
      cairo_pattern_destroy(p);
    });
  });
}

// Uses the height and shadow of the glyph pictures so that the ring fits beside them. With radius
// 6.5 and a line of 3.2 it reaches from 4.9 to 8.1 points around its centre.
void degree_picture(const std::string& name) {
  emit(name, 24, 72, [](cairo_t* cr, double w, double h) {
    with_shadow(cr, w, h, 3, 0, 2, {0, 0.03, 0.15, 0.55}, [](cairo_t* c, double, double) {
      cairo_arc(c, 12, 17, 6.5, 0, 2 * M_PI);
      cairo_set_source_rgba(c, 1, 1, 1, 1);
      cairo_set_line_width(c, 3.2);
      cairo_stroke(c);
    });
  });
}

// The ten digits share one width, which keeps a number from changing its length with its value.
// The signs and unit letters get widths of their own, and the letters are smaller and raised by 7
// points.
void digit_pictures() {
  for (int d = 0; d <= 9; ++d)
    glyph_picture("Digit_" + std::to_string(d) + ".png", std::to_string(d), 74, 46);
  glyph_picture("Digit_Minus.png", "\xE2\x88\x92", 74, 40, -2);
  glyph_picture("Digit_Plus.png", "+", 74, 46, -2);
  glyph_picture("Digit_C.png", "C", 56, 44, -7);
  glyph_picture("Digit_F.png", "F", 56, 38, -7);
  // The same ring is written under two names.
  degree_picture("Digit_Grad.png");
  degree_picture("Digit_Degree.png");
}

// ---------------------------------------------------------------------------------------------
// Backgrounds.

// Portrait home background: sky, the window through which the globe (a map sliding behind the
// picture) shows, its atmosphere, and the shelf of the flag carousel. The window is a transparent
// disc of radius 156 around (320, 259), where the home form's touch test puts the globe; on the
// tall screen the carousel's shelf lies at y 501, else at 416, as the carousel view does.
constexpr double Globe_X = 320;
// With the centre at x = 320, the right edge of the portrait pictures, only the left half of the
// disc is visible. Its lowest point is 259 + 156 = 415, one point above the shelf of the shorter
// screen.
constexpr double Globe_Y = 259;
constexpr double Globe_R = 156;

// The order matters: the sky and the halo cover the disc's area as well, the window is then cut
// through both, and only the shading, the rim and the shelf come after the cut. Anything that has
// to stay out of the window must be drawn before it.
void portrait_back(cairo_t* cr, double w, double h) {
  sky(cr, w, h);
  stars(cr, w, h * 0.5, 70);
  // Atmosphere: a glow that begins at the rim and fades outwards.
  cairo_pattern_t* halo =
      cairo_pattern_create_radial(Globe_X, Globe_Y, Globe_R - 1, Globe_X, Globe_Y, Globe_R + 34);
  // Radial gradients otherwise continue their end colours, which would fill the inside of the
  // first circle with the halo's brightest colour.
  cairo_pattern_set_extend(halo, CAIRO_EXTEND_NONE);
  stop(halo, 0, {0.55, 0.82, 1.0, 0.55});
  stop(halo, 0.18, {0.45, 0.75, 1.0, 0.22});
  stop(halo, 1, {0.45, 0.75, 1.0, 0});
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_set_source(cr, halo);
  cairo_fill(cr);
  cairo_pattern_destroy(halo);

  // The window itself: cleared, then shaded towards the rim so that the flat map reads as a
  // sphere lit from the upper left.
  cairo_save(cr);
  cairo_arc(cr, Globe_X, Globe_Y, Globe_R, 0, 2 * M_PI);
  // CLEAR erases to full transparency where painting with a transparent colour would change
  // nothing. The path is kept because it becomes the clip for the shading, and the normal operator
  // has to be back before that is painted.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_fill_preserve(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_clip(cr);
  // The inner circle sits 40 left of and 50 above the globe's centre, which moves the clear spot
  // towards the light. The darkness grows to an alpha of 0.78 at the rim, so the map stays visible
  // up to the edge.
  cairo_pattern_t* limb =
      cairo_pattern_create_radial(Globe_X - 40, Globe_Y - 50, 0, Globe_X, Globe_Y, Globe_R);
  stop(limb, 0, {0, 0, 0, 0});
  stop(limb, 0.62, {0.01, 0.03, 0.10, 0.10});
  stop(limb, 0.90, {0.01, 0.03, 0.10, 0.42});
  stop(limb, 1, {0.01, 0.03, 0.10, 0.78});
  cairo_set_source(cr, limb);
  cairo_paint(cr);
  cairo_pattern_destroy(limb);
  cairo_pattern_t* shine =
      cairo_pattern_create_radial(Globe_X - 70, Globe_Y - 80, 0, Globe_X - 70, Globe_Y - 80, 110);
  stop(shine, 0, {1, 1, 1, 0.16});
  stop(shine, 1, {1, 1, 1, 0});
  cairo_set_source(cr, shine);
  cairo_paint(cr);
  cairo_pattern_destroy(shine);
  cairo_restore(cr);
  // A thin bright rim.
  cairo_arc(cr, Globe_X, Globe_Y, Globe_R - 0.5, 0, 2 * M_PI);
  cairo_set_source_rgba(cr, 0.70, 0.88, 1.0, 0.45);
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);

  // Gives a shelf 67 points high on the 568-point picture and 64 on the 480-point one. Other
  // heights fall into one of these two cases, so a new screen size needs its own value.
  double shelf = h >= 568 ? 501 : 416;
  double shelf_h = h - shelf;
  cairo_pattern_t* band = cairo_pattern_create_linear(0, shelf, 0, h);
  stop(band, 0, {0.02, 0.06, 0.16, 0.70});
  stop(band, 1, {0.01, 0.03, 0.10, 0.88});
  cairo_rectangle(cr, 0, shelf, w, shelf_h);
  cairo_set_source(cr, band);
  cairo_fill(cr);
  cairo_pattern_destroy(band);
  cairo_rectangle(cr, 0, shelf, w, 1);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
  cairo_fill(cr);
  // Centre slot of the carousel.
  cairo_pattern_t* slot = cairo_pattern_create_radial(161, shelf + 30, 0, 161, shelf + 30, 40);
  stop(slot, 0, {0.55, 0.78, 1.0, 0.22});
  stop(slot, 1, {0.55, 0.78, 1.0, 0});
  // The glow ends at radius 40, well inside the sides of this rectangle at x 101 and 221. The
  // rectangle's upper edge keeps the light from spilling over the shelf's border.
  cairo_rectangle(cr, 101, shelf, 120, 64);
  cairo_set_source(cr, slot);
  cairo_fill(cr);
  cairo_pattern_destroy(slot);
}

// Landscape graphs background: sky with the carousel column on the left.
void landscape_back(cairo_t* cr, double w, double h) {
  // The carousel runs downwards here, 64 points wide, and its slot is the portrait one with x and
  // y exchanged: centred at y 161 between 101 and 221.
  sky(cr, w, h);
  stars(cr, w, h * 0.4, 50);
  cairo_pattern_t* band = cairo_pattern_create_linear(0, 0, 64, 0);
  stop(band, 0, {0.01, 0.03, 0.10, 0.80});
  stop(band, 1, {0.02, 0.06, 0.16, 0.55});
  cairo_rectangle(cr, 0, 0, 64, h);
  cairo_set_source(cr, band);
  cairo_fill(cr);
  cairo_pattern_destroy(band);
  cairo_rectangle(cr, 63, 0, 1, h);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
  cairo_fill(cr);
  cairo_pattern_t* slot = cairo_pattern_create_radial(30, 161, 0, 30, 161, 40);
  stop(slot, 0, {0.55, 0.78, 1.0, 0.22});
  stop(slot, 1, {0.55, 0.78, 1.0, 0});
  cairo_rectangle(cr, 0, 101, 64, 120);
  cairo_set_source(cr, slot);
  cairo_fill(cr);
  cairo_pattern_destroy(slot);
}

// The 568-point pictures exist only at scale 2, so they use emit_exact; emit would also write a
// scale 1 file and add a second mark to the name. Both formats share a drawing function, which
// adapts to the size it receives.
void backgrounds() {
  emit("Back.png", 320, 480, portrait_back);
  emit_exact("Back-568h@2x.png", 320, 568, 2, portrait_back);
  emit("Back_Landscape.png", 480, 320, landscape_back);
  emit_exact("Back_Landscape-568h@2x.png", 568, 320, 2, landscape_back);
}

// ---------------------------------------------------------------------------------------------
// Panels of the detail boxes and lists.

void panels() {
  // The 2 points around the panel remain transparent, so boxes laid edge to edge keep a gap
  // between them.
  emit("Detailed_Box.png", 147, 65,
       [](cairo_t* cr, double w, double h) { glass_panel(cr, 2, 2, w - 4, h - 4, 9); });
  // Has the same outline as the box above: glass_panel turns its 2 and w - 4 into 2.5 and w - 5,
  // the numbers written here directly.
  emit("Home_Back_Small.png", 147, 65, [](cairo_t* cr, double w, double h) {
    rounded_rect(cr, 2.5, 2.5, w - 5, h - 5, 9);
    accent_fill(cr, 2, h - 4, {0.20, 0.47, 0.86, 0.85}, {0.08, 0.24, 0.55, 0.85});
    cairo_new_path(cr);
  });
  emit("Detailed_Big_Box.png", 320, 155, [](cairo_t* cr, double w, double h) {
    // The enlarged blocks lie over the home form: an opaque ground keeps its texts from showing
    // through the glass.
    rounded_rect(cr, 6.5, 4.5, w - 13, h - 9, 14);
    set(cr, Block_Ground);
    cairo_fill(cr);
    // After its own half-point inset this panel covers exactly the opaque shape just filled, so no
    // rim of the ground sticks out.
    glass_panel(cr, 6, 4, w - 12, h - 8, 14);
    // A faint rule between the header line and the values.
    cairo_rectangle(cr, 18, 62, w - 36, 1);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
    cairo_fill(cr);
  });
  // One drawing for both orientations, since it takes its measures from w and h. The middle stays
  // transparent; only the 36 points at the top and at the bottom are darkened.
  auto shadow_frame = [](cairo_t* cr, double w, double h) {
    // Laid over the enlarged box: the scrolled blocks fade out under a dark top and bottom edge,
    // and a thin rim frames the whole view.
    cairo_pattern_t* top = cairo_pattern_create_linear(0, 0, 0, 36);
    stop(top, 0, {0.01, 0.03, 0.10, 0.85});
    stop(top, 1, {0.01, 0.03, 0.10, 0});
    cairo_rectangle(cr, 0, 0, w, 36);
    cairo_set_source(cr, top);
    cairo_fill(cr);
    cairo_pattern_destroy(top);
    cairo_pattern_t* bottom = cairo_pattern_create_linear(0, h - 36, 0, h);
    stop(bottom, 0, {0.01, 0.03, 0.10, 0});
    stop(bottom, 1, {0.01, 0.03, 0.10, 0.85});
    cairo_rectangle(cr, 0, h - 36, w, 36);
    cairo_set_source(cr, bottom);
    cairo_fill(cr);
    cairo_pattern_destroy(bottom);
    rounded_rect(cr, 1.5, 1.5, w - 3, h - 3, 12);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.20);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  };
  emit("Detailed_Big_Shadow.png", 320, 480, shadow_frame);
  emit("Detailed_Big_Shadow_Landscape.png", 480, 320, shadow_frame);

  // Returns the drawing callback for one state. `chosen` is captured by value because the callback
  // is used after this call has returned.
  auto row = [](bool chosen) {
    return [chosen](cairo_t* cr, double w, double h) {
      rounded_rect(cr, 4.5, 3.5, w - 9, h - 7, 10);
      if (chosen) {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 3, 0, h - 3);
        stop(p, 0, {1.0, 0.82, 0.36, 0.92});
        stop(p, 1, {0.96, 0.60, 0.12, 0.88});
        cairo_set_source(cr, p);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(p);
        // Not used in this branch: it is the colour for the stroke that follows both branches.
        cairo_set_source_rgba(cr, 1, 0.85, 0.5, 0.7);
      } else {
        set(cr, Glass);
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.16);
      }
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      // Lies over the upper half only and is half a point smaller on each side than the row, so
      // the edge line keeps its colour.
      cairo_pattern_t* sheen = cairo_pattern_create_linear(0, 4, 0, h / 2);
      stop(sheen, 0, {1, 1, 1, 0.12});
      stop(sheen, 1, {1, 1, 1, 0});
      rounded_rect(cr, 5, 4, w - 10, h / 2 - 4, 9);
      cairo_set_source(cr, sheen);
      cairo_fill(cr);
      cairo_pattern_destroy(sheen);
    };
  };
  emit("String_Gray.png", 320, 53, row(false));
  emit("String_Yellow.png", 320, 53, row(true));
}

// ---------------------------------------------------------------------------------------------
// Small symbols.

void dot(cairo_t* cr, double cx, double cy, double r, Rgba top, Rgba bottom) {
  // The path must be empty on entry, because cairo_arc would otherwise draw a line from the
  // current point to the circle. The white ring is 0.3 r wide and half of it lies outside r: a dot
  // of 4.6 needs about 5.3 points from its centre.
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, cy - r, 0, cy + r);
  stop(p, 0, top);
  stop(p, 1, bottom);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
  cairo_set_line_width(cr, r * 0.3);
  cairo_stroke(cr);
  // A small highlight up and to the left of the centre, sized in proportion to the dot.
  cairo_arc(cr, cx - r * 0.3, cy - r * 0.35, r * 0.3, 0, 2 * M_PI);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
  cairo_fill(cr);
}

// Draws at (cx, cy) without saving the state, so line width, round caps and source stay changed
// afterwards. With rays the sun reaches about twice its radius: for r = 3.8 the ray ends lie at
// 7.0, and the caps add 0.6.
void sun_shape(cairo_t* cr, double cx, double cy, double r, Rgba c, bool rays) {
  if (rays) {
    cairo_set_line_width(cr, r * 0.32);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    set(cr, c);
    for (int i = 0; i < 8; ++i) {
      double a = i * M_PI / 4;
      cairo_move_to(cr, cx + std::cos(a) * r * 1.45, cy + std::sin(a) * r * 1.45);
      cairo_line_to(cr, cx + std::cos(a) * r * 1.85, cy + std::sin(a) * r * 1.85);
    }
    // The eight rays are collected in one path and stroked together.
    cairo_stroke(cr);
  }
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  set(cr, c);
  cairo_fill(cr);
}

void part_of_day_pictures() {
  // Wraps a drawing in the small shadow common to these four pictures. The inner callback is
  // copied into the result, since the argument is gone by the time emit uses it.
  auto shadowed = [](const Draw& d) {
    return [d](cairo_t* cr, double w, double h) {
      with_shadow(cr, w, h, 1, 0, 0.6, {0, 0.02, 0.1, 0.6}, d);
    };
  };
  emit("Morning.png", 18, 18, shadowed([](cairo_t* cr, double, double) {
         cairo_save(cr);
         // The sun's centre lies on the lower edge of the clip, so only its upper half and the
         // rays above the horizon appear. The clip must be lifted before the horizon line at y 13
         // is drawn.
         cairo_rectangle(cr, 0, 0, 18, 12.5);
         cairo_clip(cr);
         sun_shape(cr, 9, 12.5, 4.2, {1.0, 0.80, 0.35, 1}, true);
         cairo_restore(cr);
         cairo_rectangle(cr, 1.5, 13, 15, 1.6);
         cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
         cairo_fill(cr);
       }));
  emit("Afternoon.png", 18, 18,
       shadowed([](cairo_t* cr, double, double) { sun_shape(cr, 9, 9, 3.8, Amber, true); }));
  // The same scene as the morning with a redder sun; a change to the horizon's position belongs in
  // both.
  emit("Evening.png", 18, 18, shadowed([](cairo_t* cr, double, double) {
         cairo_save(cr);
         cairo_rectangle(cr, 0, 0, 18, 12.5);
         cairo_clip(cr);
         sun_shape(cr, 9, 12.5, 4.2, {1.0, 0.45, 0.25, 1}, true);
         cairo_restore(cr);
         cairo_rectangle(cr, 1.5, 13, 15, 1.6);
         cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
         cairo_fill(cr);
       }));
  emit("Night.png", 18, 18, shadowed([](cairo_t* cr, double, double) {
         // A crescent: the disc with a second, offset disc cut out of it.
         cairo_push_group(cr);
         cairo_arc(cr, 9, 9, 6, 0, 2 * M_PI);
         cairo_set_source_rgba(cr, 0.80, 0.90, 1.0, 1);
         cairo_fill(cr);
         // DEST_OUT removes what is already there under the second disc. Inside the group it can
         // touch only the first disc and not the picture below, and closing the group restores the
         // normal operator for the final paint.
         cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
         cairo_arc(cr, 12, 6.5, 5, 0, 2 * M_PI);
         cairo_set_source_rgba(cr, 0, 0, 0, 1);
         cairo_fill(cr);
         cairo_pop_group_to_source(cr);
         cairo_paint(cr);
       }));
  emit("Dot_Yellow.png", 13, 13, [](cairo_t* cr, double, double) {
    dot(cr, 6.5, 6.5, 4.6, {1, 0.82, 0.35, 1}, Amber_Deep);
  });
  emit("Dot_Blue.png", 13, 13, [](cairo_t* cr, double, double) {
    dot(cr, 6.5, 6.5, 4.6, {0.55, 0.85, 1, 1}, Cyan_Deep);
  });
  // City marker on the globe: a bright core whose ring widens and fades over five frames.
  for (int i = 1; i <= 5; ++i) {
    emit("Point_" + std::to_string(i) + ".png", 24, 24, [i](cairo_t* cr, double, double) {
      // t goes from 0 to 1 in steps of 0.25. The ring grows from radius 4 to 11 while its line
      // thins from 2 to 1 and its alpha falls from 0.90 to 0.05, so the last frame still fits into
      // the 24-point picture with a radius of 11.5.
      double t = (i - 1) / 4.0;
      cairo_arc(cr, 12, 12, 4 + t * 7, 0, 2 * M_PI);
      cairo_set_source_rgba(cr, 1, 0.75, 0.3, 0.85 * (1 - t) + 0.05);
      cairo_set_line_width(cr, 2 - t);
      cairo_stroke(cr);
      cairo_pattern_t* glow = cairo_pattern_create_radial(12, 12, 0, 12, 12, 7);
      stop(glow, 0, {1, 0.8, 0.4, 0.6});
      stop(glow, 1, {1, 0.8, 0.4, 0});
      cairo_arc(cr, 12, 12, 7, 0, 2 * M_PI);
      cairo_set_source(cr, glow);
      cairo_fill(cr);
      dot(cr, 12, 12, 3.2, {1, 0.45, 0.35, 1}, {0.85, 0.1, 0.1, 1});
    });
  }
}

// ---------------------------------------------------------------------------------------------
// Buttons and switches.

void round_button(cairo_t* cr, double w, double h, bool on) {
  // Leaves 2 points around the disc for its line and the shadow: a 40-point button has radius 18.
  // The path must be empty on entry, as the arc would join on to it.
  double r = std::min(w, h) / 2 - 2;
  cairo_arc(cr, w / 2, h / 2, r, 0, 2 * M_PI);
  if (on) {
    accent_fill(cr, h / 2 - r, 2 * r, {1, 0.80, 0.35, 1}, Amber_Deep);
  } else {
    set(cr, Glass, 1.4);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  cairo_new_path(cr);
}

// cx, cy is the middle of the figure and s its scale: at 1 it reaches from cy - 9 to cy + 9. The
// caller's line width is changed.
void thermometer(cairo_t* cr, double cx, double cy, double s, Rgba mercury) {
  // Tube and bulb outline, then the mercury.
  cairo_set_line_width(cr, 1.4 * s);
  // Tube and bulb overlap and are filled as one path. Both run in the same direction, so cairo's
  // default winding rule joins them instead of leaving a hole where they meet.
  rounded_rect(cr, cx - 2.2 * s, cy - 9 * s, 4.4 * s, 12 * s, 2.2 * s);
  cairo_arc(cr, cx, cy + 5 * s, 4 * s, 0, 2 * M_PI);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_fill(cr);
  // The column extends down to cy + 4 s, past the top of the mercury bulb at cy + 2.4 s, so no gap
  // opens between them.
  cairo_rectangle(cr, cx - 1 * s, cy - 4 * s, 2 * s, 8 * s);
  cairo_arc(cr, cx, cy + 5 * s, 2.6 * s, 0, 2 * M_PI);
  set(cr, mercury);
  cairo_fill(cr);
}

// `left` tells which half carries the bright knob. The dark track is drawn first over the full
// width.
void switch_track(cairo_t* cr, double w, double h, bool left) {
  double r = h / 2 - 1;
  rounded_rect(cr, 1.5, 1.5, w - 3, h - 3, r);
  set(cr, Glass, 1.5);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // On a 96-point switch the knob spans x 3.5 to 48 on the left and 48.5 to 93 on the right, so
  // both positions have the same width.
  double kx = left ? 3 : w / 2;
  rounded_rect(cr, kx + 0.5, 3.5, w / 2 - 3.5, h - 7, r - 2);
  accent_fill(cr, 3, h - 6, {1, 0.80, 0.35, 1}, Amber_Deep);
  cairo_new_path(cr);
}

// The pieces lie side by side, so only the outer ends of the row are round. At a height of 36 an
// end has radius 16 and an inner corner radius 2.
void segment(cairo_t* cr, double w, double h, int side, bool on) {
  // side: -1 left end, 0 centre, 1 right end of a row of four.
  double r = h / 2 - 2;
  double rl = side < 0 ? r : 2, rr = side > 0 ? r : 2;
  rounded_rect_lr(cr, 1.5, 2.5, w - 3, h - 5, rl, rr);
  if (on) {
    accent_fill(cr, 2.5, h - 5, {1, 0.80, 0.35, 1}, Amber_Deep);
  } else {
    set(cr, Glass, 1.4);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  cairo_new_path(cr);
}

void buttons() {
  emit("Button_Delete.png", 24, 24, [](cairo_t* cr, double w, double h) {
    with_shadow(cr, w, h, 1.2, 0, 0.8, {0, 0, 0, 0.5}, [](cairo_t* c, double, double) {
      cairo_arc(c, 12, 12, 9.5, 0, 2 * M_PI);
      // The gradient's 2.5 and 19 are the top and height of the disc: 12 - 9.5 and 2 x 9.5.
      // Changing the disc means changing these too.
      accent_fill(c, 2.5, 19, {1, 0.38, 0.35, 1}, {0.80, 0.10, 0.12, 1});
      cairo_new_path(c);
      rounded_rect(c, 6.5, 10.6, 11, 2.8, 1.2);
      cairo_set_source_rgba(c, 1, 1, 1, 1);
      cairo_fill(c);
    });
  });
  emit("Check_Mark.png", 23, 22, [](cairo_t* cr, double w, double h) {
    with_shadow(cr, w, h, 1.2, 0, 0.8, {0, 0, 0, 0.5}, [](cairo_t* c, double, double) {
      cairo_arc(c, 11.5, 11, 9.5, 0, 2 * M_PI);
      accent_fill(c, 1.5, 19, {0.45, 0.85, 0.45, 1}, {0.12, 0.58, 0.22, 1});
      cairo_new_path(c);
      cairo_move_to(c, 7, 11.2);
      cairo_line_to(c, 10.2, 14.4);
      cairo_line_to(c, 16.2, 7.8);
      cairo_set_source_rgba(c, 1, 1, 1, 1);
      cairo_set_line_width(c, 2.4);
      cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
      cairo_stroke(c);
    });
  });
  // Each state gets its own pair of files. When off, the disc is glass and the mercury a dull
  // blue-grey.
  for (bool on : {true, false}) {
    emit(on ? "Button_Push_On.png" : "Button_Push_Off.png", 40, 40,
         [on](cairo_t* cr, double w, double h) {
           with_shadow(cr, w, h, 2, 0, 1, {0, 0, 0.1, 0.5}, [on](cairo_t* c, double ww, double hh) {
             round_button(c, ww, hh, on);
             thermometer(c, 20, 19.5, 1.05,
                         on ? Rgba{0.9, 0.15, 0.1, 1} : Rgba{0.55, 0.62, 0.75, 1});
           });
         });
  }
  emit("Button_Radar_Play.png", 40, 40, [](cairo_t* cr, double w, double h) {
    with_shadow(cr, w, h, 2, 0, 1, {0, 0, 0.1, 0.5}, [](cairo_t* c, double ww, double hh) {
      round_button(c, ww, hh, false);
      // The corners at x 16, 28 and 16 average 20, so the triangle's centre of gravity lies on the
      // button's centre although its outline reaches further to the right.
      cairo_move_to(c, 16, 12.5);
      cairo_line_to(c, 28, 20);
      cairo_line_to(c, 16, 27.5);
      cairo_close_path(c);
      cairo_set_source_rgba(c, 1, 1, 1, 1);
      cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
      // Stroking the filled triangle with round joins softens its corners and makes it one point
      // larger all round.
      cairo_set_line_width(c, 2);
      cairo_fill_preserve(c);
      cairo_stroke(c);
    });
  });
  emit("Button_Radar_Stop.png", 40, 40, [](cairo_t* cr, double w, double h) {
    with_shadow(cr, w, h, 2, 0, 1, {0, 0, 0.1, 0.5}, [](cairo_t* c, double ww, double hh) {
      round_button(c, ww, hh, true);
      // The two bars lie evenly about x = 20 and are filled as a single path, which works because
      // rounded_rect starts a new subpath each time.
      rounded_rect(c, 14, 14, 5, 12, 1.2);
      rounded_rect(c, 21, 14, 5, 12, 1.2);
      cairo_set_source_rgba(c, 1, 1, 1, 1);
      cairo_fill(c);
    });
  });
  for (bool on : {true, false}) {
    emit(on ? "Sat_Button_On.png" : "Sat_Button_Off.png", 62, 30,
         [on](cairo_t* cr, double w, double h) {
           rounded_rect(cr, 1.5, 1.5, w - 3, h - 3, 9);
           if (on) {
             accent_fill(cr, 1.5, h - 3, {1, 0.80, 0.35, 1}, Amber_Deep);
           } else {
             set(cr, Glass, 1.5);
             cairo_fill_preserve(cr);
             cairo_set_source_rgba(cr, 1, 1, 1, 0.28);
             cairo_set_line_width(cr, 1);
             cairo_stroke(cr);
           }
           cairo_new_path(cr);
         });
  }
  // The satellite switch and the wider segment control below use one drawing and differ in size
  // only.
  emit("Sat_Button_Left.png", 96, 30,
       [](cairo_t* cr, double w, double h) { switch_track(cr, w, h, true); });
  emit("Sat_Button_Right.png", 96, 30,
       [](cairo_t* cr, double w, double h) { switch_track(cr, w, h, false); });
  emit("Segment_Left.png", 200, 36,
       [](cairo_t* cr, double w, double h) { switch_track(cr, w, h, true); });
  emit("Segment_Right.png", 200, 36,
       [](cairo_t* cr, double w, double h) { switch_track(cr, w, h, false); });
  // Pairs the name part with the side value that segment expects. Three shapes in two states make
  // six pictures.
  const struct {
    const char* name;
    int side;
  } parts[] = {{"Left", -1}, {"Center", 0}, {"Right", 1}};
  for (const auto& p : parts)
    for (bool on : {true, false}) {
      std::string name = std::string("Selector_Four_") + p.name + (on ? "_On.png" : "_Off.png");
      int side = p.side;
      emit(name, 52, 36,
           [side, on](cairo_t* cr, double w, double h) { segment(cr, w, h, side, on); });
    }
}

// ---------------------------------------------------------------------------------------------
// Picture buttons: the toolbars, the information button, the mail bar, the city list's location
// button and the satellite viewer's controls. Round ones are the glass disc of the push button
// with a white sign; the signs are strokes with round ends, 1.8 points wide at scale 1.

void white_stroke(cairo_t* c, double width) {
  // Strokes the path built so far and uses it up, so a sign with several line widths has to call
  // this once for each. Colour, caps and joins remain set on the context.
  cairo_set_source_rgba(c, 1, 1, 1, 1);
  cairo_set_line_width(c, width);
  cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(c);
}

// A round glass button of `size` points with a shadow and the sign drawn by `sign` around the
// centre (cx, cy).
void round_sign_button(const std::string& name, double size,
                       const std::function<void(cairo_t*, double cx, double cy)>& sign) {
  // The sign is called four times per button, for two scales with two layers each, and must not
  // keep state between calls. Capturing by reference is enough because emit finishes before this
  // function returns.
  emit(name, size, size, [&](cairo_t* cr, double w, double h) {
    with_shadow(cr, w, h, 2, 0, 1, {0, 0, 0.1, 0.5}, [&](cairo_t* c, double ww, double hh) {
      round_button(c, ww, hh, false);
      sign(c, ww / 2, hh / 2);
    });
  });
}

// The share sign: a tray open at the top with an arrow leaving it upwards.
void share_sign(cairo_t* c, double cx, double cy) {
  cairo_move_to(c, cx - 3, cy - 1.5);
  cairo_line_to(c, cx - 6.5, cy - 1.5);
  cairo_line_to(c, cx - 6.5, cy + 8);
  cairo_line_to(c, cx + 6.5, cy + 8);
  cairo_line_to(c, cx + 6.5, cy - 1.5);
  cairo_line_to(c, cx + 3, cy - 1.5);
  white_stroke(c, 1.8);
  // Shaft and head both end at cy - 9, where the round ends merge into one tip. The tray had to be
  // stroked first only because its path was complete; the order has no effect on the look.
  cairo_move_to(c, cx, cy + 3.5);
  cairo_line_to(c, cx, cy - 9);
  cairo_move_to(c, cx - 3.8, cy - 5.2);
  cairo_line_to(c, cx, cy - 9);
  cairo_line_to(c, cx + 3.8, cy - 5.2);
  white_stroke(c, 1.8);
}

void menu_sign(cairo_t* c, double cx, double cy) {
  for (double dy : {-5.0, 0.0, 5.0}) {
    cairo_move_to(c, cx - 7, cy + dy);
    cairo_line_to(c, cx + 7, cy + dy);
  }
  white_stroke(c, 2);
}

// The location sign: a sight with four ticks and a light blue centre.
void location_sign(cairo_t* c, double cx, double cy) {
  // Keeps the ring apart from any earlier current point, which the arc would otherwise connect to
  // with a visible line.
  cairo_new_sub_path(c);
  cairo_arc(c, cx, cy, 6.2, 0, 2 * M_PI);
  white_stroke(c, 1.8);
  for (int k = 0; k < 4; ++k) {
    double a = k * M_PI / 2;
    // The ticks start on the ring itself, so no gap shows between them, and reach out to radius
    // 10. That fits the 32-point button, whose disc has radius 14.
    cairo_move_to(c, cx + 6.2 * std::cos(a), cy + 6.2 * std::sin(a));
    cairo_line_to(c, cx + 10 * std::cos(a), cy + 10 * std::sin(a));
  }
  white_stroke(c, 1.8);
  cairo_arc(c, cx, cy, 2.6, 0, 2 * M_PI);
  cairo_set_source_rgba(c, 0.62, 0.82, 1, 1);
  cairo_fill(c);
}

void close_sign(cairo_t* c, double cx, double cy) {
  cairo_move_to(c, cx - 5, cy - 5);
  cairo_line_to(c, cx + 5, cy + 5);
  cairo_move_to(c, cx + 5, cy - 5);
  cairo_line_to(c, cx - 5, cy + 5);
  white_stroke(c, 2.2);
}

// A step through the frames: a triangle pointing at a bar (dir -1 back, 1 on).
void step_sign(cairo_t* c, double cx, double cy, int dir) {
  // Used as a factor on the x offsets, it mirrors the sign. Around cx = 20, direction 1 puts the
  // bar at 27 and the triangle from 13.5 to 23.5; direction -1 puts the bar at 13 and the triangle
  // from 26.5 to 16.5. Zero would collapse the sign to a line.
  double d = dir;
  cairo_move_to(c, cx + 7 * d, cy - 7);
  cairo_line_to(c, cx + 7 * d, cy + 7);
  white_stroke(c, 2.4);
  cairo_move_to(c, cx - 6.5 * d, cy - 7);
  cairo_line_to(c, cx + 3.5 * d, cy);
  cairo_line_to(c, cx - 6.5 * d, cy + 7);
  cairo_close_path(c);
  cairo_set_source_rgba(c, 1, 1, 1, 1);
  cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(c, 1.6);
  cairo_fill_preserve(c);
  cairo_stroke(c);
}

// A small globe: outline, the equator and two parallels, a meridian and the limb's meridians.
void globe_sign(cairo_t* c, double cx, double cy, double r, double width) {
  cairo_new_sub_path(c);
  cairo_arc(c, cx, cy, r, 0, 2 * M_PI);
  white_stroke(c, width);
  cairo_save(c);
  // Without the clip the round ends of the inner lines would stick out over the outline.
  cairo_arc(c, cx, cy, r, 0, 2 * M_PI);
  cairo_clip(c);
  cairo_move_to(c, cx - r, cy);
  cairo_line_to(c, cx + r, cy);
  for (double f : {-0.55, 0.55}) {
    double y = cy + f * r;
    // Half the length of a chord at height f on the circle: with r = 8 and f = 0.55 it is about
    // 6.7, so the parallels end on the outline.
    double half = r * std::sqrt(1 - f * f);
    cairo_move_to(c, cx - half, y);
    cairo_line_to(c, cx + half, y);
  }
  cairo_move_to(c, cx, cy - r);
  cairo_line_to(c, cx, cy + r);
  // Squeezing the x axis turns the circle into the narrow ellipse of the side meridians. The scale
  // is undone before the stroke, since otherwise the line would be thinner at the sides than at
  // the top and bottom.
  cairo_save(c);
  cairo_translate(c, cx, cy);
  cairo_scale(c, 0.5, 1);
  cairo_new_sub_path(c);
  cairo_arc(c, 0, 0, r, 0, 2 * M_PI);
  cairo_restore(c);
  white_stroke(c, width * 0.8);
  cairo_restore(c);
}

void picture_buttons() {
  // The first sizes differ by use, but the signs keep their size in points: each draws with fixed
  // offsets around the centre and must fit into the disc it is given.
  round_sign_button("Button_Share.png", 32, share_sign);
  round_sign_button("Button_Menu.png", 32, menu_sign);
  round_sign_button("Button_Location.png", 32, location_sign);
  round_sign_button("Button_Close.png", 30, close_sign);
  round_sign_button("Button_Previous.png", 40,
                    [](cairo_t* c, double cx, double cy) { step_sign(c, cx, cy, -1); });
  round_sign_button("Button_Next.png", 40,
                    [](cairo_t* c, double cx, double cy) { step_sign(c, cx, cy, 1); });

  // The information button beside the region line: a light blue disc with a white "i". The
  // button is centred 32 points right of the region's end less 14; the room on the disc's left
  // keeps it clear of the text.
  emit("Button_Info.png", 30, 22, [](cairo_t* cr, double w, double h) {
    with_shadow(cr, w, h, 1.2, 0, 0.8, {0, 0, 0.1, 0.55}, [](cairo_t* c, double, double) {
      // The disc spans x 10.5 to 27.5 of the 30-point picture, so the free room is on its left.
      cairo_arc(c, 19, 11, 8.5, 0, 2 * M_PI);
      accent_fill(c, 2.5, 17, {0.55, 0.82, 1, 1}, Cyan_Deep);
      cairo_new_path(c);
      cairo_arc(c, 19, 6.9, 1.4, 0, 2 * M_PI);
      cairo_set_source_rgba(c, 1, 1, 1, 1);
      cairo_fill(c);
      // The stem is filled with the white set for the dot above it, because cairo keeps the source
      // after a fill.
      rounded_rect(c, 17.8, 9.3, 2.4, 7.2, 1.1);
      cairo_fill(c);
    });
  });

  // The about screen's mail bar: a white envelope beside its label.
  emit("Button_Mail.png", 30, 22, [](cairo_t* cr, double w, double h) {
    with_shadow(cr, w, h, 1.2, 0, 0.8, {0, 0, 0, 0.5}, [](cairo_t* c, double, double) {
      // The outline is filled faintly and then stroked from the same path. The flap is a second
      // stroke that meets in the middle at (15, 12.5).
      rounded_rect(c, 3, 3.5, 24, 15, 2.2);
      cairo_set_source_rgba(c, 1, 1, 1, 0.16);
      cairo_fill_preserve(c);
      white_stroke(c, 1.8);
      cairo_move_to(c, 4.5, 5.5);
      cairo_line_to(c, 15, 12.5);
      cairo_line_to(c, 25.5, 5.5);
      white_stroke(c, 1.8);
    });
  });

  // The city list's "Use GEO location" button: a globe before its title, the room on its right
  // keeping the title off it.
  emit("Button_Globe.png", 26, 22, [](cairo_t* cr, double w, double h) {
    with_shadow(cr, w, h, 1, 0, 0.6, {0, 0, 0, 0.45},
                [](cairo_t* c, double, double) { globe_sign(c, 11, 11, 8, 1.5); });
  });
}

// ---------------------------------------------------------------------------------------------
// Tutorial hand and bubble.

// A stylised pointing hand, fingertip at (tx, ty) in a 64-point frame, drawn as one outline.
void hand(cairo_t* cr, double tx, double ty, double press) {
  // The outline below is laid out around the fingertip as origin, so moving and turning it never
  // shifts the point at which it aims. A positive `press` lowers the hand by that much before it
  // is turned.
  cairo_save(cr);
  cairo_translate(cr, tx, ty + press);
  cairo_rotate(cr, -0.35);
  cairo_new_path(cr);
  // Index finger pointing up, then the folded fingers and the palm.
  cairo_move_to(cr, -4.2, 2);
  // The top of the finger is a curve whose highest point is about 1.9 above the origin, not at its
  // control points of -3.2. The rotation of -0.35 tilts the whole hand about 20 degrees to the
  // left.
  cairo_curve_to(cr, -4.2, -3.2, 4.2, -3.2, 4.2, 2);
  cairo_line_to(cr, 4.2, 19);
  cairo_curve_to(cr, 5, 15.5, 12, 15.8, 12, 20.5);
  cairo_curve_to(cr, 13, 17.5, 19.5, 18.2, 19.5, 23);
  cairo_curve_to(cr, 20.5, 20.5, 26.5, 21.5, 26.5, 26);
  cairo_line_to(cr, 26.5, 34);
  cairo_curve_to(cr, 26.5, 42, 21, 47, 13, 47);
  cairo_line_to(cr, 6, 47);
  cairo_curve_to(cr, 0, 47, -3, 44, -6.5, 39);
  cairo_line_to(cr, -13, 29.5);
  cairo_curve_to(cr, -15.5, 26, -11.5, 22.5, -8.5, 25);
  cairo_line_to(cr, -4.2, 29);
  cairo_close_path(cr);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, -4, 0, 47);
  stop(p, 0, White);
  stop(p, 1, {0.85, 0.91, 1.0, 1});
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  // The outline's stroke is the last use of the path; the knuckle lines that follow keep its dark
  // colour and are only thinner.
  cairo_set_source_rgba(cr, 0.05, 0.14, 0.32, 1);
  cairo_set_line_width(cr, 1.6);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  // Knuckle lines of the folded fingers.
  cairo_set_line_width(cr, 1.1);
  cairo_move_to(cr, 12, 20.5);
  cairo_line_to(cr, 12, 26);
  cairo_move_to(cr, 19.5, 23);
  cairo_line_to(cr, 19.5, 28);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void hints() {
  // The fingertip sits near the top left so the hand's origin can be placed just below and to
  // the right of the element it points at. Frame 2 is shown twice per cycle (1, 2, 3, 2).
  for (int i = 1; i <= 3; ++i) {
    emit("Hint_Anim" + std::to_string(i) + ".png", 64, 64, [i](cairo_t* cr, double w, double h) {
      // t is 0, 0.5 and 1 for the three frames, from the raised finger to the touch.
      double t = (i - 1) / 2.0;
      const double tx = 20, ty = 17;
      // Touch ripple, strongest when the finger is down.
      for (int k = 0; k < 2; ++k) {
        // Two rings 5 points apart that grow with t. In the last frame the outer one has radius 16
        // and a line of 2, so its top lies exactly at the picture's edge for a centre at y 17.
        double r = 5 + t * 6 + k * 5;
        cairo_arc(cr, tx, ty, r, 0, 2 * M_PI);
        // In the last frame the rings have alphas of 0.80 and 0.50; in the first both are at 0.05
        // and hardly visible.
        cairo_set_source_rgba(cr, 1, 0.78, 0.3, (0.75 - 0.3 * k) * t + 0.05);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
      }
      // Drawn after the rings so that the hand covers them.
      with_shadow(cr, w, h, 2.5, 1.5, 2.5, {0, 0.02, 0.1, 0.5}, [&](cairo_t* c, double, double) {
        cairo_translate(c, tx + 2, ty + 1);
        cairo_scale(c, 0.86, 0.86);
        // The press goes from 5 to 3 to 1 over the frames, scaled by 0.86 like the hand, so the
        // finger moves up towards the ripple's centre.
        hand(c, 0, 0, 5 - 4 * t);
      });
    });
  }
  emit("Hint_Bubble.png", 282, 190, [](cairo_t* cr, double w, double h) {
    with_shadow(cr, w, h, 5, 0, 3, {0, 0.02, 0.1, 0.55}, [](cairo_t* c, double ww, double hh) {
      // The tint's alpha of 0.88 x 1.6 = 1.41 is clamped to 1, so the bubble's ground is opaque
      // and text on it stays readable. The 12 taken from the height leave 8 points below the panel
      // for the shadow and 4 above.
      glass_panel(c, 4, 4, ww - 8, hh - 12, 16, 1.6, {0.05, 0.13, 0.30, 0.88});
      // Info badge in the column to the left of the text.
      cairo_arc(c, 30, 30, 15, 0, 2 * M_PI);
      accent_fill(c, 15, 30, {0.45, 0.80, 1.0, 1}, Cyan_Deep);
      cairo_new_path(c);
      text_centered(c, "i", 30, 37.5, 21, true, White);
    });
  });
}

// ---------------------------------------------------------------------------------------------
// Radar scales, watermark and icon.

struct Stop5 {
  // Position from 0 to 1 along the colour strip, independent of where the labels stand.
  double at;
  Rgba c;
};

// Draws the unit at the left, a strip of colours from x 36 to 292 and the labels under it. The
// lists may differ in length, but at least two labels are needed, since their spacing divides by
// the count less one.
void colour_scale(const std::string& name, const std::vector<Stop5>& stops,
                  const std::vector<std::string>& labels, const std::string& unit) {
  emit(name, 300, 26, [&](cairo_t* cr, double w, double h) {
    glass_panel(cr, 0, 0, w, h, 7, 1.4);
    double x0 = 36, x1 = w - 8, y = 5, bh = 8;
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, 0, x1, 0);
    for (const Stop5& s : stops) stop(p, s.at, s.c);
    rounded_rect(cr, x0, y, x1 - x0, bh, 3);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    text_centered(cr, unit, 19, 16.5, 9, true, {1, 1, 1, 0.9});
    for (size_t i = 0; i < labels.size(); ++i) {
      // Labels are spread evenly by index and take no account of the stops: eight of them stand
      // 256 / 7, about 36.6 points, apart.
      double x = x0 + (x1 - x0) * i / (labels.size() - 1.0);
      // Pulls the outer labels 6 points inwards so that their text stays over the panel: the first
      // moves from 36 to 42 and the last from 292 to 286.
      double cx = std::clamp(x, x0 + 6, x1 - 6);
      text_centered(cr, labels[i], cx, 22.5, 7.5, false, {1, 1, 1, 0.85});
    }
  });
}

// Here eight stops about 0.14 apart meet eight labels 1/7 apart, so each colour stands practically
// above its number.
void radar_scales() {
  colour_scale("USA_DBZ.png",
               {{0.00, {0.00, 0.93, 0.93, 1}},
                {0.14, {0.00, 0.60, 0.95, 1}},
                {0.28, {0.00, 0.85, 0.20, 1}},
                {0.42, {0.00, 0.55, 0.05, 1}},
                {0.56, {1.00, 0.92, 0.00, 1}},
                {0.70, {1.00, 0.55, 0.00, 1}},
                {0.84, {0.90, 0.00, 0.00, 1}},
                {1.00, {0.80, 0.20, 0.95, 1}}},
               {"5", "15", "25", "35", "45", "55", "65", "75"}, "dBZ");
  // Six stops against seven labels, so the colours shift gradually between the numbers. To move a
  // colour to a label, work out the label's place as index / 6.
  colour_scale("World_DBZ.png",
               {{0.00, {0.60, 0.85, 1.00, 1}},
                {0.25, {0.10, 0.50, 0.95, 1}},
                {0.50, {0.10, 0.80, 0.30, 1}},
                {0.70, {1.00, 0.85, 0.10, 1}},
                {0.85, {1.00, 0.45, 0.05, 1}},
                {1.00, {0.85, 0.05, 0.10, 1}}},
               {"0.1", "1", "4", "10", "25", "50", "100"}, "mm/h");
}

// A small cloud silhouette used by the watermark and the icon.
void cloud_path(cairo_t* cr, double x, double y, double s) {
  // Three arcs form the outline, and cairo joins the end of one to the start of the next with a
  // line. The first begins at the bottom of the left lobe and the last ends at the bottom of the
  // right one, both at y + 16 s, so closing the path gives a flat base. An earlier path is
  // discarded.
  cairo_new_path(cr);
  cairo_arc(cr, x + 9 * s, y + 11 * s, 5 * s, M_PI * 0.5, M_PI * 1.5);
  cairo_arc(cr, x + 15 * s, y + 7 * s, 6.5 * s, M_PI * 1.05, M_PI * 1.9);
  cairo_arc(cr, x + 22 * s, y + 10.5 * s, 5.5 * s, M_PI * 1.35, M_PI * 0.5);
  cairo_close_path(cr);
}

void watermark() {
  emit("Watermark.png", 136, 25, [](cairo_t* cr, double w, double h) {
    with_shadow(cr, w, h, 1.5, 0, 1, {0, 0, 0, 0.6}, [](cairo_t* c, double, double) {
      cloud_path(c, 4, 1.5, 0.9);
      cairo_set_source_rgba(c, 1, 1, 1, 0.92);
      cairo_fill(c);
      sun_shape(c, 9, 7, 2.4, {1, 0.78, 0.25, 0.95}, false);
      // The cloud is painted a second time over the sun, which leaves only the part of the sun
      // beyond the cloud's outline clearly visible.
      cloud_path(c, 4, 1.5, 0.9);
      cairo_set_source_rgba(c, 1, 1, 1, 0.92);
      cairo_fill(c);
      cairo_select_font_face(c, "Nimbus Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
      cairo_set_font_size(c, 15);
      cairo_move_to(c, 32, 18);
      cairo_set_source_rgba(c, 1, 1, 1, 0.9);
      cairo_show_text(c, "Cirrodyne");
    });
  });
}

// The application icon on a 128-point square: a rounded night-blue tile with the partly cloudy
// picture and a temperature. `icon_art` is the tile without its shadow. A `small` icon (48 pixels,
// where menus and docks show it) has a smaller picture and a temperature twice the size, which
// would otherwise be some seven pixels high.
void icon_art(cairo_t* c, double ww, double hh, const std::string& svg, const Box& ink,
              bool small = false) {
  // Draws the tile, the weather picture and the temperature with no shadow, so that both the
  // raster icons and the SVG can use it. The tile leaves 6 points free on each side.
  rounded_rect(c, 6, 6, ww - 12, hh - 12, 26);
  cairo_save(c);
  // Preserving the path lets the same shape be filled next. The clip is what keeps the glow,
  // painted over the whole surface, inside the rounded corners.
  cairo_clip_preserve(c);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 6, 0, hh - 6);
  stop(p, 0, {0.10, 0.32, 0.70, 1});
  stop(p, 1, {0.03, 0.10, 0.28, 1});
  cairo_set_source(c, p);
  cairo_fill(c);
  cairo_pattern_destroy(p);
  cairo_pattern_t* g = cairo_pattern_create_radial(40, 30, 0, 40, 30, 90);
  stop(g, 0, {0.5, 0.75, 1, 0.35});
  stop(g, 1, {0.5, 0.75, 1, 0});
  cairo_set_source(c, g);
  cairo_paint(c);
  cairo_pattern_destroy(g);
  cairo_restore(c);
  rounded_rect(c, 6.5, 6.5, ww - 13, hh - 13, 25.5);
  cairo_set_source_rgba(c, 1, 1, 1, 0.25);
  cairo_set_line_width(c, 1);
  cairo_stroke(c);
  cairo_save(c);
  // Moves only the picture up to make room for the text: by 22 points when the temperature is
  // large and by 4 otherwise.
  cairo_translate(c, 0, small ? -22 : -4);
  // The unit is an upper limit. On 128 points with a margin of 16, ink wider than 96 / 2.6, about
  // 37 units, is shrunk to fit.
  place_icon(c, svg, ink, ww, hh, small ? 1.9 : 2.6, 16);
  cairo_restore(c);
  // At 48 pixels one point is 0.375 pixels, so the font size of 44 comes out at 16.5 pixels where
  // 20 would give 7.5.
  text_centered(c, "23\xC2\xB0", ww / 2 + (small ? 5 : 0), small ? 112 : 108, small ? 44 : 20, true,
                White);
}

// `small` is only passed on to icon_art. The shadow is given in points and shrinks with the icon.
void icon_with_shadow(cairo_t* cr, double w, double h, const std::string& svg, const Box& ink,
                      bool small = false) {
  with_shadow(cr, w, h, 4, 0, 2, {0, 0, 0.1, 0.45},
              [&](cairo_t* c, double ww, double hh) { icon_art(c, ww, hh, svg, ink, small); });
}

// The desktop's copies of the icon: hicolor PNG files at the sizes menus and docks ask for, and a
// scalable SVG drawn with the same paths (its shadow is a few widening translucent tiles, since
// the blurred one is a raster).
void desktop_icons(const std::string& icon_dir, const std::string& svg, const Box& ink) {
  // The file stem shared by all sizes. Icon themes look an icon up by this name, so the copies
  // must agree on it.
  const std::string id = "org.cirrodyne.Cirrodyne";
  // The 48-pixel size is the one that receives the small layout below.
  for (int size : {48, 64, 128, 256}) {
    std::string dir =
        icon_dir + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    // Creates missing parent folders as well and accepts ones that exist, so repeated runs work.
    std::filesystem::create_directories(dir);
    // The drawing stays on a 128-point square and only the scale changes: 48 / 128 = 0.375 gives
    // exactly 48 pixels. The division has to be in floating point, as integers would give 0.
    cairo_surface_t* s = render(128, 128, size / 128.0, [&](cairo_t* cr, double w, double h) {
      icon_with_shadow(cr, w, h, svg, ink, size <= 48);
    });
    std::string path = dir + "/" + id + ".png";
    if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error("cannot write " + path);
    cairo_surface_destroy(s);
    ++written;
  }
  std::string dir = icon_dir + "/hicolor/scalable/apps";
  std::filesystem::create_directories(dir);
  std::string path = dir + "/" + id + ".svg";
  // Drawing to this surface is recorded as SVG and goes to the file at the path, so there is no
  // separate save step.
  cairo_surface_t* s = cairo_svg_surface_create(path.c_str(), 128, 128);
  cairo_svg_surface_set_document_unit(s, CAIRO_SVG_UNIT_PX);
  cairo_t* cr = cairo_create(s);
  // Runs from the widest tile to the narrowest. Where all four overlap, their alphas of 0.09 add
  // up to about 0.31, and towards the edge fewer layers remain, which gives the soft border.
  for (int k = 4; k >= 1; --k) {
    rounded_rect(cr, 6 - k * 0.8, 6 - k * 0.5 + 2, 116 + k * 1.6, 116 + k * 1.6, 26 + k);
    cairo_set_source_rgba(cr, 0, 0, 0.1, 0.09);
    cairo_fill(cr);
  }
  icon_art(cr, 128, 128, svg, ink);
  cairo_destroy(cr);
  // Finishing writes out the remaining document. The status is checked only after that, because
  // write errors may not appear earlier.
  cairo_surface_finish(s);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write " + path);
  cairo_surface_destroy(s);
  ++written;
}

// Composes and measures the picture once for all icon sizes. An empty directory argument skips the
// desktop files and leaves just the Icon.png pair.
void application_icon(const std::string& icon_dir) {
  std::string svg = compose({{"partly-cloudy-day"}});
  Box ink = ink_box(svg);
  emit("Icon.png", 128, 128,
       [&](cairo_t* cr, double w, double h) { icon_with_shadow(cr, w, h, svg, ink); });
  if (!icon_dir.empty()) desktop_icons(icon_dir, svg, ink);
}

}  // namespace

// Returns 2 for a wrong number of arguments, 1 if any picture fails and 0 on success. Pictures
// written before a failure stay on disk.
int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s FLAG_SVG_DIR WEATHER_SVG_DIR OUTPUT_DIR [ICON_DIR]\n", argv[0]);
    return 2;
  }
  std::string icon_dir = argc == 5 ? argv[4] : "";
  // The directories have to be set before the first group runs, since the drawing functions read
  // them from the globals.
  flag_dir = argv[1];
  weather_dir = argv[2];
  out_dir = argv[3];
  // The groups do not depend on each other's output, so their order may change. The first
  // exception skips the groups that remain.
  try {
    weather_pictures();
    flag_pictures();
    digit_pictures();
    backgrounds();
    panels();
    part_of_day_pictures();
    buttons();
    picture_buttons();
    hints();
    radar_scales();
    watermark();
    application_icon(icon_dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "asset-generator: %s\n", e.what());
    return 1;
  }
  // The number includes the @2x files and the desktop icons, so it is the count of files rather
  // than of distinct pictures.
  std::printf("asset-generator: wrote %d pictures\n", written);
  return 0;
}
