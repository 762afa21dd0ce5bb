// Shared by the pixel loops of the surface operations (not part of the
// drawing interface).
//
// Row kernels are written as plain loops over fixed blocks of 16 pixels on
// restrict-qualified rows, which the compiler turns into vector code at the
// default optimisation level. On x86-64 each kernel is also built for AVX2
// and the better one is chosen once at load time.
#pragma once

#include <cstdint>

#include "base/geometry.h"

#if defined(__x86_64__) && (defined(__clang__) ? __clang_major__ >= 14 : defined(__GNUC__))
#define QEL_PIXEL_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define QEL_PIXEL_KERNEL
#endif

namespace qel {

// The rectangle a blit really draws, after clipping: destination (x, y),
// source (sx, sy), size w x h (both positive).
struct BlitArea {
  int32_t x = 0;
  int32_t y = 0;
  int32_t sx = 0;
  int32_t sy = 0;
  int32_t w = 0;
  int32_t h = 0;
};

// Clips a blit of src_rect (of a source of src_size) to dst against the clip
// rectangle; false when nothing is left. Source columns or rows left of or
// above the source are dropped with their destination columns.
bool ClipBlit(const Rect& clip, Point dst, const Rect& src_rect, Size src_size, BlitArea* area);

// Whether two byte ranges share a byte (a surface drawing from its own bitmap).
inline bool RangesOverlap(const uint8_t* a, int64_t a_bytes, const uint8_t* b, int64_t b_bytes) {
  return a < b + b_bytes && b < a + a_bytes;
}

}  // namespace qel
