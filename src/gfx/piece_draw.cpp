// Piece drawing through run-length masks and the light map. Opaque runs are
// copied as whole row segments; only edge pixels go through the light map,
// since the interior shading of the pieces is already baked into the picture.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gfx/light_map.h"
#include "gfx/piece_mask.h"
#include "gfx/raster_kernel.h"
#include "gfx/surface.h"

namespace qel {

namespace {

// Copies of opaque runs: most are a few dozen pixels, where a call into the
// library's memcpy costs more than the copy itself. Whole 16-byte moves, the
// last one overlapping, through a fall-through switch rather than a loop (a
// compiler turns a copy loop back into the library call). The rows never
// overlap (the caller checks).
inline void Copy8(uint16_t* d, const uint16_t* s) { std::memcpy(d, s, 16); }

inline void CopyRun(uint16_t* __restrict d, const uint16_t* __restrict s, int64_t n) {
  if (n < 8) {
    if (n >= 4) {
      std::memcpy(d, s, 8);
      std::memcpy(d + n - 4, s + n - 4, 8);
    } else if (n >= 2) {
      std::memcpy(d, s, 4);
      std::memcpy(d + n - 2, s + n - 2, 4);
    } else if (n == 1) {
      d[0] = s[0];
    }
    return;
  }
  // clang-format off
  switch ((n - 1) >> 3) {  // whole moves before the last one
    case 15: Copy8(d + 112, s + 112); [[fallthrough]];
    case 14: Copy8(d + 104, s + 104); [[fallthrough]];
    case 13: Copy8(d + 96, s + 96); [[fallthrough]];
    case 12: Copy8(d + 88, s + 88); [[fallthrough]];
    case 11: Copy8(d + 80, s + 80); [[fallthrough]];
    case 10: Copy8(d + 72, s + 72); [[fallthrough]];
    case 9: Copy8(d + 64, s + 64); [[fallthrough]];
    case 8: Copy8(d + 56, s + 56); [[fallthrough]];
    case 7: Copy8(d + 48, s + 48); [[fallthrough]];
    case 6: Copy8(d + 40, s + 40); [[fallthrough]];
    case 5: Copy8(d + 32, s + 32); [[fallthrough]];
    case 4: Copy8(d + 24, s + 24); [[fallthrough]];
    case 3: Copy8(d + 16, s + 16); [[fallthrough]];
    case 2: Copy8(d + 8, s + 8); [[fallthrough]];
    case 1: Copy8(d, s); [[fallthrough]];
    case 0: Copy8(d + n - 8, s + n - 8); break;
    default: std::memcpy(d, s, static_cast<size_t>(n) * 2); break;
  }
  // clang-format on
}

// A lit copy: every opaque pixel shaded to one level on its way.
inline void ShadeRun(uint16_t* d, const uint16_t* s, int64_t n, const uint8_t* row) {
  for (int64_t i = 0; i < n; ++i) d[i] = ShadeWithRow(row, s[i]);
}

// How the opaque runs are written: copied, shaded to one level (lit), or
// moved (a surface drawing a piece of its own pixels).
struct RunWriter {
  const uint8_t* lit;  // the level's row when lit, else null
  bool overlap;
  void operator()(uint16_t* d, const uint16_t* s, int64_t n) const {
    if (lit) {
      ShadeRun(d, s, n, lit);
    } else if (overlap) {
      std::memmove(d, s, static_cast<size_t>(n) * 2);
    } else {
      CopyRun(d, s, n);
    }
  }
};

// A row whose whole span is drawn (no clip edge crosses it): destination and
// picture move together, and a stretch of edge pixels (a seam that runs
// along the row) is blended in one loop. `pixels` is the span in picture
// pixels; a code that reaches past it is cut. An edge coverage above 64
// (never in a checked mask) gives a wrong colour, nothing worse: the blend
// keeps every channel inside its own field.
template <int kShift>
void DrawWholeRow(const uint8_t* c, const uint8_t* codes_end, uint16_t* d, const uint16_t* s,
                  int64_t pixels, const uint8_t* table, const RunWriter& write) {
  constexpr int64_t kStep = int64_t{1} << kShift;
  while (pixels > 0 && c < codes_end) {
    uint8_t code = *c;
    while (code >= kMaskEdgeCode) {
      if (codes_end - c < 2) return;
      const int32_t coverage = code - kMaskEdgeCode;
      const uint8_t* row = table + static_cast<size_t>(c[1] >> 1) * kLightMapRowSize;
      d[0] = BlendWithRow(row, s[0], d[0], coverage);
      if (kShift && pixels > 1) d[1] = BlendWithRow(row, s[1], d[1], coverage);
      d += kStep;
      s += kStep;
      c += 2;
      pixels -= kStep;
      if (pixels <= 0 || c >= codes_end) return;
      code = *c;
    }
    if (code == 0) {
      if (codes_end - c < 2) return;
      const int64_t n = int64_t{c[1]} << kShift;
      d += n;
      s += n;
      pixels -= n;
      c += 2;
    } else {
      const int64_t n = std::min(int64_t{code} << kShift, pixels);
      write(d, s, n);
      d += n;
      s += n;
      pixels -= n;
      c += 1;
    }
  }
}

// kShift 0: the mask has the picture's resolution. kShift 1: every mask
// pixel covers 2 x 2 picture pixels; the rectangle is in mask units and every
// count of the codes is doubled, an edge code blending two neighbours.
//
// Clipping is that of a plain blit of the piece's picture rectangle. Within
// each clipped row the codes are walked from the span's start; a code's
// pixels are drawn where they fall inside [x0, end), so a code that straddles
// the left clip edge is continued from it and one that straddles the end is
// cut there. The walk never reads outside the mask's row table or code area,
// whatever its codes say.
template <int kShift>
void DrawMasked(Surface& surface, const Bitmap& picture, const PieceMask& mask,
                const LightMap& light, Point dst, const Rect& piece, const uint8_t* lit) {
  if (picture.Format() != PixelFormat::kRgb565 || !mask.rows || !mask.codes) return;
  const int64_t left = int64_t{piece.left} * (1 << kShift);
  const int64_t top = int64_t{piece.top} * (1 << kShift);
  const int64_t right = int64_t{piece.right} * (1 << kShift);
  const int64_t bottom = int64_t{piece.bottom} * (1 << kShift);
  if (left < INT32_MIN || top < INT32_MIN || right > INT32_MAX || bottom > INT32_MAX) return;
  const Rect area{static_cast<int32_t>(left), static_cast<int32_t>(top),
                  static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
  BlitArea a;
  if (!ClipBlit(surface.ClipRect(), dst, area, picture.GetSize(), &a)) return;

  const int64_t x0 = a.sx;
  const int64_t x1 = int64_t{a.sx} + a.w;
  const int64_t to_dst = int64_t{a.x} - a.sx;  // destination column of a picture column
  const uint8_t* const table = light.ShadeRow(0);
  const uint8_t* const codes_end = mask.codes + mask.codeSize;
  constexpr int64_t kStep = int64_t{1} << kShift;
  const int64_t surface_pitch = surface.Pitch();
  const int64_t surface_bytes = surface_pitch * surface.Height();
  uint8_t* const surface_rows = surface.Pixels();
  const int64_t picture_pitch = picture.Stride();
  const uint8_t* const picture_rows = picture.Pixels();
  const RunWriter write{lit, RangesOverlap(surface.Pixels(), surface_bytes, picture.Pixels(),
                                           static_cast<int64_t>(picture.Store().size()))};

  for (int32_t r = 0; r < a.h; ++r) {
    const int32_t sy = a.sy + r;
    const int64_t mask_row = (int64_t{sy} - top) >> kShift;
    if (mask_row >= mask.rowCount) break;
    const MaskRow& entry = mask.rows[mask_row];
    const int64_t start = left + (int64_t{entry.first} << kShift);
    const int64_t span_end = start + (int64_t{entry.count} << kShift);
    const int64_t end = std::min(span_end, x1);
    if (end <= x0 || entry.offset >= mask.codeSize) continue;

    const uint16_t* src =
        reinterpret_cast<const uint16_t*>(picture_rows + int64_t{sy} * picture_pitch);
    uint16_t* out = reinterpret_cast<uint16_t*>(surface_rows + int64_t{a.y + r} * surface_pitch);
    const uint8_t* c = mask.codes + entry.offset;
    if (start >= x0 && span_end <= x1) {
      DrawWholeRow<kShift>(c, codes_end, out + (start + to_dst), src + start, span_end - start,
                           table, write);
      continue;
    }
    int64_t col = start;
    while (col < end && c < codes_end) {
      const uint8_t code = *c;
      if (code == 0) {
        if (codes_end - c < 2) break;
        col += int64_t{c[1]} << kShift;
        c += 2;
      } else if (code < kMaskEdgeCode) {
        const int64_t n = int64_t{code} << kShift;
        const int64_t lo = std::max(col, x0);
        const int64_t hi = std::min(col + n, end);
        if (lo < hi) write(out + (lo + to_dst), src + lo, hi - lo);
        col += n;
        c += 1;
      } else {
        if (codes_end - c < 2) break;
        const int32_t coverage = code - kMaskEdgeCode;
        const uint8_t* row = table + static_cast<size_t>(c[1] >> 1) * kLightMapRowSize;
        for (int64_t k = 0; k < kStep; ++k) {
          const int64_t p = col + k;
          if (p >= x0 && p < end) {
            uint16_t& d = out[p + to_dst];
            d = BlendWithRow(row, src[p], d, coverage);
          }
        }
        col += kStep;
        c += 2;
      }
    }
  }
}

const uint8_t* LitRow(const LightMap& light, int32_t level) {
  return light.ShadeRow(std::clamp(level, 0, kLightLevels - 1));
}

}  // namespace

void Surface::DrawPiece(const Bitmap& picture, const PieceMask& mask, const LightMap& light,
                        Point dst, const Rect& piece) {
  DrawMasked<0>(*this, picture, mask, light, dst, piece, nullptr);
}

void Surface::DrawPieceLit(const Bitmap& picture, const PieceMask& mask, const LightMap& light,
                           Point dst, const Rect& piece, int32_t level) {
  DrawMasked<0>(*this, picture, mask, light, dst, piece, LitRow(light, level));
}

void Surface::DrawPieceZoomed(const Bitmap& picture, const PieceMask& mask, const LightMap& light,
                              Point dst, const Rect& piece) {
  DrawMasked<1>(*this, picture, mask, light, dst, piece, nullptr);
}

void Surface::DrawPieceZoomedLit(const Bitmap& picture, const PieceMask& mask,
                                 const LightMap& light, Point dst, const Rect& piece,
                                 int32_t level) {
  DrawMasked<1>(*this, picture, mask, light, dst, piece, LitRow(light, level));
}

}  // namespace qel
