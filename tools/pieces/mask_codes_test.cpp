/*
 * Tests the row encoder and decoder against code bytes written out by hand and then against each
 * other. The fixed cases settle the byte format and the splitting of long runs, and the refusal
 * cases hand the decoder codes that are cut off or do not fit. The last test sends pseudo-random
 * rows through both directions and expects the same cells back.
 */
#include "pieces/mask_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::pieces {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encode(const Bytes& coverage, const Bytes& shade) {
  // The encoder is given no buffer size, so the buffer starts at the worst case for the row and is
  // trimmed to the returned end pointer.
  Bytes out(MaxEncodedRowBytes(coverage.size()));
  uint8_t* end = EncodeCoverageRow(out.data(), coverage.data(), shade.data(), coverage.size());
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

Bytes Repeat(size_t n, uint8_t value) { return Bytes(n, value); }

struct EncodeCase {
  std::string name;
  Bytes coverage;
  Bytes shade;
  Bytes codes;
};

TEST(EncodeCoverageRow, WritesTheRunLengthCodes) {
  // In the mixed row two transparent cells give 0, 2, two opaque ones give 2, coverage 32 gives
  // 0x80 + 32 = 0xA0 followed by its shade 130, and the last cell gives 0, 1. Shades of opaque
  // cells are not stored, which is why the 9s after the first vanish in the case before it.
  const std::vector<EncodeCase> cases = {
      {"opaque 300 splits at 127", Repeat(300, 64), Repeat(300, 0), {127, 127, 46}},
      {"transparent 300 splits at 255", Repeat(300, 0), Repeat(300, 0), {0, 255, 0, 45}},
      {"opaque 127 is one code", Repeat(127, 65), Repeat(127, 0), {127}},
      {"edge pixels carry coverage and shade", {1, 63}, {200, 7}, {0x81, 200, 0xBF, 7}},
      {"64 and above are both opaque", {63, 64, 65, 200}, {9, 9, 9, 9}, {0xBF, 9, 3}},
      {"mixed row", {0, 0, 64, 64, 32, 0}, {0, 0, 0, 0, 130, 0}, {0, 2, 2, 0xA0, 130, 0, 1}},
      {"empty row", {}, {}, {}},
  };
  for (const EncodeCase& c : cases) {
    EXPECT_EQ(Encode(c.coverage, c.shade), c.codes) << c.name;
  }
}

TEST(EncodeCoverageRow, ReportsExactlyTheCellsOfCoverage64) {
  // Cell 1 is opaque at 65 but must not be reported, since the callback hears of exactly 64. The
  // reported shades come from the input row although the codes drop them.
  const Bytes coverage = {64, 65, 64, 0, 64, 10};
  const Bytes shade = {11, 12, 13, 14, 15, 16};
  std::vector<std::pair<size_t, uint8_t>> seen;
  Bytes out(MaxEncodedRowBytes(coverage.size()));
  EncodeCoverageRow(out.data(), coverage.data(), shade.data(), coverage.size(),
                    [&](size_t i, uint8_t s) { seen.emplace_back(i, s); });
  const std::vector<std::pair<size_t, uint8_t>> want = {{0, 11}, {2, 13}, {4, 15}};
  EXPECT_EQ(seen, want);
}

TEST(DecodeCoverageRow, ReadsTheExampleRow) {
  // first 3: two opaque, four transparent, one edge pixel at 1/64, level 32.
  const Bytes codes = {0x02, 0x00, 0x04, 0x81, 0x40};
  Bytes coverage(7), shade(7);
  size_t used = 0;
  ASSERT_TRUE(DecodeCoverageRow(codes.data(), codes.size(), 7, coverage.data(), shade.data(), &used));
  EXPECT_EQ(used, codes.size());
  EXPECT_EQ(coverage, (Bytes{64, 64, 0, 0, 0, 0, 1}));
  // The level sits in the upper seven bits of the shade byte: 0x40 is 64, and 64 >> 1 is 32.
  EXPECT_EQ(shade[6] >> 1, 32);
}

TEST(DecodeCoverageRow, RefusesCodesThatDoNotFitTheSpan) {
  struct Case {
    std::string name;
    Bytes codes;
    size_t count;
  };
  // The edge coverage cases span a single cell and carry their shade byte, so the coverage is all
  // that can be refused: 0xC0 - 0x80 is 64, one above the highest edge value.
  const std::vector<Case> cases = {
      {"opaque run past the span", {0x05}, 4},
      {"transparent run past the span", {0x00, 0x05}, 4},
      {"codes end before the span", {0x02}, 4},
      {"transparent count missing", {0x02, 0x00}, 4},
      {"edge shade missing", {0x03, 0x81}, 4},
      {"edge coverage 0", {0x80, 0x10}, 1},
      {"edge coverage 64", {0xC0, 0x10}, 1},
      {"edge coverage 127", {0xFF, 0x10}, 1},
  };
  for (const Case& c : cases) {
    Bytes coverage(c.count), shade(c.count);
    EXPECT_FALSE(DecodeCoverageRow(c.codes.data(), c.codes.size(), c.count, coverage.data(), shade.data()))
        << c.name;
  }
}

TEST(EncodeCoverageRow, RoundTripsThroughTheDecoder) {
  uint32_t state = 99;
  auto next = [&] { return state = state * 1664525u + 1013904223u, state >> 16; };
  for (int trial = 0; trial < 300; ++trial) {
    const size_t length = next() % 700;
    Bytes coverage(length), shade(length);
    uint8_t run_value = 0;
    for (size_t i = 0; i < length; ++i) {
      // Long runs of each kind, so the splits at 127 and 255 come up.
      if (next() % 40 == 0) {
        const uint32_t kind = next() % 3;
        run_value = kind == 0 ? 0 : kind == 1 ? 64 : static_cast<uint8_t>(1 + next() % 63);
      }
      // `run_value` only marks the kind of run; inside an edge run each cell draws a fresh
      // coverage.
      coverage[i] = run_value >= 1 && run_value <= 63 ? static_cast<uint8_t>(1 + next() % 63) : run_value;
      // Shade stays 0 off the edges because the codes do not carry it there, and the comparison at
      // the end would fail otherwise.
      shade[i] = coverage[i] >= 1 && coverage[i] <= 63 ? static_cast<uint8_t>(next()) : 0;
    }
    const Bytes codes = Encode(coverage, shade);
    ASSERT_LE(codes.size(), MaxEncodedRowBytes(length));
    Bytes got_coverage(length), got_shade(length);
    size_t used = 0;
    ASSERT_TRUE(DecodeCoverageRow(codes.data(), codes.size(), length, got_coverage.data(), got_shade.data(), &used));
    EXPECT_EQ(used, codes.size());
    EXPECT_EQ(got_coverage, coverage);
    EXPECT_EQ(got_shade, shade);
  }
}

}  // namespace
}  // namespace qel::pieces
