// The copying and blending blits and the fills of Surface.
#include <algorithm>
#include <cstring>

#include "gfx/blit.h"
#include "gfx/raster_kernel.h"
#include "gfx/surface.h"

#ifdef QEL_WIDE_KERNELS
#include <immintrin.h>
#endif

namespace qel {
namespace {

// Channel arithmetic on 16-bit lanes: every product below fits in 16 bits
// (a 6-bit channel difference times a weight of at most 256).
inline int16_t Mix(int32_t s, int32_t d, int32_t w) {
  // Worked both ways at half weight: s 31, d 0, w 128 gives 3968 >> 8 = 15, and s 0, d 31 gives
  // -3968 >> 8 = -16, so 31 - 16 = 15. The largest product, 63 x 256 = 16128, fits a signed 16-bit
  // lane.
  return static_cast<int16_t>(
      d + static_cast<int16_t>(static_cast<int16_t>((s - d) * w) >> 8));
}

// d + ((s - d) x w) >> 8 per channel, rounding towards minus infinity; this
// is also (d x (256 - w) + s x w) >> 8, since d x 256 divides exactly.
inline uint16_t Mix565(uint16_t s, uint16_t d, int32_t w) {
  // Each result lies between the s and d of its channel, so the three can be packed again without
  // masking.
  const int16_t r = Mix(s >> 11, d >> 11, w);
  const int16_t g = Mix((s >> 5) & 63, (d >> 5) & 63, w);
  const int16_t b = Mix(s & 31, d & 31, w);
  return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

// The washed-out look: red 0-11/12-27/28-31 -> 22/23/24, green in steps of 16
// from 12 -> 45..49, blue 0-14/15-30/31 -> 21/22/23.
inline uint16_t Faded565(uint16_t s) {
  // The added constant sets where the steps fall: red 12 gives (12 + 4) >> 4 = 1 and so 23, while
  // 11 gives 0 and stays at 22.
  const uint16_t r = static_cast<uint16_t>(22 + (((s >> 11) + 4) >> 4));
  // Green spans five levels: 11 gives 45, and 63 gives 45 + (67 >> 4) = 49.
  const uint16_t g = static_cast<uint16_t>(45 + ((((s >> 5) & 63) + 4) >> 4));
  const uint16_t b = static_cast<uint16_t>(21 + (((s & 31) + 1) >> 4));
  return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

inline uint16_t Dimmed565(uint16_t s, int32_t a) {
  // A mix with black: red 31 at weight 128 becomes 3968 >> 8 = 15.
  const uint16_t r = static_cast<uint16_t>(static_cast<uint16_t>((s >> 11) * a) >> 8);
  const uint16_t g = static_cast<uint16_t>(static_cast<uint16_t>(((s >> 5) & 63) * a) >> 8);
  const uint16_t b = static_cast<uint16_t>(static_cast<uint16_t>((s & 31) * a) >> 8);
  return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

inline uint16_t MaskedAdd565(uint16_t s, uint16_t d, int32_t m) {
  // The source is scaled by the mask and the destination counts at full strength: source red 31 at
  // mask 128 adds 15.
  const uint16_t r = static_cast<uint16_t>(
      (d >> 11) + (static_cast<uint16_t>((s >> 11) * m) >> 8));
  const uint16_t g = static_cast<uint16_t>(
      ((d >> 5) & 63) + (static_cast<uint16_t>(((s >> 5) & 63) * m) >> 8));
  const uint16_t b = static_cast<uint16_t>((d & 31) + (static_cast<uint16_t>((s & 31) * m) >> 8));
  // The sums wrap around within their channel.
  return static_cast<uint16_t>(((r & 31) << 11) | ((g & 63) << 5) | (b & 31));
}

// Row loops: fixed blocks on restrict rows vectorise; the plain forms serve
// a surface that draws from its own pixels. 32 pixels fill whole 256-bit
// vectors with mask bytes as well as with pixels.
constexpr int32_t kBlock = 32;

// Runs px over one row, in inner loops of 32 pixels and the rest one by one: a row of 70 takes two
// blocks and 6 single pixels. The restrict qualifiers promise that the rows do not share memory,
// so callers have to rule out overlap first.
template <typename Px>
inline void RowOf(uint16_t* __restrict d, const uint16_t* __restrict s, int32_t w, const Px& px) {
  int32_t i = 0;
  for (; i + kBlock <= w; i += kBlock)
    for (int32_t k = 0; k < kBlock; ++k) d[i + k] = px(s[i + k], d[i + k]);
  for (; i < w; ++i) d[i] = px(s[i], d[i]);
}

// The mask has one byte per pixel and shares the index with both rows; like the source it must not
// overlap the destination.
template <typename Px>
inline void MaskedRowOf(uint16_t* __restrict d, const uint16_t* __restrict s,
                        const uint8_t* __restrict m, int32_t w, const Px& px) {
  int32_t i = 0;
  for (; i + kBlock <= w; i += kBlock)
    for (int32_t k = 0; k < kBlock; ++k) d[i + k] = px(s[i + k], d[i + k], m[i + k]);
  for (; i < w; ++i) d[i] = px(s[i], d[i], m[i]);
}

// px gets only the destination pixel, since a fill has no source row.
template <typename Px>
inline void FillRowOf(uint16_t* __restrict d, int32_t w, const Px& px) {
  int32_t i = 0;
  for (; i + kBlock <= w; i += kBlock)
    for (int32_t k = 0; k < kBlock; ++k) d[i + k] = px(d[i + k]);
  for (; i < w; ++i) d[i] = px(d[i]);
}

QEL_PIXEL_KERNEL void FadedRow(uint16_t* __restrict d, const uint16_t* __restrict s, int32_t w) {
  RowOf(d, s, w, [](uint16_t sp, uint16_t) { return Faded565(sp); });
}

QEL_PIXEL_KERNEL void DimmedRow(uint16_t* __restrict d, const uint16_t* __restrict s, int32_t w,
                                int32_t a) {
  RowOf(d, s, w, [a](uint16_t sp, uint16_t) { return Dimmed565(sp, a); });
}

QEL_PIXEL_KERNEL void KeyedRow(uint16_t* __restrict d, const uint16_t* __restrict s, int32_t w,
                               uint16_t key) {
  // A source pixel equal to the key puts the old destination pixel back, so each pixel is a select
  // and a store rather than a skipped write.
  RowOf(d, s, w, [key](uint16_t sp, uint16_t dp) { return sp != key ? sp : dp; });
}

QEL_PIXEL_KERNEL void AlphaRow(uint16_t* __restrict d, const uint16_t* __restrict s, int32_t w,
                               int32_t a) {
  RowOf(d, s, w, [a](uint16_t sp, uint16_t dp) { return Mix565(sp, dp, a); });
}

QEL_PIXEL_KERNEL void MaskedRow(uint16_t* __restrict d, const uint16_t* __restrict s,
                                const uint8_t* __restrict m, int32_t w) {
  MaskedRowOf(d, s, m, w, [](uint16_t sp, uint16_t dp, uint8_t mp) {
    // Weight 255 would fall short of the source: from d 0 to s 31 it gives 31 x 255 >> 8 = 30.
    // Mask 255 therefore copies.
    return mp == 255 ? sp : Mix565(sp, dp, mp);
  });
}

#ifdef QEL_WIDE_KERNELS
// MaskedRow on 16 pixels at a time. Each channel's change is worked out in
// place and added to the whole destination pixel: d + the sum of the
// channels' changes, each floor((s - d) x m / 256) at its channel's bit
// position, is the blend, since every channel's result stays in its range.
//   red:   (s - d) x 8m keeps floor((s - d) x m / 256) in bits 11-15 of its
//          low 16 bits;
//   green: the difference in place, (s - d) x 32, times 128m, high half:
//          floor((s - d) x m / 16), doubled and cut below bit 5;
//   blue:  (s - d) x m >> 8.
// Mask 255 is a copy of the source and is put in by a blend at the end.
QEL_WIDE_KERNEL inline __m256i MaskedMix16(__m256i sp, __m256i dp, __m256i mw) {
  const __m256i blue_bits = _mm256_set1_epi16(0x001F);
  const __m256i green_bits = _mm256_set1_epi16(0x07E0);
  const __m256i red_bits = _mm256_set1_epi16(static_cast<int16_t>(0xF800));
  // The bits above green stay in this mask so that a negative change keeps its sign when it is
  // added to the pixel; 0x07E0 would cut it off.
  const __m256i above_green = _mm256_set1_epi16(static_cast<int16_t>(0xFFE0));
  const __m256i opaque = _mm256_set1_epi16(255);
  const __m256i red_diff = _mm256_sub_epi16(_mm256_srli_epi16(sp, 11), _mm256_srli_epi16(dp, 11));
  // Only the low 16 bits count, so overflow of the product does no harm. Red 31 over 0 at mask
  // 128: 31 x 1024 = 0x7C00, cut to 0x7800, which is 15 at bit 11.
  const __m256i red =
      _mm256_and_si256(_mm256_mullo_epi16(red_diff, _mm256_slli_epi16(mw, 3)), red_bits);
  const __m256i green_diff =
      _mm256_sub_epi16(_mm256_and_si256(sp, green_bits), _mm256_and_si256(dp, green_bits));
  // Green 63 over 0 at mask 128: 2016 x 16384 has 504 as its high half, doubled 1008, cut to 992 =
  // 31 x 32. The multiplier, mask x 128, is at most 32640 and so stays positive in a signed lane.
  const __m256i green = _mm256_and_si256(
      _mm256_slli_epi16(_mm256_mulhi_epi16(green_diff, _mm256_slli_epi16(mw, 7)), 1), above_green);
  const __m256i blue_diff =
      _mm256_sub_epi16(_mm256_and_si256(sp, blue_bits), _mm256_and_si256(dp, blue_bits));
  // The arithmetic shift rounds a negative change down, as Mix does.
  const __m256i blue = _mm256_srai_epi16(_mm256_mullo_epi16(blue_diff, mw), 8);
  // A negative change does not disturb its neighbours: each channel's old value plus its change is
  // not below zero, so the whole sum needs no borrow from the channel above.
  const __m256i mixed = _mm256_add_epi16(_mm256_add_epi16(dp, red), _mm256_add_epi16(green, blue));
  // The comparison sets whole 16-bit lanes to all ones, so the byte-wise blend never splits a
  // pixel.
  return _mm256_blendv_epi8(mixed, sp, _mm256_cmpeq_epi16(mw, opaque));
}

QEL_WIDE_KERNEL inline void MaskedMixAt(uint16_t* __restrict d, const uint16_t* __restrict s,
                                        const uint8_t* __restrict m) {
  // Unaligned loads, since a clipped blit can start at any pixel of a row.
  const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
  const __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
  // Sixteen mask bytes widen to sixteen unsigned 16-bit lanes, one per pixel.
  const __m256i mw = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), MaskedMix16(sp, dp, mw));
}

QEL_WIDE_KERNEL void MaskedRowWide(uint16_t* __restrict d, const uint16_t* __restrict s,
                                   const uint8_t* __restrict m, int32_t w) {
  // A row of 55 pixels runs as 32 + 16 vector pixels and 7 scalar ones. The scalar tail has to
  // give the same result as MaskedMix16, or the right edge of a picture would look different
  // depending on its width.
  int32_t i = 0;
  // Two blocks a step: their work is independent, and interleaves.
  for (; i + 32 <= w; i += 32) {
    MaskedMixAt(d + i, s + i, m + i);
    MaskedMixAt(d + i + 16, s + i + 16, m + i + 16);
  }
  if (i + 16 <= w) {
    MaskedMixAt(d + i, s + i, m + i);
    i += 16;
  }
  for (; i < w; ++i) d[i] = m[i] == 255 ? s[i] : Mix565(s[i], d[i], m[i]);
}
#endif

#ifdef QEL_WIDE_KERNELS
// AlphaRow on 32 pixels at a time, by the channel changes of MaskedRowWide
// with one weight for every pixel. The green weight w x 128 must fit a signed
// 16-bit lane: weights up to 255 only (256 is a copy and never comes here).
QEL_WIDE_BEGIN
struct AlphaWeights {
  // The weight times 8, 128 and 1, spread over all lanes once per row.
  __m256i red, green, blue;
};

inline __m256i AlphaMix16(__m256i sp, __m256i dp, const AlphaWeights& w) {
  const __m256i blue_bits = _mm256_set1_epi16(0x001F);
  const __m256i green_bits = _mm256_set1_epi16(0x07E0);
  const __m256i red_bits = _mm256_set1_epi16(static_cast<int16_t>(0xF800));
  const __m256i above_green = _mm256_set1_epi16(static_cast<int16_t>(0xFFE0));
  const __m256i red_diff = _mm256_sub_epi16(_mm256_srli_epi16(sp, 11), _mm256_srli_epi16(dp, 11));
  const __m256i red = _mm256_and_si256(_mm256_mullo_epi16(red_diff, w.red), red_bits);
  const __m256i green_diff =
      _mm256_sub_epi16(_mm256_and_si256(sp, green_bits), _mm256_and_si256(dp, green_bits));
  const __m256i green =
      _mm256_and_si256(_mm256_slli_epi16(_mm256_mulhi_epi16(green_diff, w.green), 1), above_green);
  const __m256i blue_diff =
      _mm256_sub_epi16(_mm256_and_si256(sp, blue_bits), _mm256_and_si256(dp, blue_bits));
  const __m256i blue = _mm256_srai_epi16(_mm256_mullo_epi16(blue_diff, w.blue), 8);
  // Weight 255 is mixed like any other here; MaskedMix16 differs in turning mask 255 into a copy.
  return _mm256_add_epi16(_mm256_add_epi16(dp, red), _mm256_add_epi16(green, blue));
}

inline void AlphaMixAt(uint16_t* __restrict d, const uint16_t* __restrict s,
                       const AlphaWeights& w) {
  const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
  const __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), AlphaMix16(sp, dp, w));
}

void AlphaRowWide(uint16_t* __restrict d, const uint16_t* __restrict s, int32_t n, int32_t a) {
  // a << 7 is 32640 for 255 but 32768 for 256, which a signed lane would read as -32768 and so
  // reverse the green change.
  const AlphaWeights w{_mm256_set1_epi16(static_cast<int16_t>(a << 3)),
                       _mm256_set1_epi16(static_cast<int16_t>(a << 7)),
                       _mm256_set1_epi16(static_cast<int16_t>(a))};
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    AlphaMixAt(d + i, s + i, w);
    AlphaMixAt(d + i + 16, s + i + 16, w);
  }
  if (i + 16 <= n) {
    AlphaMixAt(d + i, s + i, w);
    i += 16;
  }
  for (; i < n; ++i) d[i] = Mix565(s[i], d[i], a);
}
QEL_WIDE_END
#endif

QEL_PIXEL_KERNEL void MaskedAlphaRow(uint16_t* __restrict d, const uint16_t* __restrict s,
                                     const uint8_t* __restrict m, int32_t w, int32_t a) {
  // Mask and alpha are multiplied into one weight: mask 128 with alpha weight 128 gives 16384 >> 8
  // = 64. Even 255 x 256 = 65280 still fits uint16_t.
  MaskedRowOf(d, s, m, w, [a](uint16_t sp, uint16_t dp, uint8_t mp) {
    // The weight is at most 255 even for mask 255 and alpha 255: never a copy.
    return Mix565(sp, dp, static_cast<uint16_t>(mp * a) >> 8);
  });
}

QEL_PIXEL_KERNEL void MaskedAddRow(uint16_t* __restrict d, const uint16_t* __restrict s,
                                   const uint8_t* __restrict m, int32_t w) {
  MaskedRowOf(d, s, m, w, [](uint16_t sp, uint16_t dp, uint8_t mp) {
    // Full mask replaces the destination and adds nothing; the sum applies to masks 0 to 254.
    return mp == 255 ? sp : MaskedAdd565(sp, dp, mp);
  });
}

QEL_PIXEL_KERNEL void FillMaskedRow(uint16_t* __restrict d, const uint8_t* __restrict m,
                                    int32_t w, uint16_t k) {
  int32_t i = 0;
  // The fill colour takes the place of the source pixel, with the same copy at mask 255 as in
  // MaskedRow.
  const auto px = [k](uint16_t dp, uint8_t mp) { return mp == 255 ? k : Mix565(k, dp, mp); };
  for (; i + kBlock <= w; i += kBlock)
    for (int32_t j = 0; j < kBlock; ++j) d[i + j] = px(d[i + j], m[i + j]);
  for (; i < w; ++i) d[i] = px(d[i], m[i]);
}

QEL_PIXEL_KERNEL void FillAlphaRow(uint16_t* __restrict d, int32_t w, uint16_t k, int32_t a) {
  FillRowOf(d, w, [k, a](uint16_t dp) { return Mix565(k, dp, a); });
}

QEL_PIXEL_KERNEL void FillRow(uint16_t* __restrict d, int32_t w, uint16_t k) {
  FillRowOf(d, w, [k](uint16_t) { return k; });
}

// Walks the rows of a clipped blit. Source rows that share memory with the
// destination rows go through the plain per-pixel form, top-down.
struct BlitRows {
  // d, s and m point at the first pixel of the clipped area, not of the surface or bitmap; the
  // pitches are bytes from row to row.
  uint8_t* d;
  int64_t dpitch;
  const uint8_t* s;
  int64_t spitch;
  // Stays null for blits without a mask; MRow is only for rows made with one.
  const uint8_t* m = nullptr;
  int64_t mpitch = 0;
  int32_t w;
  int32_t h;
  // Decides in RunBlit, RunMaskedBlit and Surface::Blit between the restrict kernels or memcpy and
  // the forms meant for shared memory.
  bool overlap;
};

// Turns a clipped area into row addresses. Formats have to be checked before the call: the x
// offsets assume 2 bytes per pixel in source and destination and 1 in the mask.
BlitRows MakeRows(const Surface& surface, const Bitmap& src, const Bitmap* mask,
                  const BlitArea& a) {
  BlitRows rows{};
  rows.dpitch = surface.Pitch();
  rows.d = surface.Pixels() + a.y * rows.dpitch + int64_t{a.x} * 2;
  rows.spitch = src.Stride();
  rows.s = src.Pixels() + a.sy * rows.spitch + int64_t{a.sx} * 2;
  if (mask) {
    // The mask is read at the source position, sx and sy, so mask and source line up from their
    // top left corners.
    rows.mpitch = mask->Stride();
    rows.m = mask->Pixels() + a.sy * rows.mpitch + a.sx;
  }
  rows.w = a.w;
  rows.h = a.h;
  // The spans are h whole pitches long, so they also take in bytes left and right of the area: two
  // side-by-side areas of one bitmap can count as overlapping, which merely selects the per-pixel
  // form.
  rows.overlap = RangesOverlap(rows.d, a.h * rows.dpitch, rows.s, a.h * rows.spitch);
  return rows;
}

inline uint16_t* DRow(const BlitRows& r, int32_t y) {
  return reinterpret_cast<uint16_t*>(r.d + y * r.dpitch);
}
inline const uint16_t* SRow(const BlitRows& r, int32_t y) {
  return reinterpret_cast<const uint16_t*>(r.s + y * r.spitch);
}
inline const uint8_t* MRow(const BlitRows& r, int32_t y) { return r.m + y * r.mpitch; }

// Kernel and px must compute the same pixel, since the overlap flag alone picks which one runs.
// The kernel takes a whole row with its width, px one source and one destination pixel.
template <typename Kernel, typename Px>
void RunBlit(const BlitRows& r, Kernel kernel, Px px) {
  for (int32_t y = 0; y < r.h; ++y) {
    uint16_t* d = DRow(r, y);
    const uint16_t* s = SRow(r, y);
    if (!r.overlap) {
      kernel(d, s, r.w);
    } else {
      for (int32_t x = 0; x < r.w; ++x) d[x] = px(s[x], d[x]);
    }
  }
}

// As RunBlit, with the mask row handed on as a third input; r must come from MakeRows with a mask.
template <typename Kernel, typename Px>
void RunMaskedBlit(const BlitRows& r, Kernel kernel, Px px) {
  for (int32_t y = 0; y < r.h; ++y) {
    uint16_t* d = DRow(r, y);
    const uint16_t* s = SRow(r, y);
    const uint8_t* m = MRow(r, y);
    if (!r.overlap) {
      kernel(d, s, m, r.w);
    } else {
      for (int32_t x = 0; x < r.w; ++x) d[x] = px(s[x], d[x], m[x]);
    }
  }
}

bool IsRgb565(const Bitmap& b) { return b.Format() == PixelFormat::kRgb565; }
bool Is8Bit(const Bitmap& b) { return b.Format() == PixelFormat::k8Bit; }

// The part of the source a masked blit may use: masks never read past their
// own size either.
Size MaskedSourceSize(const Bitmap& src, const Bitmap& mask) {
  // A 100x40 source with an 80x50 mask can be drawn as 80x40 at most.
  return {std::min(src.Width(), mask.Width()), std::min(src.Height(), mask.Height())};
}

}  // namespace

void Surface::Blit(const Bitmap& src, Point dst, const Rect& src_rect) {
  if (!IsRgb565(src)) return;
  BlitArea a;
  // ClipBlit gets the clip, the wanted source rectangle and the source size, and leaves the area
  // to draw in a; when it answers false the blit ends with nothing drawn.
  if (!ClipBlit(clip_, dst, src_rect, src.GetSize(), &a)) return;
  const BlitRows r = MakeRows(*this, src, nullptr, a);
  // Pixels only: padding after a row is neither read nor written.
  const size_t bytes = static_cast<size_t>(r.w) * 2;
  // Whole rows as blocks; bottom-up when copying a surface's own pixels down.
  if (r.overlap && r.d > r.s) {
    // With the destination behind the source, the upper target rows can cover source rows not yet
    // read, so the last row goes first. memmove deals with overlap inside one row, as when pixels
    // shift sideways.
    for (int32_t y = r.h - 1; y >= 0; --y) std::memmove(DRow(r, y), SRow(r, y), bytes);
    return;
  }
  if (r.overlap) {
    // Here the destination starts at or before the source, so going top-down reads each source row
    // before a later step writes over it.
    for (int32_t y = 0; y < r.h; ++y) std::memmove(DRow(r, y), SRow(r, y), bytes);
    return;
  }
  for (int32_t y = 0; y < r.h; ++y) std::memcpy(DRow(r, y), SRow(r, y), bytes);
}

void Surface::BlitFaded(const Bitmap& src, Point dst, const Rect& src_rect) {
  if (!IsRgb565(src)) return;
  BlitArea a;
  if (!ClipBlit(clip_, dst, src_rect, src.GetSize(), &a)) return;
  RunBlit(MakeRows(*this, src, nullptr, a), FadedRow,
          [](uint16_t s, uint16_t) { return Faded565(s); });
}

void Surface::BlitDimmed(const Bitmap& src, int32_t level, Point dst, const Rect& src_rect) {
  if (level <= 0) {
    FillRect(0, nullptr);
    return;
  }
  // Handed on before the format and clip checks because Blit makes its own.
  if (level >= 255) {
    Blit(src, dst, src_rect);
    return;
  }
  if (!IsRgb565(src)) return;
  BlitArea a;
  if (!ClipBlit(clip_, dst, src_rect, src.GetSize(), &a)) return;
  // Levels 1 to 254 get here; both the row kernel and the per-pixel form below capture the same
  // weight.
  const int32_t w = RaiseAlpha(level);
  RunBlit(
      MakeRows(*this, src, nullptr, a),
      [w](uint16_t* d, const uint16_t* s, int32_t n) { DimmedRow(d, s, n, w); },
      [w](uint16_t s, uint16_t) { return Dimmed565(s, w); });
}

void Surface::BlitKeyed(const Bitmap& src, uint32_t key, Point dst, const Rect& src_rect) {
  if (!IsRgb565(src)) return;
  BlitArea a;
  if (!ClipBlit(clip_, dst, src_rect, src.GetSize(), &a)) return;
  // The key is converted once so that whole 16-bit pixels can be compared.
  const uint16_t k = KeyColourTo565(key);
  RunBlit(
      MakeRows(*this, src, nullptr, a),
      [k](uint16_t* d, const uint16_t* s, int32_t n) { KeyedRow(d, s, n, k); },
      [k](uint16_t s, uint16_t d) { return s != k ? s : d; });
}

void Surface::FillMasked(ColorRef colour, const Bitmap& mask, Point dst, const Rect& mask_rect) {
  if (!Is8Bit(mask)) return;
  BlitArea a;
  if (!ClipBlit(clip_, dst, mask_rect, mask.GetSize(), &a)) return;
  const uint16_t k = ColorRefTo565(colour);
  const int64_t mpitch = mask.Stride();
  for (int32_t y = 0; y < a.h; ++y) {
    // The destination offset counts pixels, as Row565 gives a uint16_t pointer, while the mask
    // offset counts bytes.
    FillMaskedRow(Row565(a.y + y) + a.x, mask.Pixels() + (a.sy + y) * mpitch + a.sx, a.w, k);
  }
}

void Surface::BlitMaskedAlpha(const Bitmap& src, const Bitmap& mask, int32_t alpha, Point dst,
                              const Rect& src_rect) {
  if (!IsRgb565(src) || !Is8Bit(mask)) return;
  BlitArea a;
  if (!ClipBlit(clip_, dst, src_rect, MaskedSourceSize(src, mask), &a)) return;
  const int32_t w = RaiseAlpha(alpha);
  RunMaskedBlit(
      MakeRows(*this, src, &mask, a),
      [w](uint16_t* d, const uint16_t* s, const uint8_t* m, int32_t n) {
        MaskedAlphaRow(d, s, m, n, w);
      },
      [w](uint16_t s, uint16_t d, uint8_t m) {
        // This has to stay the same formula as in MaskedAlphaRow, or a blit would change its look
        // when source and destination share memory.
        return Mix565(s, d, static_cast<uint16_t>(m * w) >> 8);
      });
}

void Surface::BlitMasked(const Bitmap& src, const Bitmap& mask, Point dst, const Rect& src_rect) {
  if (!IsRgb565(src) || !Is8Bit(mask)) return;
  BlitArea a;
  if (!ClipBlit(clip_, dst, src_rect, MaskedSourceSize(src, mask), &a)) return;
  auto* kernel = MaskedRow;
#ifdef QEL_WIDE_KERNELS
  // The AVX2 row replaces the portable one when WideKernels() answers true; overlapping rows still
  // use the lambda below.
  if (WideKernels()) kernel = MaskedRowWide;
#endif
  RunMaskedBlit(MakeRows(*this, src, &mask, a), kernel,
                [](uint16_t s, uint16_t d, uint8_t m) { return m == 255 ? s : Mix565(s, d, m); });
}

void Surface::BlitAlpha(const Bitmap& src, int32_t alpha, Point dst, const Rect& src_rect) {
  if (alpha <= 0) return;
  // 255 and more is a plain copy, which also keeps these values out of the weight calculation
  // below.
  if (alpha >= 255) {
    Blit(src, dst, src_rect);
    return;
  }
  if (!IsRgb565(src)) return;
  BlitArea a;
  if (!ClipBlit(clip_, dst, src_rect, src.GetSize(), &a)) return;
  const int32_t w = RaiseAlpha(alpha);
  auto* kernel = AlphaRow;
#ifdef QEL_WIDE_KERNELS
  // A weight of 256 does not fit the wide kernel's green multiplier, so AlphaRow would have to
  // take it.
  if (WideKernels() && w < 256) kernel = AlphaRowWide;
#endif
  RunBlit(
      MakeRows(*this, src, nullptr, a),
      [w, kernel](uint16_t* d, const uint16_t* s, int32_t n) { kernel(d, s, n, w); },
      [w](uint16_t s, uint16_t d) { return Mix565(s, d, w); });
}

void Surface::BlitMaskedAdd(const Bitmap& src, const Bitmap& mask, Point dst,
                            const Rect& src_rect) {
  if (!IsRgb565(src) || !Is8Bit(mask)) return;
  BlitArea a;
  if (!ClipBlit(clip_, dst, src_rect, MaskedSourceSize(src, mask), &a)) return;
  RunMaskedBlit(MakeRows(*this, src, &mask, a), MaskedAddRow,
                [](uint16_t s, uint16_t d, uint8_t m) {
                  return m == 255 ? s : MaskedAdd565(s, d, m);
                });
}

void Surface::FillRect(ColorRef colour, const Rect* rect) {
  // A null rect means the whole clip; a given one is cut to it, and an empty result draws nothing.
  const Rect r = rect ? rect->Intersect(clip_) : clip_;
  if (r.IsEmpty()) return;
  const uint16_t k = ColorRefTo565(colour);
  for (int32_t y = r.top; y < r.bottom; ++y) FillRow(Row565(y) + r.left, r.Width(), k);
}

void Surface::FillRectAlpha(ColorRef colour, int32_t alpha, const Rect* rect) {
  const Rect r = rect ? rect->Intersect(clip_) : clip_;
  if (r.IsEmpty()) return;
  const int32_t w = RaiseAlpha(alpha);
  // Weight 0 would write each pixel back as it was, since (k - d) x 0 adds nothing.
  if (w == 0) return;
  const uint16_t k = ColorRefTo565(colour);
  for (int32_t y = r.top; y < r.bottom; ++y) FillAlphaRow(Row565(y) + r.left, r.Width(), k, w);
}

void Surface::FillSquaresAlpha(const Point* points, int32_t count, ColorRef colour, int32_t alpha,
                               int32_t half_size, Point offset) {
  if (!points || count <= 0) return;
  for (int32_t i = 0; i < count; ++i) {
    // Summed in 64 bits, so a point near the int32_t limits plus the offset cannot overflow.
    const int64_t cx = int64_t{points[i].x} + offset.x;
    const int64_t cy = int64_t{points[i].y} + offset.y;
    // Squares far off the surface are clamped before they meet 32 bits.
    const auto clamp = [](int64_t v) {
      return static_cast<int32_t>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30));
    };
    // Right and bottom are exclusive: half_size 2 around 10 covers pixels 8 to 11.
    const Rect square{clamp(cx - half_size), clamp(cy - half_size), clamp(cx + half_size),
                      clamp(cy + half_size)};
    // Squares are blended one after another, so a pixel under two of them is blended twice.
    FillRectAlpha(colour, alpha, &square);
  }
}

void Surface::FillGradient(const Rect& rect, ColorRef top_left, ColorRef top_right,
                           ColorRef bottom_left, ColorRef bottom_right) {
  // The rectangle is first cut to the surface, and the colour steps below are spread over what is
  // left.
  const Rect area{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width_),
                  std::min(rect.bottom, height_)};
  const int32_t w = area.Width();
  const int32_t h = area.Height();
  if (w <= 0 || h <= 0) return;
  // left and right hold the edge colours of the current row. They walk down from the top corners
  // towards the bottom ones, while c walks from left to right within the row.
  ColourStepper left = ColourStepper::FromColorRef(top_left);
  ColourStepper right = ColourStepper::FromColorRef(top_right);
  const ColourStepper left_delta = left.DeltaTo(ColourStepper::FromColorRef(bottom_left), h);
  const ColourStepper right_delta = right.DeltaTo(ColourStepper::FromColorRef(bottom_right), h);
  for (int32_t y = area.top; y < area.bottom; ++y) {
    uint16_t* d = Row565(y);
    ColourStepper c = left;
    // Worked out anew in each row, since both edge colours have moved.
    const ColourStepper delta = left.DeltaTo(right, w);
    for (int32_t x = area.left; x < area.right; ++x) {
      // Column phase counted from the area's right edge, kept non-negative.
      d[x] = DitherPixel565(c, (x - area.right) & 3, y & 3);
      c.Step(delta);
    }
    // Stepped after the row is drawn, so the first row starts from the top corner colours
    // unchanged.
    left.Step(left_delta);
    right.Step(right_delta);
  }
}

// Paints the frame between outer and inner as up to four strips: top and bottom run the full outer
// width, the sides only from inner top to inner bottom, so no pixel is filled twice when inner
// lies within outer. Outer 0,0,10,10 with inner 2,3,8,7 gives 30 + 8 + 8 + 30 = 76 pixels, which
// is 100 less the inner 24. A null outer stands for the whole surface.
void FillAroundRect(Surface& surface, ColorRef colour, const Rect& inner, const Rect* outer) {
  const Size size = surface.Size();
  const Rect o = outer ? *outer : Rect{0, 0, size.width, size.height};
  const Rect& i = inner;
  if (o.top < i.top) {
    const Rect r{o.left, o.top, o.right, i.top};
    surface.FillRect(colour, &r);
  }
  if (o.left < i.left) {
    const Rect r{o.left, i.top, i.left, i.bottom};
    surface.FillRect(colour, &r);
  }
  if (i.right < o.right) {
    const Rect r{i.right, i.top, o.right, i.bottom};
    surface.FillRect(colour, &r);
  }
  if (i.bottom < o.bottom) {
    const Rect r{o.left, i.bottom, o.right, o.bottom};
    surface.FillRect(colour, &r);
  }
}

// Shades the bitmap in place. The top 8 rows and the 8 columns on the soft side pass the shaded
// and the original pixel through Blend565; everywhere else the shaded pixel replaces the original.
void ShadeSoftEdged(Bitmap& bitmap, int32_t level, const PixelShader& shader, bool soft_left) {
  if (bitmap.Format() != PixelFormat::kRgb565 || !bitmap.Pixels()) return;
  const int32_t width = bitmap.Width();
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    uint16_t* row = bitmap.Row565(y);
    for (int32_t x = 0; x < width; ++x) {
      const uint16_t p = row[x];
      const uint16_t shaded = shader.ShadePixel(p, level);
      // Distance from the soft side: in a bitmap 100 wide with the right side soft, x 99 gives 0
      // and x 92 gives 7, the last soft column.
      const int32_t dx = soft_left ? x : width - 1 - x;
      if (y < 8 && dx < 8) {
        row[x] = Blend565(shaded, p, (7 - y) * 8 + (7 - dx));
      } else if (y < 8) {
        row[x] = Blend565(shaded, p, 7 - y);
      } else if (dx < 8) {
        row[x] = Blend565(shaded, p, 7 - dx);
      } else {
        row[x] = shaded;
      }
    }
  }
}

}  // namespace qel
