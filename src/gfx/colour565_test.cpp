/*
 * Pins the packing of both 32-bit colour orders into RGB565, the alpha weights around their edges
 * and the number of raised positions in each dither pattern.
 */
#include "gfx/colour565.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(Colour565Test, ColorRefsKeepTheTopBitsOfEachChannel) {
  EXPECT_EQ(ColorRefTo565(0x000000FF), 0xF800);  // red in the low byte
  EXPECT_EQ(ColorRefTo565(0x0000FF00), 0x07E0);
  EXPECT_EQ(ColorRefTo565(0x00FF0000), 0x001F);
  EXPECT_EQ(ColorRefTo565(0x00070307), 0x0000);  // only the dropped bits
  // Red 0x64 keeps 12, green 0xFF keeps 63 and blue 0x32 keeps 6.
  EXPECT_EQ(ColorRefTo565(0xFF32FF64), Pack565(0x64 >> 3, 63, 0x32 >> 3));  // top byte ignored
}

TEST(Colour565Test, TheKeyColourIsReadTheOtherWayRound) {
  EXPECT_EQ(KeyColourTo565(0x00FF0000), 0xF800);
  EXPECT_EQ(KeyColourTo565(0x000000FF), 0x001F);
  EXPECT_EQ(KeyColourTo565(0x00FF00FF), 0xF81F);
}

TEST(Colour565Test, AlphasAboveHalfAreRaisedByOne) {
  const int32_t in[] = {-5, 0, 1, 127, 128, 130, 254, 255, 300};
  const int32_t want[] = {0, 0, 1, 127, 129, 131, 255, 256, 256};
  for (size_t i = 0; i < std::size(in); ++i) EXPECT_EQ(RaiseAlpha(in[i]), want[i]) << in[i];
}

TEST(Colour565Test, PatternsRoundUpAsManyPositionsAsTheirFraction) {
  // Fraction f/8 raises 2f of the 16 positions, so 3/8 raises 6; entry 7 has 16 instead of 14.
  const int want[] = {0, 2, 4, 6, 8, 10, 12, 16};
  for (int f = 0; f < 8; ++f) EXPECT_EQ(__builtin_popcount(kDitherPatterns[f]), want[f]) << f;
}

}  // namespace
}  // namespace qel
