/*
 * Copies rectangles out of packed pixel buffers row by row, and lays repeatable noise over a whole
 * picture in place.
 */
#include "assetgen/raster.h"

#include <algorithm>
#include <cstring>

#include "assetgen/noise.h"

namespace qel::assetgen {

RgbImage RgbImage::Crop(const Rect& r) const {
  RgbImage out(r.Width(), r.Height());
  for (int y = 0; y < out.height; ++y) {
    std::memcpy(out.At(0, y), At(r.left, r.top + y), static_cast<size_t>(out.width) * 3);
  }
  return out;
}

GreyImage GreyImage::Crop(const Rect& r) const {
  GreyImage out(r.Width(), r.Height());
  for (int y = 0; y < out.height; ++y) {
    std::memcpy(out.pixels.data() + static_cast<size_t>(y) * out.width,
                pixels.data() + static_cast<size_t>(r.top + y) * width + r.left, static_cast<size_t>(out.width));
  }
  return out;
}

void AddGrain(RgbImage& image, uint64_t seed, int amplitude) {
  Random random(seed);
  const int span = 2 * amplitude + 1;
  for (uint8_t& channel : image.pixels) {
    // The sum is taken in int: amplitude 2 draws one of 5 steps from -2 to 2, and 254 + 2 becomes
    // 256, which is clamped to 255 instead of wrapping to 0.
    const int v = channel + random.Below(span) - amplitude;
    channel = static_cast<uint8_t>(std::clamp(v, 0, 255));
  }
}

}  // namespace qel::assetgen
