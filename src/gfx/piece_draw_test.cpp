// Piece drawing checked against a plain per-pixel reading of the mask.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/endian.h"
#include "gfx/light_map.h"
#include "gfx/piece_mask.h"
#include "gfx/raster_test_support.h"
#include "gfx/surface.h"
#include "storage/test_streams.h"

namespace qel {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::At;
using testing::MakeRgb;
using testing::Noise;
using testing::SurfaceOver;

// A coverage grid (0..64) with a shade byte per cell, row-major.
struct Grid {
  int32_t w = 0;
  int32_t h = 0;
  Bytes coverage;
  Bytes shade;
  // Neither lookup checks its range: an x of w or more reads from the next row or past the array.
  uint8_t Cov(int32_t x, int32_t y) const { return coverage[static_cast<size_t>(y * w + x)]; }
  uint8_t Shd(int32_t x, int32_t y) const { return shade[static_cast<size_t>(y * w + x)]; }
};

// The mask of a grid: each row's span from its first to its last covered
// cell, encoded as the cutter encodes it. The buffers live in the test.
struct OwnedMask {
  std::vector<MaskRow> rows;
  Bytes codes;
  PieceMask mask;
};

// Rows are encoded one after another into a single code area, and each row's offset says where its
// codes begin. Uncovered cells between the first and last covered ones stay in the span and reach
// the encoder as zero coverage. Old contents are cleared first, so an OwnedMask can be filled
// again.
void BuildMask(const Grid& g, OwnedMask* out) {
  out->rows.assign(static_cast<size_t>(g.h), MaskRow{});
  out->codes.clear();
  for (int32_t y = 0; y < g.h; ++y) {
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < g.w; ++x) {
      if (g.Cov(x, y)) {
        if (first < 0) first = x;
        last = x;
      }
    }
    MaskRow& r = out->rows[static_cast<size_t>(y)];
    r.offset = static_cast<uint32_t>(out->codes.size());
    // An uncovered row gets no codes. Going on with first at -1 would give a count of 1 and a cell
    // index one before the row.
    if (first < 0) continue;
    const size_t count = static_cast<size_t>(last - first + 1);
    const size_t at = out->codes.size();
    // The encoded length is known only afterwards, so the area grows by the row's upper bound and
    // is trimmed to the returned end below. The write pointer is taken after this resize, which
    // may move the buffer.
    out->codes.resize(at + MaxMaskRowBytes(count));
    const size_t cell = static_cast<size_t>(y * g.w + first);
    uint8_t* end = EncodeMaskCodes(out->codes.data() + at, g.coverage.data() + cell,
                                   g.shade.data() + cell, count, [](size_t, uint8_t) {});
    out->codes.resize(static_cast<size_t>(end - out->codes.data()));
    r.first = static_cast<uint16_t>(first);
    r.count = static_cast<uint16_t>(count);
  }
  out->codes.push_back(0);  // a non-empty code area even for an empty mask
  // Comes last because it hands over raw pointers into both vectors; growing codes after this
  // point could move its data.
  out->mask.Set(out->rows.data(), static_cast<uint32_t>(out->rows.size()), false, out->codes.data(),
                static_cast<uint32_t>(out->codes.size()), false);
}

Grid RandomGrid(std::mt19937& random, int32_t w, int32_t h) {
  Grid g{w, h, Bytes(static_cast<size_t>(w * h)), Bytes(static_cast<size_t>(w * h))};
  // A blob with a soft rim and a hole, so rows have runs of every kind.
  const double cx = w * 0.5, cy = h * 0.5, rx = w * 0.45, ry = h * 0.45;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // d is the squared distance from the centre, measured in radii. In a 40 x 40 grid, on row
      // 20, column 32 has d = 0.44 and is opaque, column 36 has 0.79 and lies in the rim, and
      // column 23 has 0.03 and falls in the hole.
      const double dx = (x - cx) / rx, dy = (y - cy) / ry, d = dx * dx + dy * dy;
      uint8_t c = d < 0.7 ? 64 : d < 1.0 ? static_cast<uint8_t>(1 + random() % 63) : 0;
      if (d < 0.05) c = 0;
      // About one cell in fifty is overridden with a coverage from 0 to 64, which breaks up runs
      // and puts stray cells outside the blob. It follows the hole so that it can fill cells there
      // too.
      if (random() % 50 == 0) c = static_cast<uint8_t>(random() % 65);
      g.coverage[static_cast<size_t>(y * w + x)] = c;
      // Only partly covered cells get a shade, since copy and skip codes have no shade byte.
      g.shade[static_cast<size_t>(y * w + x)] =
          c > 0 && c < 64 ? static_cast<uint8_t>(random()) : 0;
    }
  }
  return g;
}

// Each cell a 2 x 2 block: the mask a zoomed draw is equivalent to.
Grid Doubled(const Grid& g) {
  Grid d{2 * g.w, 2 * g.h, Bytes(static_cast<size_t>(4 * g.w * g.h)),
         Bytes(static_cast<size_t>(4 * g.w * g.h))};
  for (int32_t y = 0; y < d.h; ++y) {
    for (int32_t x = 0; x < d.w; ++x) {
      // Halving rounds down, so columns 6 and 7 both read column 3.
      d.coverage[static_cast<size_t>(y * d.w + x)] = g.Cov(x / 2, y / 2);
      d.shade[static_cast<size_t>(y * d.w + x)] = g.Shd(x / 2, y / 2);
    }
  }
  return d;
}

// Builds a light map file in memory and loads it the normal way. Each level scales the index by
// (level + 16) / 80: level 64 leaves it unchanged, level 32 takes 40 to 24, and level 80 would
// take 60 to 72, which is capped at 63.
RefPtr<LightMap> TestLightMap() {
  Bytes file(kLightMapFileSize, 0);
  StoreLE32(file.data(), kLightMapVersion);
  for (int32_t level = 0; level < kLightLevels; ++level)
    for (int32_t i = 0; i < 64; ++i)
      file[kLightMapTableOffset + level * 64 + i] =
          static_cast<uint8_t>(std::min(63, i * (level + 16) / 80));
  RefPtr<LightMap> map = MakeRef<LightMap>();
  // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void. A
  // failed load is reported, yet the map is still returned.
  EXPECT_TRUE(map->Load(MakeRef<testing::MemoryStream>(file)));
  return map;
}

// The plain reading: every cell of the piece rectangle that lands inside the
// clip and comes from inside the picture is drawn by its own coverage.
void ReferenceDraw(Bitmap& target, const Rect& clip, const Bitmap& picture, const Grid& g,
                   const LightMap& light, Point dst, const Rect& piece, int32_t lit_level) {
  for (int32_t y = piece.top; y < piece.bottom; ++y) {
    for (int32_t x = piece.left; x < piece.right; ++x) {
      // The mask is anchored at the piece's corner, not the picture's. For a piece starting at x =
      // -5, the first five mask columns are skipped as outside the picture, and picture column 0
      // lands at dst.x + 5.
      const int32_t mx = x - piece.left, my = y - piece.top;
      if (mx >= g.w || my >= g.h) continue;
      const int32_t tx = dst.x + mx, ty = dst.y + my;
      if (!clip.Contains({tx, ty}) || x < 0 || y < 0 || x >= picture.Width() ||
          y >= picture.Height())
        continue;
      const uint8_t c = g.Cov(mx, my);
      const uint16_t s = At(picture, x, y);
      uint16_t& d = target.Row565(ty)[tx];
      if (c >= 64) {
        // A negative lit_level means an unlit draw. The level applies to opaque cells only; edge
        // cells use their own shade in both kinds of draw.
        d = lit_level >= 0 ? light.Shade(s, lit_level) : s;
      } else if (c > 0) {
        // Halving the shade byte turns 0 to 255 into a level from 0 to 127, as the drawing code
        // does.
        d = light.Blend(s, g.Shd(mx, my) >> 1, d, c);
      }
    }
  }
}

// The loops take their bounds from a alone, so b must be at least as large.
bool SameImage(const Bitmap& a, const Bitmap& b) {
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x)
      if (At(a, x, y) != At(b, x, y)) return false;
  return true;
}

TEST(DrawPieceTest, DrawsTheExampleRow) {
  // first 3: copy columns 3 and 4, leave 5 to 8, blend column 9 at 1/64 and
  // level 32, leave everything from column 10 on.
  MaskRow row{3, 7, 0};
  // The codes span 2 + 4 + 1 = 7 columns, which matches the row's count, and the shade byte 0x40
  // halves to level 32.
  uint8_t codes[] = {0x02, 0x00, 0x04, 0x81, 0x40};
  PieceMask mask;
  mask.Set(&row, 1, false, codes, sizeof(codes), false);
  RefPtr<LightMap> light = TestLightMap();
  RefPtr<Bitmap> picture = MakeRgb(16, 1, [](int32_t x, int32_t) { return Noise(x, 0); });
  RefPtr<Bitmap> target = MakeRgb(16, 1, uint16_t{0x1234});
  SurfaceOver(target)->DrawPiece(*picture, mask, *light, {0, 0}, {0, 0, 16, 1});
  for (int32_t x = 0; x < 16; ++x) {
    uint16_t want = 0x1234;
    if (x == 3 || x == 4) want = At(*picture, x, 0);
    if (x == 9) want = light->Blend(At(*picture, 9, 0), 32, 0x1234, 1);
    EXPECT_EQ(At(*target, x, 0), want) << "column " << x;
  }
  // If the blend happened to give the background colour, the check of column 9 would pass with
  // nothing drawn there.
  EXPECT_NE(At(*target, 9, 0), 0x1234);
}

TEST(DrawPieceTest, ARunStraddlingTheClipEdgeContinuesFromIt) {
  // An opaque run of 10 from column 2; the clip starts at column 6.
  MaskRow row{2, 10, 0};
  uint8_t codes[] = {10};
  PieceMask mask;
  mask.Set(&row, 1, false, codes, sizeof(codes), false);
  RefPtr<LightMap> light = TestLightMap();
  RefPtr<Bitmap> picture = MakeRgb(16, 1, [](int32_t x, int32_t) { return Noise(x, 0); });
  RefPtr<Bitmap> target = MakeRgb(16, 1, uint16_t{0});
  RefPtr<BitmapSurface> surface = SurfaceOver(target);
  // The clip cuts the span, so the row takes the general loop instead of DrawWholeRow. The run
  // covers columns 2 to 11 and is narrowed to 6 to 11; its source moves along with it, so column 6
  // shows picture column 6 and not column 2.
  surface->SetClip({6, 0, 16, 1});
  surface->DrawPiece(*picture, mask, *light, {0, 0}, {0, 0, 16, 1});
  for (int32_t x = 0; x < 16; ++x) {
    EXPECT_EQ(At(*target, x, 0), x >= 6 && x < 12 ? At(*picture, x, 0) : 0) << "column " << x;
  }
}

TEST(DrawPieceTest, CopiesOpaqueRunsOfEveryLength) {
  RefPtr<LightMap> light = TestLightMap();
  RefPtr<Bitmap> picture = MakeRgb(300, 1, [](int32_t x, int32_t) { return Noise(x, 7); });
  // CopyRun picks its branch by length. An unzoomed code copies at most 127 pixels and stays
  // within the numbered cases, while a zoomed code of 65 or more copies at least 130 and reaches
  // the default branch.
  for (int32_t n = 1; n <= 260; ++n) {
    // One row: a transparent pixel, then n opaque ones in codes of at most 127.
    Grid g{n + 2, 1, Bytes(static_cast<size_t>(n + 2), 64), Bytes(static_cast<size_t>(n + 2), 0)};
    g.coverage[0] = 0;
    // This edge cell catches a copy that runs one pixel too far: the blend would then start from
    // the picture's colour instead of 0.
    g.coverage[static_cast<size_t>(n + 1)] = 1;
    OwnedMask m;
    BuildMask(g, &m);
    for (const bool zoomed : {false, true}) {
      // The doubled row must fit the 300-pixel bitmaps, so from n = 149 on only the unzoomed draw
      // is checked.
      if (zoomed && 2 * (n + 2) > 300) continue;
      RefPtr<Bitmap> target = MakeRgb(300, 2, uint16_t{0});
      RefPtr<Bitmap> want = MakeRgb(300, 2, uint16_t{0});
      RefPtr<BitmapSurface> s = SurfaceOver(target);
      // The noise ignores y, so both rows covered by one zoomed mask row hold the same pixels and
      // one expected row serves for both.
      RefPtr<Bitmap> zpicture = MakeRgb(300, 2, [](int32_t x, int32_t) { return Noise(x, 7); });
      if (zoomed) {
        s->DrawPieceZoomed(*zpicture, m.mask, *light, {0, 0}, {0, 0, n + 2, 1});
      } else {
        s->DrawPiece(*picture, m.mask, *light, {0, 0}, {0, 0, n + 2, 1});
      }
      const int32_t scale = zoomed ? 2 : 1;
      for (int32_t y = 0; y < scale; ++y) {
        // Cell 0 is transparent, so the copy starts at scale. For n = 5 zoomed, columns 2 to 11
        // are copied and 12 and 13 are blended.
        for (int32_t x = scale; x < (n + 1) * scale; ++x) want->Row565(y)[x] = Noise(x, 7);
        for (int32_t x = (n + 1) * scale; x < (n + 2) * scale; ++x)
          want->Row565(y)[x] = light->Blend(Noise(x, 7), 0, 0, 1);
      }
      ASSERT_TRUE(SameImage(*target, *want)) << "run of " << n << (zoomed ? " zoomed" : "");
    }
  }
}

TEST(DrawPieceTest, AnEmptyClippedRectangleDrawsNothing) {
  Grid g{4, 4, Bytes(16, 64), Bytes(16, 0)};
  OwnedMask m;
  BuildMask(g, &m);
  RefPtr<LightMap> light = TestLightMap();
  RefPtr<Bitmap> picture = MakeRgb(8, 8, uint16_t{0xFFFF});
  RefPtr<Bitmap> target = MakeRgb(8, 8, uint16_t{0});
  RefPtr<BitmapSurface> s = SurfaceOver(target);
  s->DrawPiece(*picture, m.mask, *light, {8, 0}, {0, 0, 4, 4});   // right of the surface
  s->DrawPiece(*picture, m.mask, *light, {0, -4}, {0, 0, 4, 4});  // above it
  s->DrawPiece(*picture, m.mask, *light, {0, 0}, {8, 0, 12, 4});  // outside the picture
  // A zoomed rectangle is in mask units: this one covers picture pixels 8 to 15 each way, just
  // outside the 8 x 8 picture.
  s->DrawPieceZoomed(*picture, m.mask, *light, {0, 0}, {4, 4, 8, 8});
  s->DrawPiece(*picture, m.mask, *light, {0, 0}, {2, 2, 2, 4});  // empty rectangle
  s->SetClip({5, 5, 5, 8});
  s->DrawPieceLit(*picture, m.mask, *light, {0, 0}, {0, 0, 8, 8}, 40);
  RefPtr<Bitmap> wrong_format = MakeRef<Bitmap>(8, 8, PixelFormat::k8Bit);
  // The clip has to be reset first, or its zero width would keep the next draw from writing
  // whatever the format.
  s->ResetClip();
  s->DrawPiece(*wrong_format, m.mask, *light, {0, 0}, {0, 0, 4, 4});
  // One comparison serves for all the calls above, since a pixel written by an earlier one would
  // still be there.
  EXPECT_TRUE(SameImage(*target, *MakeRgb(8, 8, uint16_t{0})));
}

TEST(DrawPieceTest, ClipsLikeAPlainPerPixelReading) {
  // The fixed seed repeats the same cases on every run of a build, so a reported case number can
  // be reproduced.
  std::mt19937 random(11);
  RefPtr<LightMap> light = TestLightMap();
  RefPtr<Bitmap> picture = MakeRgb(90, 70, [](int32_t x, int32_t y) { return Noise(x, y, 2); });
  for (int n = 0; n < 400; ++n) {
    const int32_t w = 1 + static_cast<int32_t>(random() % 60),
                  h = 1 + static_cast<int32_t>(random() % 40);
    const Grid g = RandomGrid(random, w, h);
    OwnedMask m;
    BuildMask(g, &m);
    // The piece rectangle may reach out of the picture, the destination out
    // of the surface, and the clip cut anywhere.
    const Rect piece = Rect::FromSize(static_cast<int32_t>(random() % 100) - 20,
                                      static_cast<int32_t>(random() % 80) - 20, w, h);
    const Point dst{static_cast<int32_t>(random() % 100) - 40,
                    static_cast<int32_t>(random() % 80) - 30};
    const int32_t cl = static_cast<int32_t>(random() % 40),
                  ct = static_cast<int32_t>(random() % 30);
    // The clip can be empty, and it can reach past the 64 x 48 target: its right edge goes up to
    // 88.
    const Rect clip{cl, ct, cl + static_cast<int32_t>(random() % 50),
                    ct + static_cast<int32_t>(random() % 40)};
    // Every third case is lit; -1 selects the unlit draw both here and in ReferenceDraw.
    const int32_t level = n % 3 == 0 ? static_cast<int32_t>(random() % 128) : -1;

    RefPtr<Bitmap> got =
        MakeRgb(64, 48, [n](int32_t x, int32_t y) { return Noise(x, y, 100 + n); });
    // Taken before anything is drawn. Edge blends read the background, so both images must start
    // out alike.
    RefPtr<Bitmap> want = MakeRef<Bitmap>(*got);
    RefPtr<BitmapSurface> s = SurfaceOver(got);
    s->SetClip(clip);
    if (level >= 0) {
      s->DrawPieceLit(*picture, m.mask, *light, dst, piece, level);
    } else {
      s->DrawPiece(*picture, m.mask, *light, dst, piece);
    }
    // ReferenceDraw writes wherever its clip allows, so it is given the surface's own clip
    // rectangle rather than the larger one asked for.
    ReferenceDraw(*want, s->ClipRect(), *picture, g, *light, dst, piece, level);
    ASSERT_TRUE(SameImage(*got, *want)) << "case " << n;
  }
}

// Compares the two template variants with each other instead of with ReferenceDraw: a zoomed draw
// must equal a plain draw whose mask has every cell repeated 2 x 2. An error common to both would
// not show here.
TEST(DrawPieceTest, ZoomedIsUnzoomedWithADoubledMask) {
  std::mt19937 random(12);
  RefPtr<LightMap> light = TestLightMap();
  RefPtr<Bitmap> picture = MakeRgb(120, 90, [](int32_t x, int32_t y) { return Noise(x, y, 3); });
  for (int n = 0; n < 300; ++n) {
    const int32_t w = 1 + static_cast<int32_t>(random() % 40),
                  h = 1 + static_cast<int32_t>(random() % 30);
    const Grid g = RandomGrid(random, w, h);
    OwnedMask half, full;
    BuildMask(g, &half);
    BuildMask(Doubled(g), &full);
    const Rect piece = Rect::FromSize(static_cast<int32_t>(random() % 70) - 10,
                                      static_cast<int32_t>(random() % 50) - 10, w, h);
    // Only the piece rectangle is doubled, because the plain draw takes it in picture pixels. The
    // destination and the clip are in surface pixels for both draws and stay the same.
    const Rect doubled{2 * piece.left, 2 * piece.top, 2 * piece.right, 2 * piece.bottom};
    // Odd destinations and clip edges split the 2 x 2 blocks.
    const Point dst{static_cast<int32_t>(random() % 90) - 30,
                    static_cast<int32_t>(random() % 70) - 25};
    const int32_t cl = static_cast<int32_t>(random() % 40),
                  ct = static_cast<int32_t>(random() % 30);
    const Rect clip{cl, ct, cl + static_cast<int32_t>(random() % 60),
                    ct + static_cast<int32_t>(random() % 50)};
    const bool lit = n % 2;
    // Drawn even for unlit cases, so the random sequence does not depend on lit.
    const int32_t level = static_cast<int32_t>(random() % 128);

    RefPtr<Bitmap> zoomed =
        MakeRgb(80, 60, [n](int32_t x, int32_t y) { return Noise(x, y, 500 + n); });
    RefPtr<Bitmap> plain = MakeRef<Bitmap>(*zoomed);
    RefPtr<BitmapSurface> zs = SurfaceOver(zoomed), ps = SurfaceOver(plain);
    zs->SetClip(clip);
    ps->SetClip(clip);
    if (lit) {
      zs->DrawPieceZoomedLit(*picture, half.mask, *light, dst, piece, level);
      ps->DrawPieceLit(*picture, full.mask, *light, dst, doubled, level);
    } else {
      zs->DrawPieceZoomed(*picture, half.mask, *light, dst, piece);
      ps->DrawPiece(*picture, full.mask, *light, dst, doubled);
    }
    ASSERT_TRUE(SameImage(*zoomed, *plain)) << "case " << n;
  }
}

TEST(DrawPieceTest, StopsAtTheEndOfTheMasksOwnBuffers) {
  // A row table shorter than the rectangle and codes that claim more pixels
  // than the code area holds: the drawing stops where the mask ends.
  MaskRow rows[2] = {{0, 8, 0}, {0, 8, 50}};
  uint8_t codes[] = {0x02, 0x00};  // a transparent code cut short
  PieceMask mask;
  mask.Set(rows, 2, false, codes, sizeof(codes), false);
  RefPtr<LightMap> light = TestLightMap();
  RefPtr<Bitmap> picture = MakeRgb(8, 8, uint16_t{0xFFFF});
  RefPtr<Bitmap> target = MakeRgb(8, 8, uint16_t{0});
  // Row 0 copies two pixels and stops at the skip code, whose count is missing. Row 1 has offset
  // 50 in a code area of 2 bytes and is passed over. From row 2 on the row table has ended, which
  // ends the loop.
  SurfaceOver(target)->DrawPiece(*picture, mask, *light, {0, 0}, {0, 0, 8, 8});
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(At(*target, x, y), y == 0 && x < 2 ? 0xFFFF : 0);
}

}  // namespace
}  // namespace qel
