/*
 * Recolours and measures RGB565 pictures in integer arithmetic, fits sizes to a box and steps
 * through pattern rows. The tint takes each pixel through luminance, an S curve, the two-colour
 * range, an optional mix and the contrast curve, then packs it back in place, so a second call
 * works on tinted pixels. Only the cursor keeps state between calls: its constructor decides
 * whether the pattern is usable, and the null left otherwise stops every later step.
 */
#include "gfx/picture_effects.h"

#include <algorithm>

namespace qel {
namespace {

int32_t Channel(ColorRef k, int32_t shift) { return static_cast<int32_t>((k >> shift) & 0xFF); }

// Steeper in the middle, flat at both ends: the tint's contrast curve.
int32_t Contrast(int32_t t) {
  // Two parabolas that meet at 128. Mixed three to one with the input, they take 64 to 40 and 192
  // to 216.
  const int32_t f = t < 128 ? (t * t) >> 7 : 4 * t - ((t * t) >> 7) - 256;
  return std::clamp((3 * f + t) >> 2, 0, 255);
}

}  // namespace

void DuotoneTint(Bitmap& bitmap, ColorRef high, ColorRef low, int32_t strength) {
  if (bitmap.Format() != PixelFormat::kRgb565 || bitmap.Height() <= 0 || !bitmap.Pixels()) return;
  const int32_t low_c[3] = {Channel(low, 0), Channel(low, 8), Channel(low, 16)};
  const int32_t high_c[3] = {Channel(high, 0), Channel(high, 8), Channel(high, 16)};
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    uint16_t* row = bitmap.Row565(y);
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
      const int32_t p = row[x];
      const int32_t lo = p & 31, g = (p >> 5) & 63, hi = p >> 11;
      // The low five bits carry the larger weight.
      const int32_t lum = (lo * 161186 + hi * 61455 + g * 155710) >> 16;
      // A luminance of 64 falls to 40, 128 stays 128 and white, which measures 254, stays 254.
      const int32_t curve = ((((384 - lum) * lum * 2) >> 8) * lum) >> 8;
      // The pixel's own channels widened to 8 bits, in the tint's channel order.
      const int32_t own[3] = {(lo * 539086) >> 16, (g * 265264) >> 16, (hi * 539086) >> 16};
      int32_t q[3];
      for (int c = 0; c < 3; ++c) {
        int32_t t = low_c[c] + (((high_c[c] - low_c[c]) * curve) >> 8);
        if (strength != 256) t = own[c] + (((t - own[c]) * strength) >> 8);
        q[c] = Contrast(t);
      }
      row[x] = static_cast<uint16_t>(((q[0] >> 3) << 11) | ((q[1] >> 2) << 5) | (q[2] >> 3));
    }
  }
}

ColorRef AverageEdgeColour(const Bitmap& bitmap) {
  if (bitmap.Format() != PixelFormat::kRgb565 || !bitmap.Pixels()) return 0;
  const int32_t w = bitmap.Width(), h = bitmap.Height();
  const bool tall = int64_t{h} * 3 >= int64_t{w} * 4;
  // Rounded down, so under eight pixels the step is 0 and the first pixel counts eight times.
  const int32_t step = tall ? h / 8 : w / 8;
  uint32_t red = 0, green = 0, blue = 0;
  for (int32_t i = 0; i < 8; ++i) {
    const uint16_t p = tall ? bitmap.Row565(i * step)[0] : bitmap.Row565(0)[i * step];
    red += p >> 11;
    green += (p >> 5) & 63;
    blue += p & 31;
  }
  // Sixteen bits of the shift belong to the widening, three to the mean: eight full reds sum to
  // 248 and give 254.
  const uint32_t r = (red * 539086u) >> 19;
  const uint32_t g = (green * 265264u) >> 19;
  const uint32_t b = (blue * 539086u) >> 19;
  return r | (g << 8) | (b << 16);
}

Size FitSize(Size size, Size box) {
  if (size.width <= box.width && size.height <= box.height) return size;
  // Nothing to scale in a size without area; keep it inside the box.
  if (size.width <= 0 || size.height <= 0)
    return {std::clamp(size.width, 0, std::max(box.width, 0)),
            std::clamp(size.height, 0, std::max(box.height, 0))};
  // 400x300 in 240x240 gives a width of 320 and a height of 180; 320 is too wide, so the result is
  // 240x180.
  const int64_t w1 = int64_t{box.height} * size.width / size.height;
  const int64_t h1 = int64_t{box.width} * size.height / size.width;
  if (w1 <= box.width && h1 > box.height) return {static_cast<int32_t>(w1), box.height};
  return {box.width, static_cast<int32_t>(std::min<int64_t>(h1, INT32_MAX))};
}

PatternCursor::PatternCursor(const Bitmap& pattern)
    : first_(pattern.Pixels()), stride_(pattern.Stride()), row_(nullptr), row_last_(nullptr),
      end_(nullptr), pattern_(&pattern) {
  const bool usable = pattern.Format() == PixelFormat::kRgb565 && first_ &&
                      pattern.Width() > 0 && pattern.Height() > 0;
  if (!usable) {
    first_ = nullptr;
    return;
  }
  end_ = first_ + stride_ * pattern.Height();
  row_ = reinterpret_cast<const uint16_t*>(first_);
  row_last_ = row_ + (pattern.Width() - 1);
}

void PatternCursor::NextRow() {
  if (!first_) return;
  const uint8_t* next = reinterpret_cast<const uint8_t*>(row_) + stride_;
  // Wrapping compares byte addresses, since the stride may hold more than the row's pixels.
  if (next >= end_) next = first_ + (next - end_);
  row_ = reinterpret_cast<const uint16_t*>(next);
  row_last_ = row_ + (pattern_->Width() - 1);
}

}  // namespace qel
