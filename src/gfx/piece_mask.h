// The run-length mask of one puzzle piece, and its row codes.
//
// A mask covers the piece's rectangle with one row entry per pixel row. A
// row entry names the span of columns its codes cover; everything left and
// right of the span is transparent. The codes, read left to right from the
// span's first column:
//   0x00, n      n transparent pixels
//   0x01..0x7F   that many opaque pixels, copied from the picture
//   0x80 + a, s  one edge pixel: coverage a in 64ths, shading byte s (light
//                level s >> 1); the masks of a cut use 1..63
// Piece-mask files store row tables and codes in exactly these bytes, and the
// board builds and edits masks in them when groups join.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace qel {

// 8 bytes, little-endian, the same in memory and in a piece-mask file.
struct MaskRow {
  uint16_t first = 0;   // column of the first coded pixel, from the rectangle's left edge
  uint16_t count = 0;   // pixels the row's codes cover, from `first` on
  uint32_t offset = 0;  // of the row's first code, from the start of the code area
};
static_assert(sizeof(MaskRow) == 8 && alignof(MaskRow) <= 8,
              "row entries are stored as they are read");
static_assert(std::endian::native == std::endian::little, "row entries are read in place");

inline constexpr uint8_t kMaskEdgeCode = 0x80;
inline constexpr int32_t kMaskFullCoverage = 64;
inline constexpr int32_t kMaxOpaqueRun = 127;
inline constexpr int32_t kMaxTransparentRun = 255;

// One piece's mask. It frees what it owns when it goes; it can be moved (or
// swapped) but not copied, since it may own its buffers.
struct PieceMask {
  PieceMask() = default;
  PieceMask(const PieceMask&) = delete;
  PieceMask& operator=(const PieceMask&) = delete;
  PieceMask(PieceMask&& other) noexcept { Swap(other); }
  PieceMask& operator=(PieceMask&& other) noexcept {
    if (this != &other) {
      Free();
      Swap(other);
    }
    return *this;
  }
  ~PieceMask() { Free(); }

  // Fills the six fields; whatever the mask held before is not freed.
  void Set(MaskRow* row_table, uint32_t row_count, bool owns_row_table, uint8_t* code_area,
           uint32_t code_area_size, bool owns_code_area);
  // Array-deletes the row table and the code area where they are owned and
  // forgets both addresses; the row count and the size stay.
  void Free();
  void Swap(PieceMask& other) noexcept;

  // A block that holds the row table followed by the codes is owned once,
  // through the row table, with the code area pointing into it.
  MaskRow* rows = nullptr;  // rowCount entries; owned when ownsRows
  uint32_t rowCount = 0;
  uint8_t* codes = nullptr;  // codeSize bytes; owned when ownsCodes
  uint32_t codeSize = 0;
  uint8_t ownsRows = 0;
  uint8_t ownsCodes = 0;
};

// The most bytes that EncodeMaskCodes writes for `length` cells: every cell
// an edge pixel of two bytes (a transparent run takes two bytes for up to
// 255 cells, an opaque run one byte for up to 127).
constexpr size_t MaxMaskRowBytes(size_t length) { return 2 * length; }

// Encodes `length` cells of a coverage row and a shade row. Coverage 0 is
// transparent (runs of at most 255), 1..63 an edge pixel, 64 and above fully
// covered (runs of at most 127). Every cell whose coverage is exactly 64 is
// reported to `on_full(index, shade)` as its run is written: at a join that
// is a seam pixel whose shading the board bakes into the picture; for a
// fresh cut, where 64 is simply opaque, the callback does nothing. Returns
// the end of what was written.
template <typename OnFull>
uint8_t* EncodeMaskCodes(uint8_t* out, const uint8_t* coverage, const uint8_t* shade, size_t length,
                         OnFull&& on_full) {
  size_t i = 0;
  while (i < length) {
    const uint8_t c = coverage[i];
    if (c >= kMaskFullCoverage) {
      size_t run = 0;
      while (i < length && coverage[i] >= kMaskFullCoverage && run < kMaxOpaqueRun) {
        if (coverage[i] == kMaskFullCoverage) on_full(i, shade[i]);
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
      *out++ = static_cast<uint8_t>(kMaskEdgeCode + c);
      *out++ = shade[i];
      ++i;
    }
  }
  return out;
}

// Reads the codes of one row that must cover exactly `count` pixels, into
// `count` coverage and shade cells when they are given (opaque pixels as
// `opaque`, shade 0; transparent ones as 0, 0). Fails, touching nothing
// outside [codes, codes + size) or the cells, when the codes end before
// covering `count` pixels, when a code reaches past `count`, or when an edge
// pixel's coverage is not 1..63. `used`, when given, receives the number of
// code bytes taken.
inline bool ReadMaskRow(const uint8_t* codes, size_t size, size_t count, uint8_t opaque,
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
    } else if (code < kMaskEdgeCode) {
      const size_t n = code;
      if (n > count - pixel) return false;
      if (coverage) {
        for (size_t k = 0; k < n; ++k) {
          coverage[pixel + k] = opaque;
          shade[pixel + k] = 0;
        }
      }
      pixel += n;
      pos += 1;
    } else {
      const int32_t a = code - kMaskEdgeCode;
      if (a < 1 || a >= kMaskFullCoverage) return false;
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

}  // namespace qel
