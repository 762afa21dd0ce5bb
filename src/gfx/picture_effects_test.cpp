/*
 * Checks the tint, the edge mean, the size fit and the pattern cursor on small bitmaps built in
 * the tests. Pixels come from a function of x and y or from one value, and the results are
 * compared with exact constants, so a change in rounding shows up as a failure.
 */
#include "gfx/picture_effects.h"

#include <gtest/gtest.h>

#include "gfx/raster_test_support.h"

namespace qel {
namespace {

using testing::At;
using testing::MakeRgb;

TEST(FitSizeTest, KeepsTheAspectAndNeverEnlarges) {
  struct Case {
    Size size, box, want;
  };
  // For 1550x1500 in 480x800 the full height would need a width of 826, so the width limits and
  // 464.5 rounds down to 464. The sizes with a zero side are clamped, never divided.
  const Case cases[] = {
      {{400, 300}, {240, 240}, {240, 180}},  {{100, 50}, {240, 240}, {100, 50}},
      {{300, 400}, {240, 240}, {180, 240}},  {{240, 240}, {240, 240}, {240, 240}},
      {{1550, 1500}, {480, 800}, {480, 464}}, {{500, 100}, {240, 320}, {240, 48}},
      {{0, 500}, {240, 320}, {0, 320}},       {{500, 0}, {240, 320}, {240, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitSize(c.size, c.box), c.want) << c.size.width << "x" << c.size.height;
  }
}

TEST(DuotoneTintTest, MapsLuminanceOntoTheTwoColoursThroughTheContrastCurve) {
  // The in-game menu's colours; black becomes the low colour through the
  // contrast curve, (132, 94, 63) -> (135, 75, 39).
  RefPtr<Bitmap> b = MakeRgb(5, 1, [](int32_t x, int32_t) -> uint16_t {
    const uint16_t pixels[] = {0x0000, 0xFFFF, 0x001F, 0xF800, 0x8410};
    return pixels[x];
  });
  DuotoneTint(*b, 0xAED6E4, 0x3F5E84, 256);
  EXPECT_EQ(At(*b, 0, 0), Pack565(135 >> 3, 75 >> 2, 39 >> 3));
  // White has luminance 254, maps to (227, 213, 173) and leaves the contrast curve as (244, 234,
  // 195).
  EXPECT_EQ(At(*b, 1, 0), 0xF758);
  // The low five bits weigh more than the top five.
  EXPECT_EQ(At(*b, 2, 0), 0xA388);
  // The luminance is 29 here against 76 for 0x001F, so the result stays nearer the low colour.
  EXPECT_EQ(At(*b, 3, 0), 0x8A85);
  EXPECT_EQ(At(*b, 4, 0), 0xCD4E);
}

TEST(DuotoneTintTest, APartialStrengthMixesWithThePixelsOwnChannels) {
  RefPtr<Bitmap> b = MakeRgb(1, 1, uint16_t{0x001F});
  DuotoneTint(*b, 0xAED6E4, 0x3F5E84, 128);
  // The middle channel lies halfway between the pixel's 0 and the tint's 119; contrast lowers that
  // 59 to 35, and 35 >> 2 = 8 gives the 0x100.
  EXPECT_EQ(At(*b, 0, 0), 0xE102);
}

TEST(DuotoneTintTest, LeavesOtherFormatsAlone) {
  RefPtr<Bitmap> m = testing::MakeMask(4, 1, 77);
  DuotoneTint(*m, 0xAED6E4, 0x3F5E84, 256);
  EXPECT_EQ(m->Row(0)[3], 77);
}

TEST(AverageEdgeColourTest, SamplesTheLeftColumnOfTallPicturesAndTheTopRowOfWideOnes) {
  // Sample positions white, everything else black: the mean is white, whose
  // channels the 16.16 widening brings to 254.
  RefPtr<Bitmap> tall = MakeRgb(30, 40, [](int32_t x, int32_t y) -> uint16_t {
    return x == 0 && y % 5 == 0 && y <= 35 ? 0xFFFF : 0;
  });
  // 40 x 3 equals 30 x 4, so this picture is only just tall; the step is 40 / 8 = 5.
  EXPECT_EQ(AverageEdgeColour(*tall), 0x00FEFEFEu);
  RefPtr<Bitmap> wide = MakeRgb(80, 10, [](int32_t x, int32_t y) -> uint16_t {
    return y == 0 && x % 10 == 0 && x <= 70 ? 0xFFFF : 0;
  });
  EXPECT_EQ(AverageEdgeColour(*wide), 0x00FEFEFEu);
  // Half the samples pure red (31 -> 8 bits 255): red 127, as a COLORREF.
  RefPtr<Bitmap> half = MakeRgb(80, 10, [](int32_t x, int32_t y) -> uint16_t {
    return y == 0 && x % 20 == 0 ? 0xF800 : 0;
  });
  // Columns 0, 20, 40 and 60 are the red samples, a sum of 124.
  EXPECT_EQ(AverageEdgeColour(*half), 127u);
  EXPECT_EQ(AverageEdgeColour(*testing::MakeMask(8, 8, 255)), 0u);
}

TEST(PatternCursorTest, WrapsFromTheLastRowToTheFirst) {
  RefPtr<Bitmap> b = MakeRgb(3, 3, [](int32_t x, int32_t y) { return uint16_t(10 * y + x); });
  PatternCursor cursor(*b);
  // Seven rounds over three rows wrap twice.
  for (int32_t i = 0; i < 7; ++i) {
    ASSERT_NE(cursor.Row(), nullptr);
    EXPECT_EQ(cursor.Row()[0], 10 * (i % 3));
    EXPECT_EQ(*cursor.RowLast(), 10 * (i % 3) + 2);
    cursor.NextRow();
  }
  RefPtr<Bitmap> empty = MakeRgb(3, 0, uint16_t{0});
  PatternCursor none(*empty);
  none.NextRow();
  EXPECT_EQ(none.Row(), nullptr);
}

}  // namespace
}  // namespace qel
