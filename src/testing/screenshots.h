// Comparing the PNG screenshots of headless runs in end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "platform/kit/headless/png_io.h"

namespace qel::testing {

// The screenshot at `path`; a failed read fails the test and gives an empty image.
inline kit::RgbImage ReadScreenshot(const std::string& path) {
  kit::RgbImage image;
  std::string error;
  EXPECT_TRUE(kit::ReadPng(path, image, error)) << error;
  return image;
}

// The share of pixels that differ between two frames; 1 for frames of
// different sizes or none.
inline double Differing(const kit::RgbImage& a, const kit::RgbImage& b) {
  if (a.width != b.width || a.height != b.height || a.width == 0) return 1.0;
  size_t n = 0;
  for (int32_t y = 0; y < a.height; ++y) {
    for (int32_t x = 0; x < a.width; ++x) n += a.At(x, y) != b.At(x, y);
  }
  return double(n) / (double(a.width) * a.height);
}

}  // namespace qel::testing
