// Free-standing raster helpers that go with the surface blits and fills.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "gfx/bitmap.h"
#include "gfx/colour565.h"

namespace qel {

class Surface;

// Soft-edge weights in 128ths, 8 x 8, row-major (row = index / 8): they fall
// from the inner corner (120) towards the outermost row and column.
inline constexpr uint8_t kBlend565Weights[64] = {
    120, 115, 107, 97, 85, 69, 49, 18,  //
    115, 109, 101, 91, 79, 63, 41, 6,   //
    107, 101, 93,  83, 70, 53, 29, 0,   //
    97,  91,  83,  72, 58, 40, 12, 0,   //
    85,  79,  70,  58, 43, 21, 0,  0,   //
    69,  63,  53,  40, 21, 0,  0,  0,   //
    49,  41,  29,  12, 0,  0,  0,  0,   //
    18,  6,   0,   0,  0,  0,  0,  0,
};

// a weighted by entry `index` of the table, b by the rest, per channel.
constexpr uint16_t Blend565(uint16_t a, uint16_t b, int32_t index) {
  const int32_t w = kBlend565Weights[index & 63];
  return Pack565((Red565(a) * w + Red565(b) * (128 - w)) >> 7,
                 (Green565(a) * w + Green565(b) * (128 - w)) >> 7,
                 (Blue565(a) * w + Blue565(b) * (128 - w)) >> 7);
}

// What soft-edged shading needs of the light map: one pixel shaded to a
// light level 0..127.
class PixelShader {
 public:
  virtual uint16_t ShadePixel(uint16_t pixel, int32_t level) const = 0;

 protected:
  ~PixelShader() = default;
};

// Shades an RGB565 bitmap to the light level, fading the shading out over
// the 8 rows at the top and the 8 columns at one side (the left one when
// soft_left is set). The soft-key buttons are shaded this way. Other formats
// are left alone.
void ShadeSoftEdged(Bitmap& bitmap, int32_t level, const PixelShader& shader, bool soft_left);

// Fills the parts of `outer` (null: the whole surface) around `inner`, as up
// to four rectangles: above, left, right, below.
void FillAroundRect(Surface& surface, ColorRef colour, const Rect& inner, const Rect* outer);

}  // namespace qel
