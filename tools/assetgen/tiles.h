// The two tiles of the resource root: the grain of the game's texts and
// the seed pattern of the dissolve that reveals a finished picture.
#pragma once

#include "assetgen/raster.h"

namespace qel::assetgen {

// "Menu/noise.bmp": 64 x 64 grey (R = G = B), tileable, spanning 0..255.
// Each text pixel mixes its two colours by this value, so the texts get a
// fine, even grain.
RgbImage NoiseTile();

// "Menu/cells.bmp": 40 x 40, a light tile with the outline of a jigsaw piece
// in dark pixels (every channel below 64), drawn so that it continues
// across the tile's edges. The dissolve eats holes outwards from the dark
// pixels, one pixel a step: the picture falls apart into pieces.
RgbImage CellsTile();

// How the game tells a dissolve seed: none of the top two bits of any
// RGB565 channel set.
bool IsDissolveSeed(const uint8_t* rgb);

}  // namespace qel::assetgen
