// What a good cut promises beyond being a readable file; the build checks
// every mask it ships with these.
#pragma once

#include <string>

#include "pieces/mask_file.h"

namespace qel::pieces {

// Masks larger than this on a side are refused by the checks below.
inline constexpr int32_t kMaxCheckedSide = 8192;

// The coverages of all pieces add up to exactly 64 on every mask pixel, so
// that two pieces' edge pixels along a seam come to 64 when they join.
bool CheckPartition(const MaskFileContents& contents, std::string* error);

// Neighbour lists end with 255 and are padded with it, name no piece twice
// nor the piece itself, are symmetric, and join only pieces whose home
// rectangles touch or overlap (the board merges their rows).
bool CheckNeighbours(const MaskFileContents& contents, std::string* error);

// The shading walk shades only cells where its piece is opaque: the picture
// is shared, and a shaded edge cell would shade the neighbour as well.
bool CheckShadingOnOpaque(const MaskFileContents& contents, std::string* error);

// No piece as wide or as high as the mask: the scatter needs room.
bool CheckScatterRoom(const MaskFileContents& contents, std::string* error);

// All of the above.
bool CheckCut(const MaskFileContents& contents, std::string* error);

}  // namespace qel::pieces
