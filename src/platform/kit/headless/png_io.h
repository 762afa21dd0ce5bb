// Frames as PNG files: the headless kit's screenshots and frame dumps, and
// reading them back in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qel::kit {

// Writes an RGB565 frame (packed rows) as an 8-bit RGB PNG. The file is
// written beside its final name and renamed over it, so a reader never sees
// half a file. False with `error` set on failure.
bool WritePng565(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height,
                 std::string& error);

struct RgbImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;  // width x height x 3, rows top down

  // 0xRRGGBB of one pixel.
  uint32_t At(int32_t x, int32_t y) const;
};

// Reads any PNG as 8-bit RGB (alpha dropped, palettes and grey expanded).
bool ReadPng(const std::string& path, RgbImage& image, std::string& error);

// The 8-bit RGB colour a RGB565 pixel is shown as (bit replication).
uint32_t Rgb565ToRgb(uint16_t pixel);

}  // namespace qel::kit
