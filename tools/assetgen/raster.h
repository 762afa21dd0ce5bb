// Plain pixel buffers between the drawing kit and the file writers: 8-bit
// RGB pictures and 8-bit grey masks, rows top-down without padding.
#pragma once

#include <cstdint>
#include <vector>

#include "base/geometry.h"

namespace qel::assetgen {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // R, G, B per pixel

  RgbImage() = default;
  RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 3, 0) {}
  uint8_t* At(int x, int y) { return pixels.data() + (static_cast<size_t>(y) * width + x) * 3; }
  const uint8_t* At(int x, int y) const {
    return pixels.data() + (static_cast<size_t>(y) * width + x) * 3;
  }
  // The part inside r; r must lie inside the picture.
  RgbImage Crop(const Rect& r) const;
};

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  GreyImage() = default;
  GreyImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
  uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  GreyImage Crop(const Rect& r) const;
};

// Adds a fine, fixed grain of +-amplitude levels to every channel. Smooth
// dark gradients would otherwise break into bands when the game keeps only
// the top 5 or 6 bits of each channel.
void AddGrain(RgbImage& image, uint64_t seed, int amplitude);

}  // namespace qel::assetgen
