// Piece drawing through run-length masks and the light map.
#include "gfx/surface.h"

namespace qel {

void Surface::DrawPiece(const Bitmap& picture, const PieceMask& mask, const LightMap& light,
                        Point dst, const Rect& piece) {
  // The run-length drawing lands with the piece masks.
}

void Surface::DrawPieceLit(const Bitmap& picture, const PieceMask& mask, const LightMap& light,
                           Point dst, const Rect& piece, int32_t level) {
  // The run-length drawing lands with the piece masks.
}

void Surface::DrawPieceZoomed(const Bitmap& picture, const PieceMask& mask,
                              const LightMap& light, Point dst, const Rect& piece) {
  // The run-length drawing lands with the piece masks.
}

void Surface::DrawPieceZoomedLit(const Bitmap& picture, const PieceMask& mask,
                                 const LightMap& light, Point dst, const Rect& piece,
                                 int32_t level) {
  // The run-length drawing lands with the piece masks.
}

}  // namespace qel
