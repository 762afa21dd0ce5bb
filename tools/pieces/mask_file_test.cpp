/*
 * Exercises the parser, the writer, the decoders and the preview renderer on two kinds of mask: a
 * small cut with a fixed seed, and one opaque block built by hand. The damage cases patch a valid
 * file at positions that Locate and FindCode work out from its headers and codes. The hand-built
 * block has known cell positions, so the shading walk can be checked cell by cell. The rendering
 * tests start from the same two masks.
 */
#include "pieces/mask_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/endian.h"
#include "pieces/cutter.h"
#include "pieces/mask_codes.h"
#include "pieces/preview.h"

namespace qel::pieces {
namespace {

using Bytes = std::vector<uint8_t>;

// Two columns by two rows give the four pieces the tests below count on.
Bytes SmallCut() {
  CutOptions o;
  o.width = 64;
  o.height = 48;
  o.columns = 2;
  o.rows = 2;
  o.seed = 3;
  std::string error;
  Bytes file = CutMaskFile(o, &error);
  // An EXPECT is used because the fatal ASSERT macros can only stand in functions that return
  // void.
  EXPECT_FALSE(file.empty()) << error;
  return file;
}

// Where each piece's header, mask and shading bytes start in a valid file.
struct PieceAt {
  // All four are absolute file positions, and `end` is where the next piece's header begins.
  size_t header, mask, shading, end;
  uint32_t rows;
};
// Follows the sizes in the file without checking them, so it must be given a valid file, before
// any damage is done.
std::vector<PieceAt> Locate(const Bytes& file) {
  std::vector<PieceAt> out;
  size_t at = kMaskHeaderSize;
  const uint32_t n = LoadLE32(file.data() + 12);
  for (uint32_t i = 0; i < n; ++i) {
    PieceAt p;
    p.header = at;
    // Bottom at +12 minus top at +4 is the home height, which is also the number of row table
    // entries.
    p.rows = LoadLE32(file.data() + at + 12) - LoadLE32(file.data() + at + 4);
    p.mask = at + kPieceHeaderSize;
    p.shading = p.mask + LoadLE32(file.data() + at + 24);
    p.end = p.shading + LoadLE32(file.data() + at + 28);
    out.push_back(p);
    at = p.end;
  }
  return out;
}

// Position of the first code of piece 0 whose byte satisfies `want`,
// walking whole codes so a shade byte is never taken for a code.
size_t FindCode(const Bytes& file, const PieceAt& p, const std::function<bool(uint8_t)>& want) {
  const size_t codes = p.mask + p.rows * kRowEntrySize;
  size_t at = codes;
  while (at < p.shading) {
    const uint8_t c = file[at];
    if (want(c)) return at;
    // Opaque codes are one byte long; 0x00 and the codes from 0x80 up bring a second byte. In
    // 0x02, 0x00, 0x04, 0x81, 0x40 the walk stops at 0x02, 0x00 and 0x81.
    at += c >= 1 && c < 0x80 ? 1 : 2;
  }
  // 0 can stand for not found because the file header lies there, so no code has that position.
  return 0;
}

bool Parses(const Bytes& file, std::string* error = nullptr) {
  MaskFileContents contents;
  std::string ignored;
  return ParseMaskFile(file.data(), file.size(), &contents, error ? error : &ignored);
}

TEST(ParseMaskFile, ReadsWhatTheWriterWrote) {
  const Bytes file = SmallCut();
  MaskFileContents contents;
  std::string error;
  ASSERT_TRUE(ParseMaskFile(file.data(), file.size(), &contents, &error)) << error;
  EXPECT_EQ(contents.version, kMaskVersion7);
  EXPECT_EQ(contents.width, 64);
  EXPECT_EQ(contents.height, 48);
  ASSERT_EQ(contents.pieces.size(), 4u);
  // Byte equality also covers the fields that the contents do not hold: the largest shading size,
  // which the writer computes, and the reserved words, which it sets to 0.
  EXPECT_EQ(SerializeMaskFile(contents), file);
  size_t largest = 0;
  for (const PieceRecord& p : contents.pieces) {
    largest = std::max(largest, p.shading.size());
    EXPECT_EQ(ReadRowTable(p).size(), static_cast<size_t>(p.home.Height()));
  }
  EXPECT_EQ(LoadLE32(file.data() + 20), largest);
}

TEST(ParseMaskFile, RefusesEveryDamage) {
  const Bytes valid = SmallCut();
  // If the undamaged file were refused, every case below would pass for the wrong reason.
  ASSERT_TRUE(Parses(valid));
  const std::vector<PieceAt> at = Locate(valid);
  ASSERT_EQ(at.size(), 4u);
  const PieceAt& p0 = at[0];
  // Width, first column and code size are taken from the file so that the cases can go just one
  // past each limit.
  const uint32_t p0_width = LoadLE32(&valid[p0.header + 8]) - LoadLE32(&valid[p0.header]);
  const uint32_t p0_first = LoadLE16(&valid[p0.mask]);
  const uint32_t p0_code_size = static_cast<uint32_t>(p0.shading - p0.mask - p0.rows * kRowEntrySize);
  const uint32_t largest = LoadLE32(&valid[20]);
  struct Case {
    std::string name;
    std::function<void(Bytes&)> damage;
  };
  // Within a piece header +0 is left, +8 right, +16 the neighbours, +24 the mask size and +28 the
  // shading size. Most cases miss by one: right edge 65 in a mask 64 wide, neighbour 4 among
  // pieces 0 to 3, and a row span with first + count equal to width + 1. The truncations cut into
  // the last piece so that the earlier ones stay whole.
  const std::vector<Case> cases = {
      {"short header", [](Bytes& f) { f.resize(23); }},
      {"unknown version", [](Bytes& f) { StoreLE32(&f[0], 0x00010008); }},
      {"width 0", [](Bytes& f) { StoreLE32(&f[4], 0); }},
      {"negative height", [](Bytes& f) { StoreLE32(&f[8], 0xFFFFFFFF); }},
      {"256 pieces", [](Bytes& f) { StoreLE32(&f[12], 256); }},
      {"more pieces than stored", [](Bytes& f) { StoreLE32(&f[12], 5); }},
      {"largest block beyond the file", [](Bytes& f) { StoreLE32(&f[20], static_cast<uint32_t>(f.size() + 1)); }},
      {"home outside the mask", [&](Bytes& f) { StoreLE32(&f[p0.header + 8], 65); }},
      {"home left negative", [&](Bytes& f) { StoreLE32(&f[p0.header], 0xFFFFFFFF); }},
      {"empty home", [&](Bytes& f) { StoreLE32(&f[p0.header + 8], LoadLE32(&f[p0.header])); }},
      {"neighbour index N", [&](Bytes& f) { f[p0.header + 16] = 4; }},
      {"mask smaller than its row table",
       [&](Bytes& f) { StoreLE32(&f[p0.header + 24], p0.rows * kRowEntrySize - 1); }},
      {"mask beyond the file", [&](Bytes& f) { StoreLE32(&f[p0.header + 24], 0x7FFFFFFF); }},
      {"shading larger than the largest", [&](Bytes& f) { StoreLE32(&f[p0.header + 28], largest + 1); }},
      {"row span wider than home", [&](Bytes& f) { StoreLE16(&f[p0.mask + 2], static_cast<uint16_t>(p0_width - p0_first + 1)); }},
      {"row offset beyond the codes", [&](Bytes& f) { StoreLE32(&f[p0.mask + 4], p0_code_size + 1); }},
      {"edge coverage 0", [&](Bytes& f) { f[FindCode(f, p0, [](uint8_t c) { return c > 0x80; })] = 0x80; }},
      {"edge coverage 64", [&](Bytes& f) { f[FindCode(f, p0, [](uint8_t c) { return c > 0x80; })] = 0xC0; }},
      {"opaque run past the span", [&](Bytes& f) { f[FindCode(f, p0, [](uint8_t c) { return c >= 1 && c < 0x80; })] = 127; }},
      {"shading walk past the home rectangle",
       [&](Bytes& f) { std::fill(f.begin() + static_cast<ptrdiff_t>(p0.shading), f.begin() + static_cast<ptrdiff_t>(p0.end), 0xFF); }},
      {"short piece header", [&](Bytes& f) { f.resize(at[3].header + 20); }},
      {"short mask", [&](Bytes& f) { f.resize(at[3].mask + 10); }},
      {"short shading", [&](Bytes& f) { f.resize(at[3].end - 1); }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so damage does not add up from one to the next.
    Bytes damaged = valid;
    c.damage(damaged);
    std::string error;
    EXPECT_FALSE(Parses(damaged, &error)) << c.name;
  }
  // The shading walk damage above needs enough bytes to leave the piece.
  ASSERT_GT((p0.end - p0.shading) * 127, static_cast<size_t>(p0_width) * p0.rows);
}

TEST(ParseMaskFile, ReadsVersion6AndSkipsItsRecords) {
  MaskFileContents contents;
  const Bytes v7 = SmallCut();
  ASSERT_TRUE(ParseMaskFile(v7.data(), v7.size(), &contents, nullptr));
  contents.version = kMaskVersion6;
  contents.flags = 3;  // not written in version 6
  // Eight is the highest count the parser accepts, and it adds 8 * 20 = 160 bytes to the file.
  contents.legacy_records = 8;
  const Bytes v6 = SerializeMaskFile(contents);
  EXPECT_EQ(v6.size(), v7.size() + 8 * kLegacyRecordSize);
  MaskFileContents read;
  ASSERT_TRUE(ParseMaskFile(v6.data(), v6.size(), &read, nullptr));
  EXPECT_EQ(read.flags, 0u);
  EXPECT_EQ(read.legacy_records, 8u);
  ASSERT_EQ(read.pieces.size(), contents.pieces.size());
  // The last piece is compared because its bytes match only if the reader left the skipped records
  // at the right position.
  EXPECT_EQ(read.pieces[3].mask, contents.pieces[3].mask);

  Bytes nine = v6;
  // Word 5 at offset 16 is the record count here; 9 is over the limit.
  StoreLE32(&nine[16], 9);
  EXPECT_FALSE(Parses(nine));
  Bytes cut_short = v6;
  // Three of the eight announced records remain, so the skip itself runs out of bytes.
  cut_short.resize(kMaskHeaderSize + 3 * kLegacyRecordSize);
  EXPECT_FALSE(Parses(cut_short));
}

TEST(ParseMaskFile, IgnoresBytesAfterTheLastPiece) {
  Bytes file = SmallCut();
  file.push_back(0xAB);
  EXPECT_TRUE(Parses(file));
}

// A 4 x 3 piece, fully opaque, with a given shading block.
MaskFileContents OpaqueBlock(Bytes shading) {
  MaskFileContents c;
  c.width = 8;
  c.height = 6;
  PieceRecord p;
  // The rectangle is 6 - 2 = 4 wide and 4 - 1 = 3 high, so the shading walk has 12 cells.
  p.home = Rect{2, 1, 6, 4};
  p.neighbours.fill(kNoNeighbour);
  // The whole row table is laid down first so that the codes pushed in the loop land behind it.
  // The `first` fields keep this 0.
  p.mask.assign(3 * kRowEntrySize, 0);
  for (int y = 0; y < 3; ++y) {
    // Each row covers 4 pixels with the single code byte 4, so row y has its code at offset y. The
    // addresses are taken anew in each pass because push_back may move the vector.
    StoreLE16(&p.mask[y * kRowEntrySize + 2], 4);
    StoreLE32(&p.mask[y * kRowEntrySize + 4], static_cast<uint32_t>(y));
    p.mask.push_back(4);
  }
  p.shading = std::move(shading);
  c.pieces.push_back(std::move(p));
  return c;
}

TEST(ShadingWalk, SkipsCarryIntoTheNextRowAnd128DoesNothing) {
  // Level 10 on cell 0, skip 5 (from cell 1 to row 1, column 2), level 20,
  // a skip of 0, level 30.
  const Bytes file = SerializeMaskFile(OpaqueBlock({10, 128 + 5, 20, 128, 30}));
  MaskFileContents read;
  std::string error;
  ASSERT_TRUE(ParseMaskFile(file.data(), file.size(), &read, &error)) << error;
  std::vector<uint8_t> levels;
  ASSERT_TRUE(DecodeShadingLevels(read.pieces[0], &levels));
  const std::vector<uint8_t> want = {10, 64, 64, 64,  //
                                     64, 64, 20, 30,  //
                                     64, 64, 64, 64};
  EXPECT_EQ(levels, want);
}

TEST(ShadingWalk, MayEndAtTheLastCellButNotBeyond) {
  // Skipping 11 leaves room for one level on cell 11, the last. Skipping 12 ends just behind it,
  // which is allowed because nothing is written there, but a level after that has no cell, and a
  // skip of 13 is refused even with no level following.
  EXPECT_TRUE(Parses(SerializeMaskFile(OpaqueBlock({128 + 11, 5}))));
  EXPECT_TRUE(Parses(SerializeMaskFile(OpaqueBlock({128 + 12}))));
  EXPECT_FALSE(Parses(SerializeMaskFile(OpaqueBlock({128 + 12, 5}))));
  EXPECT_FALSE(Parses(SerializeMaskFile(OpaqueBlock({128 + 13}))));
}

TEST(RenderCut, ZoomedIsTheUnzoomedPictureDoubled) {
  MaskFileContents contents;
  const Bytes file = SmallCut();
  ASSERT_TRUE(ParseMaskFile(file.data(), file.size(), &contents, nullptr));
  const ShadeTable table = BuildShadeTable();
  PreviewLayout small{0, 3, 2, 2, 0x1234};
  PreviewLayout big{1, 6, 2, 4, 0x1234};
  Image565 one, two;
  ASSERT_TRUE(RenderCut(contents, table, small, &one));
  ASSERT_TRUE(RenderCut(contents, table, big, &two));
  // The sizes are compared before the pixels because the loops index both pictures by them.
  ASSERT_EQ(two.width, 2 * one.width);
  ASSERT_EQ(two.height, 2 * one.height);
  for (int32_t y = 0; y < two.height; ++y) {
    for (int32_t x = 0; x < two.width; ++x) {
      // Halving both coordinates finds the source pixel, so (5, 3) in the large picture must equal
      // (2, 1) in the small one.
      ASSERT_EQ(two.pixels[static_cast<size_t>(y) * two.width + x],
                one.pixels[static_cast<size_t>(y / 2) * one.width + x / 2])
          << x << " " << y;
    }
  }
}

TEST(RenderCut, BakesTheReliefIntoOpaqueCellsOnly) {
  // One opaque cell shaded to level 0 turns darker; its neighbours keep the
  // flat colour.
  const MaskFileContents c = OpaqueBlock({128 + 5, 0});
  const ShadeTable table = BuildShadeTable();
  Image565 image;
  ASSERT_TRUE(RenderCut(c, table, PreviewLayout{}, &image));
  const uint16_t flat = PieceColour(0);
  EXPECT_EQ(image.pixels[2 * 8 + 2], flat);                        // cell 4 -> (2, 2)
  EXPECT_EQ(image.pixels[2 * 8 + 3], ShadePixel(table, flat, 0));  // cell 5 -> (3, 2)
  // Without this the line above would also pass for a picture with no relief, had level 0 left the
  // colour unchanged.
  EXPECT_NE(ShadePixel(table, flat, 0), flat);
}

}  // namespace
}  // namespace qel::pieces
