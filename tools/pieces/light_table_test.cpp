/*
 * Checks the light table, the file that carries it and the two pixel functions that read it. The
 * file tests build the bytes in memory, read them back and damage them; the table tests look at
 * order and step size over all 128 levels and 64 values; the pixel tests compare results with
 * index arithmetic and a plain integer blend. No state passes between the tests.
 */
#include "pieces/light_table.h"

#include <gtest/gtest.h>

#include "base/endian.h"

namespace qel::pieces {
namespace {

TEST(LightMapFile, HasTheVersionAZeroBlockAndTheTable) {
  const std::vector<uint8_t> file = BuildLightMapFile();
  ASSERT_EQ(file.size(), kLightMapFileSize);
  EXPECT_EQ(LoadLE32(file.data()), 0x00010001u);
  for (size_t i = 4; i < kLightMapTableOffset; ++i) ASSERT_EQ(file[i], 0) << i;
  ShadeTable read{};
  ASSERT_TRUE(ReadShadeTable(file.data(), file.size(), &read));
  EXPECT_EQ(read, BuildShadeTable());
}

TEST(LightMapFile, ReaderRefusesShortOrOtherVersions) {
  std::vector<uint8_t> file = BuildLightMapFile();
  ShadeTable table{};
  EXPECT_FALSE(ReadShadeTable(file.data(), file.size() - 1, &table));
  file.push_back(7);  // a longer file is fine: only the first 24588 bytes count
  EXPECT_TRUE(ReadShadeTable(file.data(), file.size(), &table));
  // The longer file has just been accepted, so the changed version word is the one thing that can
  // make this read fail.
  StoreLE32(file.data(), 0x00010002);
  EXPECT_FALSE(ReadShadeTable(file.data(), file.size(), &table));
}

TEST(ShadeTable, NeutralAtSixtyFourDarkerBelowBrighterAbove) {
  const ShadeTable t = BuildShadeTable();
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(t[64][i], i);
    for (int level = 0; level < 64; ++level) EXPECT_LE(t[level][i], i) << level << " " << i;
    for (int level = 65; level < 128; ++level) EXPECT_GE(t[level][i], i) << level << " " << i;
  }
  // The ends really change the colour.
  for (int i = 1; i < 64; ++i) EXPECT_LT(t[0][i], i);
  // Value 63 is left out because entries stop at 63, just as value 0 is left out above because
  // nothing is darker.
  for (int i = 0; i < 63; ++i) EXPECT_GT(t[127][i], i);
}

TEST(ShadeTable, MonotoneAndSmoothInLevelAndValue) {
  const ShadeTable t = BuildShadeTable();
  for (int level = 0; level < 128; ++level) {
    for (int i = 0; i < 64; ++i) {
      ASSERT_LE(t[level][i], 63);
      if (i > 0) {
        EXPECT_GE(t[level][i], t[level][i - 1]);
        // The bytes are promoted to int before the subtraction, so a falling pair gives a negative
        // number instead of wrapping.
        EXPECT_LE(t[level][i] - t[level][i - 1], 1) << "a jump in value at level " << level;
      }
      if (level > 0) {
        EXPECT_GE(t[level][i], t[level - 1][i]);
        EXPECT_LE(t[level][i] - t[level - 1][i], 1) << "a jump in level at value " << i;
      }
    }
  }
}

TEST(ShadeTable, LevelsTheGameUsesAreDistinct) {
  // The hint blinks 51 <-> 76, the pressed soft key is 44 against 54.
  const ShadeTable t = BuildShadeTable();
  EXPECT_EQ(t[44][48], 38);
  EXPECT_EQ(t[51][48], 41);
  EXPECT_EQ(t[76][48], 50);
  EXPECT_EQ(t[117][48], 59);
}

TEST(ShadePixel, NeutralLevelKeepsEveryPixel) {
  const ShadeTable t = BuildShadeTable();
  // The counter is wider than a pixel because a 16-bit one would wrap from 65535 to 0 and the loop
  // would not end.
  for (uint32_t p = 0; p < 65536; ++p) ASSERT_EQ(ShadePixel(t, static_cast<uint16_t>(p), 64), p);
}

TEST(ShadePixel, LooksUpRedWithTheTopGreenBitAndBlueAtTwice) {
  ShadeTable t{};
  // Row 5 runs backwards, so each index gives its own value, and the other rows stay 0, so a wrong
  // level shows up too.
  for (int i = 0; i < 64; ++i) t[5][i] = static_cast<uint8_t>(63 - i);
  // red 0b10000, green 0b100000 (top bit set), blue 3
  const uint16_t p = static_cast<uint16_t>((16 << 11) | (32 << 5) | 3);
  const uint16_t s = ShadePixel(t, p, 5);
  EXPECT_EQ(s >> 11, (63 - 33) >> 1);       // index p >> 10 = 33
  EXPECT_EQ((s >> 5) & 63, 63 - 32);
  // Blue 3 is looked up at index 6, which holds 57, and is halved to 28 to fit five bits.
  EXPECT_EQ(s & 31, (63 - 6) >> 1);
}

TEST(BlendPixel, EachChannelIsDestinationPlusFlooredShare) {
  const ShadeTable t = BuildShadeTable();
  uint32_t state = 12345;
  auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 8) & 0xFFFF; };
  for (int k = 0; k < 20000; ++k) {
    const uint16_t src = static_cast<uint16_t>(next()), dst = static_cast<uint16_t>(next());
    const int level = static_cast<int>(next() % 128), a = static_cast<int>(next() % 65);
    const uint16_t s = ShadePixel(t, src, level);
    const uint16_t got = BlendPixel(t, src, level, dst, a);
    const auto channel = [&](int shift, int mask) {
      const int sv = (s >> shift) & mask, dv = (dst >> shift) & mask;
      const int diff = (sv - dv) * a;
      // Integer division truncates towards zero, so negative differences are rounded down by hand:
      // -1 gives -((1 + 63) / 64) = -1, where -1 / 64 would give 0.
      const int floor_div = diff >= 0 ? diff / 64 : -((-diff + 63) / 64);
      return dv + floor_div;
    };
    ASSERT_EQ(got >> 11, channel(11, 31));
    ASSERT_EQ((got >> 5) & 63, channel(5, 63));
    ASSERT_EQ(got & 31, channel(0, 31));
    if (a == 0) {
      ASSERT_EQ(got, dst);
    }
    if (a == 64) {
      ASSERT_EQ(got, s);
    }
  }
}

}  // namespace
}  // namespace qel::pieces
