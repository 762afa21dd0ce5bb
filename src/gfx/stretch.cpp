// The surface operations that change the geometry of what they copy:
// area-averaging stretch, reflections and the trapezoid blit. The stretch
// has plain forms and, for processors with AVX2, faster ones that draw the
// same pixels.
#include <algorithm>
#include <cstring>

#include "gfx/line_stepper.h"
#include "gfx/raster_kernel.h"
#include "gfx/surface.h"

#ifdef QEL_WIDE_KERNELS
#include <immintrin.h>
#endif

namespace qel {
namespace {

__extension__ typedef __int128 Int128;

// Destination columns handled per pass; the tables live on the stack.
constexpr int32_t kChunk = 512;

// A box of n pixels weighs its channel sums by r(n) in 16.16: 65536 for one
// pixel, else 65536 / n + 1. For boxes of 1, 2 and 4 pixels (every box of a
// stretch by less than two) that is the truncated mean. Larger boxes weigh a
// little too heavy, by up to n / 65536 per unit, and from about a thousand
// pixels the top of a channel would come out one too high: each channel is
// kept at its top.
inline uint64_t BoxWeight(int64_t n) {
  return n == 1 ? 65536 : static_cast<uint64_t>(65536 / n + 1);
}
inline uint64_t Weigh(uint64_t sum, uint64_t weight, uint64_t top) {
  return std::min<uint64_t>((sum * weight) >> 16, top);
}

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

// The boxes of destination columns begin .. begin + n - 1 whose source
// columns lie inside the source: `column` (i, c0 - base, c1 - c0) for each,
// with `base` the first box's first column and `span` the columns from base
// to the last box's end. The count of such boxes: boxes only move right, so
// once one is cut away entirely, so are the rest.
template <typename Column>
int32_t ChunkColumns(const StretchPlan& p, int64_t begin, int32_t n, int32_t* base, int32_t* span,
                     const Column& column) {
  *base = 0;
  *span = 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t c0, c1;
    BoxSpan(p.start_x, p.step_x, p.lo_x, p.hi_x, begin + i, &c0, &c1);
    if (c1 <= c0) return i;
    if (i == 0) *base = c0;
    column(i, c0 - *base, c1 - c0);
    *span = c1 - *base;
  }
  return n;
}

void StretchTwoByTwo(const Surface& surface, const Bitmap& src, const StretchPlan& p) {
  int32_t first[kChunk], second[kChunk];
  uint32_t v[2 * kChunk + 4];
  uint32_t pairs[3][kChunk];
  for (int64_t begin = p.i0; begin < p.w; begin += kChunk) {
    const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(kChunk, p.w - begin));
    int32_t base, span;
    const int32_t n = ChunkColumns(p, begin, wanted, &base, &span,
                                   [&](int32_t i, int32_t from, int32_t width) {
                                     first[i] = from;
                                     second[i] = from + width - 1;
                                   });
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
// then each weighed by the box's weight.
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
      for (int32_t i = 0; i < n; ++i) {
        const uint64_t weight = BoxWeight(int64_t{c1[i] - c0[i]} * rows);
        const uint64_t r = Weigh(red[i], weight, 31);
        const uint64_t g = Weigh(green[i], weight, 63);
        const uint64_t b = Weigh(blue[i], weight, 31);
        d[i] = static_cast<uint16_t>((r << 11) | (g << 5) | b);
      }
    }
  }
}

#ifdef QEL_WIDE_KERNELS
// ---- The AVX2 forms ----
//
// They draw exactly the pixels of StretchTwoByTwo and StretchBoxes: the same
// boxes (BoxSpan) and the same weighed sums, computed another way.
QEL_WIDE_BEGIN

inline __m256i Load16(const uint16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store16(uint16_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// The truncated mean of two RGB565 pixels, per channel: the common bits plus
// half the differing ones, each channel's lowest differing bit dropped.
inline uint16_t Mean2(uint16_t a, uint16_t b) {
  return static_cast<uint16_t>((a & b) + (((a ^ b) & 0xF7DE) >> 1));
}
inline __m256i Mean2(__m256i a, __m256i b) {
  const __m256i halves =
      _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi16(static_cast<int16_t>(0xF7DE)));
  return _mm256_add_epi16(_mm256_and_si256(a, b), _mm256_srli_epi16(halves, 1));
}

// The lowest bit of each channel.
constexpr uint16_t kChannelLsb = 0x0821;

// The mean of four pixels from two means of two: with x and y the channel
// sums of two pairs and X = x >> 1, Y = y >> 1 their means,
// floor((x + y) / 4) = floor((X + Y) / 2) + (x & y & (X ^ Y) & 1), so the
// mean of the means is rounded up where both pairs' sums are odd (their
// `odd` bits, the lowest bits in which the pair's pixels differ) and the
// means' sum is odd too.
inline uint16_t Mean4(uint16_t x, uint16_t y, uint16_t odd_x, uint16_t odd_y) {
  return static_cast<uint16_t>(Mean2(x, y) + ((x ^ y) & odd_x & odd_y));
}
inline __m256i Mean4(__m256i x, __m256i y, __m256i odd_x, __m256i odd_y) {
  const __m256i up = _mm256_and_si256(_mm256_xor_si256(x, y), _mm256_and_si256(odd_x, odd_y));
  return _mm256_add_epi16(Mean2(x, y), up);
}

// Runs step(i) over [0, n) in steps of 16 with the last step moved back to
// end at n (steps that overlap write the same values again); only rows
// shorter than a step go to one(i) pixel by pixel. A step that reads `reach`
// entries past its 16 stops that much earlier.
template <typename Step, typename One>
inline void Steps16(int32_t n, int32_t reach, const Step& step, const One& one) {
  const int32_t last = n - 16 - reach;
  if (last < 0) {
    for (int32_t i = 0; i < n - reach; ++i) one(i);
    return;
  }
  for (int32_t i = 0; i < last; i += 16) step(i);
  step(last);
}

void CopyRow(uint16_t* __restrict d, const uint16_t* __restrict s, int32_t n) {
  Steps16(
      n, 0, [&](int32_t i) { Store16(d + i, Load16(s + i)); }, [&](int32_t i) { d[i] = s[i]; });
}

// ---- Boxes of one or two columns by one or two rows ----
//
// A destination pixel is then either the mean of one source column (over the
// box's rows) or of a pair of neighbouring columns. Both kinds are worked out
// for every column the row reads, into a `single` and a `pair` table indexed
// by the box's first column, and the row picks its pixels from them.

// pair[c] = Mean2(p[c], p[c + 1]) with the pairs' odd bits; the last column
// has no pair: 0, never picked.
void PairMeans(uint16_t* __restrict pair, uint16_t* __restrict odd, const uint16_t* __restrict p,
               int32_t span) {
  const __m256i lsb = _mm256_set1_epi16(kChannelLsb);
  Steps16(
      span, 1,
      [&](int32_t c) {
        const __m256i a = Load16(p + c), b = Load16(p + c + 1);
        Store16(pair + c, Mean2(a, b));
        if (odd) Store16(odd + c, _mm256_and_si256(_mm256_xor_si256(a, b), lsb));
      },
      [&](int32_t c) {
        pair[c] = Mean2(p[c], p[c + 1]);
        if (odd) odd[c] = static_cast<uint16_t>((p[c] ^ p[c + 1]) & kChannelLsb);
      });
  pair[span - 1] = 0;
  if (odd) odd[span - 1] = 0;
}

// The means of two rows, column by column, with their odd bits.
void ColumnMeans(uint16_t* __restrict single, uint16_t* __restrict odd,
                 const uint16_t* __restrict p0, const uint16_t* __restrict p1, int32_t span) {
  const __m256i lsb = _mm256_set1_epi16(kChannelLsb);
  Steps16(
      span, 0,
      [&](int32_t c) {
        const __m256i a = Load16(p0 + c), b = Load16(p1 + c);
        Store16(single + c, Mean2(a, b));
        Store16(odd + c, _mm256_and_si256(_mm256_xor_si256(a, b), lsb));
      },
      [&](int32_t c) {
        single[c] = Mean2(p0[c], p1[c]);
        odd[c] = static_cast<uint16_t>((p0[c] ^ p1[c]) & kChannelLsb);
      });
}

// Boxes of two by two from neighbouring column means.
void QuadMeans(uint16_t* __restrict pair, const uint16_t* __restrict single,
               const uint16_t* __restrict odd, int32_t span) {
  Steps16(
      span, 1,
      [&](int32_t c) {
        Store16(pair + c, Mean4(Load16(single + c), Load16(single + c + 1), Load16(odd + c),
                                Load16(odd + c + 1)));
      },
      [&](int32_t c) { pair[c] = Mean4(single[c], single[c + 1], odd[c], odd[c + 1]); });
  pair[span - 1] = 0;
}

// Destination pixel i is single[first[i]] or pair[first[i]]. Whole blocks of
// `lanes` pixels (8 when enlarging, 4 when shrinking by less than two) take
// them from an 8-entry window of each table with one byte shuffle each; the
// shuffle controls pick nothing (0x80) where the other table is wanted.
struct GatherBlocks {
  int32_t count = 0;
  int32_t lanes = 8;
  // Block b's window starts at min(position >> 16, last), with the 16.16
  // position first + b x step of its first box (relative to the chunk's
  // first column, plus a half for the rounding): worked out as the blocks
  // go rather than loaded, which keeps the loads of the windows from
  // waiting on loads of their addresses.
  int64_t first = 0;
  int64_t step = 0;
  int32_t last = 0;
  alignas(32) uint8_t from_single[kChunk / 4][16];
  alignas(32) uint8_t from_pair[kChunk / 4][16];

  int32_t Window(int64_t position) const {
    return static_cast<int32_t>(std::min<int64_t>(position >> 16, last));
  }
};

void PlanGather(GatherBlocks* g, const int32_t* first, const uint8_t* two, int32_t n, int32_t span,
                int32_t lanes, int64_t position, int64_t step) {
  g->lanes = lanes;
  g->count = 0;
  g->first = position;
  g->step = lanes * step;
  g->last = span - 8;
  if (span < 8) return;
  for (int32_t b = 0; (b + 1) * lanes <= n; ++b) {
    const int32_t* f = first + b * lanes;
    const int32_t window = g->Window(g->first + b * g->step);
    // A block's boxes always fit its window for these steps; should one not,
    // it and the rest are picked one by one.
    if (window > f[0] || f[lanes - 1] - window > 7) return;
    std::memset(g->from_single[b], 0x80, 16);
    std::memset(g->from_pair[b], 0x80, 16);
    for (int32_t k = 0; k < lanes; ++k) {
      uint8_t* to = two[b * lanes + k] ? g->from_pair[b] : g->from_single[b];
      to[2 * k] = static_cast<uint8_t>(2 * (f[k] - window));
      to[2 * k + 1] = static_cast<uint8_t>(2 * (f[k] - window) + 1);
    }
    g->count = b + 1;
  }
}

inline __m256i TwoWindows(const uint16_t* table, int32_t a, int32_t b) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + a))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + b)), 1);
}

inline __m128i OneWindow(const uint16_t* table, int32_t a) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + a));
}

// With kOdd the pairs' odd bits (pair_odd, picked where pair is; 0 for
// single columns) go to `odd` too.
template <bool kOdd>
void GatherRow(uint16_t* __restrict d, uint16_t* __restrict odd, const uint16_t* single,
               const uint16_t* pair, const uint16_t* pair_odd, const GatherBlocks& g,
               const int32_t* first, const uint8_t* two, int32_t n) {
  int32_t b = 0;
  int64_t position = g.first;
  for (; b + 2 <= g.count; b += 2, position += 2 * g.step) {
    const int32_t w0 = g.Window(position), w1 = g.Window(position + g.step);
    const __m256i to_single = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.from_single[b]));
    const __m256i to_pair = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.from_pair[b]));
    __m256i picked = _mm256_or_si256(_mm256_shuffle_epi8(TwoWindows(single, w0, w1), to_single),
                                     _mm256_shuffle_epi8(TwoWindows(pair, w0, w1), to_pair));
    __m256i bits = _mm256_setzero_si256();
    if constexpr (kOdd) bits = _mm256_shuffle_epi8(TwoWindows(pair_odd, w0, w1), to_pair);
    if (g.lanes == 4) {
      // Four pixels in the low half of each lane: both halves side by side.
      picked = _mm256_permute4x64_epi64(picked, 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + b * 4), _mm256_castsi256_si128(picked));
      if constexpr (kOdd)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(odd + b * 4),
                         _mm256_castsi256_si128(_mm256_permute4x64_epi64(bits, 0x08)));
    } else {
      Store16(d + b * 8, picked);
      if constexpr (kOdd) Store16(odd + b * 8, bits);
    }
  }
  for (; b < g.count; ++b, position += g.step) {
    const int32_t w = g.Window(position);
    const __m128i to_single = _mm_load_si128(reinterpret_cast<const __m128i*>(g.from_single[b]));
    const __m128i to_pair = _mm_load_si128(reinterpret_cast<const __m128i*>(g.from_pair[b]));
    const __m128i picked = _mm_or_si128(_mm_shuffle_epi8(OneWindow(single, w), to_single),
                                        _mm_shuffle_epi8(OneWindow(pair, w), to_pair));
    __m128i bits = _mm_setzero_si128();
    if constexpr (kOdd) bits = _mm_shuffle_epi8(OneWindow(pair_odd, w), to_pair);
    if (g.lanes == 4) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + b * 4), picked);
      if constexpr (kOdd) _mm_storel_epi64(reinterpret_cast<__m128i*>(odd + b * 4), bits);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + b * 8), picked);
      if constexpr (kOdd) _mm_storeu_si128(reinterpret_cast<__m128i*>(odd + b * 8), bits);
    }
  }
  for (int32_t i = g.count * g.lanes; i < n; ++i) {
    d[i] = two[i] ? pair[first[i]] : single[first[i]];
    if constexpr (kOdd) odd[i] = two[i] ? pair_odd[first[i]] : 0;
  }
}

// Enlarging columns, a block of 8 boxes usually reads at most 8 columns
// including the second column of its last pair. Then both columns of every
// box come from one window of the source row by two shuffles (the same column
// twice for a box of one), and their mean is the box: no table of pair means.
// Plans in `g` when every whole block fits: false otherwise.
bool PlanDirectGather(GatherBlocks* g, const int32_t* first, const uint8_t* two, int32_t n,
                      int32_t span, int64_t position, int64_t step) {
  g->lanes = 8;
  g->count = 0;
  g->first = position;
  g->step = 8 * step;
  g->last = span - 8;
  if (span < 8) return false;
  for (int32_t b = 0; (b + 1) * 8 <= n; ++b) {
    const int32_t* f = first + b * 8;
    const uint8_t* t = two + b * 8;
    const int32_t window = g->Window(g->first + b * g->step);
    if (window > f[0] || f[7] + t[7] - window > 7) return false;
    for (int32_t k = 0; k < 8; ++k) {
      const int32_t a = f[k] - window, c = a + t[k];
      g->from_single[b][2 * k] = static_cast<uint8_t>(2 * a);
      g->from_single[b][2 * k + 1] = static_cast<uint8_t>(2 * a + 1);
      g->from_pair[b][2 * k] = static_cast<uint8_t>(2 * c);
      g->from_pair[b][2 * k + 1] = static_cast<uint8_t>(2 * c + 1);
    }
    g->count = b + 1;
  }
  return true;
}

// The boxes of one source row `p` by a plan of PlanDirectGather, with the odd
// bits of their column pairs (0 for boxes of one column).
void DirectGatherRow(uint16_t* __restrict d, uint16_t* __restrict odd, const uint16_t* p,
                     const GatherBlocks& g, const int32_t* first, const uint8_t* two, int32_t n) {
  const __m256i lsb = _mm256_set1_epi16(kChannelLsb);
  int32_t b = 0;
  int64_t position = g.first;
  for (; b + 2 <= g.count; b += 2, position += 2 * g.step) {
    const __m256i window = TwoWindows(p, g.Window(position), g.Window(position + g.step));
    const __m256i x = _mm256_shuffle_epi8(
        window, _mm256_load_si256(reinterpret_cast<const __m256i*>(g.from_single[b])));
    const __m256i y = _mm256_shuffle_epi8(
        window, _mm256_load_si256(reinterpret_cast<const __m256i*>(g.from_pair[b])));
    Store16(d + b * 8, Mean2(x, y));
    Store16(odd + b * 8, _mm256_and_si256(_mm256_xor_si256(x, y), lsb));
  }
  for (; b < g.count; ++b, position += g.step) {
    const __m128i window = OneWindow(p, g.Window(position));
    const __m128i x = _mm_shuffle_epi8(
        window, _mm_load_si128(reinterpret_cast<const __m128i*>(g.from_single[b])));
    const __m128i y = _mm_shuffle_epi8(
        window, _mm_load_si128(reinterpret_cast<const __m128i*>(g.from_pair[b])));
    const __m256i mean = Mean2(_mm256_castsi128_si256(x), _mm256_castsi128_si256(y));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + b * 8), _mm256_castsi256_si128(mean));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(odd + b * 8),
                     _mm_and_si128(_mm_xor_si128(x, y), _mm256_castsi256_si128(lsb)));
  }
  for (int32_t i = g.count * 8; i < n; ++i) {
    const uint16_t x = p[first[i]], y = p[first[i] + two[i]];
    d[i] = Mean2(x, y);
    odd[i] = static_cast<uint16_t>((x ^ y) & kChannelLsb);
  }
}

// A destination row of two source rows from those rows' own boxes (means of
// one row each, with the odd bits of their column pairs): Mean4 with the
// pairs taken along the rows.
void MeanOfRows(uint16_t* __restrict d, const uint16_t* __restrict a, const uint16_t* __restrict b,
                const uint16_t* __restrict odd_a, const uint16_t* __restrict odd_b, int32_t n) {
  Steps16(
      n, 0,
      [&](int32_t i) {
        Store16(d + i, Mean4(Load16(a + i), Load16(b + i), Load16(odd_a + i), Load16(odd_b + i)));
      },
      [&](int32_t i) { d[i] = Mean4(a[i], b[i], odd_a[i], odd_b[i]); });
}

// When the rows are enlarged each source row serves two or more destination
// rows, so a source row's boxes are picked once and kept (two rows at a
// time), straight into the destination row that shows that source row alone
// where there is one; otherwise the one or two source rows of a destination
// row are averaged column by column first and the row picked from those.
void StretchSmallBoxesWide(const Surface& surface, const Bitmap& src, const StretchPlan& p) {
  constexpr int32_t kSpan = 2 * kChunk + 2;  // source columns of a chunk at most
  int32_t first[kChunk];
  uint8_t two[kChunk];
  GatherBlocks g;
  alignas(32) uint16_t single_buf[kSpan], odd[kSpan], pair[kSpan];
  struct BoxRow {
    int32_t row = -1;
    const uint16_t* px = nullptr;  // own_px, or the destination row it was drawn into
    alignas(32) uint16_t own_px[kChunk];
    alignas(32) uint16_t odd[kChunk];
  };
  BoxRow kept[2];
  const int32_t lanes = p.step_x < 65536 ? 8 : 4;
  const bool rows_enlarge = p.step_y < 65536;
  for (int64_t begin = p.i0; begin < p.w; begin += kChunk) {
    const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(kChunk, p.w - begin));
    int32_t base, span;
    const int32_t n = ChunkColumns(p, begin, wanted, &base, &span,
                                   [&](int32_t i, int32_t from, int32_t width) {
                                     first[i] = from;
                                     two[i] = width == 2;
                                   });
    if (n == 0) return;
    const int64_t position = p.start_x + begin * p.step_x + 32768 - int64_t{base} * 65536;
    const bool direct =
        rows_enlarge && lanes == 8 && PlanDirectGather(&g, first, two, n, span, position, p.step_x);
    if (!direct) PlanGather(&g, first, two, n, span, lanes, position, p.step_x);
    const auto row_at = [&](int64_t j) {
      return surface.Row565(static_cast<int32_t>(p.y + j)) + p.x + begin;
    };
    kept[0].row = kept[1].row = -1;
    // Source row r's boxes, kept in the slot that does not hold row `other`;
    // picked into `into` (a destination row) when given, else into the slot.
    const auto boxes_of = [&](int32_t r, int32_t other, uint16_t* into) -> const BoxRow& {
      for (const BoxRow& k : kept)
        if (k.row == r) return k;
      BoxRow& k = kept[0].row == other ? kept[1] : kept[0];
      const uint16_t* row = src.Row565(r) + base;
      uint16_t* px = into ? into : k.own_px;
      if (direct) {
        DirectGatherRow(px, k.odd, row, g, first, two, n);
      } else {
        PairMeans(pair, odd, row, span);
        GatherRow<true>(px, k.odd, row, pair, odd, g, first, two, n);
      }
      k.row = r;
      k.px = px;
      return k;
    };
    int64_t drawn_ahead = -1;
    for (int64_t j = p.j0; j < p.h; ++j) {
      if (j == drawn_ahead) continue;
      int32_t r0, r1;
      BoxSpan(p.start_y, p.step_y, p.lo_y, p.hi_y, j, &r0, &r1);
      if (r1 <= r0) continue;
      uint16_t* d = row_at(j);
      if (rows_enlarge) {
        if (r1 - r0 == 1) {
          const BoxRow& a = boxes_of(r0, -1, d);
          if (a.px != d) CopyRow(d, a.px, n);
          continue;
        }
        const BoxRow& a = boxes_of(r0, -1, nullptr);
        // The next row, when it shows the second source row alone, gets that
        // row's boxes at once.
        uint16_t* next = nullptr;
        if (j + 1 < p.h) {
          int32_t q0, q1;
          BoxSpan(p.start_y, p.step_y, p.lo_y, p.hi_y, j + 1, &q0, &q1);
          if (q0 == r0 + 1 && q1 == r0 + 2) next = row_at(j + 1);
        }
        const BoxRow& b = boxes_of(r0 + 1, r0, next);
        if (next && b.px != next) CopyRow(next, b.px, n);
        if (next) drawn_ahead = j + 1;
        MeanOfRows(d, a.px, b.px, a.odd, b.odd, n);
        continue;
      }
      const uint16_t* single = src.Row565(r0) + base;
      if (r1 - r0 == 1) {
        PairMeans(pair, nullptr, single, span);
      } else {
        ColumnMeans(single_buf, odd, single, src.Row565(r0 + 1) + base, span);
        QuadMeans(pair, single_buf, odd, span);
        single = single_buf;
      }
      GatherRow<false>(d, nullptr, single, pair, nullptr, g, first, two, n);
    }
  }
}

// ---- Larger boxes ----
//
// Sixteen destination rows at a time: for each of them the channel sums of
// its box rows, source column by source column; these are turned on their
// side, so that one vector holds a source column of all sixteen rows. A box
// is then the sum of its columns' vectors, weighed lane by lane, and the
// packed pixels are turned back into rows.
constexpr int32_t kTileRows = 16;
constexpr int32_t kTileSpan = 256;      // source columns of one pass
constexpr int32_t kTileOut = 256;       // destination columns of one pass
constexpr int32_t kPlanColumns = 1024;  // destination columns planned at once
constexpr int32_t kMaxBoxColumns = 128;
// Boxes of at most this many pixels have channel sums in 16 bits (63 x 730 <
// 65536) and never reach above a channel's top (n r(n) <= 65536 + n, and
// 63 n < 65536 holds up to 1040), so the caps of the plain form never act on
// these.
constexpr int64_t kMaxBoxArea = 730;

// The largest box the steps give, along one axis.
inline int64_t MaxBoxSide(int64_t step) { return step >= 65536 ? (step >> 16) + 1 : 2; }
inline int64_t MaxBoxArea(const StretchPlan& p) {
  return MaxBoxSide(p.step_x) * MaxBoxSide(p.step_y);
}

bool LargeBoxesFit(const StretchPlan& p) {
  return MaxBoxSide(p.step_x) <= kMaxBoxColumns && MaxBoxArea(p) <= kMaxBoxArea;
}

// (x r(n)) >> 16 for the channel sums x of boxes of n pixels, per lane: the
// high half of x times the weight, both 16 bits (r(n) <= 32769 from n = 2);
// n = 1, whose weight is 65536, keeps x by a mask.
struct LaneWeights {
  alignas(32) uint16_t weight[kTileRows];
  alignas(32) uint16_t keep[kTileRows];
};

// The weights of the box areas met so far (0: not yet worked out, or one
// pixel), so that a tile does not divide for each of its lanes.
struct AreaWeights {
  uint16_t weight[kMaxBoxArea + 1] = {};

  uint16_t Of(int64_t n) {
    if (n < 2) return 0;
    if (!weight[n]) weight[n] = static_cast<uint16_t>(BoxWeight(n));
    return weight[n];
  }
};

// The weights of boxes `cols` wide in each lane, whose row has `rows` source
// rows (0 for rows not drawn).
void WeightsFor(LaneWeights* w, AreaWeights* areas, int32_t cols, const int32_t* rows) {
  for (int32_t l = 0; l < kTileRows; ++l) {
    const int64_t n = int64_t{cols} * rows[l];
    w->weight[l] = areas->Of(n);
    w->keep[l] = n == 1 ? 0xFFFF : 0;
  }
}

template <bool kUnit>
inline __m256i WeighLanes(__m256i sum, const LaneWeights& w) {
  const __m256i q =
      _mm256_mulhi_epu16(sum, _mm256_load_si256(reinterpret_cast<const __m256i*>(w.weight)));
  if constexpr (!kUnit) return q;
  return _mm256_or_si256(
      q, _mm256_and_si256(sum, _mm256_load_si256(reinterpret_cast<const __m256i*>(w.keep))));
}

// The sums are kept in 16-bit planes: red, green and blue; or, for boxes of
// at most 8 pixels, red in the high and blue in the low byte of one plane
// (sums up to 248) and green where it is in the pixel in the other (sums up
// to 63 x 32 x 8), which saves a third of the turning and most of the
// shifts.
template <bool kPacked>
constexpr int32_t kPlanes = kPacked ? 2 : 3;

// The channel sums of source rows [r0, r1) over `span` columns from `base`,
// and zeros from there to the end of the last block of 16 (all zeros for no
// rows). Row by row, so that each row is read as one run; what the next
// pass will read, `ahead` pixels on, is fetched into the cache on the way,
// since the processor does not foresee runs this short by itself.
template <bool kPacked>
void ChannelSums(uint16_t* const* planes, const Bitmap& src, int32_t r0, int32_t r1, int32_t base,
                 int32_t span, int32_t readable, int64_t ahead) {
  uint16_t* __restrict red = planes[0];  // red, or red and blue
  uint16_t* __restrict green = planes[1];
  uint16_t* __restrict blue = planes[2];
  const int32_t padded = (span + 15) / 16 * 16;
  const auto zero = [&](int32_t from) {
    for (int32_t c = from; c < padded; ++c) {
      red[c] = green[c] = 0;
      if constexpr (!kPacked) blue[c] = 0;
    }
  };
  if (r1 <= r0) {
    zero(0);
    return;
  }
  // Whole blocks as far as the source rectangle goes (sums past the span are
  // never used); its last columns one by one.
  const int32_t whole = std::min(padded, readable) / 16 * 16;
  zero(std::max(whole, span));
  const __m256i six = _mm256_set1_epi16(63), five = _mm256_set1_epi16(31);
  const __m256i red_high = _mm256_set1_epi16(0x1F00), green_bits = _mm256_set1_epi16(0x07E0);
  const auto red_of = [&](__m256i px) {
    if constexpr (kPacked)
      return _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(px, 3), red_high),
                             _mm256_and_si256(px, five));
    return _mm256_srli_epi16(px, 11);
  };
  const auto green_of = [&](__m256i px) {
    if constexpr (kPacked) return _mm256_and_si256(px, green_bits);
    return _mm256_and_si256(_mm256_srli_epi16(px, 5), six);
  };
  const auto blue_of = [&](__m256i px) { return _mm256_and_si256(px, five); };
  const auto one = [&](const uint16_t* s, int32_t c, bool add) {
    const uint16_t r = kPacked ? static_cast<uint16_t>(((s[c] >> 3) & 0x1F00) | (s[c] & 31))
                               : static_cast<uint16_t>(s[c] >> 11);
    const uint16_t g = kPacked ? s[c] & 0x07E0 : (s[c] >> 5) & 63;
    red[c] = static_cast<uint16_t>((add ? red[c] : 0) + r);
    green[c] = static_cast<uint16_t>((add ? green[c] : 0) + g);
    if constexpr (!kPacked) blue[c] = static_cast<uint16_t>((add ? blue[c] : 0) + (s[c] & 31));
  };
  const auto fetch = [&](const uint16_t* s, int32_t c) {
    if (c & 16) _mm_prefetch(reinterpret_cast<const char*>(s + c + ahead), _MM_HINT_T0);
  };
  // The first one or two rows are written, any further ones added.
  const uint16_t* s0 = src.Row565(r0) + base;
  int32_t row = r0 + 1;
  if (r1 - r0 >= 2) {
    const uint16_t* s1 = src.Row565(r0 + 1) + base;
    for (int32_t c = 0; c < whole; c += 16) {
      fetch(s0, c);
      fetch(s1, c);
      const __m256i a = Load16(s0 + c), b = Load16(s1 + c);
      Store16(red + c, _mm256_add_epi16(red_of(a), red_of(b)));
      Store16(green + c, _mm256_add_epi16(green_of(a), green_of(b)));
      if constexpr (!kPacked) Store16(blue + c, _mm256_add_epi16(blue_of(a), blue_of(b)));
    }
    for (int32_t c = whole; c < span; ++c) {
      one(s0, c, false);
      one(s1, c, true);
    }
    row = r0 + 2;
  } else {
    for (int32_t c = 0; c < whole; c += 16) {
      fetch(s0, c);
      const __m256i a = Load16(s0 + c);
      Store16(red + c, red_of(a));
      Store16(green + c, green_of(a));
      if constexpr (!kPacked) Store16(blue + c, blue_of(a));
    }
    for (int32_t c = whole; c < span; ++c) one(s0, c, false);
  }
  for (; row < r1; ++row) {
    const uint16_t* s = src.Row565(row) + base;
    for (int32_t c = 0; c < whole; c += 16) {
      fetch(s, c);
      const __m256i a = Load16(s + c);
      Store16(red + c, _mm256_add_epi16(Load16(red + c), red_of(a)));
      Store16(green + c, _mm256_add_epi16(Load16(green + c), green_of(a)));
      if constexpr (!kPacked) Store16(blue + c, _mm256_add_epi16(Load16(blue + c), blue_of(a)));
    }
    for (int32_t c = whole; c < span; ++c) one(s, c, true);
  }
}

// Eight rows of sixteen 16-bit values, kFrom apart: column k goes to
// to + k x kTo (eight values). Within each 128-bit lane (columns 0-7 and
// 8-15) the rows are interleaved in pairs, fours and eights; each column is
// stored as soon as it is made, so that nothing leaves the registers.
template <int64_t kTo, int64_t kFrom>
inline void TurnEight(uint16_t* to, const uint16_t* from) {
  const auto row = [&](int32_t k) { return Load16(from + k * kFrom); };
  const auto put = [&](int32_t k, __m256i columns) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k * kTo), _mm256_castsi256_si128(columns));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + (k + 8) * kTo),
                     _mm256_extracti128_si256(columns, 1));
  };
  __m256i r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  __m256i a0 = _mm256_unpacklo_epi16(r0, r1), a1 = _mm256_unpackhi_epi16(r0, r1);
  __m256i a2 = _mm256_unpacklo_epi16(r2, r3), a3 = _mm256_unpackhi_epi16(r2, r3);
  // Columns 0-1, 2-3, 4-5 and 6-7 of rows 0-3.
  const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
  const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
  r0 = row(4), r1 = row(5), r2 = row(6), r3 = row(7);
  a0 = _mm256_unpacklo_epi16(r0, r1), a1 = _mm256_unpackhi_epi16(r0, r1);
  a2 = _mm256_unpacklo_epi16(r2, r3), a3 = _mm256_unpackhi_epi16(r2, r3);
  // The same of rows 4-7, each joined to rows 0-3 and stored.
  const __m256i b4 = _mm256_unpacklo_epi32(a0, a2);
  put(0, _mm256_unpacklo_epi64(b0, b4));
  put(1, _mm256_unpackhi_epi64(b0, b4));
  const __m256i b5 = _mm256_unpackhi_epi32(a0, a2);
  put(2, _mm256_unpacklo_epi64(b1, b5));
  put(3, _mm256_unpackhi_epi64(b1, b5));
  const __m256i b6 = _mm256_unpacklo_epi32(a1, a3);
  put(4, _mm256_unpacklo_epi64(b2, b6));
  put(5, _mm256_unpackhi_epi64(b2, b6));
  const __m256i b7 = _mm256_unpackhi_epi32(a1, a3);
  put(6, _mm256_unpacklo_epi64(b3, b7));
  put(7, _mm256_unpackhi_epi64(b3, b7));
}

// Sixteen rows of sixteen 16-bit values, kFrom apart, become sixteen
// columns, kTo apart.
template <int64_t kTo, int64_t kFrom>
void Transpose16(uint16_t* to, const uint16_t* from) {
  TurnEight<kTo, kFrom>(to, from);
  TurnEight<kTo, kFrom>(to + 8, from + 8 * kFrom);
}

// The destination columns of one pass: their boxes lie within kTileSpan
// source columns from `base`.
struct ColumnPass {
  int32_t begin;  // first column, counted in the plan
  int32_t n;
  int32_t base;
  int32_t span;
};

// Everything a large stretch works in (about 100 KB, on the stack: a
// stretch allocates nothing).
struct LargeStretch {
  // Channel sums, one row per destination row of the tile; then the same
  // turned: source column c of all sixteen rows at turned[plane][c].
  alignas(32) uint16_t sums[3][kTileRows][kTileSpan];
  alignas(32) uint16_t turned[3][kTileSpan][kTileRows];
  alignas(32) uint16_t pixels[kTileOut][kTileRows];  // box i of all sixteen rows
  alignas(32) uint16_t rows_out[kTileRows][kTileOut];
  // The plan: each column's box relative to its pass's base.
  int32_t c0[kPlanColumns];
  int32_t c1[kPlanColumns];
  ColumnPass passes[kPlanColumns];
  LaneWeights by_width[kMaxBoxColumns + 1];
  AreaWeights areas;
};

// kUnit: some lane has boxes of one pixel.
template <bool kPacked, bool kUnit>
void BoxTile(LargeStretch& t, const int32_t* c0, const int32_t* c1, int32_t n) {
  const __m256i low_byte = _mm256_set1_epi16(0x00FF);
  const auto column = [&](int32_t plane, int32_t c) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(t.turned[plane][c]));
  };
  for (int32_t i = 0; i < n; ++i) {
    __m256i red = _mm256_setzero_si256(), green = red, blue = red;
    for (int32_t c = c0[i]; c < c1[i]; ++c) {
      red = _mm256_add_epi16(red, column(0, c));
      green = _mm256_add_epi16(green, column(1, c));
      if constexpr (!kPacked) blue = _mm256_add_epi16(blue, column(2, c));
    }
    if constexpr (kPacked) {
      blue = _mm256_and_si256(red, low_byte);
      red = _mm256_srli_epi16(red, 8);
      green = _mm256_srli_epi16(green, 5);
    }
    const LaneWeights& w = t.by_width[c1[i] - c0[i]];
    const __m256i pixel =
        _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(WeighLanes<kUnit>(red, w), 11),
                                        _mm256_slli_epi16(WeighLanes<kUnit>(green, w), 5)),
                        WeighLanes<kUnit>(blue, w));
    _mm256_store_si256(reinterpret_cast<__m256i*>(t.pixels[i]), pixel);
  }
  // The rest of the last block of 16 is turned with it, though never drawn.
  for (int32_t i = n; i % 16; ++i)
    _mm256_store_si256(reinterpret_cast<__m256i*>(t.pixels[i]), _mm256_setzero_si256());
}

template <bool kPacked>
void StretchLargeBoxesWide(const Surface& surface, const Bitmap& src, const StretchPlan& p) {
  LargeStretch t;
  for (int64_t first = p.i0; first < p.w;) {
    // Up to kPlanColumns destination columns, in passes of at most kTileOut
    // columns whose boxes fit kTileSpan source columns.
    int32_t count = 0, npasses = 0;
    bool cut_away = false;  // a box past the source's edge: the rest are too
    while (count < kPlanColumns && first + count < p.w && !cut_away) {
      ColumnPass& pass = t.passes[npasses];
      pass = {count, 0, 0, 0};
      while (pass.n < kTileOut && count < kPlanColumns && first + count < p.w) {
        int32_t a, b;
        BoxSpan(p.start_x, p.step_x, p.lo_x, p.hi_x, first + count, &a, &b);
        if (b <= a) {
          cut_away = true;
          break;
        }
        if (pass.n == 0) pass.base = a;
        if (b - pass.base > kTileSpan) break;
        t.c0[count] = a - pass.base;
        t.c1[count] = b - pass.base;
        pass.span = b - pass.base;
        ++pass.n;
        ++count;
      }
      if (pass.n == 0) break;
      ++npasses;
    }
    if (npasses == 0) return;
    bool widths[kMaxBoxColumns + 1] = {};
    for (int32_t i = 0; i < count; ++i) widths[t.c1[i] - t.c0[i]] = true;
    // Tiles of sixteen rows, each across all the passes, so that the source
    // rows are read from left to right while they are in the cache.
    for (int64_t top = p.j0; top < p.h; top += kTileRows) {
      int32_t rows[kTileRows], r0[kTileRows];
      int32_t live = 0;  // rows of the tile up to the last one drawn
      for (int32_t l = 0; l < kTileRows; ++l) {
        int32_t a = 0, b = 0;
        if (top + l < p.h) BoxSpan(p.start_y, p.step_y, p.lo_y, p.hi_y, top + l, &a, &b);
        r0[l] = a;
        rows[l] = std::max(b - a, 0);
        if (rows[l] > 0) live = l + 1;
      }
      if (live == 0) break;  // boxes only move down: the rest are cut away too
      for (int32_t w = 1; w <= kMaxBoxColumns; ++w)
        if (widths[w]) WeightsFor(&t.by_width[w], &t.areas, w, rows);
      const bool unit = widths[1] && std::find(rows, rows + kTileRows, 1) != rows + kTileRows;
      // The next tile starts about this many source rows further down.
      const int64_t next_rows = int64_t{r0[live - 1]} + rows[live - 1] - r0[0];
      for (int32_t k = 0; k < npasses; ++k) {
        const ColumnPass& pass = t.passes[k];
        // From here to what the next pass reads: its columns in the same
        // rows, or after the last pass the first pass's in the next tile's.
        const int64_t ahead = k + 1 < npasses
                                  ? t.passes[k + 1].base - pass.base
                                  : next_rows * (src.Stride() / 2) + t.passes[0].base - pass.base;
        for (int32_t l = 0; l < kTileRows; ++l) {
          uint16_t* const planes[3] = {t.sums[0][l], t.sums[1][l], t.sums[2][l]};
          ChannelSums<kPacked>(planes, src, r0[l], r0[l] + rows[l], pass.base, pass.span,
                               p.hi_x - pass.base, ahead);
        }
        for (int32_t plane = 0; plane < kPlanes<kPacked>; ++plane)
          for (int32_t c = 0; c < pass.span; c += 16)
            Transpose16<kTileRows, kTileSpan>(t.turned[plane][c], t.sums[plane][0] + c);
        const int32_t* c0 = t.c0 + pass.begin;
        const int32_t* c1 = t.c1 + pass.begin;
        if (unit) {
          BoxTile<kPacked, true>(t, c0, c1, pass.n);
        } else {
          BoxTile<kPacked, false>(t, c0, c1, pass.n);
        }
        for (int32_t i = 0; i < pass.n; i += 16)
          Transpose16<kTileOut, kTileRows>(t.rows_out[0] + i, t.pixels[i]);
        for (int32_t l = 0; l < live; ++l) {
          if (rows[l] == 0) continue;
          CopyRow(surface.Row565(static_cast<int32_t>(p.y + top + l)) + p.x + first + pass.begin,
                  t.rows_out[l], pass.n);
        }
      }
    }
    if (cut_away) return;
    first += count;
  }
}

void StretchLargeBoxesWide(const Surface& surface, const Bitmap& src, const StretchPlan& p) {
  if (MaxBoxArea(p) <= 8) {
    StretchLargeBoxesWide<true>(surface, src, p);
  } else {
    StretchLargeBoxesWide<false>(surface, src, p);
  }
}

QEL_WIDE_END
#endif  // QEL_WIDE_KERNELS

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

  const bool small_boxes = p.step_x < 2 * 65536 && p.step_y < 2 * 65536;
#ifdef QEL_WIDE_KERNELS
  // A surface scaling its own pixels reads what it has written; that stays
  // with the plain forms, which read in their own order.
  const bool shared =
      RangesOverlap(pixels_, height_ * Pitch(), src.Pixels(), int64_t{src.Height()} * src.Stride());
  if (WideKernels() && !shared) {
    if (small_boxes) {
      StretchSmallBoxesWide(*this, src, p);
      return;
    }
    if (LargeBoxesFit(p)) {
      StretchLargeBoxesWide(*this, src, p);
      return;
    }
  }
#endif
  if (small_boxes) {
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
