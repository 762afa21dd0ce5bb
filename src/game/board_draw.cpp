// Drawing the board: the fixed groups, then the loose ones from the bottom
// of the drawing order to the top, each through its merged mask.
#include <cstdint>
#include <vector>

#include "game/board.h"
#include "gfx/light_map.h"
#include "gfx/surface.h"

namespace qel {

namespace {

// The hint's light level for the loose groups: level 50 draws at 76, -50
// at 51, 20 at 69, -20 at 59.
int32_t HintLightLevel(int32_t level) { return (level + 256) / 4; }

void DrawGroups(const Board& board, Surface& surface, Point origin,
                const std::vector<Piece*>& groups, int32_t level) {
  if (!board.picture || !board.lightMap) return;
  const Rect clip = surface.ClipRect();
  const int32_t light = HintLightLevel(level);
  for (const Piece* l : groups) {
    if (!l->mask.rows) continue;
    const Size size = board.GroupSize(*l);
    const int64_t left = int64_t{origin.x} + l->x;
    const int64_t top = int64_t{origin.y} + l->y;
    // Groups that do not even touch the clip are not walked at all.
    if (clip.right < left || clip.bottom < top || clip.left > left + size.width ||
        clip.top > top + size.height) {
      continue;
    }
    const Point at{static_cast<int32_t>(left), static_cast<int32_t>(top)};
    const Bitmap& picture = *board.picture;
    const LightMap& map = *board.lightMap;
    if (board.zoom) {
      if (level == 0)
        surface.DrawPieceZoomed(picture, l->mask, map, at, l->home);
      else
        surface.DrawPieceZoomedLit(picture, l->mask, map, at, l->home, light);
    } else {
      if (level == 0)
        surface.DrawPiece(picture, l->mask, map, at, l->home);
      else
        surface.DrawPieceLit(picture, l->mask, map, at, l->home, light);
    }
  }
}

}  // namespace

void Board::Draw(Surface& surface, Point origin, int32_t level) const {
  DrawFixed(surface, origin);
  DrawLoose(surface, origin, level);
}

void Board::DrawFixed(Surface& surface, Point origin) const {
  DrawGroups(*this, surface, origin, fixedGroups, 0);
}

void Board::DrawLoose(Surface& surface, Point origin, int32_t level) const {
  DrawGroups(*this, surface, origin, looseGroups, level);
}

}  // namespace qel
