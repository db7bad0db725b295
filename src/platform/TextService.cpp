// Measuring text; the fallback estimate used until a real font service is installed.
#include "platform/TextService.h"

#include <cmath>

namespace platform {

namespace {
// A function-local static is built on the first call, so it is ready even when another file's
// static initialiser asks for it. It starts with the base class's estimate and so is not null
// before any install.
std::unique_ptr<TextService>& installed() {
  static std::unique_ptr<TextService> s = std::make_unique<TextService>();
  return s;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" counts
// once.
size_t codepoints(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}
}  // namespace

// Helvetica's average advance is a little over half its size; bold is wider.
double TextService::measureWidth(const std::string& text, const Font& font) const {
  double per = font.name.find("Bold") != std::string::npos ? 0.6 : 0.55;
  // "Hello" at size 17 in the regular face gives 5 * 17 * 0.55 = 46.75 points.
  return static_cast<double>(codepoints(text)) * font.size * per;
}

Size TextService::measure(const std::string& text, const Font& font, double width) const {
  double w = measureWidth(text, font);
  int lines = lineCount(text, font, width);
  if (width > 0 && w > width) w = width;
  return {w, lines * font.size * 1.2};
}

int TextService::lineCount(const std::string& text, const Font& font, double width) const {
  if (text.empty()) return 0;
  int lines = 1;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (width > 0) {
      double w = measureWidth(line, font);
      // The line is already counted once, hence the -1: 250 points in a width of 100 gives
      // ceil(2.5) = 3, which adds 2.
      if (w > width) lines += static_cast<int>(std::ceil(w / width)) - 1;
    }
    // Checked after the line is measured, so the text behind the last break counts too: "a\n"
    // takes two lines.
    if (nl == std::string::npos) break;
    ++lines;
    start = nl + 1;
  }
  return lines;
}

double TextService::fittingSize(const std::string& text, const Font& font, double width,
                                double minimum) const {
  Font f = font;
  while (f.size > minimum && measureWidth(text, f) > width) f.size -= 0.5;
  // A half-point step can pass the minimum: from 12 with a minimum of 11.7 the loop may end at
  // 11.5, and 11.7 is returned.
  return std::max(f.size, minimum);
}

Rect textInkRect(Size size, double font_size, int lines, Size shadow_offset) {
  double f = std::isfinite(font_size) ? std::max(0.0, font_size) : 0;
  double block = std::max(1, lines) * f * 1.3;
  // Half of what the block overflows the box, plus a margin: a 20 point line in a box 10 high
  // gives (26 - 10) / 2 + 4 + 1 = 13 above and below.
  double dy = std::max(0.0, (block - size.height) / 2) + 0.2 * f + 1;
  double dx = 0.2 * f + 1;
  // The offset's size is added on both sides, so its direction does not matter.
  double sx = std::fabs(shadow_offset.width), sy = std::fabs(shadow_offset.height);
  if (!std::isfinite(sx)) sx = 0;
  if (!std::isfinite(sy)) sy = 0;
  return {-dx - sx, -dy - sy, size.width + 2 * (dx + sx), size.height + 2 * (dy + sy)};
}

TextService& TextService::shared() {
  return *installed();
}

namespace {
uint64_t installs = 0;
}  // namespace

void TextService::install(std::unique_ptr<TextService> service) {
  if (!service) return;
  // The previous service is destroyed here, so a reference kept from shared() must not outlive an
  // install. A null service has already been turned away, which keeps shared() free to
  // dereference.
  installed() = std::move(service);
  ++installs;
}

uint64_t TextService::generation() {
  return installs;
}

}  // namespace platform
