// Fixture builders for the raster tests: small bitmaps filled by rule, and
// pixel access by coordinates.
#pragma once

#include <cstdint>
#include <functional>

#include "gfx/bitmap.h"
#include "gfx/surface.h"

namespace qel::testing {

// Calls `fill` once per pixel, row by row from the top and left to right, so a rule that keeps
// state sees that order.
inline RefPtr<Bitmap> MakeRgb(int32_t w, int32_t h,
                              const std::function<uint16_t(int32_t, int32_t)>& fill) {
  RefPtr<Bitmap> b = MakeRef<Bitmap>(w, h, PixelFormat::kRgb565);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->Row565(y)[x] = fill(x, y);
  return b;
}

inline RefPtr<Bitmap> MakeRgb(int32_t w, int32_t h, uint16_t colour) {
  return MakeRgb(w, h, [colour](int32_t, int32_t) { return colour; });
}

// The same walk as MakeRgb, but over one-byte pixels, hence Row instead of Row565.
inline RefPtr<Bitmap> MakeMask(int32_t w, int32_t h,
                               const std::function<uint8_t(int32_t, int32_t)>& fill) {
  RefPtr<Bitmap> b = MakeRef<Bitmap>(w, h, PixelFormat::k8Bit);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->Row(y)[x] = fill(x, y);
  return b;
}

inline RefPtr<Bitmap> MakeMask(int32_t w, int32_t h, uint8_t value) {
  return MakeMask(w, h, [value](int32_t, int32_t) { return value; });
}

// Does no range check of its own: x and y must lie inside the bitmap.
inline uint16_t At(const Bitmap& b, int32_t x, int32_t y) { return b.Row565(y)[x]; }

// A deterministic scatter of pixel values (no two neighbours alike).
inline uint16_t Noise(int32_t x, int32_t y, uint32_t seed = 1) {
  // Unsigned arithmetic makes negative coordinates and overflowing products wrap instead of being
  // undefined.
  uint32_t v = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
               seed * 83492791u;
  // Only the low 16 bits are returned, so the shifts fold the higher bits down into them.
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  v ^= v >> 15;
  return static_cast<uint16_t>(v);
}

inline RefPtr<BitmapSurface> SurfaceOver(const RefPtr<Bitmap>& b) {
  return MakeRef<BitmapSurface>(b);
}

}  // namespace qel::testing
