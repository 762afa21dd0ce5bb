// Run-length codes of one piece-mask row, read left to right from the row's
// first coded column:
//   0x00, n      n transparent pixels (1..255)
//   0x01..0x7F   that many opaque pixels, copied from the picture
//   0x80 + a, s  one edge pixel: coverage a in 64ths (1..63), shading byte s
// The encoder and the checking decoder are the game's own (gfx/piece_mask.h),
// so the cutter writes exactly the codes the board writes when groups join
// and accepts exactly the rows the board's loader accepts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "gfx/piece_mask.h"

namespace qel::pieces {

inline constexpr uint8_t kEdgeCode = qel::kMaskEdgeCode;
inline constexpr int kMaxOpaqueRun = qel::kMaxOpaqueRun;
inline constexpr int kMaxTransparentRun = qel::kMaxTransparentRun;

constexpr size_t MaxEncodedRowBytes(size_t length) { return qel::MaxMaskRowBytes(length); }

// Coverage 0 is transparent, 1..63 an edge pixel, 64 and above fully
// covered; `on_full64(index, shade)` hears of every cell of exactly 64.
template <typename OnFull64>
uint8_t* EncodeCoverageRow(uint8_t* out, const uint8_t* coverage, const uint8_t* shade,
                           size_t length, OnFull64&& on_full64) {
  return qel::EncodeMaskCodes(out, coverage, shade, length, std::forward<OnFull64>(on_full64));
}

// For a fresh cut 64 simply means opaque.
inline uint8_t* EncodeCoverageRow(uint8_t* out, const uint8_t* coverage, const uint8_t* shade,
                                  size_t length) {
  return qel::EncodeMaskCodes(out, coverage, shade, length, [](size_t, uint8_t) {});
}

// Opaque pixels decode to coverage 64, shade 0; with null `coverage` and
// `shade` it only checks.
inline bool DecodeCoverageRow(const uint8_t* codes, size_t size, size_t count, uint8_t* coverage,
                              uint8_t* shade, size_t* used = nullptr) {
  return qel::ReadMaskRow(codes, size, count, 64, coverage, shade, used);
}

}  // namespace qel::pieces
