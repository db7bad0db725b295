// Earth_Boxes: a picture's box as the boxes a map service in EPSG:4326 can serve (longitudes
// -180..180, latitudes -90..90): the part past the antimeridian asked on its other side, the
// rows past a pole not asked; and the pictures of those boxes stitched into one of the whole.
#pragma once

#include <vector>

#include "Pictures.h"

namespace Earth_Boxes {

// A box on the Earth and where its picture goes in the whole one (pixels from the top left).
struct Piece {
  Pictures::Bounds box;
  int x = 0, y = 0;
};

// One piece, or two where the box crosses the antimeridian; none for a box without pixels or
// wholly past a pole.
std::vector<Piece> Pieces_Of(const Pictures::Bounds& b);
// Whether the box is its one piece (nothing to ask elsewhere, nothing to stitch).
bool Whole(const Pictures::Bounds& b, const std::vector<Piece>& pieces);
// The pieces' pictures (in the order of the pieces, each scaled into its place when it came in
// another size) in one picture of the box; what no piece covers stays transparent.
Pictures::Overlay Stitch(const Pictures::Bounds& b, const std::vector<Piece>& pieces,
                         const std::vector<Pictures::Overlay>& parts);

}  // namespace Earth_Boxes
