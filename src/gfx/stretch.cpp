// The surface operations that change the geometry of what they copy:
// area-averaging stretch, reflections and the trapezoid blit.
#include <algorithm>
#include <cstring>

#include "gfx/line_stepper.h"
#include "gfx/raster_kernel.h"
#include "gfx/surface.h"

namespace qel {
namespace {

__extension__ typedef __int128 Int128;

// Destination columns handled per pass; the tables live on the stack.
constexpr int32_t kChunk = 512;

// The truncated mean of a box of n pixels, sum / n, as a multiply and shift:
// with the reciprocal rounded up in 24.40 the product is exact for any sum of
// at most 63 n when n is below 2^17 (larger boxes divide).
//
// For boxes of 1, 2 and 4 pixels (every box of a stretch by less than two)
// this is the same as a 16.16 weight of 65536 / n + 1; for large boxes that
// weight is too heavy by up to n / 65536 per unit and shrinks flat areas a
// step too bright, so it is not used.
struct BoxMean {
  explicit BoxMean(int64_t n)
      : n(n), reciprocal(n < (int64_t{1} << 17) ? ((uint64_t{1} << 40) + n - 1) / n : 0) {}
  uint64_t operator()(uint64_t sum) const {
    return reciprocal ? (sum * reciprocal) >> 40 : sum / static_cast<uint64_t>(n);
  }
  int64_t n;
  uint64_t reciprocal;
};

// An RGB565 pixel spread out so that up to four of them add without their
// channels meeting: blue in bits 0-6, red in 11-17, green in 21-28.
inline uint32_t Spread(uint16_t p) {
  return (p & 0xF81Fu) | (static_cast<uint32_t>(p & 0x07E0u) << 16);
}

QEL_PIXEL_KERNEL void SpreadRow(uint32_t* __restrict v, const uint16_t* __restrict a, int32_t n) {
  int32_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (int32_t k = 0; k < 16; ++k) v[i + k] = Spread(a[i + k]);
  for (; i < n; ++i) v[i] = Spread(a[i]);
}

QEL_PIXEL_KERNEL void SpreadRows(uint32_t* __restrict v, const uint16_t* __restrict a,
                                 const uint16_t* __restrict b, int32_t n) {
  int32_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (int32_t k = 0; k < 16; ++k) v[i + k] = Spread(a[i + k]) + Spread(b[i + k]);
  for (; i < n; ++i) v[i] = Spread(a[i]) + Spread(b[i]);
}

// Boxes of one or two columns by one or two rows hold 1, 2 or 4 pixels, and
// their mean is the sum shifted down by 0, 1 or 2. A box of one column is
// counted twice (both indices name the same column), so that every box of a
// row has the same shift: 1 for one row, 2 for two.
QEL_PIXEL_KERNEL void PairColumns(uint32_t* __restrict h, const uint32_t* __restrict v,
                                  const int32_t* __restrict first,
                                  const int32_t* __restrict second, int32_t n) {
  int32_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (int32_t k = 0; k < 16; ++k) h[i + k] = v[first[i + k]] + v[second[i + k]];
  for (; i < n; ++i) h[i] = v[first[i]] + v[second[i]];
}

inline uint16_t Unspread(uint32_t t) {
  return static_cast<uint16_t>((t & 0xF81Fu) | ((t >> 16) & 0x07E0u));
}

// Pairs and takes the mean at once, for boxes whose rows were summed already.
QEL_PIXEL_KERNEL void PairedMeanRow(uint16_t* __restrict d, const uint32_t* __restrict v,
                                    const int32_t* __restrict first,
                                    const int32_t* __restrict second, int32_t n, int32_t shift) {
  int32_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (int32_t k = 0; k < 16; ++k)
      d[i + k] = Unspread((v[first[i + k]] + v[second[i + k]]) >> shift);
  for (; i < n; ++i) d[i] = Unspread((v[first[i]] + v[second[i]]) >> shift);
}

// One row of boxes from their column pairs: of one array shifted by `shift`,
// or of two (one source row each) shifted by 2.
QEL_PIXEL_KERNEL void MeanRow(uint16_t* __restrict d, const uint32_t* __restrict a,
                              const uint32_t* __restrict b, int32_t n, int32_t shift) {
  int32_t i = 0;
  if (!b) {
    for (; i + 16 <= n; i += 16)
      for (int32_t k = 0; k < 16; ++k) d[i + k] = Unspread(a[i + k] >> shift);
    for (; i < n; ++i) d[i] = Unspread(a[i] >> shift);
    return;
  }
  for (; i + 16 <= n; i += 16)
    for (int32_t k = 0; k < 16; ++k) d[i + k] = Unspread((a[i + k] + b[i + k]) >> 2);
  for (; i < n; ++i) d[i] = Unspread((a[i] + b[i]) >> 2);
}

struct StretchPlan {
  int64_t x, y;            // first drawn destination pixel
  int64_t w, h;            // drawn size
  int64_t i0, j0;          // columns and rows of the clipped destination stepped over
  int64_t start_x, start_y;  // 16.16 source position of the clipped destination's corner
  int64_t step_x, step_y;    // 16.16 source step per destination pixel
  int32_t lo_x, hi_x, lo_y, hi_y;  // the source part boxes may read
};

// The source columns [c0, c1) that destination column i averages (or rows,
// with the vertical values), cut to the readable part of the source.
inline void BoxSpan(int64_t start, int64_t step, int32_t lo, int32_t hi,
                    int64_t i, int32_t* c0, int32_t* c1) {
  const int64_t f = start + i * step;
  int64_t a = (f + 32768) >> 16;
  int64_t b = ((f + step + 32768) >> 16) + (step < 65536 ? 1 : 0);
  *c0 = static_cast<int32_t>(std::clamp<int64_t>(a, lo, hi));
  *c1 = static_cast<int32_t>(std::clamp<int64_t>(b, lo, hi));
}

void StretchTwoByTwo(const Surface& surface, const Bitmap& src, const StretchPlan& p) {
  int32_t first[kChunk], second[kChunk];
  uint32_t v[2 * kChunk + 4];
  uint32_t pairs[3][kChunk];
  for (int64_t begin = p.i0; begin < p.w; begin += kChunk) {
    int32_t n = static_cast<int32_t>(std::min<int64_t>(kChunk, p.w - begin));
    int32_t base = 0, span = 0;
    for (int32_t i = 0; i < n; ++i) {
      int32_t c0, c1;
      BoxSpan(p.start_x, p.step_x, p.lo_x, p.hi_x, begin + i, &c0, &c1);
      // Boxes only move right; once one is cut away entirely, so are the rest.
      if (c1 <= c0) {
        n = i;
        break;
      }
      if (i == 0) base = c0;
      first[i] = c0 - base;
      second[i] = c1 - 1 - base;
      span = c1 - base;
    }
    if (n == 0) return;
    // The column pairs of source row r, kept for the destination rows that
    // share it (an enlarged row uses each source row several times).
    int32_t pair_row[3] = {-1, -1, -1};
    int32_t next_slot = 0;
    const auto pairs_of = [&](int32_t r) -> const uint32_t* {
      for (int32_t k = 0; k < 3; ++k)
        if (pair_row[k] == r) return pairs[k];
      const int32_t k = next_slot;
      next_slot = (next_slot + 1) % 3;
      SpreadRow(v, src.Row565(r) + base, span);
      PairColumns(pairs[k], v, first, second, n);
      pair_row[k] = r;
      return pairs[k];
    };
    // Shrinking rows add the two source rows first and pair once per
    // destination row; enlarging rows pair each source row once.
    const bool rows_shrink = p.step_y >= 65536;
    for (int64_t j = p.j0; j < p.h; ++j) {
      int32_t r0, r1;
      BoxSpan(p.start_y, p.step_y, p.lo_y, p.hi_y, j, &r0, &r1);
      if (r1 <= r0) continue;
      uint16_t* d = surface.Row565(static_cast<int32_t>(p.y + j)) + p.x + begin;
      if (r1 - r0 == 1) {
        MeanRow(d, pairs_of(r0), nullptr, n, 1);
      } else if (rows_shrink) {
        // The two rows summed first, then paired: four pixels per box.
        SpreadRows(v, src.Row565(r0) + base, src.Row565(r0 + 1) + base, span);
        PairedMeanRow(d, v, first, second, n, 2);
      } else {
        const uint32_t* a = pairs_of(r0);
        MeanRow(d, a, pairs_of(r0 + 1), n, 2);
      }
    }
  }
}

// Any box size: channel sums per destination pixel over the box's rows,
// then the mean of each.
void StretchBoxes(const Surface& surface, const Bitmap& src, const StretchPlan& p) {
  int32_t c0[kChunk], c1[kChunk];
  uint32_t red[kChunk], green[kChunk], blue[kChunk];
  for (int64_t begin = p.i0; begin < p.w; begin += kChunk) {
    int32_t n = static_cast<int32_t>(std::min<int64_t>(kChunk, p.w - begin));
    for (int32_t i = 0; i < n; ++i) {
      BoxSpan(p.start_x, p.step_x, p.lo_x, p.hi_x, begin + i, &c0[i], &c1[i]);
      if (c1[i] <= c0[i]) {
        n = i;
        break;
      }
    }
    if (n == 0) return;
    for (int64_t j = p.j0; j < p.h; ++j) {
      int32_t r0, r1;
      BoxSpan(p.start_y, p.step_y, p.lo_y, p.hi_y, j, &r0, &r1);
      if (r1 <= r0) continue;
      std::fill_n(red, n, 0u);
      std::fill_n(green, n, 0u);
      std::fill_n(blue, n, 0u);
      for (int32_t r = r0; r < r1; ++r) {
        const uint16_t* s = src.Row565(r);
        for (int32_t i = 0; i < n; ++i) {
          uint32_t sr = 0, sg = 0, sb = 0;
          for (int32_t c = c0[i]; c < c1[i]; ++c) {
            sr += s[c] >> 11;
            sg += (s[c] >> 5) & 63;
            sb += s[c] & 31;
          }
          red[i] += sr;
          green[i] += sg;
          blue[i] += sb;
        }
      }
      uint16_t* d = surface.Row565(static_cast<int32_t>(p.y + j)) + p.x + begin;
      const int64_t rows = r1 - r0;
      BoxMean mean(1);
      for (int32_t i = 0; i < n; ++i) {
        const int64_t count = (c1[i] - c0[i]) * rows;
        if (count != mean.n) mean = BoxMean(count);
        // A mean never exceeds its channel's top; the caps only make sure.
        const uint64_t r = std::min<uint64_t>(mean(red[i]), 31);
        const uint64_t g = std::min<uint64_t>(mean(green[i]), 63);
        const uint64_t b = std::min<uint64_t>(mean(blue[i]), 31);
        d[i] = static_cast<uint16_t>((r << 11) | (g << 5) | b);
      }
    }
  }
}

// b - a without 32-bit overflow, for extents of rectangles from anywhere.
inline int32_t Extent(int32_t a, int32_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{b} - a, INT32_MIN, INT32_MAX));
}

inline uint16_t Mix565(uint16_t s, uint16_t d, int32_t a) {
  const auto mix = [a](int32_t sc, int32_t dc) { return (sc * a + dc * (256 - a)) >> 8; };
  return static_cast<uint16_t>((mix(s >> 11, d >> 11) << 11) |
                               (mix((s >> 5) & 63, (d >> 5) & 63) << 5) | mix(s & 31, d & 31));
}

}  // namespace

void Surface::StretchBlit(const Bitmap& src, const Rect& dst_rect, const Rect& src_rect) {
  const int64_t dw = int64_t{dst_rect.right} - dst_rect.left;
  const int64_t dh = int64_t{dst_rect.bottom} - dst_rect.top;
  const int64_t sw = int64_t{src_rect.right} - src_rect.left;
  const int64_t sh = int64_t{src_rect.bottom} - src_rect.top;
  if (dw == sw && dh == sh) {
    Blit(src, {dst_rect.left, dst_rect.top}, src_rect);
    return;
  }
  if (src.Format() != PixelFormat::kRgb565 || !src.Pixels()) return;
  // An empty source has nothing to average; an empty destination nothing to fill.
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;

  StretchPlan p{};
  p.x = dst_rect.left;
  p.y = dst_rect.top;
  p.w = dw;
  p.h = dh;
  // Cut at the surface's left and top: the source start moves by the part
  // cut away, in proportion of the whole sizes.
  if (p.x < 0) {
    p.start_x = static_cast<int64_t>((Int128{-p.x} * sw * 65536) / dw);
    p.w += p.x;
    p.x = 0;
  }
  if (p.y < 0) {
    p.start_y = static_cast<int64_t>((Int128{-p.y} * sh * 65536) / dh);
    p.h += p.y;
    p.y = 0;
  }
  p.start_x += int64_t{std::max(src_rect.left, 0)} * 65536;
  p.start_y += int64_t{std::max(src_rect.top, 0)} * 65536;
  if (p.x + p.w > clip_.right) p.w = clip_.right - p.x;
  if (p.y + p.h > clip_.bottom) p.h = clip_.bottom - p.y;
  // Columns and rows left of or above the clip rectangle are stepped over
  // (not drawn), so what is drawn is the same as without the clip.
  p.i0 = std::max<int64_t>(0, clip_.left - p.x);
  p.j0 = std::max<int64_t>(0, clip_.top - p.y);
  if (p.i0 >= p.w || p.j0 >= p.h) return;

  p.step_x = ((sw - 1) << 16) / dw;
  p.step_y = ((sh - 1) << 16) / dh;
  // Boxes never reach outside the source rectangle or the bitmap.
  p.lo_x = std::max(src_rect.left, 0);
  p.hi_x = std::min(src_rect.right, src.Width());
  p.lo_y = std::max(src_rect.top, 0);
  p.hi_y = std::min(src_rect.bottom, src.Height());
  if (p.lo_x >= p.hi_x || p.lo_y >= p.hi_y) return;

  if (p.step_x < 2 * 65536 && p.step_y < 2 * 65536) {
    StretchTwoByTwo(*this, src, p);
  } else {
    StretchBoxes(*this, src, p);
  }
}

void Surface::BlitReflection(const Bitmap& src, const Rect& src_rect, const Rect& dst_rect,
                             int32_t alpha_top, int32_t alpha_bottom) {
  if (src.Format() != PixelFormat::kRgb565 || !src.Pixels()) return;
  const Rect area = dst_rect.Intersect(clip_);
  if (area.IsEmpty()) return;
  // The reflection ends at the source's top row: rows further down have
  // nothing to show.
  const int64_t first_row = int64_t{area.top} - dst_rect.top;
  if (first_row >= src.Height()) return;
  const int32_t col_lo = std::max(src_rect.left, 0);
  const int32_t col_hi = std::min(src_rect.right, src.Width()) - 1;
  if (col_lo > col_hi) return;

  // Rows and columns clipped away are stepped over, so a clipped reflection
  // shows exactly the part of the whole one that falls inside the clip.
  LineStepper alpha(0, alpha_top, Extent(dst_rect.top, dst_rect.bottom), alpha_bottom);
  alpha.Advance(first_row);
  const int64_t skipped_columns = int64_t{area.left} - dst_rect.left;
  const int32_t dst_width = Extent(dst_rect.left, dst_rect.right);
  for (int32_t y = area.top; y < area.bottom; ++y, alpha.Step()) {
    const int64_t src_row = src.Height() - 1 - (int64_t{y} - dst_rect.top);
    if (src_row < 0) break;
    // Weights out of 256; beyond that a channel would spill into the next.
    const int32_t a = std::clamp(alpha.Y(), 0, 256);
    const uint16_t* s = src.Row565(static_cast<int32_t>(src_row));
    uint16_t* d = Row565(y);
    LineStepper column(0, src_rect.left, dst_width, src_rect.right);
    column.Advance(skipped_columns);
    for (int32_t x = area.left; x < area.right; ++x, column.Step()) {
      const int32_t c = std::clamp(column.Y(), col_lo, col_hi);
      d[x] = Mix565(s[c], d[x], a);
    }
  }
}

void Surface::BlitTrapezoid(const Bitmap& src, const Bitmap& selector, uint8_t selector_value,
                            const TrapezoidQuad& q, const Rect& src_rect) {
  if (src.Format() != PixelFormat::kRgb565 || !src.Pixels()) return;
  if (selector.Format() != PixelFormat::k8Bit || !selector.Pixels()) return;
  const int64_t span = int64_t{q.x1} - q.x0;
  const int32_t sl = std::max(src_rect.left, 0);
  const int32_t st = std::max(src_rect.top, 0);
  const int64_t sw = int64_t{std::min(src_rect.right, src.Width())} - sl;
  const int64_t sh = int64_t{std::min(src_rect.bottom, src.Height())} - st;
  if (span <= 0 || sw <= 0 || sh <= 0) return;
  const int32_t k = std::max(q.k, 0);
  const auto scale = [k](int32_t c, int32_t top) { return std::min((c * k) >> 6, top); };
  const int64_t x_begin = std::max<int64_t>(q.x0, clip_.left);
  const int64_t x_end = std::min<int64_t>(q.x1, std::min(clip_.right, selector.Width()));
  for (int64_t x = x_begin; x < x_end; ++x) {
    const int64_t t = x - q.x0;
    const int64_t top = q.top0 + (int64_t{q.top1} - q.top0) * t / span;
    const int64_t height = q.h0 + (int64_t{q.h1} - q.h0) * t / span;
    if (height <= 0) continue;
    const int64_t sc = sl + t * sw / span;
    const int64_t y_begin = std::max<int64_t>(top, clip_.top);
    const int64_t y_end = std::min<int64_t>(top + height, std::min(clip_.bottom, selector.Height()));
    for (int64_t y = y_begin; y < y_end; ++y) {
      if (selector.Row(static_cast<int32_t>(y))[x] != selector_value) continue;
      const int64_t sr = st + (y - top) * sh / height;
      const uint16_t p = src.Row565(static_cast<int32_t>(sr))[sc];
      Row565(static_cast<int32_t>(y))[x] = static_cast<uint16_t>(
          (scale(p >> 11, 31) << 11) | (scale((p >> 5) & 63, 63) << 5) | scale(p & 31, 31));
    }
  }
}

}  // namespace qel
