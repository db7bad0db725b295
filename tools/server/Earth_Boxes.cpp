// Earth_Boxes: splitting a box at the antimeridian and the poles, and stitching the pieces.
#include "Earth_Boxes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Earth_Boxes {

std::vector<Piece> Pieces_Of(const Pictures::Bounds& b) {
  if (b.width <= 0 || b.height <= 0) return {};
  const double dx = (b.east - b.west) / b.width, dy = (b.north - b.south) / b.height;
  const int top = b.north > 90 ? static_cast<int>(std::lround((b.north - 90) / dy)) : 0;
  const int bottom = b.south < -90 ? static_cast<int>(std::lround((-90 - b.south) / dy)) : 0;
  const int rows = b.height - top - bottom;
  if (rows <= 0) return {};
  const double north = std::min(90.0, b.north - top * dy);
  const double south = std::max(-90.0, north - rows * dy);
  const double west = b.west - 360 * std::floor((b.west + 180) / 360);  // -180 <= west < 180
  const int split = std::clamp(static_cast<int>(std::lround((180 - west) / dx)), 0, b.width);
  std::vector<Piece> pieces;
  auto add = [&](int x0, int x1, double from, double to) {
    if (x1 <= x0) return;
    pieces.push_back(
        {{x1 - x0, rows, std::max(-180.0, from), south, std::min(180.0, to), north}, x0, top});
  };
  add(0, split, west, west + split * dx);
  add(split, b.width, west + split * dx - 360, west + b.width * dx - 360);
  return pieces;
}

bool Whole(const Pictures::Bounds& b, const std::vector<Piece>& pieces) {
  return pieces.size() == 1 && pieces[0].box.width == b.width && pieces[0].box.height == b.height &&
         pieces[0].box.west == b.west;
}

Pictures::Overlay Stitch(const Pictures::Bounds& b, const std::vector<Piece>& pieces,
                         const std::vector<Pictures::Overlay>& parts) {
  Pictures::Overlay whole{
      b.width, b.height,
      std::vector<unsigned char>(static_cast<std::size_t>(std::max(0, b.width)) *
                                 std::max(0, b.height) * 4)};
  for (std::size_t i = 0; i < pieces.size() && i < parts.size(); ++i) {
    const Piece& p = pieces[i];
    const Pictures::Overlay& part = parts[i];
    if (part.width <= 0 || part.height <= 0) continue;
    for (int y = 0; y < p.box.height && p.y + y < b.height; ++y) {
      int sy = std::min(part.height - 1, y * part.height / p.box.height);
      for (int x = 0; x < p.box.width && p.x + x < b.width; ++x) {
        int sx = std::min(part.width - 1, x * part.width / p.box.width);
        std::memcpy(&whole.rgba[(static_cast<std::size_t>(p.y + y) * b.width + p.x + x) * 4],
                    &part.rgba[(static_cast<std::size_t>(sy) * part.width + sx) * 4], 4);
      }
    }
  }
  return whole;
}

}  // namespace Earth_Boxes
