#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gfx/line_stepper.h"
#include "gfx/raster_test_support.h"
#include "gfx/surface.h"

namespace qel {
namespace {

using testing::At;
using testing::MakeMask;
using testing::MakeRgb;
using testing::Noise;
using testing::SurfaceOver;

// The area-average rule written out plainly, pixel by pixel: the surface-edge
// cut of the destination, 16.16 box ends from the unclipped sizes, the
// truncated mean of the box. With `strict` every box must lie in the source
// and its area be one of the four the steps allow; otherwise box ends are cut
// to the source, as the surface does for sources it must not read past.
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
      dst.Row565(static_cast<int32_t>(Y))[X] = Pack565(red / n, green / n, blue / n);
    }
  }
}

struct StretchCase {
  Size src_size;
  Rect s;
  Size surface;
  Rect d;
};

void ExpectLikeReference(const StretchCase& c, const Rect* clip, bool strict) {
  const RefPtr<Bitmap> src =
      MakeRgb(c.src_size.width, c.src_size.height, [](int32_t x, int32_t y) { return Noise(x, y, 5); });
  RefPtr<Bitmap> got = MakeRgb(c.surface.width, c.surface.height, uint16_t{0x5555});
  RefPtr<Bitmap> want = MakeRgb(c.surface.width, c.surface.height, uint16_t{0x5555});
  RefPtr<BitmapSurface> s = SurfaceOver(got);
  if (clip) s->SetClip(*clip);
  s->StretchBlit(*src, c.d, c.s);
  ReferenceStretch(*want, s->ClipRect(), *src, c.d, c.s, strict);
  for (int32_t y = 0; y < c.surface.height; ++y)
    for (int32_t x = 0; x < c.surface.width; ++x)
      ASSERT_EQ(At(*got, x, y), At(*want, x, y))
          << c.s.Width() << "x" << c.s.Height() << " -> " << c.d.Width() << "x" << c.d.Height()
          << " at " << x << "," << y;
}

TEST(StretchBlitTest, MatchesTheAreaAverageRule) {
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
  const StretchCase c{{30, 30}, {0, 0, 30, 30}, {40, 40}, {-3, -2, 45, 37}};
  const Rect clip{5, 6, 21, 19};
  ExpectLikeReference(c, &clip, true);
}

TEST(StretchBlitTest, AShrinkByHalfWritesEveryPixel) {
  const RefPtr<Bitmap> src = MakeRgb(100, 100, uint16_t{0x1234});
  RefPtr<Bitmap> dst = MakeRgb(50, 50, uint16_t{0xFFFF});
  SurfaceOver(dst)->StretchBlit(*src, {0, 0, 50, 50}, {0, 0, 100, 100});
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 50; ++x) ASSERT_EQ(At(*dst, x, y), 0x1234);
}

TEST(StretchBlitTest, FlatColoursStayFlat) {
  const Size sizes[][2] = {{{100, 100}, {50, 50}}, {{24, 40}, {48, 80}}, {{400, 300}, {7, 5}},
                           {{3, 3}, {31, 29}},     {{640, 480}, {33, 21}}, {{1, 1}, {4, 4}}};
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

TEST(StretchBlitTest, SmallBoxesAverageAsTheSixteenSixteenWeightsDo) {
  // The weight 65536 / n + 1 (65536 for one pixel) of a box of n pixels and
  // the plain truncated mean agree on every sum small boxes can have.
  for (int64_t n = 1; n <= 16; ++n) {
    const int64_t weight = n == 1 ? 65536 : 65536 / n + 1;
    for (int64_t sum = 0; sum <= 63 * n; ++sum) ASSERT_EQ((weight * sum) >> 16, sum / n) << n;
  }
}

TEST(StretchBlitTest, ACutLeftEdgeStartsTheSourceInProportion) {
  // One row, green = column: the first drawn pixel shows the column the
  // source starts at, 20 + 10 x 40 / 80 = 25.
  const RefPtr<Bitmap> src = MakeRgb(64, 1, [](int32_t x, int32_t) { return Pack565(0, x, 0); });
  RefPtr<Bitmap> dst = MakeRgb(80, 1, uint16_t{0});
  SurfaceOver(dst)->StretchBlit(*src, {-10, 0, 70, 1}, {20, 0, 60, 1});
  EXPECT_EQ(Green565(At(*dst, 0, 0)), 25);
}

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
  EXPECT_EQ(Red565(At(*dst, 6, 0)), 9);
}

TEST(StretchBlitTest, EmptyRectanglesDrawNothing) {
  const RefPtr<Bitmap> src = MakeRgb(8, 8, uint16_t{0xFFFF});
  for (const auto& [d, s] : std::vector<std::pair<Rect, Rect>>{
           {{0, 0, 0, 8}, {0, 0, 8, 8}}, {{0, 0, 8, 8}, {0, 0, 0, 8}}, {{0, 0, 8, 8}, {4, 4, 2, 2}},
           {{0, 0, 8, 8}, {8, 0, 12, 4}}, {{8, 0, 3, 8}, {0, 0, 2, 2}}}) {
    RefPtr<Bitmap> dst = MakeRgb(8, 8, uint16_t{0});
    SurfaceOver(dst)->StretchBlit(*src, d, s);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(At(*dst, x, y), 0);
  }
}

// ---- reflections ----

TEST(BlitReflectionTest, FullAlphaGivesTheSourceUpsideDown) {
  const RefPtr<Bitmap> src = MakeRgb(4, 3, [](int32_t x, int32_t y) { return Noise(x, y); });
  RefPtr<Bitmap> dst = MakeRgb(4, 3, uint16_t{0});
  SurfaceOver(dst)->BlitReflection(*src, {0, 0, 4, 3}, {0, 0, 4, 3}, 256, 256);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(At(*dst, x, y), At(*src, x, 2 - y));
  // A weight above 256 would spill between channels; it counts as 256.
  RefPtr<Bitmap> high = MakeRgb(4, 3, uint16_t{0});
  SurfaceOver(high)->BlitReflection(*src, {0, 0, 4, 3}, {0, 0, 4, 3}, 400, 400);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(At(*high, x, y), At(*dst, x, y));
}

TEST(BlitReflectionTest, AlphaFallsAlongTheRowsFromTopToBottom) {
  const RefPtr<Bitmap> white = MakeRgb(2, 20, uint16_t{0xFFFF});
  RefPtr<Bitmap> dst = MakeRgb(2, 20, uint16_t{0});
  SurfaceOver(dst)->BlitReflection(*white, {0, 0, 2, 20}, {0, 0, 2, 20}, 128, 0);
  LineStepper alpha(0, 128, 20, 0);
  for (int32_t y = 0; y < 20; ++y, alpha.Step())
    EXPECT_EQ(Green565(At(*dst, 0, y)), (63 * alpha.Y()) >> 8) << y;
}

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
      const uint16_t want = clip.Contains({x, y}) ? At(*whole, x, y) : 0x0841;
      ASSERT_EQ(At(*part, x, y), want) << x << "," << y;
    }
}

TEST(BlitReflectionTest, StopsAtTheSourcesTopRowAndItsLastColumn) {
  const RefPtr<Bitmap> src = MakeRgb(4, 3, uint16_t{0xFFFF});
  RefPtr<Bitmap> dst = MakeRgb(8, 6, uint16_t{0});
  // Taller than the source, and a source rectangle wider than the bitmap.
  SurfaceOver(dst)->BlitReflection(*src, {0, 0, 8, 3}, {0, 0, 8, 6}, 256, 256);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(At(*dst, x, y), y < 3 ? 0xFFFF : 0) << x << "," << y;
}

// ---- trapezoid ----

TEST(BlitTrapezoidTest, ARectangularQuadCopiesWhereTheSelectorMatches) {
  const RefPtr<Bitmap> src = MakeRgb(4, 4, [](int32_t x, int32_t y) { return Pack565(8 * x, 8 * y, 16); });
  const RefPtr<Bitmap> selector = MakeMask(4, 4, [](int32_t x, int32_t) { return uint8_t(x < 2 ? 1 : 2); });
  RefPtr<Bitmap> dst = MakeRgb(4, 4, uint16_t{0});
  SurfaceOver(dst)->BlitTrapezoid(*src, *selector, 1, {0, 0, 4, 4, 0, 4, 64}, {0, 0, 4, 4});
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(At(*dst, x, y), x < 2 ? At(*src, x, y) : 0);
}

TEST(BlitTrapezoidTest, BrightnessScalesInSixtyFourthsAndCapsEachChannel) {
  const RefPtr<Bitmap> src = MakeRgb(2, 2, Pack565(16, 32, 10));
  const RefPtr<Bitmap> selector = MakeMask(2, 2, 0);
  RefPtr<Bitmap> dim = MakeRgb(2, 2, uint16_t{0});
  RefPtr<Bitmap> bright = MakeRgb(2, 2, uint16_t{0});
  SurfaceOver(dim)->BlitTrapezoid(*src, *selector, 0, {0, 0, 2, 2, 0, 2, 32}, {0, 0, 2, 2});
  SurfaceOver(bright)->BlitTrapezoid(*src, *selector, 0, {0, 0, 2, 2, 0, 2, 128}, {0, 0, 2, 2});
  EXPECT_EQ(At(*dim, 1, 1), Pack565(8, 16, 5));
  EXPECT_EQ(At(*bright, 1, 1), Pack565(31, 63, 20));
}

}  // namespace
}  // namespace qel
