/*
 * Checks the raster code by drawing into small in-memory bitmaps and comparing the pixels with
 * rules worked out per colour channel in plain integer arithmetic. A typical test builds its
 * bitmaps with MakeRgb or MakeMask, wraps the destination with SurfaceOver, draws, and reads back
 * with At. ExpectPixels does this for one draw and one rule, while WithBothKernels repeats a test
 * body under each kernel setting and puts the wide one back at the end. The random tests place
 * their expected pixels with ClipBlit, so they lean on the table test that checks ClipBlit against
 * fixed answers.
 */
#include "gfx/blit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <vector>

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

// ---- clipping ----

struct ClipCase {
  const char* name;
  // Rectangles are left, top, right, bottom with the last two exclusive: {1, 2, 11, 12} covers 10
  // by 10 pixels.
  Rect clip;
  Point dst;
  Rect src;
  Size src_size;
  // Order is x, y, sx, sy, w, h. An empty value means ClipBlit has to return false.
  std::optional<BlitArea> want;
};

// Whatever is cut from one side has to move the other side along. At x = -4, four columns fall off
// the clip, so sx becomes 4 and the width drops from 10 to 6. A source rectangle starting at (-3,
// -2) moves the destination from (10, 10) to (13, 12) instead. The last row uses the ends of the
// int32_t range, where a plain 32-bit 0 - INT32_MIN would overflow.
TEST(ClipBlitTest, Table) {
  const ClipCase cases[] = {
      {"inside", {0, 0, 100, 100}, {5, 6}, {1, 2, 11, 12}, {20, 20}, BlitArea{5, 6, 1, 2, 10, 10}},
      {"left of the clip", {0, 0, 100, 100}, {-4, 0}, {0, 0, 10, 10}, {10, 10},
       BlitArea{0, 0, 4, 0, 6, 10}},
      {"above a clip at 5", {0, 5, 100, 100}, {0, 0}, {0, 0, 10, 10}, {10, 10},
       BlitArea{0, 5, 0, 5, 10, 5}},
      {"starts at the source's right edge", {0, 0, 100, 100}, {0, 0}, {8, 0, 12, 4}, {8, 8},
       std::nullopt},
      {"runs past the source", {0, 0, 100, 100}, {0, 0}, {6, 6, 12, 12}, {8, 8},
       BlitArea{0, 0, 6, 6, 2, 2}},
      {"runs past the clip", {0, 0, 10, 10}, {7, 8}, {0, 0, 8, 8}, {8, 8},
       BlitArea{7, 8, 0, 0, 3, 2}},
      {"at the clip's right edge", {0, 0, 10, 10}, {10, 0}, {0, 0, 8, 8}, {8, 8}, std::nullopt},
      {"wholly left", {0, 0, 10, 10}, {-20, 0}, {0, 0, 8, 8}, {8, 8}, std::nullopt},
      {"inverted clip", {300, 10, 200, 20}, {0, 0}, {0, 0, 400, 400}, {400, 400}, std::nullopt},
      {"empty source rectangle", {0, 0, 10, 10}, {0, 0}, {3, 3, 3, 8}, {8, 8}, std::nullopt},
      {"source left of the bitmap", {0, 0, 100, 100}, {10, 10}, {-3, -2, 5, 5}, {8, 8},
       BlitArea{13, 12, 0, 0, 5, 5}},
      {"far away", {0, 0, 100, 100}, {INT32_MIN, 0}, {0, 0, INT32_MAX, 5}, {8, 8}, std::nullopt},
  };
  for (const ClipCase& c : cases) {
    BlitArea a;
    const bool drawn = ClipBlit(c.clip, c.dst, c.src, c.src_size, &a);
    ASSERT_EQ(drawn, c.want.has_value()) << c.name;
    // The ASSERT above has already matched drawn with want, so past this line want holds a value
    // and may be dereferenced.
    if (!drawn) continue;
    EXPECT_EQ(a.x, c.want->x) << c.name;
    EXPECT_EQ(a.y, c.want->y) << c.name;
    EXPECT_EQ(a.sx, c.want->sx) << c.name;
    EXPECT_EQ(a.sy, c.want->sy) << c.name;
    EXPECT_EQ(a.w, c.want->w) << c.name;
    EXPECT_EQ(a.h, c.want->h) << c.name;
  }
}

// Source pixels run from 1 to 154, so a 0 in the destination means untouched. With the source at x
// = -4, column 0 shows source column 4 and only columns 0 to 5 are written.
TEST(BlitTest, ANegativeDestinationCopiesTheVisibleColumns) {
  RefPtr<Bitmap> src = MakeRgb(10, 10, [](int32_t x, int32_t y) { return uint16_t(1 + x + 16 * y); });
  RefPtr<Bitmap> dst = MakeRgb(12, 10, uint16_t{0});
  SurfaceOver(dst)->Blit(*src, {-4, 0}, {0, 0, 10, 10});
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(At(*dst, x, y), x < 6 ? 1 + x + 4 + 16 * y : 0);
}

// Source and destination rows overlap here. A plain top-down copy would write row 0 over row 3 and
// later read row 3 again for row 6, so the expected pixels come from the bitmap as it was before
// the draw.
TEST(BlitTest, ASurfaceCopyingItsOwnPixelsDownwardsCopiesTheOriginal) {
  RefPtr<Bitmap> b = MakeRgb(16, 16, [](int32_t x, int32_t y) { return Noise(x, y); });
  const RefPtr<Bitmap> before = MakeRef<Bitmap>(*b);
  SurfaceOver(b)->Blit(*b, {2, 3}, {0, 0, 12, 12});
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      // The 12 x 12 source lands at (2, 3), which covers columns 2 to 13 and rows 3 to 14.
      const bool moved = x >= 2 && x < 14 && y >= 3 && y < 15;
      EXPECT_EQ(At(*b, x, y), moved ? At(*before, x - 2, y - 3) : At(*before, x, y));
    }
}

// ---- per-pixel arithmetic against the formulas written out plainly ----

int32_t R(uint16_t p) { return p >> 11; }
int32_t G(uint16_t p) { return (p >> 5) & 63; }
int32_t B(uint16_t p) { return p & 31; }
// Does not mask its arguments, so each channel must already be in range: red and blue 0..31, green
// 0..63. A larger or negative value would spill into its neighbour, which is why the wrapping
// rules below apply % or & first.
uint16_t P(int32_t r, int32_t g, int32_t b) { return uint16_t((r << 11) | (g << 5) | b); }
// Stretches the upper half of the alpha range so that 255 becomes 256 and a shift by 8 then gives
// the source exactly. 127 stays 127 and 128 becomes 129, so a weight of 128 does not occur.
int32_t Raised(int32_t a) { return a > 127 ? a + 1 : a; }
// Rounds towards minus infinity, where C++ division rounds towards zero: -1 gives -1 and -257
// gives -2. The blends written as d plus a scaled difference need this whenever the source channel
// is darker than the destination.
int32_t FloorDiv256(int32_t v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }

using PixelRule = std::function<uint16_t(uint16_t s, uint16_t d, uint8_t m)>;
using Draw = std::function<void(Surface&, const Bitmap& src, const Bitmap& mask)>;

// Draws over a 37x9 noise destination (37 columns: whole vector blocks and a
// tail) from a noise source and a mask that takes every value 0..255, and
// checks every pixel against the rule.
void ExpectPixels(const char* name, const Draw& draw, const PixelRule& rule) {
  // 37 x 9 is 333 pixels, more than the 256 mask values, so the mask x + 37 * y reaches 255 and
  // starts again from 0 at column 34 of row 6. A smaller size could leave mask values untested.
  constexpr int32_t kW = 37, kH = 9;
  RefPtr<Bitmap> src = MakeRgb(kW, kH, [](int32_t x, int32_t y) { return Noise(x, y, 7); });
  RefPtr<Bitmap> mask = MakeMask(kW, kH, [](int32_t x, int32_t y) { return uint8_t(x + kW * y); });
  RefPtr<Bitmap> dst = MakeRgb(kW, kH, [](int32_t x, int32_t y) { return Noise(x, y, 3); });
  // The draw changes dst in place, while the rule needs the destination pixel from before it.
  const RefPtr<Bitmap> before = MakeRef<Bitmap>(*dst);
  draw(*SurfaceOver(dst), *src, *mask);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const uint16_t want = rule(At(*src, x, y), At(*before, x, y), mask->Row(y)[x]);
      // A failed ASSERT returns from this helper only, so the caller still goes on to its next
      // draw.
      ASSERT_EQ(At(*dst, x, y), want) << name << " at " << x << "," << y;
    }
}

// Has to match kW and kH in ExpectPixels. A smaller rectangle would leave pixels undrawn that the
// rule expects to be drawn.
const Rect kAll{0, 0, 37, 9};

// The alphas sit close on both sides of the step from 127 to 128, where Raised starts adding one.
// The ends, 0 and 255, are checked for BlitAlpha in ExamplesFromTheDrawingRules.
TEST(BlitArithmeticTest, ConstantAlphaBlits) {
  for (int32_t a : {1, 64, 127, 128, 130, 200, 254}) {
    const int32_t w = Raised(a);
    ExpectPixels(
        "BlitAlpha", [a](Surface& s, const Bitmap& src, const Bitmap&) { s.BlitAlpha(src, a, {0, 0}, kAll); },
        [w](uint16_t s, uint16_t d, uint8_t) {
          // The two weights add up to 256 and the sum is rounded down once. Alpha 128 weighs 129,
          // so 31 over 0 gives 3999 >> 8 = 15.
          const auto mix = [w](int32_t sc, int32_t dc) { return (dc * (256 - w) + sc * w) >> 8; };
          return P(mix(R(s), R(d)), mix(G(s), G(d)), mix(B(s), B(d)));
        });
    ExpectPixels(
        "BlitDimmed", [a](Surface& s, const Bitmap& src, const Bitmap&) { s.BlitDimmed(src, a, {0, 0}, kAll); },
        [w](uint16_t s, uint16_t, uint8_t) { return P((R(s) * w) >> 8, (G(s) * w) >> 8, (B(s) * w) >> 8); });
    ExpectPixels(
        "FillRectAlpha",
        [a](Surface& s, const Bitmap&, const Bitmap&) { s.FillRectAlpha(0x00C08040, a, nullptr); },
        [w](uint16_t, uint16_t d, uint8_t) {
          // The colour is cut to 565 before blending, so the mix works on 5 and 6 bit channels and
          // not on the 8 bit ones.
          const uint16_t k = ColorRefTo565(0x00C08040);
          const auto mix = [w](int32_t kc, int32_t dc) { return (kc * w + dc * (256 - w)) >> 8; };
          return P(mix(R(k), R(d)), mix(G(k), G(d)), mix(B(k), B(d)));
        });
    ExpectPixels(
        "BlitMaskedAlpha",
        [a](Surface& s, const Bitmap& src, const Bitmap& m) { s.BlitMaskedAlpha(src, m, a, {0, 0}, kAll); },
        [w](uint16_t s, uint16_t d, uint8_t m) {
          if (m == 0) return d;
          const int32_t mw = (m * w) >> 8;
          // Mask and raised alpha are first multiplied into one weight: mask 200 with alpha 130
          // gives (200 * 131) >> 8 = 102. Source 10 over destination 20 is then 20 + floor(-1020 /
          // 256) = 16; rounding towards zero would give 17. Because of the floor, this equals the
          // form with two products.
          const auto mix = [mw](int32_t sc, int32_t dc) { return dc + FloorDiv256((sc - dc) * mw); };
          return P(mix(R(s), R(d)), mix(G(s), G(d)), mix(B(s), B(d)));
        });
  }
}

TEST(BlitArithmeticTest, MaskedBlitsAndFills) {
  ExpectPixels(
      "BlitMasked", [](Surface& s, const Bitmap& src, const Bitmap& m) { s.BlitMasked(src, m, {0, 0}, kAll); },
      [](uint16_t s, uint16_t d, uint8_t m) -> uint16_t {
        if (m == 0) return d;
        // Mask bytes are not raised as alphas are, so 255 needs its own case: the formula would
        // turn 31 over 0 into 7905 >> 8 = 30 instead of a copy.
        if (m == 255) return s;
        const auto mix = [m](int32_t sc, int32_t dc) { return (dc * (256 - m) + sc * m) >> 8; };
        return P(mix(R(s), R(d)), mix(G(s), G(d)), mix(B(s), B(d)));
      });
  ExpectPixels(
      "BlitMaskedAdd", [](Surface& s, const Bitmap& src, const Bitmap& m) { s.BlitMaskedAdd(src, m, {0, 0}, kAll); },
      [](uint16_t s, uint16_t d, uint8_t m) -> uint16_t {
        if (m == 0) return d;
        if (m == 255) return s;
        // Each channel wraps within its own bits, with no clamping and no carry into the next
        // channel. At mask 128, red 20 plus (31 * 128) >> 8 = 15 makes 35, which wraps to 3. Mask
        // 255 is a plain copy and adds nothing.
        return P((R(d) + ((R(s) * m) >> 8)) % 32, (G(d) + ((G(s) * m) >> 8)) % 64,
                 (B(d) + ((B(s) * m) >> 8)) % 32);
      });
  ExpectPixels(
      "FillMasked",
      [](Surface& s, const Bitmap&, const Bitmap& m) { s.FillMasked(0x00A6DCED, m, {0, 0}, kAll); },
      [](uint16_t, uint16_t d, uint8_t m) -> uint16_t {
        const uint16_t k = ColorRefTo565(0x00A6DCED);
        if (m == 0) return d;
        if (m == 255) return k;
        const auto mix = [m](int32_t kc, int32_t dc) { return dc + FloorDiv256((kc - dc) * m); };
        return P(mix(R(k), R(d)), mix(G(k), G(d)), mix(B(k), B(d)));
      });
  ExpectPixels(
      "BlitKeyed",
      [](Surface& s, const Bitmap& src, const Bitmap&) {
        // The key is the source's pixel at (3, 0), written as 0x00RRGGBB.
        const uint16_t p = At(src, 3, 0);
        // Moves each channel to the top of its byte: red 5 bits to bit 19, green 6 bits to bit 10,
        // blue 5 bits to bit 3. The low bits stay 0, so red 31 becomes 0xF80000.
        const uint32_t key = (uint32_t(R(p)) << 19) | (uint32_t(G(p)) << 10) | (uint32_t(B(p)) << 3);
        s.BlitKeyed(src, key, {0, 0}, kAll);
      },
      [](uint16_t s, uint16_t d, uint8_t) {
        // Seed 7 is the one ExpectPixels makes its source with, so this is the pixel the key was
        // taken from. Other source pixels of the same value must be skipped too.
        return s == Noise(3, 0, 7) ? d : s;
      });
}

TEST(BlitArithmeticTest, ExamplesFromTheDrawingRules) {
  const RefPtr<Bitmap> white = MakeRgb(1, 1, uint16_t{0xFFFF});
  const Rect one{0, 0, 1, 1};
  // Runs one draw on a single black pixel and returns the result, so what comes back is the
  // source's share alone.
  const auto over_black = [&](const std::function<void(Surface&)>& draw) {
    RefPtr<Bitmap> d = MakeRgb(1, 1, uint16_t{0});
    draw(*SurfaceOver(d));
    return At(*d, 0, 0);
  };
  // Alpha 130 is used as 131; a mask byte of 130 is used as it is.
  EXPECT_EQ(over_black([&](Surface& s) { s.BlitAlpha(*white, 130, {0, 0}, one); }), P(15, 32, 15));
  // Only green tells the two weights apart: 63 * 131 = 8253 shifts down to 32, and 63 * 130 = 8190
  // to 31. Red and blue give 15 either way.
  EXPECT_EQ(over_black([&](Surface& s) { s.BlitMasked(*white, *MakeMask(1, 1, 130), {0, 0}, one); }),
            P(15, 31, 15));
  // Mask 255 with alpha 255 weighs 255/256: not quite a copy.
  EXPECT_EQ(over_black([&](Surface& s) {
              // Alpha 255 is raised to 256, but (255 * 256) >> 8 leaves a weight of 255, so 31
              // becomes 30 and 63 becomes 62.
              s.BlitMaskedAlpha(*white, *MakeMask(1, 1, 255), 255, {0, 0}, one);
            }),
            P(30, 62, 30));
  EXPECT_EQ(over_black([&](Surface& s) { s.BlitAlpha(*white, 255, {0, 0}, one); }), 0xFFFF);
  EXPECT_EQ(over_black([&](Surface& s) { s.BlitAlpha(*white, 0, {0, 0}, one); }), 0);
  EXPECT_EQ(over_black([&](Surface& s) { s.BlitDimmed(*white, 255, {0, 0}, one); }), 0xFFFF);

  // Adding with mask 254: red 20 + (31 x 254) >> 8 = 50 wraps to 18.
  RefPtr<Bitmap> d = MakeRgb(1, 1, P(20, 0, 0));
  const RefPtr<Bitmap> red = MakeRgb(1, 1, P(31, 0, 0));
  SurfaceOver(d)->BlitMaskedAdd(*red, *MakeMask(1, 1, 254), {0, 0}, one);
  EXPECT_EQ(R(At(*d, 0, 0)), 18);
}

// The 256 x 256 source holds each of the 65536 pixel values once, with the low byte as column and
// the high byte as row. The results stay within red 22..24, green 45..49 and blue 21..23.
TEST(BlitArithmeticTest, BlitFadedMapsEveryChannelValueIntoTheGreyBand) {
  RefPtr<Bitmap> src = MakeRgb(256, 256, [](int32_t x, int32_t y) { return uint16_t(x + 256 * y); });
  RefPtr<Bitmap> dst = MakeRgb(256, 256, uint16_t{0});
  SurfaceOver(dst)->BlitFaded(*src, {0, 0}, {0, 0, 256, 256});
  // The integer computation the grey band comes from, on two's-complement values.
  const auto red = [](int32_t r) { return (((((r << 11) - 0x7BF1) >> 4) - 0x4600) >> 11) & 31; };
  const auto green = [](int32_t g) {
    // For green 11, 352 - 993 = -641 wraps to 64895; the shift gives 4055, minus 536 is 3519, and
    // 3519 >> 5 = 109, whose low six bits are 45.
    return ((((((g << 5) - 0x03E1) & 0xFFFF) >> 4) - 0x0218) >> 5) & 63;
  };
  // The right shift rounds negative values down: 14 gives -1 - 10 = -11, which is 21 in five bits,
  // while 15 gives -10, which is 22.
  const auto blue = [](int32_t b) { return (((b - 15) >> 4) - 10) & 31; };
  for (int32_t v = 0; v < 65536; ++v) {
    const uint16_t got = At(*dst, v % 256, v / 256);
    ASSERT_EQ(got, P(red(R(v)), green(G(v)), blue(B(v)))) << v;
  }
  // And the band itself, at its steps.
  const auto band = [](int32_t r, int32_t g, int32_t b) {
    RefPtr<Bitmap> s = MakeRgb(1, 1, P(r, g, b));
    RefPtr<Bitmap> d = MakeRgb(1, 1, uint16_t{0});
    SurfaceOver(d)->BlitFaded(*s, {0, 0}, {0, 0, 1, 1});
    return At(*d, 0, 0);
  };
  // The four samples sit at the steps: red goes up at 12 and 28, green at 12, 28, 44 and 60, blue
  // at 15 and 31.
  EXPECT_EQ(band(11, 11, 14), P(22, 45, 21));
  EXPECT_EQ(band(12, 12, 15), P(23, 46, 22));
  EXPECT_EQ(band(28, 44, 31), P(24, 48, 23));
  EXPECT_EQ(band(31, 60, 30), P(24, 49, 22));
}

TEST(BlitTest, DimmedToLevelZeroBlackensTheWholeClip) {
  RefPtr<Bitmap> dst = MakeRgb(10, 10, uint16_t{0xFFFF});
  RefPtr<BitmapSurface> s = SurfaceOver(dst);
  s->SetClip({2, 2, 8, 8});
  const RefPtr<Bitmap> src = MakeRgb(2, 2, uint16_t{0xFFFF});
  // The source rectangle covers only the pixel at (4, 4), yet at level 0 all 36 pixels of the clip
  // must turn black, and none outside it.
  s->BlitDimmed(*src, 0, {4, 4}, {0, 0, 1, 1});
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x < 8 && y >= 2 && y < 8;
      EXPECT_EQ(At(*dst, x, y), inside ? 0 : 0xFFFF);
    }
}

// A mask bitmap stands in as the wrong source format, and an RGB bitmap as the wrong mask format.
// Each draw gets a new destination, so a pixel that changed can be blamed on the draw named in the
// message.
TEST(BlitTest, SourcesOfTheWrongFormatDrawNothing) {
  const RefPtr<Bitmap> grey = MakeMask(8, 8, 200);
  const RefPtr<Bitmap> mask = MakeMask(8, 8, 255);
  const RefPtr<Bitmap> rgb = MakeRgb(8, 8, uint16_t{0xFFFF});
  const Rect all{0, 0, 8, 8};
  const std::vector<std::pair<const char*, std::function<void(Surface&)>>> draws = {
      {"Blit", [&](Surface& s) { s.Blit(*grey, {0, 0}, all); }},
      {"BlitFaded", [&](Surface& s) { s.BlitFaded(*grey, {0, 0}, all); }},
      {"BlitDimmed", [&](Surface& s) { s.BlitDimmed(*grey, 100, {0, 0}, all); }},
      {"BlitKeyed", [&](Surface& s) { s.BlitKeyed(*grey, 0, {0, 0}, all); }},
      {"BlitAlpha", [&](Surface& s) { s.BlitAlpha(*grey, 100, {0, 0}, all); }},
      {"BlitMasked", [&](Surface& s) { s.BlitMasked(*grey, *mask, {0, 0}, all); }},
      {"BlitMasked with an RGB mask", [&](Surface& s) { s.BlitMasked(*rgb, *rgb, {0, 0}, all); }},
      {"BlitMaskedAlpha", [&](Surface& s) { s.BlitMaskedAlpha(*grey, *mask, 100, {0, 0}, all); }},
      {"BlitMaskedAdd", [&](Surface& s) { s.BlitMaskedAdd(*grey, *mask, {0, 0}, all); }},
      {"FillMasked with an RGB mask", [&](Surface& s) { s.FillMasked(0xFFFFFF, *rgb, {0, 0}, all); }},
      {"StretchBlit", [&](Surface& s) { s.StretchBlit(*grey, {0, 0, 8, 8}, {0, 0, 4, 4}); }},
      {"BlitReflection", [&](Surface& s) { s.BlitReflection(*grey, all, all, 256, 256); }},
  };
  for (const auto& [name, draw] : draws) {
    RefPtr<Bitmap> dst = MakeRgb(8, 8, uint16_t{0x1234});
    draw(*SurfaceOver(dst));
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(At(*dst, x, y), 0x1234) << name;
  }
}

// The mask is 4 x 3 under an 8 x 8 source, so the drawn area must be cut to the smaller of the
// two; otherwise the blit would read past the mask's rows.
TEST(BlitTest, MaskedBlitsStopAtTheMasksEdge) {
  const RefPtr<Bitmap> src = MakeRgb(8, 8, uint16_t{0xFFFF});
  const RefPtr<Bitmap> mask = MakeMask(4, 3, 255);
  const Rect all{0, 0, 8, 8};
  const std::vector<std::function<void(Surface&)>> draws = {
      [&](Surface& s) { s.BlitMasked(*src, *mask, {0, 0}, all); },
      [&](Surface& s) { s.BlitMaskedAlpha(*src, *mask, 255, {0, 0}, all); },
      [&](Surface& s) { s.BlitMaskedAdd(*src, *mask, {0, 0}, all); },
      [&](Surface& s) { s.FillMasked(0xFFFFFF, *mask, {0, 0}, all); },
  };
  for (const auto& draw : draws) {
    RefPtr<Bitmap> dst = MakeRgb(8, 8, uint16_t{0});
    draw(*SurfaceOver(dst));
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        if (x < 4 && y < 3) {
          // Not compared with 0xFFFF, because BlitMaskedAlpha at mask 255 and alpha 255 leaves
          // white slightly short of full.
          EXPECT_NE(At(*dst, x, y), 0);
        } else {
          ASSERT_EQ(At(*dst, x, y), 0) << x << "," << y;
        }
      }
  }
}

// ---- the AVX2 masked blend against the plain one ----

// The masked blend by its rule, pixel by pixel.
uint16_t MaskedByRule(uint16_t s, uint16_t d, uint8_t m) {
  // Mask 0 needs no case of its own: (d * 256 + 0) >> 8 is d again.
  if (m == 255) return s;
  const auto mix = [m](int32_t sc, int32_t dc) { return (dc * (256 - m) + sc * m) >> 8; };
  return P(mix(R(s), R(d)), mix(G(s), G(d)), mix(B(s), B(d)));
}

// Runs the test body with the AVX2 kernels (where the processor has them)
// and with the plain ones.
void WithBothKernels(const std::function<void(const char* kernels)>& body) {
  UseWideKernels(true);
  body("wide");
  UseWideKernels(false);
  body("plain");
  // The setting outlasts this call, so it is put back for later tests. A failed ASSERT in body
  // returns from that lambda only, and this line is still reached.
  UseWideKernels(true);
}

TEST(BlitMaskedTest, EveryPairOfChannelValuesUnderEveryMaskByte) {
  // Source column v and destination row v hold channel values v & 31, v and
  // v >> 1: every pair of red, green and blue values meets once per mask.
  constexpr int32_t kSide = 64;
  // Keeps red and blue within five bits while v runs to 63: v = 45 gives red 13, green 45, blue
  // 22.
  const auto value = [](int32_t v) { return P(v & 31, v, v >> 1); };
  const RefPtr<Bitmap> src = MakeRgb(kSide, kSide, [&](int32_t x, int32_t) { return value(x); });
  WithBothKernels([&](const char* kernels) {
    for (int32_t m = 0; m < 256; ++m) {
      RefPtr<Bitmap> dst = MakeRgb(kSide, kSide, [&](int32_t, int32_t y) { return value(y); });
      SurfaceOver(dst)->BlitMasked(*src, *MakeMask(kSide, kSide, uint8_t(m)), {0, 0},
                                   {0, 0, kSide, kSide});
      for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
          ASSERT_EQ(At(*dst, x, y), MaskedByRule(value(x), value(y), uint8_t(m)))
              << kernels << " mask " << m << " source " << x << " destination " << y;
    }
  });
}

TEST(BlitMaskedTest, AnySizeClipAndOffsetDrawsByTheRule) {
  // The fixed seed gives the same sequence on each run, so the round number in a failure message
  // is enough to find the case again. Adding or moving a call to between changes the cases that
  // follow.
  std::mt19937 random(20240611);
  // Both ends are included. hi must not be below lo: at hi = lo - 1 the span is 0 and the
  // remainder divides by zero.
  const auto between = [&](int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(random() % static_cast<uint32_t>(hi - lo + 1));
  };
  for (int32_t round = 0; round < 300; ++round) {
    const int32_t sw = between(1, 90), sh = between(1, 9);
    const uint32_t seed = static_cast<uint32_t>(round);
    const RefPtr<Bitmap> src =
        MakeRgb(sw, sh, [seed](int32_t x, int32_t y) { return Noise(x, y, seed); });
    // Text-like masks: mostly clear or solid, soft in between; sometimes
    // smaller than the source.
    const int32_t mw = std::max(1, sw - between(0, 4)), mh = std::max(1, sh - between(0, 1));
    const RefPtr<Bitmap> mask = MakeMask(mw, mh, [seed](int32_t x, int32_t y) {
      const uint8_t v = uint8_t(Noise(y, x, seed + 1));
      return v < 80 ? uint8_t{0} : v > 170 ? uint8_t{255} : v;
    });
    const int32_t dw = between(1, 100), dh = between(1, 10);
    // The left edge is at most dw / 2 and the right edge at least that, so the clip can be empty
    // but not inverted, and it stays inside the bitmap.
    const Rect clip{between(0, dw / 2), between(0, dh / 2), between(dw / 2, dw),
                    between(dh / 2, dh)};
    const Point at{between(-20, dw), between(-4, dh)};
    // The right edge is drawn independently of the left, so the part may be empty or inverted, or
    // run up to 8 columns past the source.
    const Rect part{between(0, sw - 1), between(0, sh - 1), between(0, sw + 8), between(0, sh + 2)};
    const auto fresh = [&] {
      return MakeRgb(dw, dh, [seed](int32_t x, int32_t y) { return Noise(x, y, seed + 2); });
    };
    RefPtr<Bitmap> want = fresh();
    BlitArea a;
    // When nothing is left to draw, want stays as it was made, and the comparison below then
    // demands that the blit changed nothing.
    if (ClipBlit(clip, at, part, {std::min(sw, mw), std::min(sh, mh)}, &a)) {
      for (int32_t y = 0; y < a.h; ++y)
        for (int32_t x = 0; x < a.w; ++x) {
          uint16_t& d = want->Row565(a.y + y)[a.x + x];
          d = MaskedByRule(At(*src, a.sx + x, a.sy + y), d, mask->Row(a.sy + y)[a.sx + x]);
        }
    }
    WithBothKernels([&](const char* kernels) {
      RefPtr<Bitmap> got = fresh();
      RefPtr<BitmapSurface> s = SurfaceOver(got);
      s->SetClip(clip);
      s->BlitMasked(*src, *mask, at, part);
      for (int32_t y = 0; y < dh; ++y)
        for (int32_t x = 0; x < dw; ++x)
          ASSERT_EQ(At(*got, x, y), At(*want, x, y))
              << kernels << " round " << round << " at " << x << "," << y;
    });
  }
}

// ---- the AVX2 constant-alpha blend against the rule ----

uint16_t AlphaByRule(uint16_t s, uint16_t d, int32_t w) {
  // Here w is the weight after Raised, not the alpha itself; callers convert it first.
  const auto mix = [w](int32_t sc, int32_t dc) { return (dc * (256 - w) + sc * w) >> 8; };
  return P(mix(R(s), R(d)), mix(G(s), G(d)), mix(B(s), B(d)));
}

TEST(BlitAlphaTest, EveryPairOfChannelValuesAtEveryAlpha) {
  constexpr int32_t kSide = 64;
  const auto value = [](int32_t v) { return P(v & 31, v, v >> 1); };
  const RefPtr<Bitmap> src = MakeRgb(kSide, kSide, [&](int32_t x, int32_t) { return value(x); });
  WithBothKernels([&](const char* kernels) {
    for (int32_t alpha = 1; alpha < 255; ++alpha) {
      RefPtr<Bitmap> dst = MakeRgb(kSide, kSide, [&](int32_t, int32_t y) { return value(y); });
      SurfaceOver(dst)->BlitAlpha(*src, alpha, {0, 0}, {0, 0, kSide, kSide});
      for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
          ASSERT_EQ(At(*dst, x, y), AlphaByRule(value(x), value(y), Raised(alpha)))
              << kernels << " alpha " << alpha << " source " << x << " destination " << y;
    }
  });
}

TEST(BlitAlphaTest, AnySizeClipAndOffsetDrawsByTheRule) {
  std::mt19937 random(20240612);
  const auto between = [&](int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(random() % static_cast<uint32_t>(hi - lo + 1));
  };
  for (int32_t round = 0; round < 300; ++round) {
    // Widths around the blocks of 16 and 32 pixels and their tails.
    const int32_t sw = between(1, 100), sh = between(1, 6);
    const uint32_t seed = static_cast<uint32_t>(round);
    const int32_t alpha = between(1, 254);
    const RefPtr<Bitmap> src =
        MakeRgb(sw, sh, [seed](int32_t x, int32_t y) { return Noise(x, y, seed); });
    const int32_t dw = between(1, 110), dh = between(1, 8);
    const Rect clip{between(0, dw / 2), between(0, dh / 2), between(dw / 2, dw),
                    between(dh / 2, dh)};
    const Point at{between(-40, dw), between(-4, dh)};
    // The left edge may be as low as -3, so the blit also has to shift its destination for columns
    // missing from the source.
    const Rect part{between(-3, sw - 1), between(0, sh - 1), between(0, sw + 8), between(0, sh + 2)};
    const auto fresh = [&] {
      return MakeRgb(dw, dh, [seed](int32_t x, int32_t y) { return Noise(x, y, seed + 2); });
    };
    RefPtr<Bitmap> want = fresh();
    BlitArea a;
    if (ClipBlit(clip, at, part, src->GetSize(), &a)) {
      for (int32_t y = 0; y < a.h; ++y)
        for (int32_t x = 0; x < a.w; ++x) {
          uint16_t& d = want->Row565(a.y + y)[a.x + x];
          d = AlphaByRule(At(*src, a.sx + x, a.sy + y), d, Raised(alpha));
        }
    }
    WithBothKernels([&](const char* kernels) {
      RefPtr<Bitmap> got = fresh();
      RefPtr<BitmapSurface> s = SurfaceOver(got);
      s->SetClip(clip);
      s->BlitAlpha(*src, alpha, at, part);
      for (int32_t y = 0; y < dh; ++y)
        for (int32_t x = 0; x < dw; ++x)
          ASSERT_EQ(At(*got, x, y), At(*want, x, y))
              << kernels << " round " << round << " alpha " << alpha << " at " << x << "," << y;
    });
  }
}

// The result depends on the order of the pixels: shifted by 3 and going left to right, column 6
// reads column 3 after it was blended. A kernel that loads a whole block first would read the old
// value. The test therefore compares the two forms with each other and not with AlphaByRule.
TEST(BlitAlphaTest, ASurfaceBlendingItsOwnPixelsGivesThePlainFormsPixels) {
  // Rows that share memory go pixel by pixel in both forms; shifted by whole
  // rows and by columns either way.
  for (const Point at : {Point{0, 1}, Point{3, 0}, Point{-5, 0}, Point{17, 2}, Point{0, -1}}) {
    // Lives outside the body so that the pixels of the wide run, which comes first, are still
    // there for the plain run to be compared with.
    std::optional<std::vector<uint16_t>> wide;
    WithBothKernels([&](const char* kernels) {
      RefPtr<Bitmap> b = MakeRgb(70, 5, [](int32_t x, int32_t y) { return Noise(x, y, 9); });
      SurfaceOver(b)->BlitAlpha(*b, 77, at, {0, 0, 70, 5});
      std::vector<uint16_t> pixels;
      for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 70; ++x) pixels.push_back(At(*b, x, y));
      if (!wide) {
        wide = pixels;  // drawn first
      } else {
        EXPECT_EQ(pixels, *wide) << kernels << " shifted by " << at.x << "," << at.y;
      }
    });
  }
}

// ---- fills ----

TEST(FillTest, FillRectIsCutToTheClip) {
  RefPtr<Bitmap> dst = MakeRgb(6, 4, uint16_t{0});
  RefPtr<BitmapSurface> s = SurfaceOver(dst);
  s->SetClip({1, 1, 5, 3});
  // Cut by the clip {1, 1, 5, 3}, this leaves columns 1 to 4 of row 2 alone.
  const Rect r{-10, 2, 10, 10};
  s->FillRect(0x00FFFFFF, &r);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(At(*dst, x, y), (y == 2 && x >= 1 && x < 5) ? 0xFFFF : 0);
}

TEST(FillTest, SquaresAreTwiceTheHalfSizeAndOverlapsBlendTwice) {
  RefPtr<Bitmap> dst = MakeRgb(12, 6, uint16_t{0});
  const Point points[] = {{3, 3}, {5, 3}, {11, 0}};
  // alpha 128 -> weight 129: white over black gives red 15; twice gives 23.
  SurfaceOver(dst)->FillSquaresAlpha(points, 3, 0x00FFFFFF, 128, 2, {1, 0});
  const auto red_at = [&](int32_t x, int32_t y) { return R(At(*dst, x, y)); };
  EXPECT_EQ(red_at(1, 3), 0);   // first square: columns 2..5, rows 1..4
  EXPECT_EQ(red_at(2, 1), 15);
  EXPECT_EQ(red_at(3, 4), 15);
  EXPECT_EQ(red_at(2, 5), 0);
  EXPECT_EQ(red_at(4, 2), 23);  // both squares
  EXPECT_EQ(red_at(7, 2), 15);  // second square only: columns 4..7
  EXPECT_EQ(red_at(8, 2), 0);
  EXPECT_EQ(red_at(10, 0), 15);  // third square cut by the surface
  EXPECT_EQ(red_at(11, 1), 15);
  EXPECT_EQ(red_at(11, 2), 0);
}

TEST(FillTest, FillAroundRectFillsTheFrameInFourParts) {
  // Records the fills it is asked for.
  class Recorder : public MemorySurface {
   public:
    // The surface has a size but no pixel memory, which works because the overridden FillRect only
    // records the rectangle and writes no pixels.
    Recorder() : MemorySurface(nullptr, 100, 100) {}
    void FillRect(ColorRef, const Rect* r) override { fills.push_back(*r); }
    std::vector<Rect> fills;
  };
  Recorder s;
  // The top and bottom parts take the full width and the side parts only the rows of inner, so no
  // corner is filled twice.
  FillAroundRect(s, 0, {10, 20, 30, 40}, nullptr);
  EXPECT_EQ(s.fills, (std::vector<Rect>{{0, 0, 100, 20}, {0, 20, 10, 40}, {30, 20, 100, 40},
                                        {0, 40, 100, 100}}));
  s.fills.clear();
  // Shares its left, right and bottom edges with inner, so three parts are empty and must not be
  // passed on as fills.
  const Rect outer{10, 0, 30, 40};
  FillAroundRect(s, 0, {10, 20, 30, 40}, &outer);
  EXPECT_EQ(s.fills, (std::vector<Rect>{{10, 0, 30, 20}}));
}

TEST(DitherTest, GreySevenRoundsRedAndBlueUpEverywhereAndGreenByPattern) {
  // Channels are passed as 8 bit values with 16 fraction bits, so this is 7.0.
  const int32_t v = 0x07 << 16;
  int twos = 0;
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      const uint16_t p = DitherPixel565(v, v, v, x, y);
      EXPECT_EQ(R(p), 1);
      EXPECT_EQ(B(p), 1);
      // One bit for each cell of the 4 x 4 pattern, row by row from the lowest bit. The lowest
      // digit, B, is 1011 in binary, so in row 0 only column 2 stays at 1.
      const bool set = (0xD7EB >> (x + 4 * y)) & 1;
      EXPECT_EQ(G(p), set ? 2 : 1) << x << "," << y;
      twos += G(p) == 2;
    }
  // 7 in 8 bits is 7 / 4 = 1.75 in green's 6 bits; twelve 2s and four 1s average exactly that.
  EXPECT_EQ(twos, 12);
  // Channels at their top never round past it.
  EXPECT_EQ(DitherPixel565(255 << 16, 255 << 16, 255 << 16, 0, 0), 0xFFFF);
}

TEST(FillGradientTest, OneRowRunsFromTheTopLeftTowardsTheTopRightColour) {
  RefPtr<Bitmap> dst = MakeRgb(8, 1, uint16_t{0x1234});
  SurfaceOver(dst)->FillGradient({0, 0, 8, 1}, 0x000000, 0xFFFFFF, 0x0000FF, 0x0000FF);
  // Divided by the width and not by the width less one, so the last column stops at 7/8 of the
  // way, 223.125 of 255.
  const int32_t delta = (255 << 16) / 8;
  for (int32_t x = 0; x < 8; ++x) {
    const int32_t c = x * delta;
    // The pattern column is x less the width, modulo 4. At width 8 that equals x & 3, but in the
    // two-column test below columns 0 and 1 use 2 and 3.
    EXPECT_EQ(At(*dst, x, 0), DitherPixel565(c, c, c, (x - 8) & 3, 0)) << x;
  }
  EXPECT_EQ(At(*dst, 0, 0), 0);
}

TEST(FillGradientTest, EdgesStepDownTheRowsAndStopShortOfTheBottomColours) {
  RefPtr<Bitmap> dst = MakeRgb(2, 4, uint16_t{0});
  // Left edge from black to red, right edge from blue to white.
  SurfaceOver(dst)->FillGradient({0, 0, 2, 4}, 0x000000, 0xFF0000, 0x0000FF, 0xFFFFFF);
  // The colours go top left, top right, bottom left, bottom right, with red in the lowest byte, so
  // 0xFF0000 is blue and 0x0000FF red. Each row adds a quarter of the difference, which leaves row
  // 3 at 191.25 of 255.
  for (int32_t y = 0; y < 4; ++y) {
    const int32_t left_r = y * ((255 << 16) / 4);
    const int32_t right_rg = y * ((255 << 16) / 4);
    const int32_t b = 255 << 16;
    // Column 0: the left edge; column 1: half way to the right edge.
    EXPECT_EQ(At(*dst, 0, y), DitherPixel565(left_r, 0, 0, 2, y)) << y;
    const int32_t r1 = left_r + (right_rg - left_r) / 2;
    EXPECT_EQ(At(*dst, 1, y), DitherPixel565(r1, right_rg / 2, b / 2, 3, y)) << y;
  }
}

// The first rectangle is 16 columns wide with 8 of them hidden. The steps are spread over the
// visible 8, so column 0 starts at black and not half way to white.
TEST(FillGradientTest, APartlyHiddenRectangleSqueezesTheWholeRangeIntoView) {
  RefPtr<Bitmap> a = MakeRgb(8, 1, uint16_t{0});
  RefPtr<Bitmap> b = MakeRgb(8, 1, uint16_t{0});
  SurfaceOver(a)->FillGradient({-8, 0, 8, 1}, 0x000000, 0xFFFFFF, 0, 0);
  SurfaceOver(b)->FillGradient({0, 0, 8, 1}, 0x000000, 0xFFFFFF, 0, 0);
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(At(*a, x, 0), At(*b, x, 0));
}

TEST(FillGradientTest, TheClipIsNotUsed) {
  RefPtr<Bitmap> dst = MakeRgb(4, 4, uint16_t{0});
  RefPtr<BitmapSurface> s = SurfaceOver(dst);
  s->SetClip({0, 0, 1, 1});
  s->FillGradient({0, 0, 4, 4}, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
  // This pixel lies outside the 1 x 1 clip and must be painted all the same.
  EXPECT_EQ(At(*dst, 3, 3), 0xFFFF);
}

// ---- soft-edged shading ----

// Shades every pixel to black, so a pixel's red tells its weight directly.
class BlackShader : public PixelShader {
 public:
  uint16_t ShadePixel(uint16_t, int32_t level) const override {
    last_level = level;
    return 0;
  }
  // Mutable because ShadePixel is const. The start value -1 lies outside the levels 0..127, so it
  // shows when the shader was not called.
  mutable int32_t last_level = -1;
};

TEST(ShadeSoftEdgedTest, ShadingFadesOutTowardsTheTopAndTheSoftSide) {
  const uint16_t grey = P(31, 63, 31);
  // What Blend565 keeps of the unshaded pixel at an index of the weights.
  const auto kept = [&](int32_t index) { return Blend565(0, grey, index); };
  for (bool soft_left : {true, false}) {
    RefPtr<Bitmap> b = MakeRgb(20, 12, grey);
    BlackShader shader;
    ShadeSoftEdged(*b, 40, shader, soft_left);
    EXPECT_EQ(shader.last_level, 40);
    const int32_t soft = soft_left ? 0 : 19, hard = soft_left ? 19 : 0;
    const int32_t inward = soft_left ? 1 : -1;
    EXPECT_EQ(At(*b, soft, 0), grey);          // the soft corner keeps none of the shading
    EXPECT_EQ(At(*b, hard, 0), kept(7));       // the top row keeps 18/128 of it
    EXPECT_EQ(At(*b, soft, 11), kept(7));      // so does the soft column
    // The expected index counts back from the inner corner: row 2 gives 7 - 2 = 5 and the third
    // column inward 7 - 3 = 4. The weight there is 21, so red keeps (31 * 107) >> 7 = 25.
    EXPECT_EQ(At(*b, soft + 3 * inward, 2), kept(5 * 8 + 4));
    // Row 7 is the last one of the fade and still keeps 8/128 of the old pixel; shading is
    // complete from row 8 on.
    EXPECT_EQ(At(*b, 10, 7), kept(0));
    EXPECT_EQ(At(*b, soft + 7 * inward, 9), kept(0));
    EXPECT_EQ(At(*b, soft + 8 * inward, 8), 0);  // fully shaded
    EXPECT_EQ(At(*b, hard, 11), 0);
  }
  EXPECT_EQ(Blend565(0xFFFF, 0, 0), P(29, 59, 29));  // 120/128
  EXPECT_EQ(Blend565(0xFFFF, 0, 7), P(4, 8, 4));     // 18/128
}

}  // namespace
}  // namespace qel
