// An off-screen picture context: a picture of a size in points at a scale, drawn into with the
// calls the screens use (colours, rectangles, paths, shadows, text, pictures, a view's layer),
// then taken as an Image.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/TextService.h"

typedef struct _cairo cairo_t;

namespace platform {

class View;

// Coordinates start as the screen's: origin top left, y down, in points. The screens that want
// the origin at the bottom left flip them with scaleCTM(1, -1) and translateCTM(0, -height).
// Calls that follow the drawing library of the layout's platform keep its orientation rules:
// drawImage and showTextAtPoint draw upright in a flipped (y up) space, while drawImageInRect
// and drawTextInRect draw upright in the unflipped one.
class GraphicsContext {
 public:
  // A picture of `points` at `scale` pixels per point (0 = the screen's scale). An opaque one
  // starts black and has no alpha; otherwise it starts fully transparent.
  GraphicsContext(Size points, bool opaque, double scale = 0);
  ~GraphicsContext();
  GraphicsContext(const GraphicsContext&) = delete;
  GraphicsContext& operator=(const GraphicsContext&) = delete;

  // False when the size was empty or too large; every call is then harmless and image() is null.
  bool isValid() const { return cr_ != nullptr; }
  Size size() const { return size_; }
  double scale() const { return scale_; }

  // Graphics state: colours, line width, antialiasing, shadow and the transformation.
  void saveGState();
  void restoreGState();
  void setFillColor(const Color& c);
  void setFillColor(double r, double g, double b, double a) { setFillColor(Color{r, g, b, a}); }
  void setStrokeColor(const Color& c);
  void setStrokeColor(double r, double g, double b, double a) { setStrokeColor(Color{r, g, b, a}); }
  void setLineWidth(double width);
  void setShouldAntialias(bool antialias);
  // How what is drawn next meets the picture: laid over it (the default), or put in its place
  // (Copy), which for a picture still clear where the drawing goes gives the same pixels sooner.
  enum class BlendMode { Normal, Copy };
  void setBlendMode(BlendMode mode);
  // A shadow under everything drawn next: offset in points of the picture (x right, y down,
  // whatever the transformation), blur radius in points; black at one third opacity by default.
  void setShadow(Size offset, double blur);
  void setShadowWithColor(Size offset, double blur, const Color& color);
  void clearShadow();
  void scaleCTM(double sx, double sy);
  void translateCTM(double tx, double ty);

  // Rectangles.
  void fillRect(const Rect& r);
  void fillEllipseInRect(const Rect& r);

  // Paths: built with moves and lines, then filled or stroked (which empties the path).
  void beginPath();
  void moveToPoint(double x, double y);
  void addLineToPoint(double x, double y);
  void addEllipseInRect(const Rect& r);
  void strokePath();
  void fillPath();
  // Draws each pair of points as one segment: points[0]-points[1], points[2]-points[3], ...
  void strokeLineSegments(const std::vector<Point>& points);
  // Strokes the open line through `points` as moveToPoint, addLineToPoint and strokePath would,
  // the current path aside. A line that turns gently everywhere is filled as its outline, which
  // the drawing library covers in a fraction of a stroke's time with the same pixels.
  void strokePolyline(const std::vector<Point>& points);

  // Pictures. drawImage puts the picture's top row at the rectangle's maxY (upright when y
  // points up); drawImageInRect puts it at the rectangle's y (upright when y points down).
  void drawImage(const Rect& r, const Image& image);
  void drawImageInRect(const Image& image, const Rect& r);

  // Text in the fill colour. showTextAtPoint puts the baseline's left end at p, glyphs upright
  // when y points up; drawTextInRect sets the text into a rectangle, upright when y points down.
  void showTextAtPoint(const std::string& text, Point p, const Font& font);
  void drawTextInRect(const std::string& text, const Rect& r, const Font& font, int alignment = 0);
  double textWidth(const std::string& text, const Font& font) const;

  // The whole tree below `view` as its model stands (layer animations are not drawn, frame
  // animations show their current picture), with the view's top-left corner at the origin of
  // the current coordinates.
  void drawLayer(const View& view);

  // The picture as drawn so far (a copy: drawing may go on).
  std::shared_ptr<Image> image() const;
  // The picture, ending the drawing: no copy is made, and the context is invalid afterwards.
  std::shared_ptr<Image> takeImage();

  // The underlying Cairo context, for drawing this class does not cover.
  cairo_t* cairo() const { return cr_; }

 private:
  struct State {
    Color fill = Color::black();
    Color stroke = Color::black();
    bool shadow = false;
    Size shadow_offset;
    double shadow_blur = 0;
    Color shadow_color;
  };
  // Runs `draw`; with a shadow set, first paints the blurred shadow of what it draws.
  template <class F>
  void withShadow(F&& draw);
  // Paints the blurred shadow of `layer`, whose top-left corner is picture pixel (left, top).
  void paintShadowOf(cairo_surface_t* layer, int left, int top);

  Size size_;
  double scale_ = 1;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  State state_;
  std::vector<State> saved_;
};

}  // namespace platform
