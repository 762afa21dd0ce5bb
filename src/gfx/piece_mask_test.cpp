/*
 * Checks mask ownership first and the row codec second. The ownership tests build masks over one
 * block through BlockMask and follow the raw addresses through Free, Swap and moves. The codec
 * tests compare the encoder with handwritten bytes, feed the reader broken rows, and finally send
 * seeded random rows through both.
 */
#include "gfx/piece_mask.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace qel {
namespace {

using Bytes = std::vector<uint8_t>;

// A mask over one block that holds its row table and then its codes, the
// way the loader makes them.
PieceMask BlockMask(uint32_t rows, uint32_t code_bytes) {
  // Sizes the block in 8-byte entries, with the codes rounded up: 3 rows and 20 code bytes take 3
  // + 27 / 8 = 6 entries, leaving 24 bytes for the codes.
  auto* block = new MaskRow[rows + (code_bytes + 7) / 8];
  PieceMask mask;
  mask.Set(block, rows, true, reinterpret_cast<uint8_t*>(block + rows), code_bytes, false);
  return mask;
}

TEST(PieceMaskTest, FreeDeletesWhatIsOwnedAndKeepsTheSizes) {
  PieceMask mask = BlockMask(3, 20);
  mask.Free();  // one block, freed once (the sanitizer build sees a second free)
  EXPECT_EQ(mask.rows, nullptr);
  EXPECT_EQ(mask.codes, nullptr);
  EXPECT_EQ(mask.rowCount, 3u);
  EXPECT_EQ(mask.codeSize, 20u);
  mask.Free();  // nothing left to free

  // Separately owned buffers are both freed, borrowed ones never.
  MaskRow borrowed_rows[2];
  uint8_t borrowed_codes[4];
  PieceMask both;
  both.Set(new MaskRow[2], 2, true, new uint8_t[4], 4, true);
  both.Free();
  PieceMask neither;
  neither.Set(borrowed_rows, 2, false, borrowed_codes, 4, false);
  neither.Free();
  EXPECT_EQ(neither.rows, nullptr);
}

TEST(PieceMaskTest, SwapAndMoveExchangeAllSixFields) {
  PieceMask a = BlockMask(2, 9);
  MaskRow* a_rows = a.rows;
  uint8_t* a_codes = a.codes;
  PieceMask b;
  uint8_t codes[3] = {};
  b.Set(nullptr, 0, false, codes, 3, false);
  a.Swap(b);
  EXPECT_EQ(b.rows, a_rows);
  EXPECT_EQ(b.rowCount, 2u);
  EXPECT_EQ(b.codes, a_codes);
  EXPECT_EQ(b.codeSize, 9u);
  EXPECT_EQ(b.ownsRows, 1);
  EXPECT_EQ(b.ownsCodes, 0);
  EXPECT_EQ(a.codes, codes);
  EXPECT_EQ(a.codeSize, 3u);
  EXPECT_EQ(a.ownsRows, 0);

  PieceMask moved(std::move(b));
  EXPECT_EQ(moved.rows, a_rows);
  // The move constructor swaps with a mask still at its defaults, so b is left null and owning
  // nothing.
  EXPECT_EQ(b.rows, nullptr);
  PieceMask assigned = BlockMask(1, 1);
  assigned = std::move(moved);  // frees its own block first
  EXPECT_EQ(assigned.rows, a_rows);
}

TEST(EncodeMaskCodesTest, WritesTheRunLengthCodes) {
  struct Case {
    const char* name;
    Bytes coverage;
    Bytes want;
  };
  const auto cells = [](size_t n, uint8_t v) { return Bytes(n, v); };
  const auto join = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // The shade is 11 throughout, so each 11 wanted here follows an edge code. In the mixed row 64,
  // 65 and 200 merge into one run of 3, and coverage 63 becomes 0x80 + 63 = 0xBF. 300 cells split
  // as 127 + 127 + 46 when opaque and 255 + 45 when transparent.
  const Case cases[] = {
      {"mixed", {0, 0, 64, 65, 200, 1, 63, 0}, {0, 2, 3, 0x81, 11, 0xBF, 11, 0, 1}},
      {"opaque 300", cells(300, 64), {127, 127, 46}},
      {"opaque 127", cells(127, 65), {127}},
      {"transparent 300", cells(300, 0), {0, 255, 0, 45}},
      {"transparent 255", cells(255, 0), {0, 255}},
      {"opaque then edge", join({cells(128, 64), {32}}), {127, 1, 0xA0, 11}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    const Bytes shade(c.coverage.size(), 11);
    // The spare byte keeps data() pointing at real storage when there are no cells.
    Bytes out(MaxMaskRowBytes(c.coverage.size()) + 1, 0xEE);
    std::vector<size_t> full;
    uint8_t* end = EncodeMaskCodes(out.data(), c.coverage.data(), shade.data(), c.coverage.size(),
                                   [&](size_t i, uint8_t) { full.push_back(i); });
    out.resize(static_cast<size_t>(end - out.data()));
    EXPECT_EQ(out, c.want) << c.name;
    for (size_t i : full) EXPECT_EQ(c.coverage[i], 64) << c.name << ": only exactly 64 is reported";
  }
}

TEST(ReadMaskRowTest, RefusesCodesThatDoNotCoverTheSpanExactly) {
  struct Case {
    const char* name;
    Bytes codes;
    size_t count;
  };
  // The edge cases open with three opaque pixels, so the bad code falls on the fourth and last
  // one. 0xC0 - 0x80 = 64 is refused because full coverage is written as an opaque run.
  const Case cases[] = {
      {"ends early", {3}, 4},
      {"opaque run past the span", {5}, 4},
      {"transparent run past the span", {0, 5}, 4},
      {"count byte missing", {2, 0}, 4},
      {"shade byte missing", {3, 0x81}, 4},
      {"edge coverage 0", {3, 0x80, 1}, 4},
      {"edge coverage 64", {3, 0xC0, 1}, 4},
  };
  for (const Case& c : cases) {
    uint8_t coverage[8], shade[8];
    EXPECT_FALSE(ReadMaskRow(c.codes.data(), c.codes.size(), c.count, 64, coverage, shade))
        << c.name;
    EXPECT_FALSE(ReadMaskRow(c.codes.data(), c.codes.size(), c.count, 64, nullptr, nullptr))
        << c.name;
  }
  // The example row: copy two, leave four, blend one at coverage 1.
  const Bytes row = {0x02, 0x00, 0x04, 0x81, 0x40, 0x99};
  uint8_t coverage[7], shade[7];
  size_t used = 0;
  ASSERT_TRUE(ReadMaskRow(row.data(), row.size(), 7, 65, coverage, shade, &used));
  // 2 + 4 + 1 pixels take 1 + 2 + 2 bytes; the loop stops at pixel 7, so the trailing 0x99 is not
  // read.
  EXPECT_EQ(used, 5u);
  EXPECT_EQ(Bytes(coverage, coverage + 7), (Bytes{65, 65, 0, 0, 0, 0, 1}));
  EXPECT_EQ(shade[6], 0x40);
}

TEST(ReadMaskRowTest, ReadsBackWhatTheEncoderWrote) {
  std::mt19937 random(3);
  for (int n = 0; n < 300; ++n) {
    const size_t length = random() % 700;
    Bytes coverage(length), shade(length);
    for (size_t i = 0; i < length; ++i) {
      // Long runs of each kind, so that splitting is exercised.
      const uint32_t kind = (i / (1 + random() % 300)) % 3;
      // Opaque cells are exactly 64 here because a run stores only its length: 65 or 200 would
      // read back as 64 and fail the comparison.
      coverage[i] = kind == 0 ? 0 : kind == 1 ? 64 : static_cast<uint8_t>(1 + random() % 63);
      // Only edge codes carry a shade byte, and the reader writes 0 elsewhere, so other cells must
      // start at 0.
      shade[i] = coverage[i] > 0 && coverage[i] < 64 ? static_cast<uint8_t>(random()) : 0;
    }
    Bytes codes(MaxMaskRowBytes(length));
    // The encoder runs while the new size is worked out, before resize shrinks the vector to the
    // bytes written.
    codes.resize(static_cast<size_t>(EncodeMaskCodes(codes.data(), coverage.data(), shade.data(),
                                                     length, [](size_t, uint8_t) {}) -
                                     codes.data()));
    Bytes got_coverage(length), got_shade(length);
    size_t used = 0;
    ASSERT_TRUE(ReadMaskRow(codes.data(), codes.size(), length, 64, got_coverage.data(),
                            got_shade.data(), &used));
    EXPECT_EQ(used, codes.size());
    EXPECT_EQ(got_coverage, coverage);
    EXPECT_EQ(got_shade, shade);
  }
}

}  // namespace
}  // namespace qel
