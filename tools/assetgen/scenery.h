// Small pictures painted for the art itself (the intro's puzzles): a
// sunset over hills and water, and a field of jewel-coloured glass.
#pragma once

#include <cstdint>

#include "assetgen/canvas.h"

namespace qel::assetgen {

// A warm evening: graded sky, a low sun with its glow, three ranges of
// hills fading into the haze, still water that mirrors it all.
Canvas Sunset(int width, int height, double scale, uint64_t seed);

// Stained glass: cells of deep warm colours between dark leading.
Canvas StainedGlass(int width, int height, double cell, uint64_t seed);

}  // namespace qel::assetgen
