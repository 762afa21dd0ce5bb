#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/line_stepper.h"
#include "gfx/raster_kernel.h"
#include "gfx/raster_test_support.h"
#include "gfx/surface.h"

namespace qel {
namespace {

using testing::At;
using testing::MakeMask;
using testing::MakeRgb;
using testing::Noise;
using testing::SurfaceOver;

// The weight of a box of n pixels in 16.16: 65536 for one pixel, else
// 65536 / n + 1.
int64_t BoxWeight(int64_t n) { return n == 1 ? 65536 : 65536 / n + 1; }

// A channel sum of a box of n pixels weighed down to the channel's value,
// kept at the channel's top (very large boxes weigh a little too heavy).
int32_t Weighed(int64_t sum, int64_t n, int32_t top) {
  return static_cast<int32_t>(std::min<int64_t>((sum * BoxWeight(n)) >> 16, top));
}

uint16_t WeighedPixel(int64_t red, int64_t green, int64_t blue, int64_t n) {
  return Pack565(Weighed(red, n, 31), Weighed(green, n, 63), Weighed(blue, n, 31));
}

// The area-average rule written out plainly, pixel by pixel: the surface-edge
// cut of the destination, 16.16 box ends from the unclipped sizes, the
// channel sums of the box times its weight. With `strict` every box must lie
// in the source and its area be one of the four the steps allow; otherwise
// box ends are cut to the source, as the surface does for sources it must
// not read past.
void ReferenceStretch(Bitmap& dst, const Rect& clip, const Bitmap& src, const Rect& d,
                      const Rect& s, bool strict) {
  const int64_t dw = d.Width(), dh = d.Height(), sw = s.Width(), sh = s.Height();
  int64_t x = d.left, y = d.top, w = dw, h = dh, start_x = 0, start_y = 0;
  if (x < 0) {
    start_x = (-x * sw * 65536) / dw;
    w += x;
    x = 0;
  }
  if (y < 0) {
    start_y = (-y * sh * 65536) / dh;
    h += y;
    y = 0;
  }
  start_x += std::max<int64_t>(s.left, 0) * 65536;
  start_y += std::max<int64_t>(s.top, 0) * 65536;
  const int64_t sx = ((sw - 1) << 16) / dw, sy = ((sh - 1) << 16) / dh;
  const int64_t nx = sx >= 65536 ? sx >> 16 : 1, ny = sy >= 65536 ? sy >> 16 : 1;
  const int64_t areas[4] = {nx * ny, (nx + 1) * ny, nx * (ny + 1), (nx + 1) * (ny + 1)};
  const int64_t lo_x = std::max(s.left, 0), hi_x = std::min(s.right, src.Width());
  const int64_t lo_y = std::max(s.top, 0), hi_y = std::min(s.bottom, src.Height());
  for (int64_t j = 0; j < h; ++j) {
    const int64_t Y = y + j;
    if (Y < clip.top || Y >= clip.bottom) continue;
    const int64_t fy = start_y + j * sy;
    int64_t r0 = (fy + 32768) >> 16, r1 = ((fy + sy + 32768) >> 16) + (sy < 65536);
    for (int64_t i = 0; i < w; ++i) {
      const int64_t X = x + i;
      if (X < clip.left || X >= clip.right) continue;
      const int64_t fx = start_x + i * sx;
      int64_t c0 = (fx + 32768) >> 16, c1 = ((fx + sx + 32768) >> 16) + (sx < 65536);
      if (strict) {
        ASSERT_GE(c0, lo_x);
        ASSERT_LE(c1, hi_x);
        ASSERT_GE(r0, lo_y);
        ASSERT_LE(r1, hi_y);
      }
      const int64_t a0 = std::clamp(c0, lo_x, hi_x), a1 = std::clamp(c1, lo_x, hi_x);
      const int64_t b0 = std::clamp(r0, lo_y, hi_y), b1 = std::clamp(r1, lo_y, hi_y);
      const int64_t n = (a1 - a0) * (b1 - b0);
      if (n <= 0) continue;
      if (strict) {
        ASSERT_NE(std::find(areas, areas + 4, n), areas + 4) << n;
      }
      int64_t red = 0, green = 0, blue = 0;
      for (int64_t r = b0; r < b1; ++r)
        for (int64_t c = a0; c < a1; ++c) {
          const uint16_t p = At(src, static_cast<int32_t>(c), static_cast<int32_t>(r));
          red += p >> 11;
          green += (p >> 5) & 63;
          blue += p & 31;
        }
      dst.Row565(static_cast<int32_t>(Y))[X] = WeighedPixel(red, green, blue, n);
    }
  }
}

// Here s is the part of the source bitmap to read and d the place it is stretched to, in surface
// coordinates. Either may be smaller than its bitmap, and either may reach outside it.
struct StretchCase {
  Size src_size;
  Rect s;
  Size surface;
  Rect d;
};

// Draws one case through the surface and once by the rule, then compares every pixel of the
// surface, not just those in d. A null clip leaves the surface's own clip in place.
void ExpectLikeReference(const StretchCase& c, const Rect* clip, bool strict) {
  const RefPtr<Bitmap> src =
      MakeRgb(c.src_size.width, c.src_size.height, [](int32_t x, int32_t y) { return Noise(x, y, 5); });
  // Both bitmaps start from the same non-black background, so a pixel that just one of the two
  // draws touches stands out unless it happens to get 0x5555.
  RefPtr<Bitmap> got = MakeRgb(c.surface.width, c.surface.height, uint16_t{0x5555});
  RefPtr<Bitmap> want = MakeRgb(c.surface.width, c.surface.height, uint16_t{0x5555});
  RefPtr<BitmapSurface> s = SurfaceOver(got);
  if (clip) s->SetClip(*clip);
  s->StretchBlit(*src, c.d, c.s);
  // The clip is read back from the surface rather than taken from the argument, so the rule works
  // with the rectangle the draw really used.
  ReferenceStretch(*want, s->ClipRect(), *src, c.d, c.s, strict);
  for (int32_t y = 0; y < c.surface.height; ++y)
    for (int32_t x = 0; x < c.surface.width; ++x)
      ASSERT_EQ(At(*got, x, y), At(*want, x, y))
          << c.s.Width() << "x" << c.s.Height() << " -> " << c.d.Width() << "x" << c.d.Height()
          << " at " << x << "," << y;
}

TEST(StretchBlitTest, MatchesTheAreaAverageRule) {
  // Shrinks, enlargements, single rows and single pixels, each with its boxes inside the source so
  // that strict mode holds. Even the last case stays strict: the surface ends at column 30 of a
  // rectangle that runs to 50, so the boxes near the source's end are not reached.
  const StretchCase cases[] = {
      {{100, 100}, {0, 0, 100, 100}, {50, 50}, {0, 0, 50, 50}},
      {{24, 40}, {0, 0, 24, 40}, {48, 80}, {0, 0, 48, 80}},
      {{48, 80}, {0, 0, 48, 80}, {24, 40}, {0, 0, 24, 40}},
      {{7, 5}, {0, 0, 7, 5}, {3, 2}, {0, 0, 3, 2}},
      {{13, 9}, {0, 0, 13, 9}, {40, 31}, {0, 0, 40, 31}},
      {{300, 200}, {0, 0, 300, 200}, {70, 45}, {0, 0, 70, 45}},
      {{64, 64}, {0, 0, 64, 64}, {5, 7}, {0, 0, 5, 7}},
      {{5, 1}, {0, 0, 5, 1}, {17, 3}, {0, 0, 17, 3}},
      {{1, 1}, {0, 0, 1, 1}, {9, 9}, {0, 0, 9, 9}},
      {{50, 40}, {3, 2, 43, 32}, {40, 30}, {5, 4, 25, 19}},
      {{1100, 30}, {0, 0, 1100, 30}, {600, 20}, {0, 0, 600, 20}},  // more than one pass of columns
      {{40, 40}, {0, 0, 40, 40}, {30, 30}, {-10, -7, 50, 43}},     // off the surface on all sides
  };
  for (const StretchCase& c : cases) ExpectLikeReference(c, nullptr, true);
}

TEST(StretchBlitTest, DrawsOnlyInsideTheClipAndThereAsIfUnclipped) {
  // The rectangle starts at -3, so the source starts 3 x 30 / 48 = 1.875 columns in, and the step
  // is 39594. Column 5, the first inside the clip, begins at (122880 + 5 x 39594 + 32768) >> 16 =
  // 5, the same box it has without a clip.
  const StretchCase c{{30, 30}, {0, 0, 30, 30}, {40, 40}, {-3, -2, 45, 37}};
  const Rect clip{5, 6, 21, 19};
  ExpectLikeReference(c, &clip, true);
}

TEST(StretchBlitTest, AShrinkByHalfWritesEveryPixel) {
  const RefPtr<Bitmap> src = MakeRgb(100, 100, uint16_t{0x1234});
  // White differs from the source colour, so a column or row that the shrink skipped would keep
  // 0xFFFF and fail.
  RefPtr<Bitmap> dst = MakeRgb(50, 50, uint16_t{0xFFFF});
  SurfaceOver(dst)->StretchBlit(*src, {0, 0, 50, 50}, {0, 0, 100, 100});
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 50; ++x) ASSERT_EQ(At(*dst, x, y), 0x1234);
}

TEST(StretchBlitTest, FlatColoursStayFlat) {
  // Up to boxes of 1040 pixels; beyond, a box's weight can make a colour a
  // step brighter (and the top one would overflow but for the cap:
  // VeryLargeBoxesKeepEachChannelInItsBits).
  const Size sizes[][2] = {{{100, 100}, {50, 50}}, {{24, 40}, {48, 80}},   {{400, 300}, {13, 10}},
                           {{3, 3}, {31, 29}},     {{640, 480}, {33, 21}}, {{1, 1}, {4, 4}},
                           {{64, 50}, {11, 11}},   {{31, 17}, {6, 8}}};
  for (uint16_t colour : {uint16_t{0xFFFF}, uint16_t{0xF800}, uint16_t{0x07E0}, uint16_t{0x001F},
                          uint16_t{0x8410}, uint16_t{0x1234}}) {
    for (const auto& sz : sizes) {
      const RefPtr<Bitmap> src = MakeRgb(sz[0].width, sz[0].height, colour);
      RefPtr<Bitmap> dst = MakeRgb(sz[1].width, sz[1].height, uint16_t(~colour));
      SurfaceOver(dst)->StretchBlit(*src, {0, 0, sz[1].width, sz[1].height},
                                    {0, 0, sz[0].width, sz[0].height});
      for (int32_t y = 0; y < sz[1].height; ++y)
        for (int32_t x = 0; x < sz[1].width; ++x)
          ASSERT_EQ(At(*dst, x, y), colour) << sz[0].width << " -> " << sz[1].width;
    }
  }
}

TEST(StretchBlitTest, VeryLargeBoxesKeepEachChannelInItsBits) {
  // Boxes of 57 or 58 columns by 59 or 60 rows: their weight times the
  // green sum of a box of full green comes to 64, more than the channel
  // holds, and without the cap green would run into red.
  for (const bool wide : {true, false}) {
    UseWideKernels(wide);
    for (const uint16_t colour : {uint16_t{0xFFFF}, uint16_t{0x07E0}}) {
      const RefPtr<Bitmap> src = MakeRgb(400, 300, colour);
      RefPtr<Bitmap> dst = MakeRgb(7, 5, uint16_t{0});
      SurfaceOver(dst)->StretchBlit(*src, {0, 0, 7, 5}, {0, 0, 400, 300});
      for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x)
          ASSERT_EQ(At(*dst, x, y), colour) << (wide ? "wide " : "plain ") << std::hex << colour;
    }
    UseWideKernels(true);
  }
}

TEST(StretchBlitTest, ACutLeftEdgeStartsTheSourceInProportion) {
  // One row, green = column: the first drawn pixel shows the column the
  // source starts at, 20 + 10 x 40 / 80 = 25.
  const RefPtr<Bitmap> src = MakeRgb(64, 1, [](int32_t x, int32_t) { return Pack565(0, x, 0); });
  RefPtr<Bitmap> dst = MakeRgb(80, 1, uint16_t{0});
  SurfaceOver(dst)->StretchBlit(*src, {-10, 0, 70, 1}, {20, 0, 60, 1});
  // The step is 39 x 65536 / 80 = 31948, and 31948 + 32768 stays below 65536, so the first box is
  // column 25 alone and no neighbour is mixed into the green value.
  EXPECT_EQ(Green565(At(*dst, 0, 0)), 25);
}

// The area rule does not hold for equal sizes: 16 columns to 16 would give a step of 15/16 and
// boxes of one or two pixels, which blurs. Such a call has to give a plain copy instead, here also
// with the left edge off the surface and a clip.
TEST(StretchBlitTest, EqualSizesAreABlit) {
  const RefPtr<Bitmap> src = MakeRgb(20, 20, [](int32_t x, int32_t y) { return Noise(x, y); });
  RefPtr<Bitmap> a = MakeRgb(30, 30, uint16_t{0});
  RefPtr<Bitmap> b = MakeRgb(30, 30, uint16_t{0});
  RefPtr<BitmapSurface> sa = SurfaceOver(a), sb = SurfaceOver(b);
  sa->SetClip({2, 3, 25, 26});
  sb->SetClip({2, 3, 25, 26});
  sa->StretchBlit(*src, {-4, 1, 12, 16}, {3, 2, 19, 17});
  sb->Blit(*src, {-4, 1}, {3, 2, 19, 17});
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 30; ++x) ASSERT_EQ(At(*a, x, y), At(*b, x, y));
}

// Runs the rule without strict mode, since boxes here do leave the source. In the second case 25
// columns are asked of a bitmap of 10, with a step of 52428: destination columns from 12 on begin
// at source column 10 or later and must keep the background.
TEST(StretchBlitTest, NeverReadsOutsideTheSource) {
  // 10 pixels wide: the store ends right after the last column, so a box
  // reaching past it would be caught by the address checker.
  const RefPtr<Bitmap> src = MakeRgb(10, 1, [](int32_t x, int32_t) { return Pack565(x, 0, 0); });
  // Cutting 70 of 80 columns moves the start past where the steps lead: the
  // last boxes would begin at column 10.
  ExpectLikeReference({{10, 1}, {0, 0, 10, 1}, {10, 1}, {-70, 0, 10, 1}}, nullptr, false);
  // A source rectangle larger than the bitmap.
  ExpectLikeReference({{10, 6}, {0, 0, 25, 9}, {30, 20}, {0, 0, 30, 20}}, nullptr, false);
  RefPtr<Bitmap> dst = MakeRgb(10, 1, uint16_t{0x5555});
  SurfaceOver(dst)->StretchBlit(*src, {-70, 0, 10, 1}, {0, 0, 10, 1});
  EXPECT_EQ(At(*dst, 7, 0), 0x5555);  // boxes wholly past the source: left alone
  EXPECT_EQ(At(*dst, 9, 0), 0x5555);
  // The cut start is 70 x 10 / 80 = 8.75 columns and the step 7372. Pixel 6 has the box from 9 to
  // 11, cut to column 9 alone, hence red 9; pixel 7 would begin at 10 and is left alone.
  EXPECT_EQ(Red565(At(*dst, 6, 0)), 9);
}

TEST(StretchBlitTest, EmptyRectanglesDrawNothing) {
  const RefPtr<Bitmap> src = MakeRgb(8, 8, uint16_t{0xFFFF});
  // In order: a destination without width, a source without width, a source with right before
  // left, a source starting just past the bitmap's last column, and a destination with right
  // before left. The rule divides by the destination's size, so the first has no step at all.
  for (const auto& [d, s] : std::vector<std::pair<Rect, Rect>>{
           {{0, 0, 0, 8}, {0, 0, 8, 8}}, {{0, 0, 8, 8}, {0, 0, 0, 8}}, {{0, 0, 8, 8}, {4, 4, 2, 2}},
           {{0, 0, 8, 8}, {8, 0, 12, 4}}, {{8, 0, 3, 8}, {0, 0, 2, 2}}}) {
    RefPtr<Bitmap> dst = MakeRgb(8, 8, uint16_t{0});
    SurfaceOver(dst)->StretchBlit(*src, d, s);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(At(*dst, x, y), 0);
  }
}

// ---- every form against the rule ----

// Draws with the AVX2 forms (where the processor has them) and with the
// plain ones; both must give the rule's pixels.
void ExpectEveryFormLikeReference(const Bitmap& src, const Rect& s, Size surface, const Rect& d,
                                  const Rect& clip, const std::string& what) {
  const uint16_t background = 0x5555;
  RefPtr<Bitmap> want = MakeRgb(surface.width, surface.height, background);
  {
    // A surface is made over the reference bitmap just to turn the requested clip into the one
    // ClipRect reports, as the drawing below will see it.
    RefPtr<BitmapSurface> clipped = SurfaceOver(want);
    clipped->SetClip(clip);
    ReferenceStretch(*want, clipped->ClipRect(), src, d, s, false);
  }
  for (const bool wide : {true, false}) {
    UseWideKernels(wide);
    RefPtr<Bitmap> got = MakeRgb(surface.width, surface.height, background);
    RefPtr<BitmapSurface> out = SurfaceOver(got);
    out->SetClip(clip);
    out->StretchBlit(src, d, s);
    // Set back before the comparison, because a failing ASSERT leaves the function at once and
    // would otherwise keep the plain forms selected for later draws.
    UseWideKernels(true);
    for (int32_t y = 0; y < surface.height; ++y)
      for (int32_t x = 0; x < surface.width; ++x)
        ASSERT_EQ(At(*got, x, y), At(*want, x, y))
            << (wide ? "wide " : "plain ") << what << " at " << x << "," << y;
  }
}

// Builds the text that identifies a failing case, with rectangles written as half-open, for
// example "24x40 [0,0,24,40) -> 48x80 [0,0,48,80) clip [0,0,48,80)".
std::string Describe(Size bitmap, const Rect& s, Size surface, const Rect& d, const Rect& clip) {
  std::ostringstream o;
  const auto rect = [&o](const Rect& r) {
    o << "[" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
  };
  o << bitmap.width << "x" << bitmap.height << " ";
  rect(s);
  o << " -> " << surface.width << "x" << surface.height << " ";
  rect(d);
  o << " clip ";
  rect(clip);
  return o.str();
}

TEST(StretchBlitTest, EveryScaleSizeClipAndOffsetFollowsTheRule) {
  // A fixed seed makes the 400 rounds the same on each run. Adding or reordering a draw from the
  // generator changes all the cases after it.
  std::mt19937 random(4711);
  const auto between = [&](int32_t lo, int32_t hi) {
    // Both ends are included, and hi must not be below lo. Only the difference is made unsigned,
    // so a negative lo works.
    return lo + static_cast<int32_t>(random() % static_cast<uint32_t>(hi - lo + 1));
  };
  // Source pixels per destination pixel, from enlarging threefold to boxes
  // of forty pixels a side; x and y are drawn separately.
  const double scales[] = {0.3, 0.5, 0.7, 0.95, 1.2,  1.6,  1.95,
                           2.4, 3.3, 4.0, 6.5,  11.0, 23.0, 40.0};
  for (int32_t round = 0; round < 400; ++round) {
    const double fx = scales[random() % std::size(scales)],
                 fy = scales[random() % std::size(scales)];
    // Destinations are kept smaller for the large scales, which bounds the source: at most 24 x 40
    // + 2 = 962 columns.
    const int32_t dw = between(1, fx > 8 ? 24 : 70), dh = between(1, fy > 8 ? 14 : 30);
    // The shift of up to two pixels gives ratios that are not exactly the listed ones. A single
    // column at scale 0.3 comes to 0 or even -2, hence the lower bound of 1.
    const int32_t sw = std::max(1, static_cast<int32_t>(dw * fx) + between(-2, 2));
    const int32_t sh = std::max(1, static_cast<int32_t>(dh * fy) + between(-2, 2));
    if (sw == dw && sh == dh) continue;  // a Blit
    // Mostly the whole bitmap; sometimes a part, or a rectangle reaching past
    // the bitmap on some side.
    const int32_t bw = sw + (round % 3 == 0 ? between(-3, 3) : 0);
    const int32_t bh = sh + (round % 5 == 0 ? between(-3, 3) : 0);
    const uint32_t seed = static_cast<uint32_t>(round);
    const RefPtr<Bitmap> src = MakeRgb(std::max(bw, 1), std::max(bh, 1),
                                       [seed](int32_t x, int32_t y) { return Noise(x, y, seed); });
    const int32_t sx = round % 7 == 0 ? between(-2, 2) : 0,
                  sy = round % 11 == 0 ? between(-2, 2) : 0;
    // The rectangle keeps the size sw by sh even when the bitmap was made smaller or the origin is
    // negative, so in those rounds it reaches past the bitmap and box ends have to be cut.
    const Rect s{sx, sy, sx + sw, sy + sh};
    const Size surface{between(std::max(1, dw - 10), dw + 10),
                       between(std::max(1, dh - 5), dh + 5)};
    // Every fourth round may push the rectangle over the left edge by just over half its width.
    // With a width of 1 it can land at -1, wholly off the surface, and then nothing may be drawn.
    const int32_t dx = round % 4 == 0 ? between(-dw / 2 - 1, surface.width / 2) : between(0, 4);
    const int32_t dy = round % 6 == 0 ? between(-dh / 2 - 1, surface.height / 2) : between(0, 3);
    const Rect d{dx, dy, dx + dw, dy + dh};
    // Both ranges meet at half the surface, so left cannot pass right, but the two can be equal
    // and leave an empty clip.
    const Rect clip = round % 3 == 1
                          ? Rect{between(0, surface.width / 2), between(0, surface.height / 2),
                                 between(surface.width / 2, surface.width),
                                 between(surface.height / 2, surface.height)}
                          : Rect{0, 0, surface.width, surface.height};
    ExpectEveryFormLikeReference(
        *src, s, surface, d, clip,
        Describe(src->GetSize(), s, surface, d, clip) + " seed " + std::to_string(seed));
    // The helper's fatal assertion returns only from the helper, so without this check the loop
    // would go on through the remaining rounds after the first mismatch.
    if (HasFatalFailure()) return;
  }
}

TEST(StretchBlitTest, WideAndCutRowsFollowTheRule) {
  struct Case {
    Size bitmap;
    Rect s;
    Size surface;
    Rect d;
    const char* why;
  };
  // Sizes picked to reach particular paths, named in the last member. For 300 to 5 the step is
  // 59.8, so a box holds up to 60 x 60 = 3600 pixels and its green sum can reach 226800, well over
  // 65535.
  const Case cases[] = {
      {{300, 4}, {0, 0, 300, 4}, {1100, 9}, {0, 0, 1100, 9}, "enlarged past one pass of columns"},
      {{1300, 5}, {0, 0, 1300, 5}, {700, 3}, {0, 0, 700, 3}, "shrunk by less than two, two passes"},
      {{4500, 5}, {0, 0, 4500, 5}, {2100, 2}, {0, 0, 2100, 2}, "large boxes, several plans"},
      {{21, 6}, {0, 0, 40, 6}, {10, 13}, {0, 0, 10, 13}, "boxes of one pixel at the source's edge"},
      {{64, 200}, {0, 0, 64, 200}, {40, 3}, {0, 0, 40, 3}, "rows of many pixels, columns of few"},
      {{300, 300}, {0, 0, 300, 300}, {5, 5}, {0, 0, 5, 5}, "boxes too large for 16 bits"},
      {{130, 90}, {0, 0, 130, 90}, {20, 15}, {0, 0, 20, 15}, "boxes of up to 42 pixels"},
      {{64, 50}, {0, 0, 64, 50}, {11, 11}, {0, 0, 11, 11}, "boxes of up to 30 pixels"},
      {{33, 17}, {0, 0, 33, 17}, {15, 40}, {0, 0, 15, 40}, "columns shrunk, rows enlarged"},
      {{17, 33}, {0, 0, 17, 33}, {40, 15}, {0, 0, 40, 15}, "columns enlarged, rows shrunk"},
      {{40, 40}, {0, 0, 40, 40}, {16, 40}, {-7, -3, 53, 47}, "enlarged and cut on every side"},
  };
  // There is no stop after a failure here: the remaining cases still run, and each reports its own
  // description.
  for (const Case& c : cases) {
    const RefPtr<Bitmap> src = MakeRgb(c.bitmap.width, c.bitmap.height,
                                       [](int32_t x, int32_t y) { return Noise(x, y, 11); });
    ExpectEveryFormLikeReference(*src, c.s, c.surface, c.d,
                                 {0, 0, c.surface.width, c.surface.height}, c.why);
    // And through a clip that starts inside, so that rows and columns are
    // stepped over.
    ExpectEveryFormLikeReference(
        *src, c.s, c.surface, c.d,
        {c.surface.width / 3, c.surface.height / 3, c.surface.width, c.surface.height},
        std::string(c.why) + ", clipped");
  }
}

TEST(StretchBlitTest, EnlargedColumnsFromOneWindowOrFromTablesFollowTheRule) {
  // Eight boxes of an enlarged row read one window of the source row when
  // the columns grow by well over one (the frame-doubling zoom), and fall
  // back to tables of pair means when they grow by only a little. Odd widths
  // leave blocks of 8 and single boxes at the end; cut at either side.
  struct Case {
    // Source and destination widths. Eight boxes of 240 to 480 (step 32631) span at most five
    // source columns, while those of 250 to 257 (step 63495) span up to nine.
    int32_t sw, dw;
  };
  const Case cases[] = {{240, 480}, {121, 242}, {37, 75}, {100, 130}, {95, 100},
                        {60, 119},  {9, 17},    {8, 23}, {250, 257}, {33, 40}};
  for (const Case& c : cases) {
    for (const int32_t sh : {3, 5}) {
      const RefPtr<Bitmap> src =
          MakeRgb(c.sw, sh, [](int32_t x, int32_t y) { return Noise(x, y, 23); });
      const Rect s{0, 0, c.sw, sh};
      const Size surface{c.dw + 6, 2 * sh + 3};
      // Three placements of the same size: flush with the corner, cut by nine columns and one row,
      // and moved five columns and one row in. The surface is six columns wider than the image, so
      // the last one still fits.
      for (const Rect& d : {Rect{0, 0, c.dw, 2 * sh + 1}, Rect{-9, -1, c.dw - 9, 2 * sh},
                            Rect{5, 1, c.dw + 5, 2 * sh + 2}}) {
        // The second clip starts at column 3 and ends at dw - 1, which changes where runs of eight
        // begin and trims the right end of the first and third placements.
        for (const Rect& clip : {Rect{0, 0, surface.width, surface.height},
                                 Rect{3, 0, surface.width - 7, surface.height}}) {
          ExpectEveryFormLikeReference(*src, s, surface, d, clip,
                                       Describe(src->GetSize(), s, surface, d, clip));
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST(StretchBlitTest, EveryBoxSumComesOutAsTheWeightsGive) {
  // Each box of a shrink gets channel sums chosen in turn from 0 up to its
  // area times the channel's top (one counter per area), spread over its
  // pixels as evenly as they go; every box must come out as its sums times
  // its weight. The sizes give boxes of 1, 2 and 4 pixels (a shrink by less
  // than two) and of up to 6, 30 and 42 pixels, one for each way the fast
  // forms work.
  struct Case {
    Size src, dst;
  };
  for (const Case c : {Case{{151, 61}, {100, 40}}, Case{{151, 61}, {60, 40}},
                       Case{{496, 406}, {90, 90}}, Case{{2256, 151}, {110, 100}}}) {
    const int64_t sx = (int64_t{c.src.width - 1} << 16) / c.dst.width;
    const int64_t sy = (int64_t{c.src.height - 1} << 16) / c.dst.height;
    const auto box = [](int64_t step, int32_t i, int32_t* lo, int32_t* hi) {
      *lo = static_cast<int32_t>((i * step + 32768) >> 16);
      *hi = static_cast<int32_t>(((i * step + step + 32768) >> 16) + (step < 65536 ? 1 : 0));
    };
    RefPtr<Bitmap> src = MakeRgb(c.src.width, c.src.height, uint16_t{0});
    std::vector<uint16_t> want(static_cast<size_t>(c.dst.width) * c.dst.height);
    std::vector<int64_t> turn(64 * 64 + 1, 0);
    for (int32_t j = 0; j < c.dst.height; ++j)
      for (int32_t i = 0; i < c.dst.width; ++i) {
        int32_t c0, c1, r0, r1;
        box(sx, i, &c0, &c1);
        box(sy, j, &r0, &r1);
        const int32_t n = (c1 - c0) * (r1 - r0);
        ASSERT_GT(n, 0);
        const int64_t k = turn[n]++;
        const int64_t green = k % (63 * n + 1), red = k % (31 * n + 1), blue = 31 * n - red;
        int32_t p = 0;
        for (int32_t y = r0; y < r1; ++y)
          for (int32_t x = c0; x < c1; ++x, ++p) {
            const auto share = [&](int64_t sum) {
              return static_cast<int32_t>(sum / n + (p < sum % n));
            };
            src->Row565(y)[x] = Pack565(share(red), share(green), share(blue));
          }
        want[static_cast<size_t>(j) * c.dst.width + i] = WeighedPixel(red, green, blue, n);
      }
    // Every sum of every area met.
    for (int64_t n = 1; n < static_cast<int64_t>(turn.size()); ++n)
      if (turn[n]) {
        EXPECT_GT(turn[n], 63 * n) << c.src.width << " -> " << c.dst.width << ", " << n;
      }
    for (const bool wide : {true, false}) {
      UseWideKernels(wide);
      RefPtr<Bitmap> dst = MakeRgb(c.dst.width, c.dst.height, uint16_t{0});
      SurfaceOver(dst)->StretchBlit(*src, {0, 0, c.dst.width, c.dst.height},
                                    {0, 0, c.src.width, c.src.height});
      UseWideKernels(true);
      for (int32_t j = 0; j < c.dst.height; ++j)
        for (int32_t i = 0; i < c.dst.width; ++i)
          ASSERT_EQ(At(*dst, i, j), want[static_cast<size_t>(j) * c.dst.width + i])
              << (wide ? "wide " : "plain ") << c.src.width << "x" << c.src.height << " at " << i
              << "," << j;
    }
  }
}

// ---- reflections ----

TEST(BlitReflectionTest, FullAlphaGivesTheSourceUpsideDown) {
  const RefPtr<Bitmap> src = MakeRgb(4, 3, [](int32_t x, int32_t y) { return Noise(x, y); });
  RefPtr<Bitmap> dst = MakeRgb(4, 3, uint16_t{0});
  // The last two arguments are the weights at the top and bottom of the destination, where 256
  // takes the source pixel entirely. Rows are read from the bottom up, so row 0 shows source row
  // 2.
  SurfaceOver(dst)->BlitReflection(*src, {0, 0, 4, 3}, {0, 0, 4, 3}, 256, 256);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(At(*dst, x, y), At(*src, x, 2 - y));
  // A weight above 256 would spill between channels; it counts as 256.
  RefPtr<Bitmap> high = MakeRgb(4, 3, uint16_t{0});
  SurfaceOver(high)->BlitReflection(*src, {0, 0, 4, 3}, {0, 0, 4, 3}, 400, 400);
  // The first bitmap was already checked against the flipped source, so being equal to it proves
  // the capped weights give the same picture.
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(At(*high, x, y), At(*dst, x, y));
}

TEST(BlitReflectionTest, AlphaFallsAlongTheRowsFromTopToBottom) {
  const RefPtr<Bitmap> white = MakeRgb(2, 20, uint16_t{0xFFFF});
  RefPtr<Bitmap> dst = MakeRgb(2, 20, uint16_t{0});
  SurfaceOver(dst)->BlitReflection(*white, {0, 0, 2, 20}, {0, 0, 2, 20}, 128, 0);
  // The expected weight is stepped once per row, from 128 towards 0 over 20 rows. Over a black
  // destination only the source's share remains, so white at weight 128 gives green (63 x 128) >>
  // 8 = 31.
  LineStepper alpha(0, 128, 20, 0);
  for (int32_t y = 0; y < 20; ++y, alpha.Step())
    EXPECT_EQ(Green565(At(*dst, 0, y)), (63 * alpha.Y()) >> 8) << y;
}

// A clip must not restart anything: the first visible row needs the weight and source row reached
// after 10 steps, and the first visible column the source column reached after 7. The grey
// background takes part in the blend, so a wrong weight changes the result too.
TEST(BlitReflectionTest, AClippedReflectionIsPartOfTheWholeOne) {
  const RefPtr<Bitmap> src = MakeRgb(10, 30, [](int32_t x, int32_t y) { return Noise(x, y, 9); });
  RefPtr<Bitmap> whole = MakeRgb(40, 30, uint16_t{0x0841});
  RefPtr<Bitmap> part = MakeRgb(40, 30, uint16_t{0x0841});
  const Rect d{2, 3, 27, 23};  // 10 columns widened to 25
  SurfaceOver(whole)->BlitReflection(*src, {0, 0, 10, 30}, d, 128, 0);
  RefPtr<BitmapSurface> s = SurfaceOver(part);
  const Rect clip{9, 13, 40, 30};  // from 10 rows below the top, 7 columns in
  s->SetClip(clip);
  s->BlitReflection(*src, {0, 0, 10, 30}, d, 128, 0);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      // Inside the clip but outside d the whole picture still holds the background, so this one
      // comparison covers that area as well.
      const uint16_t want = clip.Contains({x, y}) ? At(*whole, x, y) : 0x0841;
      ASSERT_EQ(At(*part, x, y), want) << x << "," << y;
    }
}

TEST(BlitReflectionTest, StopsAtTheSourcesTopRowAndItsLastColumn) {
  const RefPtr<Bitmap> src = MakeRgb(4, 3, uint16_t{0xFFFF});
  RefPtr<Bitmap> dst = MakeRgb(8, 6, uint16_t{0});
  // Taller than the source, and a source rectangle wider than the bitmap.
  SurfaceOver(dst)->BlitReflection(*src, {0, 0, 8, 3}, {0, 0, 8, 6}, 256, 256);
  // Rows are not scaled: three source rows fill three destination rows, and the others keep the
  // background. Columns 4 to 7 ask for source columns the bitmap lacks, yet must be drawn, unlike
  // in StretchBlit, where boxes past the source are left alone.
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(At(*dst, x, y), y < 3 ? 0xFFFF : 0) << x << "," << y;
}

// ---- trapezoid ----

TEST(BlitTrapezoidTest, ARectangularQuadCopiesWhereTheSelectorMatches) {
  // Blue is 16 throughout, so no source pixel is black and a copied pixel cannot be mistaken for
  // the untouched background.
  const RefPtr<Bitmap> src = MakeRgb(4, 4, [](int32_t x, int32_t y) { return Pack565(8 * x, 8 * y, 16); });
  const RefPtr<Bitmap> selector = MakeMask(4, 4, [](int32_t x, int32_t) { return uint8_t(x < 2 ? 1 : 2); });
  RefPtr<Bitmap> dst = MakeRgb(4, 4, uint16_t{0});
  // The 1 is matched against the selector mask, which holds 1 in the two left columns and 2 in the
  // others. The quad's last member is the brightness, and 64 leaves colours unchanged.
  SurfaceOver(dst)->BlitTrapezoid(*src, *selector, 1, {0, 0, 4, 4, 0, 4, 64}, {0, 0, 4, 4});
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(At(*dst, x, y), x < 2 ? At(*src, x, y) : 0);
}

TEST(BlitTrapezoidTest, BrightnessScalesInSixtyFourthsAndCapsEachChannel) {
  const RefPtr<Bitmap> src = MakeRgb(2, 2, Pack565(16, 32, 10));
  // The mask is 0 everywhere and 0 is the value asked for below, so the selector lets all pixels
  // through and only the brightness matters.
  const RefPtr<Bitmap> selector = MakeMask(2, 2, 0);
  RefPtr<Bitmap> dim = MakeRgb(2, 2, uint16_t{0});
  RefPtr<Bitmap> bright = MakeRgb(2, 2, uint16_t{0});
  SurfaceOver(dim)->BlitTrapezoid(*src, *selector, 0, {0, 0, 2, 2, 0, 2, 32}, {0, 0, 2, 2});
  SurfaceOver(bright)->BlitTrapezoid(*src, *selector, 0, {0, 0, 2, 2, 0, 2, 128}, {0, 0, 2, 2});
  EXPECT_EQ(At(*dim, 1, 1), Pack565(8, 16, 5));
  // At 128 the channels double to 32, 64 and 20. The first two no longer fit in five and six bits
  // and must stop at 31 and 63, since an uncapped green of 64 would spill into red.
  EXPECT_EQ(At(*bright, 1, 1), Pack565(31, 63, 20));
}

}  // namespace
}  // namespace qel
