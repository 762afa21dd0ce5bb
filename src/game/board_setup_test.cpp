// Board set-up from generated piece-mask files, the header probe, the
// shading walk and the mask-row operations of the joins.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/endian.h"
#include "game/board.h"
#include "game/board_test_support.h"
#include "gfx/light_map.h"
#include "gfx/raster_test_support.h"
#include "pieces/cutter.h"
#include "pieces/light_table.h"
#include "pieces/mask_file.h"
#include "storage/test_streams.h"

namespace qel {
namespace {

using Bytes = std::vector<uint8_t>;
using qel::testing::At;
using qel::testing::MakeRgb;
using qel::testing::MemoryStream;
using qel::testing::Noise;

// Sizes are in pixels and come before the column and row counts. Callers that leave out seed and
// flags get seed 3 and no flag bits, so a test about flags must pass the seed as well.
Bytes Cut(int32_t w, int32_t h, int32_t columns, int32_t rows, uint64_t seed = 3,
          uint32_t flags = 0) {
  return qel::testing::CutPuzzle(w, h, columns, rows, seed, flags);
}

// Built on first use and then shared between tests, hence the const reference: a test that damages
// the file works on its own copy. A 64 x 48 mask in a 2 x 2 cut gives four pieces.
const Bytes& SmallCut() {
  static const Bytes file = Cut(64, 48, 2, 2);
  return file;
}

// A failed load marks the test as failed but does not stop it, because a function that returns a
// value cannot use ASSERT.
RefPtr<LightMap> LightMapOf(const Bytes& file) {
  RefPtr<LightMap> map = MakeRef<LightMap>();
  EXPECT_TRUE(map->Load(MakeRef<MemoryStream>(file)));
  return map;
}

// The light map the game ships.
LightMap& GameLightMap() {
  static RefPtr<LightMap> map = LightMapOf(pieces::BuildLightMapFile());
  return *map;
}

// A light map that paints every channel with the level itself (levels
// 0..63), so a shaded pixel shows which level it got.
LightMap& TellTaleLightMap() {
  static RefPtr<LightMap> map = [] {
    Bytes file(kLightMapFileSize, 0);
    StoreLE32(file.data(), kLightMapVersion);
    // The table holds one row of 64 entries for each light level, and a row gets the same value
    // throughout. Values wrap at 64, so level 64 looks like level 0 and the trick tells levels
    // apart only below 64.
    for (int32_t level = 0; level < kLightLevels; ++level)
      for (int32_t i = 0; i < 64; ++i)
        file[kLightMapTableOffset + level * 64 + i] = static_cast<uint8_t>(level & 63);
    return LightMapOf(file);
  }();
  return *map;
}

// The colour a 0x1234 pixel takes at this level. ShadingBoard and the seam tests fill their pixels
// with 0x1234, so the expected values start from the same colour.
uint16_t TellTale(int32_t level) { return TellTaleLightMap().Shade(0x1234, level); }

RefPtr<Bitmap> Photo(int32_t w, int32_t h) {
  return MakeRgb(w, h, [](int32_t x, int32_t y) { return Noise(x, y, 9); });
}

// The picture is a temporary that the caller never sees. Tests that look at pixels after the start
// have to call Start themselves and hold their own reference.
bool StartBoard(Board& board, const Bytes& file, int32_t w, int32_t h) {
  return board.Start(Photo(w, h), MakeRef<MemoryStream>(file));
}

// One piece's coverage over its home rectangle, read from its loaded mask.
Bytes CoverageOf(const Piece& piece) {
  const int32_t w = piece.home.Width();
  // Zero-filled because a row stores just its span: pixels left of r.first or past the span are
  // never written and must count as uncovered. The shade values are decoded along the way and
  // dropped.
  Bytes coverage(static_cast<size_t>(w * piece.home.Height()), 0), shade(coverage.size());
  for (uint32_t y = 0; y < piece.mask.rowCount; ++y) {
    const MaskRow& r = piece.mask.rows[y];
    const size_t at = static_cast<size_t>(y) * w + r.first;
    // Codes carry no end mark, so the reader is given the bytes left from this row's offset to the
    // end of the codes as its limit, and r.count as the number of pixels to produce.
    EXPECT_TRUE(ReadMaskRow(piece.mask.codes + r.offset, piece.mask.codeSize - r.offset, r.count,
                            64, coverage.data() + at, shade.data() + at));
  }
  return coverage;
}

TEST(BoardTest, StartsEmpty) {
  Board board(&GameLightMap());
  EXPECT_EQ(board.picture, nullptr);
  EXPECT_EQ(board.width, 0);
  EXPECT_TRUE(board.pieces.empty() && board.looseGroups.empty() && board.fixedGroups.empty());
  EXPECT_EQ(board.lightMap, &GameLightMap());
  EXPECT_EQ(board.zoom, 0u);
  EXPECT_EQ(board.maskFlags, 0u);
  EXPECT_EQ(board.snapDistance, 10);
  EXPECT_TRUE(board.rowBuffer.empty());
  EXPECT_EQ(board.seams.age, 100);
  EXPECT_EQ(board.seams.bounds, (Rect{0, 0, 100000, 100000}));
  // At least, not exactly: a vector may reserve more than was asked for.
  EXPECT_GE(board.seams.points.capacity(), 1024u);
}

TEST(BoardStartTest, LoadsEveryPieceAsTheCutterWroteIt) {
  const Bytes file =
      Cut(96, 64, 3, 2, 7, MaskFile::kFlagFullResolution | MaskFile::kFlagNotForCustom);
  // The file is parsed a second time by the cutter's own reader, which supplies the expected
  // values for the board's loader.
  pieces::MaskFileContents contents;
  std::string error;
  ASSERT_TRUE(pieces::ParseMaskFile(file.data(), file.size(), &contents, &error)) << error;

  Board board(&GameLightMap());
  RefPtr<Bitmap> picture = Photo(96, 64);
  // Start bakes the relief into the very bitmap it is given, so the unshaded pixels must be copied
  // before the call.
  const RefPtr<Bitmap> original = MakeRef<Bitmap>(*picture);
  RefPtr<MemoryStream> stream = MakeRef<MemoryStream>(file);
  ASSERT_TRUE(board.Start(picture, stream));
  // One reference is left, the test's own: the board does not hold on to the mask stream once
  // loading is done.
  EXPECT_EQ(stream->RefCount(), 1);
  EXPECT_EQ(board.picture, picture);
  EXPECT_EQ(board.width, 96);
  EXPECT_EQ(board.height, 64);
  EXPECT_EQ(board.zoom, 0u);
  EXPECT_EQ(board.seams.scaleShift, 0);
  EXPECT_EQ(board.maskFlags, 3u);
  EXPECT_EQ(board.rowBuffer.size(), 2u * 96);
  EXPECT_TRUE(board.fixedGroups.empty());
  ASSERT_EQ(board.pieces.size(), 6u);
  ASSERT_EQ(board.looseGroups.size(), 6u);

  // One expected level per picture pixel, neutral until a piece says otherwise. Home rectangles
  // can overlap, so the loop below copies just the levels that are not neutral; copying the
  // neutral ones too would wipe out what an earlier piece put there.
  std::vector<uint8_t> levels_at(static_cast<size_t>(96 * 64), kNeutralLightLevel);
  for (uint32_t i = 0; i < 6; ++i) {
    const Piece& p = board.pieces[i];
    const pieces::PieceRecord& rec = contents.pieces[i];
    EXPECT_EQ(board.looseGroups[i], &p) << "file order";
    // On a fresh board each piece leads a group of its own, so the group number equals the piece
    // index. LoadState refuses a board where this no longer holds.
    EXPECT_EQ(p.group, i);
    EXPECT_EQ(p.home, rec.home);
    EXPECT_EQ(p.x, rec.home.left);
    EXPECT_EQ(p.y, rec.home.top);
    EXPECT_EQ(p.fixed, 0);
    EXPECT_EQ(p.neighbours, rec.neighbours);
    ASSERT_EQ(p.mask.rowCount, static_cast<uint32_t>(rec.home.Height()));
    // Row table and codes share one block, with the codes right behind the last row. The rows own
    // that block and the codes merely point into it, so releasing both would free the same memory
    // twice.
    EXPECT_EQ(p.mask.ownsRows, 1);
    EXPECT_EQ(p.mask.ownsCodes, 0);
    EXPECT_EQ(p.mask.codes, reinterpret_cast<uint8_t*>(p.mask.rows + p.mask.rowCount));
    // Row table and codes are the file's bytes.
    ASSERT_EQ(size_t{p.mask.rowCount} * 8 + p.mask.codeSize, rec.mask.size());
    // Compared as raw memory, which works only while MaskRow keeps the 8-byte layout and byte
    // order of the file.
    EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(p.mask.rows),
                    reinterpret_cast<const uint8_t*>(p.mask.rows) + rec.mask.size()),
              rec.mask);
    std::vector<uint8_t> levels;
    ASSERT_TRUE(pieces::DecodeShadingLevels(rec, &levels));
    for (int32_t y = 0; y < rec.home.Height(); ++y)
      for (int32_t x = 0; x < rec.home.Width(); ++x)
        if (levels[static_cast<size_t>(y * rec.home.Width() + x)] != kNeutralLightLevel)
          levels_at[static_cast<size_t>((rec.home.top + y) * 96 + rec.home.left + x)] =
              levels[static_cast<size_t>(y * rec.home.Width() + x)];
  }
  // The relief is baked in exactly where the shading blocks say.
  int32_t shaded = 0;
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 96; ++x) {
      const uint8_t level = levels_at[static_cast<size_t>(y * 96 + x)];
      const uint16_t want = level == kNeutralLightLevel
                                ? At(*original, x, y)
                                : GameLightMap().Shade(At(*original, x, y), level);
      ASSERT_EQ(At(*picture, x, y), want) << x << "," << y;
      shaded += level != kNeutralLightLevel;
    }
  }
  // Keeps the loop above from passing on a cut without any relief, where it would merely compare
  // the picture with its copy.
  EXPECT_GT(shaded, 0);
}

TEST(BoardStartTest, LoadedMasksPartitionThePicture) {
  struct Case {
    int32_t w, h, columns, rows;
  };
  // The largest the resources use among them.
  for (const Case& c : {Case{64, 48, 2, 2}, Case{300, 300, 5, 5}, Case{480, 360, 12, 9}}) {
    Board board(&GameLightMap());
    ASSERT_TRUE(StartBoard(board, Cut(c.w, c.h, c.columns, c.rows, 5), c.w, c.h));
    // Coverage is counted in 64ths. Where a cut runs through a pixel the shares of the pieces have
    // to add up to 64 again, for example 20 from one and 44 from its neighbour; less would leave a
    // gap and more an overlap.
    std::vector<int32_t> sum(static_cast<size_t>(c.w * c.h), 0);
    for (const Piece& p : board.pieces) {
      const Bytes coverage = CoverageOf(p);
      for (int32_t y = 0; y < p.home.Height(); ++y)
        for (int32_t x = 0; x < p.home.Width(); ++x)
          sum[static_cast<size_t>((p.home.top + y) * c.w + p.home.left + x)] +=
              coverage[static_cast<size_t>(y * p.home.Width() + x)];
    }
    for (size_t i = 0; i < sum.size(); ++i)
      ASSERT_EQ(sum[i], 64) << c.w << "x" << c.h << " pixel " << i;
  }
}

TEST(BoardStartTest, ThePictureIsTheMaskSizeOrTwiceIt) {
  struct Case {
    int32_t w, h;
    bool loads;
    uint32_t zoom;
  };
  // Both sides must match at the same scale. 128 x 48 doubles the width alone, 127 x 96 and 128 x
  // 97 miss the double by one pixel, and 32 x 24 is half the mask; all are refused.
  const Case cases[] = {
      {64, 48, true, 0},  {128, 96, true, 1},  {128, 48, false, 0}, {64, 96, false, 0},
      {65, 48, false, 0}, {127, 96, false, 0}, {32, 24, false, 0},  {128, 97, false, 0},
  };
  for (const Case& c : cases) {
    Board board(&GameLightMap());
    EXPECT_EQ(StartBoard(board, SmallCut(), c.w, c.h), c.loads) << c.w << "x" << c.h;
    if (!c.loads) continue;
    EXPECT_EQ(board.zoom, c.zoom);
    EXPECT_EQ(board.seams.scaleShift, static_cast<int32_t>(c.zoom));
    EXPECT_EQ(board.rowBuffer.size(), 2u * c.w);
  }
}

TEST(BoardStartTest, ZoomModeShadesWholeBlocks) {
  Board plain(&GameLightMap()), zoomed(&GameLightMap());
  // Both pictures start in one flat colour, so a difference between pixels can come from the
  // shading alone. Pixel (5, 3) of the doubled picture must then equal pixel (2, 1) of the plain
  // one.
  RefPtr<Bitmap> flat = MakeRgb(64, 48, uint16_t{0x8410});
  RefPtr<Bitmap> twice = MakeRgb(128, 96, uint16_t{0x8410});
  ASSERT_TRUE(plain.Start(flat, MakeRef<MemoryStream>(SmallCut())));
  ASSERT_TRUE(zoomed.Start(twice, MakeRef<MemoryStream>(SmallCut())));
  for (int32_t y = 0; y < 96; ++y)
    for (int32_t x = 0; x < 128; ++x)
      ASSERT_EQ(At(*twice, x, y), At(*flat, x / 2, y / 2)) << x << "," << y;
}

TEST(BoardStartTest, RefusesWhatCannotStart) {
  Board board(&GameLightMap());
  EXPECT_FALSE(board.Start(nullptr, MakeRef<MemoryStream>(SmallCut())));
  EXPECT_FALSE(
      board.Start(MakeRef<Bitmap>(64, 48, PixelFormat::k8Bit), MakeRef<MemoryStream>(SmallCut())));
  RefPtr<Bitmap> picture = Photo(64, 48);
  EXPECT_FALSE(board.Start(picture, nullptr));
  // One reference is the test's and one the board's: Start has already taken the picture when it
  // fails on the null stream.
  EXPECT_EQ(picture->RefCount(), 2) << "the board keeps the picture it was given";
}

// Where each piece's header, mask and shading bytes start in a valid file.
struct PieceAt {
  // Byte offsets from the start of the file. `end` is one past the shading and so also the header
  // of the next piece; `rows` and `width` are the size of the home rectangle.
  size_t header, mask, shading, end;
  uint32_t rows, width;
};
std::vector<PieceAt> Locate(const Bytes& file) {
  std::vector<PieceAt> out;
  size_t at = MaskFile::kHeaderSize;
  // Follows the stored sizes from piece to piece without bounds checks, so it must be given a
  // valid file. The count is at byte 12 of the file header. A piece header starts with left, top,
  // right and bottom, and has the mask size at 24 and the shading size at 28.
  for (uint32_t i = 0; i < LoadLE32(&file[12]); ++i) {
    PieceAt p;
    p.header = at;
    p.rows = LoadLE32(&file[at + 12]) - LoadLE32(&file[at + 4]);
    p.width = LoadLE32(&file[at + 8]) - LoadLE32(&file[at]);
    p.mask = at + MaskFile::kPieceHeaderSize;
    p.shading = p.mask + LoadLE32(&file[at + 24]);
    p.end = p.shading + LoadLE32(&file[at + 28]);
    out.push_back(p);
    at = p.end;
  }
  return out;
}

// The first code of a piece that satisfies `want`, walking whole codes.
size_t FindCode(const Bytes& file, const PieceAt& p, const std::function<bool(uint8_t)>& want) {
  // Codes begin after the row table of 8 bytes per row. An opaque run, 1 to 0x7F, is a single
  // byte. A transparent run (0, then its length) and an edge pixel (0x80 plus coverage, then its
  // shade) take two. Stepping by whole codes keeps a length or shade byte from being mistaken for
  // a code.
  for (size_t at = p.mask + p.rows * 8; at < p.shading;
       at += file[at] >= 1 && file[at] < 0x80 ? 1 : 2) {
    if (want(file[at])) return at;
  }
  ADD_FAILURE() << "no such code";
  return 0;
}

TEST(BoardLoadMasksTest, RejectsADamagedFileWhole) {
  const Bytes& valid = SmallCut();
  const std::vector<PieceAt> at = Locate(valid);
  ASSERT_EQ(at.size(), 4u);
  // Damage goes into the last piece, after three pieces that would load.
  const PieceAt& p = at[3];
  // A row entry is the first column (16 bits), the pixel count (16 bits) and the offset into the
  // codes (32 bits). The span case sets the count to width - first + 1, one pixel past the right
  // edge.
  const uint32_t first = LoadLE16(&valid[p.mask]);
  const uint32_t code_size = static_cast<uint32_t>(p.shading - p.mask - p.rows * 8);
  const uint32_t largest = LoadLE32(&valid[20]);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  };
  // Each entry spoils one thing and leaves the rest valid, so a refusal points at the check for
  // it. The lambdas use offsets taken from the undamaged file, which fit because each case starts
  // from a fresh copy.
  const Case cases[] = {
      {"short header", [](Bytes& f) { f.resize(23); }},
      {"empty file", [](Bytes& f) { f.clear(); }},
      {"unknown version", [](Bytes& f) { StoreLE32(&f[0], 0x00010008); }},
      {"width 0", [](Bytes& f) { StoreLE32(&f[4], 0); }},
      {"256 pieces", [](Bytes& f) { StoreLE32(&f[12], 256); }},
      {"more pieces than stored", [](Bytes& f) { StoreLE32(&f[12], 5); }},
      {"largest block beyond the file",
       [](Bytes& f) { StoreLE32(&f[20], static_cast<uint32_t>(f.size() + 1)); }},
      {"home right outside the mask", [&](Bytes& f) { StoreLE32(&f[p.header + 8], 65); }},
      {"home bottom outside the mask", [&](Bytes& f) { StoreLE32(&f[p.header + 12], 49); }},
      {"home left negative", [&](Bytes& f) { StoreLE32(&f[p.header], 0xFFFFFFFF); }},
      {"empty home", [&](Bytes& f) { StoreLE32(&f[p.header + 8], LoadLE32(&f[p.header])); }},
      {"neighbour index N", [&](Bytes& f) { f[p.header + 16] = 4; }},
      {"mask smaller than its row table",
       [&](Bytes& f) { StoreLE32(&f[p.header + 24], p.rows * 8 - 1); }},
      {"mask beyond the file", [&](Bytes& f) { StoreLE32(&f[p.header + 24], 0xFFFFFFF0); }},
      {"shading larger than the largest",
       [&](Bytes& f) { StoreLE32(&f[p.header + 28], largest + 1); }},
      {"row span wider than home",
       [&](Bytes& f) { StoreLE16(&f[p.mask + 2], static_cast<uint16_t>(p.width - first + 1)); }},
      {"row offset beyond the codes", [&](Bytes& f) { StoreLE32(&f[p.mask + 4], code_size + 1); }},
      {"edge coverage 0",
       [&](Bytes& f) { f[FindCode(f, p, [](uint8_t c) { return c > 0x80; })] = 0x80; }},
      {"edge coverage 64",
       [&](Bytes& f) { f[FindCode(f, p, [](uint8_t c) { return c > 0x80; })] = 0xC0; }},
      {"opaque run past the span",
       [&](Bytes& f) { f[FindCode(f, p, [](uint8_t c) { return c >= 1 && c < 0x80; })] = 127; }},
      {"shading walk past the home rectangle",
       [&](Bytes& f) {
         // 0xFF is a skip of 127 cells. With the whole block set to it, the walk runs past the
         // last cell of the home rectangle.
         std::fill(f.begin() + static_cast<ptrdiff_t>(p.shading),
                   f.begin() + static_cast<ptrdiff_t>(p.end), 0xFF);
       }},
      {"short piece header", [&](Bytes& f) { f.resize(p.header + 20); }},
      {"short mask", [&](Bytes& f) { f.resize(p.mask + 10); }},
      {"short shading", [&](Bytes& f) { f.resize(p.end - 1); }},
  };
  // The case proves nothing if the skips fit into the piece. A block of 10 bytes reaches 1270
  // cells, for instance, so the piece must have fewer than that.
  ASSERT_GT((p.end - p.shading) * 127, size_t{p.width} * p.rows)
      << "the walk damage must leave the piece";
  for (const Case& c : cases) {
    Bytes damaged = valid;
    c.damage(damaged);
    Board board(&GameLightMap());
    RefPtr<Bitmap> picture = Photo(64, 48);
    const RefPtr<Bitmap> original = MakeRef<Bitmap>(*picture);
    RefPtr<MemoryStream> stream = MakeRef<MemoryStream>(damaged);
    EXPECT_FALSE(board.Start(picture, stream)) << c.name;
    EXPECT_EQ(stream->RefCount(), 1) << c.name;
    EXPECT_TRUE(board.pieces.empty() && board.looseGroups.empty()) << c.name;
    // Gathered into one flag so that a failing case reports once and not for each of its 3072
    // pixels.
    bool untouched = true;
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x)
        untouched = untouched && At(*picture, x, y) == At(*original, x, y);
    EXPECT_TRUE(untouched) << c.name << ": nothing is baked from a rejected file";
  }
}

// A version-6 file: the same pieces behind R skipped records.
Bytes AsVersion6(const Bytes& v7, uint32_t records) {
  // The 24-byte header is kept, but its word at byte 16 changes meaning: flags in version 7, the
  // number of skipped records in version 6. Each record is 20 bytes, filled with 0xAB so that a
  // loader which fails to skip them reads nonsense as a piece header.
  Bytes v6(v7.begin(), v7.begin() + 24);
  StoreLE32(&v6[0], MaskFile::kVersion6);
  StoreLE32(&v6[16], records);
  v6.resize(24 + records * 20, 0xAB);
  v6.insert(v6.end(), v7.begin() + 24, v7.end());
  return v6;
}

TEST(BoardLoadMasksTest, Version6SkipsItsRecordsAndHasNoFlags) {
  const Bytes v7 = Cut(64, 48, 2, 2, 3, MaskFile::kFlagNotForCustom);
  Board board(&GameLightMap());
  ASSERT_TRUE(StartBoard(board, AsVersion6(v7, 8), 64, 48));
  EXPECT_EQ(board.maskFlags, 0u);
  ASSERT_EQ(board.pieces.size(), 4u);
  Board seven(&GameLightMap());
  ASSERT_TRUE(StartBoard(seven, v7, 64, 48));
  EXPECT_EQ(seven.maskFlags, MaskFile::kFlagNotForCustom);
  // The last piece is compared because its position in the file depends on the skip and on the
  // sizes of all pieces before it.
  EXPECT_EQ(board.pieces[3].home, seven.pieces[3].home);

  // Eight records were accepted above; nine are refused although the file does contain them.
  Board nine(&GameLightMap());
  EXPECT_FALSE(StartBoard(nine, AsVersion6(v7, 9), 64, 48));
  Bytes cut_short = AsVersion6(v7, 2);
  // Two records take 40 bytes and 30 are left, so the file ends inside the skipped part.
  cut_short.resize(24 + 30);
  Board within(&GameLightMap());
  EXPECT_FALSE(StartBoard(within, cut_short, 64, 48));
}

TEST(PeekMaskHeaderTest, ReportsSizeCountAndFlagsOfBothVersions) {
  const Bytes v7 = Cut(64, 48, 2, 2, 3, MaskFile::kFlagFullResolution);
  struct Case {
    const char* name;
    Bytes file;
    bool ok;
    uint32_t flags;
  };
  Bytes zero_width = v7;
  StoreLE32(&zero_width[4], 0);
  Bytes zero_height = v7;
  StoreLE32(&zero_height[8], 0);
  Bytes version8 = v7;
  StoreLE32(&version8[0], 0x00010008);
  const Case cases[] = {
      {"version 7", v7, true, 1},
      {"version 6", AsVersion6(v7, 3), true, 0},
      {"header only", Bytes(v7.begin(), v7.begin() + 24), true, 1},
      {"short header", Bytes(v7.begin(), v7.begin() + 23), false, 0},
      {"unknown version", version8, false, 0},
      {"width 0", zero_width, false, 0},
      {"height 0", zero_height, false, 0},
  };
  for (const Case& c : cases) {
    // Marker values that no valid header here would give. They must survive a refused header,
    // which shows that the outputs are written only on success.
    Size size{-1, -1};
    uint32_t count = 99, flags = 99;
    RefPtr<MemoryStream> stream = MakeRef<MemoryStream>(c.file);
    EXPECT_EQ(PeekMaskHeader(stream, &size, &count, &flags), c.ok) << c.name;
    EXPECT_EQ(stream->RefCount(), 1) << c.name;
    if (c.ok) {
      EXPECT_EQ(size, (Size{64, 48})) << c.name;
      EXPECT_EQ(count, 4u) << c.name;
      EXPECT_EQ(flags, c.flags) << c.name;
      EXPECT_EQ(stream->Tell(), 24u) << c.name << ": only the header is read";
    } else {
      EXPECT_EQ(size, (Size{-1, -1})) << c.name;
      EXPECT_EQ(count, 99u) << c.name;
      EXPECT_EQ(flags, 99u) << c.name;
    }
  }
  Size size;
  uint32_t count = 0, flags = 0;
  EXPECT_FALSE(PeekMaskHeader(nullptr, &size, &count, &flags));
}

// A board over an 8 x 6 picture of 0x1234 with one piece at `home`; the
// tell-tale light map makes each shaded pixel show its level.
struct ShadingBoard {
  // Fills in the board by hand and does not call Start, so ApplyShading is the one thing that
  // touches the pixels. `home` is in mask cells; with zoom 1 the picture is 16 x 12 and a cell
  // covers 2 x 2 pixels.
  explicit ShadingBoard(const Rect& home, uint32_t zoom = 0) : board(&TellTaleLightMap()) {
    board.zoom = zoom;
    board.picture = MakeRgb(8 << zoom, 6 << zoom, uint16_t{0x1234});
    board.pieces.resize(1);
    board.pieces[0].home = home;
  }
  // Each cell's level, '.' where it is left alone; cells of the picture.
  std::vector<std::string> Levels() const {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < board.picture->Height(); ++y) {
      std::string row;
      for (int32_t x = 0; x < board.picture->Width(); ++x) {
        const uint16_t p = At(*board.picture, x, y);
        char c = '.';
        // Level 0 reads as 'a', level 2 as 'c'. The letters run out after level 25, so the cases
        // keep to small levels.
        for (int32_t level = 0; level < 64 && c == '.'; ++level)
          if (p != 0x1234 && p == TellTale(level)) c = static_cast<char>('a' + level);
        row += c;
      }
      rows.push_back(row);
    }
    return rows;
  }
  Board board;
};

TEST(ApplyShadingTest, WalksTheHomeRectangleWithCarry) {
  struct Case {
    const char* name;
    Rect home;
    Bytes bytes;
    std::vector<std::string> want;
  };
  // A byte below 128 shades the current cell and moves on by one; from 128 up it skips byte - 128
  // cells. In the carry case the home is 3 cells wide: skip 2, shade cell 2 at (4, 1), then skip 4
  // from cell 3 to cell 7, which is row 2, column 1 of the home, or (3, 3). In the last case the
  // rectangle has 4 cells, so levels 2 and 3 find no cell and are dropped.
  const Case cases[] = {
      {"levels and skips",
       {2, 1, 5, 3},
       {0, 128 + 1, 2},
       {"........", "..a.c...", "........", "........", "........", "........"}},
      {"a skip carries into the next row",
       {2, 1, 5, 4},
       {128 + 2, 1, 128 + 4, 3},
       {"........", "....b...", "........", "...d....", "........", "........"}},
      {"128 shades nothing and moves nothing",
       {0, 0, 2, 2},
       {128, 5, 128, 128, 6},
       {"fg......", "........", "........", "........", "........", "........"}},
      {"a long skip crosses several rows",
       {1, 1, 3, 6},
       {128 + 7, 9},
       {"........", "........", "........", "........", "..j.....", "........"}},
      {"the walk ends with the rectangle",
       {6, 4, 8, 6},
       {128 + 3, 1, 2, 3},
       {"........", "........", "........", "........", "........", ".......b"}},
  };
  for (const Case& c : cases) {
    ShadingBoard s(c.home);
    s.board.ApplyShading(0, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    EXPECT_EQ(s.Levels(), c.want) << c.name;
  }
}

TEST(ApplyShadingTest, ZoomShadesEveryPixelOfACellAndSkipsTwice) {
  ShadingBoard s({1, 1, 3, 3}, 1);
  // Skips cell (1, 1), gives level 2 to cell (2, 1), which is pixels 4 and 5 of rows 2 and 3, then
  // carries on to cell (1, 2) with level 3.
  const Bytes bytes = {128 + 1, 2, 3};
  s.board.ApplyShading(0, bytes.data(), 3);
  const std::vector<std::string> want = {
      "................", "................", "....cc..........", "....cc..........",
      "..dd............", "..dd............", "................", "................",
      "................", "................", "................", "................",
  };
  EXPECT_EQ(s.Levels(), want);
}

TEST(ApplyShadingTest, LeavesAPieceOutsideThePictureAlone) {
  // The right edge is 9 in a picture 8 wide. The whole piece is left alone, including its first
  // cells, which do lie inside.
  ShadingBoard s({6, 4, 9, 6});
  const Bytes bytes = {1, 1, 1};
  s.board.ApplyShading(0, bytes.data(), 3);
  s.board.ApplyShading(5, bytes.data(), 3);  // no such piece
  for (const std::string& row : s.Levels()) EXPECT_EQ(row, "........");
}

TEST(SkipMaskPixelsTest, CountsWholeCodes) {
  // 5 transparent, 3 opaque, one edge pixel, 2 opaque.
  const uint8_t codes[] = {0x00, 5, 3, 0x81, 0x22, 2};
  struct Case {
    int32_t n;
    uint32_t bytes;
  };
  // The result is the number of code bytes needed to cover n pixels, and a run entered partway
  // counts in full: 1 pixel already takes the 2 bytes of the transparent run. Pixel 9 is the edge
  // pixel, so 2 + 1 + 2 = 5 bytes. Zero and negative counts take none.
  for (const Case& c : {Case{-3, 0}, Case{0, 0}, Case{1, 2}, Case{5, 2}, Case{6, 3}, Case{8, 3},
                        Case{9, 5}, Case{10, 6}, Case{11, 6}}) {
    EXPECT_EQ(SkipMaskPixels(codes, c.n), c.bytes) << c.n;
  }
}

TEST(SpliceMaskRowsTest, JoinsTwoSpansAcrossAGap) {
  // A run of 4 and one edge pixel with shade 7 make the 5 pixels. The splice gets pixel counts and
  // no byte lengths, so it has to find the end of the codes itself, and 0xEE must not show up in
  // the output.
  const Bytes a = {4, 0x90, 7, 0xEE};  // 5 pixels, then a byte beyond the span
  const Bytes b = {0x00, 2, 9};        // 11 pixels
  struct Case {
    int32_t gap;
    Bytes middle;
  };
  // The gap becomes transparent runs of at most 127: 200 is 127 + 73 and 300 is 127 + 127 + 46. A
  // gap of 0 must add no code at all.
  const Case cases[] = {
      {0, {}}, {1, {0, 1}}, {127, {0, 127}}, {200, {0, 127, 0, 73}}, {300, {0, 127, 0, 127, 0, 46}},
  };
  for (const Case& c : cases) {
    Bytes out(64, 0xCC);
    uint8_t* end = SpliceMaskRows(out.data(), c.gap, 5, a.data(), 11, b.data());
    out.resize(static_cast<size_t>(end - out.data()));
    Bytes want = {4, 0x90, 7};
    want.insert(want.end(), c.middle.begin(), c.middle.end());
    want.insert(want.end(), b.begin(), b.end());
    EXPECT_EQ(out, want) << "gap " << c.gap;
  }
}

TEST(EncodeMaskRowTest, WritesCodesAndBakesSeamPixels) {
  // 0 is transparent, 1 to 63 an edge pixel and 64 or more opaque. So 63 becomes 0xBF with its
  // shade 0x21, the four cells 64, 65, 200 and 64 merge into one run of 4, and 1 becomes 0x81 with
  // shade 0x61.
  const Bytes coverage = {0, 63, 64, 65, 200, 64, 1, 0};
  const Bytes shade = {0, 0x21, 0x30, 0x40, 0x50, 0x0A, 0x61, 0};
  std::vector<uint16_t> row(8, 0x1234);
  // Sized for the longest possible result, then cut down to the end pointer that the encoder
  // returns.
  Bytes out(MaxMaskRowBytes(8));
  out.resize(static_cast<size_t>(
      EncodeMaskRow(out.data(), row.data(), coverage.data(), shade.data(), 8, TellTaleLightMap()) -
      out.data()));
  EXPECT_EQ(out, (Bytes{0, 1, 0xBF, 0x21, 4, 0x81, 0x61, 0, 1}));
  // Only the cells of exactly 64 are shaded, to level shade >> 1.
  const std::vector<uint16_t> want = {0x1234, 0x1234,      TellTale(0x18), 0x1234,
                                      0x1234, TellTale(5), 0x1234,         0x1234};
  EXPECT_EQ(row, want);
}

TEST(EncodeMaskRowTest, SplitsLongRuns) {
  struct Case {
    uint8_t coverage;
    Bytes want;
  };
  // The two run types have different limits. An opaque length must stay below 0x80, so 300 splits
  // into 127 + 127 + 46; a transparent length has a byte to itself, giving 255 + 45. Coverage 65
  // is used because 64 would also shade the row.
  for (const Case& c : {Case{65, {127, 127, 46}}, Case{0, {0, 255, 0, 45}}}) {
    const Bytes coverage(300, c.coverage), shade(300, 0);
    std::vector<uint16_t> row(300, 0);
    Bytes out(MaxMaskRowBytes(300));
    out.resize(static_cast<size_t>(
        EncodeMaskRow(out.data(), row.data(), coverage.data(), shade.data(), 300, GameLightMap()) -
        out.data()));
    EXPECT_EQ(out, c.want);
  }
}

TEST(EncodeMaskRowTest, ZoomedShadesTheFourPixelsOfASeamCell) {
  const Bytes coverage = {65, 64, 30};
  const Bytes shade = {0, 0x14, 0x55};
  std::vector<uint16_t> row0(6, 0x1234), row1(6, 0x1234);
  Bytes out(MaxMaskRowBytes(3)), plain(MaxMaskRowBytes(3));
  out.resize(
      static_cast<size_t>(EncodeMaskRowZoomed(out.data(), row0.data(), row1.data(), coverage.data(),
                                              shade.data(), 3, TellTaleLightMap()) -
                          out.data()));
  // The plain encoder runs on the same cells with a scratch row, to show that zoom changes which
  // pixels are shaded but not the mask bytes.
  std::vector<uint16_t> unused(3, 0);
  plain.resize(static_cast<size_t>(EncodeMaskRow(plain.data(), unused.data(), coverage.data(),
                                                 shade.data(), 3, TellTaleLightMap()) -
                                   plain.data()));
  EXPECT_EQ(out, plain);
  EXPECT_EQ(out, (Bytes{2, 0x9E, 0x55}));
  // Cell 1 is the one with coverage 64. Its shade 0x14 halves to level 10, and at double size it
  // covers pixels 2 and 3 in both rows.
  const std::vector<uint16_t> want = {0x1234, 0x1234, TellTale(10), TellTale(10), 0x1234, 0x1234};
  EXPECT_EQ(row0, want);
  EXPECT_EQ(row1, want);
}

}  // namespace
}  // namespace qel
