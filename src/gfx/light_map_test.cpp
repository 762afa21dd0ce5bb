/*
 * Checks loading, shading and blending of LightMap against tables built in memory, so the expected
 * pixels follow from a simple rule rather than from a shipped file. A rule becomes file bytes, the
 * bytes go through a memory stream into a map, and the tests compare its RGB565 results. Shading
 * is checked on chosen pixels, while blending is compared with a separate per-channel calculation
 * over pseudo-random input.
 */
#include "gfx/light_map.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "base/endian.h"
#include "storage/test_streams.h"

namespace qel {
namespace {

using Bytes = std::vector<uint8_t>;

// A light-map file whose table is given by rule.
Bytes LightMapFile(const std::function<uint8_t(int32_t level, int32_t i)>& entry,
                   uint32_t version = kLightMapVersion, size_t size = kLightMapFileSize) {
  // The buffer starts at full size even for a short file, because the loop fills the whole table,
  // which ends at 16396 + 128 * 64 = 24588. The final resize then cuts the file or keeps its extra
  // zero bytes.
  Bytes file(std::max(size, kLightMapFileSize), 0);
  StoreLE32(file.data(), version);
  for (int32_t level = 0; level < kLightLevels; ++level)
    for (int32_t i = 0; i < 64; ++i) file[kLightMapTableOffset + level * 64 + i] = entry(level, i);
  file.resize(size);
  return file;
}

RefPtr<LightMap> Loaded(const Bytes& file) {
  RefPtr<LightMap> map = MakeRef<LightMap>();
  EXPECT_TRUE(map->Load(MakeRef<testing::MemoryStream>(file)));
  return map;
}

// Nothing is masked: red and blue must be 0..31 and green 0..63, or a value spills into its
// neighbour.
constexpr uint16_t Rgb(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

TEST(LightMapLoadTest, AcceptsExactlyTheFullTableOfItsVersion) {
  const auto identity = [](int32_t, int32_t i) { return static_cast<uint8_t>(i); };
  struct Case {
    const char* name;
    Bytes file;
    bool loads;
  };
  const Case cases[] = {
      {"exact size", LightMapFile(identity), true},
      {"longer file", LightMapFile(identity, kLightMapVersion, kLightMapFileSize + 100), true},
      {"one byte short", LightMapFile(identity, kLightMapVersion, kLightMapFileSize - 1), false},
      {"empty", {}, false},
      {"next version", LightMapFile(identity, 0x00010002), false},
  };
  for (const Case& c : cases) {
    RefPtr<LightMap> map = MakeRef<LightMap>();
    RefPtr<testing::MemoryStream> stream = MakeRef<testing::MemoryStream>(c.file);
    EXPECT_EQ(map->Load(stream), c.loads) << c.name;
    // Load takes its reference by value, so a count of 1 means only the test's own is left, after
    // refusals as well.
    EXPECT_EQ(stream->RefCount(), 1) << c.name << ": the stream is released";
  }
  EXPECT_FALSE(MakeRef<LightMap>()->Load(nullptr));
}

TEST(LightMapLoadTest, AFailedLoadKeepsTheTableInUse) {
  RefPtr<LightMap> map =
      Loaded(LightMapFile([](int32_t, int32_t i) { return static_cast<uint8_t>(i); }));
  const uint16_t p = Rgb(17, 40, 9);
  ASSERT_EQ(map->Shade(p, 3), p);
  // All but the last byte arrive, level 3's zero row included; copying them straight into the map
  // would turn the pixel black.
  EXPECT_FALSE(map->Load(MakeRef<testing::MemoryStream>(LightMapFile(
      [](int32_t, int32_t) { return uint8_t{0}; }, kLightMapVersion, kLightMapFileSize - 1))));
  EXPECT_EQ(map->Shade(p, 3), p);
}

TEST(LightMapShadeTest, LooksUpEachChannelWhereTheTableSays) {
  // Odd entries are 0: red comes out 0 exactly when the top green bit makes
  // its 6-bit index odd; blue, looked up at twice its value, never does.
  RefPtr<LightMap> map = Loaded(LightMapFile([](int32_t level, int32_t i) {
    return static_cast<uint8_t>(level == 7 ? (i % 2 ? 0 : i) : 63 - i);
  }));
  EXPECT_EQ(map->Shade(Rgb(21, 0x1F, 13), 7), Rgb(21, 0, 13));  // green 31 is odd
  EXPECT_EQ(map->Shade(Rgb(21, 0x20, 13), 7), Rgb(0, 0x20, 13));
  EXPECT_EQ(map->Shade(Rgb(21, 0x2A, 13), 7), Rgb(0, 0x2A, 13));
  // Another row inverts every channel, the 5-bit ones through their top bits.
  EXPECT_EQ(map->Shade(Rgb(21, 0x2A, 13), 8), Rgb(31 - 21, 63 - 0x2A, 31 - 13));
  EXPECT_EQ(map->Shade(Rgb(0, 0, 0), 8), Rgb(31, 63, 31));
  // Levels outside the table are its nearest row.
  EXPECT_EQ(map->Shade(Rgb(3, 4, 5), 500), map->Shade(Rgb(3, 4, 5), 127));
  EXPECT_EQ(map->Shade(Rgb(3, 4, 5), -1), map->Shade(Rgb(3, 4, 5), 0));
}

TEST(LightMapBlendTest, EachChannelMovesTheFlooredShareTowardsTheShadedSource) {
  // The cap at 63 keeps entries within six bits: at level 127, entry 63 would otherwise be 125 and
  // overflow green into red.
  RefPtr<LightMap> map = Loaded(LightMapFile(
      [](int32_t level, int32_t i) { return static_cast<uint8_t>(std::min(63, i * level / 64)); }));
  // C++ division truncates towards zero, so negative values are rounded up in size first: -31 / 64
  // gives -((31 + 63) / 64) = -1, not 0.
  const auto floor_div = [](int32_t v, int32_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); };
  // The fixed seed repeats the same cases on every run, so a failure can be reproduced.
  std::mt19937 random(5);
  for (int n = 0; n < 20000; ++n) {
    const uint16_t src = static_cast<uint16_t>(random());
    const uint16_t dst = static_cast<uint16_t>(random());
    const int32_t level = static_cast<int32_t>(random() % 128);
    // Modulo 65 includes both ends, 0 and 64.
    const int32_t a = static_cast<int32_t>(random() % 65);
    const uint16_t s = map->Shade(src, level);
    const auto channel = [&](int32_t sv, int32_t dv) { return dv + floor_div((sv - dv) * a, 64); };
    const uint16_t want = Rgb(channel(s >> 11, dst >> 11), channel((s >> 5) & 63, (dst >> 5) & 63),
                              channel(s & 31, dst & 31));
    ASSERT_EQ(map->Blend(src, level, dst, a), want)
        << src << " " << dst << " " << level << " " << a;
  }
  EXPECT_EQ(map->Blend(Rgb(31, 63, 31), 90, Rgb(1, 2, 3), 0), Rgb(1, 2, 3));
  EXPECT_EQ(map->Blend(Rgb(31, 63, 31), 90, Rgb(1, 2, 3), 64), map->Shade(Rgb(31, 63, 31), 90));
  // Rounding is towards minus infinity when the source is darker.
  EXPECT_EQ(map->Blend(Rgb(0, 0, 0), 64, Rgb(31, 63, 31), 1), Rgb(30, 62, 30));
}

}  // namespace
}  // namespace qel
