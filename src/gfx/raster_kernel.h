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

// The few kernels whose arithmetic the compiler does not find by itself
// (16-bit high multiplies, byte shuffles through a table) are also written
// with AVX2 intrinsics. They run only when the processor has AVX2 and give
// exactly the pixels of the plain forms, which every other machine runs.
// Code between QEL_WIDE_BEGIN and QEL_WIDE_END (lambdas included) is built
// for AVX2 and must only be reached when WideKernels() says so.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QEL_WIDE_KERNELS 1
#define QEL_WIDE_KERNEL __attribute__((target("avx2")))
#if defined(__clang__)
#define QEL_WIDE_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define QEL_WIDE_END _Pragma("clang attribute pop")
#else
#define QEL_WIDE_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define QEL_WIDE_END _Pragma("GCC pop_options")
#endif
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

namespace raster_detail {
inline bool ProcessorHasWideKernels() {
#ifdef QEL_WIDE_KERNELS
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}
inline bool& WideKernelsOn() {
  static bool on = ProcessorHasWideKernels();
  return on;
}
}  // namespace raster_detail

// Whether the AVX2 forms run. Tests turn them off to compare the plain forms
// with them pixel for pixel; turning them on again only takes effect on a
// processor that has them.
inline bool WideKernels() { return raster_detail::WideKernelsOn(); }
inline void UseWideKernels(bool on) {
  raster_detail::WideKernelsOn() = on && raster_detail::ProcessorHasWideKernels();
}

}  // namespace qel
