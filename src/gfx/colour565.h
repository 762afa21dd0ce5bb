// RGB565 pixels and the COLORREF colours the game passes around.
// A COLORREF is 0x00BBGGRR (red in the low byte); a pixel keeps the top 5, 6
// and 5 bits of red, green and blue (red in bits 11-15, blue in bits 0-4).
#pragma once

#include <cstdint>

namespace qel {

using ColorRef = uint32_t;

constexpr uint16_t ColorRefTo565(ColorRef k) {
  return static_cast<uint16_t>(((k & 0xF8) << 8) | ((k >> 5) & 0x07E0) | ((k >> 19) & 0x1F));
}

// The key colour of keyed blits is written the other way round, 0x00RRGGBB.
constexpr uint16_t KeyColourTo565(uint32_t key) {
  return static_cast<uint16_t>(((key >> 8) & 0xF800) | ((key >> 5) & 0x07E0) | ((key >> 3) & 0x1F));
}

// A constant alpha 0..255 becomes a weight out of 256: values above 127 are
// raised by one so that 255 is the source itself. Values outside 0..255 are
// taken as the nearest end, so a fade that overshoots never wraps around.
constexpr int32_t RaiseAlpha(int32_t alpha) {
  if (alpha <= 0) return 0;
  if (alpha >= 255) return 256;
  return alpha > 127 ? alpha + 1 : alpha;
}

constexpr int32_t Red565(uint16_t p) { return p >> 11; }
constexpr int32_t Green565(uint16_t p) { return (p >> 5) & 63; }
constexpr int32_t Blue565(uint16_t p) { return p & 31; }
constexpr uint16_t Pack565(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint16_t>(((r & 31) << 11) | ((g & 63) << 5) | (b & 31));
}

// A colour in 16.16 fixed point per 8-bit channel, for gradients that step
// by fractions of a channel value.
struct ColourStepper {
  int32_t r = 0;
  int32_t g = 0;
  int32_t b = 0;

  static constexpr ColourStepper FromColorRef(ColorRef k) {
    return ColourStepper{static_cast<int32_t>(k & 0xFF) << 16,
                         static_cast<int32_t>((k >> 8) & 0xFF) << 16,
                         static_cast<int32_t>((k >> 16) & 0xFF) << 16};
  }
  // The per-step delta from this colour towards `to` in `steps` steps
  // (signed division, truncating towards zero, so the walk never overshoots).
  constexpr ColourStepper DeltaTo(const ColourStepper& to, int32_t steps) const {
    return ColourStepper{(to.r - r) / steps, (to.g - g) / steps, (to.b - b) / steps};
  }
  constexpr void Step(const ColourStepper& delta) {
    r += delta.r;
    g += delta.g;
    b += delta.b;
  }
};

// 4x4 ordered dither: which of the 16 positions round up, for each of the
// eight fractions of a dropped 3-bit remainder. The last one rounds up
// everywhere, so a remainder of 7/8 always goes up.
inline constexpr uint16_t kDitherPatterns[8] = {0x0000, 0x2080, 0x4182, 0x25A4,
                                                0x5A5A, 0xB5AD, 0xD7EB, 0xFFFF};

// One RGB565 pixel of a colour held in 16.16 per 8-bit channel, dithered at
// column phase x and row phase y. Green drops only two bits and so uses every
// other pattern.
constexpr uint16_t DitherPixel565(int32_t r16, int32_t g16, int32_t b16, int32_t x, int32_t y) {
  const int32_t bit = (x & 3) + 4 * (y & 3);
  int32_t r = r16 >> 19;
  int32_t g = g16 >> 18;
  int32_t b = b16 >> 19;
  if (((kDitherPatterns[(r16 >> 16) & 7] >> bit) & 1) && r < 31) ++r;
  if (((kDitherPatterns[((g16 >> 16) & 3) * 2] >> bit) & 1) && g < 63) ++g;
  if (((kDitherPatterns[(b16 >> 16) & 7] >> bit) & 1) && b < 31) ++b;
  return Pack565(r, g, b);
}

inline uint16_t DitherPixel565(const ColourStepper& c, int32_t x, int32_t y) {
  return DitherPixel565(c.r, c.g, c.b, x, y);
}

}  // namespace qel
