// Run-length codes of one piece-mask row, read left to right from the row's
// first coded column:
//   0x00, n      n transparent pixels (1..255)
//   0x01..0x7F   that many opaque pixels, copied from the picture
//   0x80 + a, s  one edge pixel: coverage a in 64ths (1..63), shading byte s
// Header-only and free of any other code of ours, so that the board's own row
// encoder can share it (or be checked against it) byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel::pieces {

inline constexpr uint8_t kEdgeCode = 0x80;
inline constexpr int kMaxOpaqueRun = 127;
inline constexpr int kMaxTransparentRun = 255;

// Worst case of EncodeCoverageRow: every cell an edge pixel, two bytes each
// (a transparent run takes two bytes for up to 255 cells, an opaque run one
// byte for up to 127).
constexpr size_t MaxEncodedRowBytes(size_t length) { return 2 * length; }

// Encodes `length` cells of a coverage row and a shade row. Coverage 0 is
// transparent, 1..63 an edge pixel, 64 and above fully covered. Every cell
// whose coverage is exactly 64 is reported to `on_full64(index, shade)` while
// its opaque run is written: the board bakes the shading of a freshly closed
// seam there; the cutter, for which 64 simply means opaque, passes a no-op.
// Returns the end of what was written (at most MaxEncodedRowBytes(length)).
template <typename OnFull64>
uint8_t* EncodeCoverageRow(uint8_t* out, const uint8_t* coverage, const uint8_t* shade,
                           size_t length, OnFull64&& on_full64) {
  size_t i = 0;
  while (i < length) {
    const uint8_t c = coverage[i];
    if (c >= 64) {
      size_t run = 0;
      while (i < length && coverage[i] >= 64 && run < kMaxOpaqueRun) {
        if (coverage[i] == 64) on_full64(i, shade[i]);
        ++run;
        ++i;
      }
      *out++ = static_cast<uint8_t>(run);
    } else if (c == 0) {
      size_t run = 0;
      while (i < length && coverage[i] == 0 && run < kMaxTransparentRun) {
        ++run;
        ++i;
      }
      *out++ = 0;
      *out++ = static_cast<uint8_t>(run);
    } else {
      *out++ = static_cast<uint8_t>(kEdgeCode + c);
      *out++ = shade[i];
      ++i;
    }
  }
  return out;
}

inline uint8_t* EncodeCoverageRow(uint8_t* out, const uint8_t* coverage, const uint8_t* shade,
                                  size_t length) {
  return EncodeCoverageRow(out, coverage, shade, length, [](size_t, uint8_t) {});
}

// Decodes the codes of one row into `count` coverage and shade cells
// (opaque pixels decode to coverage 64, shade 0). Fails, without touching
// anything outside [codes, codes + size) or the `count` cells, when the codes
// end inside the area before covering `count` pixels, when a code reaches
// past `count`, or when an edge pixel's coverage is not 1..63. With null
// `coverage` and `shade` it only checks. `used`, when given, receives the
// number of code bytes taken.
inline bool DecodeCoverageRow(const uint8_t* codes, size_t size, size_t count,
                              uint8_t* coverage, uint8_t* shade, size_t* used = nullptr) {
  size_t pos = 0;
  size_t pixel = 0;
  while (pixel < count) {
    if (pos >= size) return false;
    const uint8_t code = codes[pos];
    if (code == 0) {
      if (size - pos < 2) return false;
      const size_t n = codes[pos + 1];
      if (n > count - pixel) return false;
      if (coverage) {
        for (size_t k = 0; k < n; ++k) {
          coverage[pixel + k] = 0;
          shade[pixel + k] = 0;
        }
      }
      pixel += n;
      pos += 2;
    } else if (code < kEdgeCode) {
      const size_t n = code;
      if (n > count - pixel) return false;
      if (coverage) {
        for (size_t k = 0; k < n; ++k) {
          coverage[pixel + k] = 64;
          shade[pixel + k] = 0;
        }
      }
      pixel += n;
      pos += 1;
    } else {
      const int a = code - kEdgeCode;
      if (a < 1 || a > 63) return false;
      if (size - pos < 2) return false;
      if (coverage) {
        coverage[pixel] = static_cast<uint8_t>(a);
        shade[pixel] = codes[pos + 1];
      }
      pixel += 1;
      pos += 2;
    }
  }
  if (used) *used = pos;
  return true;
}

}  // namespace qel::pieces
