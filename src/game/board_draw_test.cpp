// Board drawing: fixed groups under loose ones in list order, the hint's
// light levels, the zoomed forms, and what the clip leaves out.
#include <gtest/gtest.h>

#include <vector>

#include "game/board.h"
#include "game/board_test_support.h"

namespace qel {
namespace {

using namespace qel::testing;
using Op = PieceLogSurface::Op;

// Three overlapping solid groups: piece 0 fixed, 1 and 2 loose (2 on top).
struct Layers {
  // Piece 0 is moved between the lists by hand, because AnchorToCorner would also need it to lie
  // near its corner. The pointer is taken only after the last AddRect, since growth of the
  // `pieces` vector would move the elements and leave it dangling.
  explicit Layers(uint32_t zoom) : d(30, 20, zoom) {
    d.AddRect({0, 0, 10, 10});
    d.AddRect({5, 5, 15, 15});
    d.AddRect({8, 2, 20, 12});
    Board& b = d.board;
    // The first loose entry is piece 0, so the loose list that remains is 1, 2, bottom first.
    b.looseGroups.erase(b.looseGroups.begin());
    b.fixedGroups.push_back(&b.pieces[0]);
    b.pieces[0].fixed = 1;
  }
  DrawnBoard d;
};

TEST(BoardDrawTest, FixedGroupsFirstThenLooseOnesBottomUp) {
  for (const uint32_t zoom : {0u, 1u}) {
    Layers l(zoom);
    Board& b = l.d.board;
    b.BringToFront(1);  // loose order: 2, 1
    PieceLogSurface surface(MakeRgb(80, 60, uint16_t{0}));
    b.Draw(surface, {7, -3}, 0);
    ASSERT_EQ(surface.calls.size(), 3u);
    const Op plain = zoom ? Op::kZoomed : Op::kPiece;
    const uint32_t want_order[] = {0, 2, 1};
    for (size_t i = 0; i < 3; ++i) {
      const Piece& p = b.pieces[want_order[i]];
      const PieceLogSurface::Call& c = surface.calls[i];
      EXPECT_EQ(c.op, plain);
      EXPECT_EQ(c.mask, &p.mask);
      // The origin is added as it is, so a negative one must pass through unclamped.
      EXPECT_EQ(c.at, (Point{7 + p.x, -3 + p.y}));
      EXPECT_EQ(c.rect, p.home) << "mask units";
    }
    // The picture drawn: each pixel from the topmost group that covers it.
    RefPtr<Bitmap> screen = MakeRgb(30 << zoom, 20 << zoom, uint16_t{0x1111});
    // The groups still lie at home and the origin is 0, so a screen pixel shows the picture pixel
    // of the same coordinates whichever group is on top. The order is proved by the logged calls
    // above, this pass proves the coverage.
    b.Draw(*SurfaceOver(screen), {0, 0}, 0);
    for (int32_t y = 0; y < 20 << zoom; ++y) {
      for (int32_t x = 0; x < 30 << zoom; ++x) {
        // Back to mask pixels: with zoom 1, screen pixel (17, 9) falls in cell (8, 4), which the
        // first and third rectangles cover.
        const Point m{x >> zoom, y >> zoom};
        const bool covered = Rect{0, 0, 10, 10}.Contains(m) || Rect{5, 5, 15, 15}.Contains(m) ||
                             Rect{8, 2, 20, 12}.Contains(m);
        ASSERT_EQ(At(*screen, x, y), covered ? At(*b.picture, x, y) : 0x1111) << x << "," << y;
      }
    }
  }
}

TEST(BoardDrawTest, TheHintLightsOnlyTheLooseGroups) {
  struct Case {
    int32_t level;
    int32_t light;  // -1: drawn unlit
  };
  // The light is (level + 256) / 4 in whole numbers: -50 gives 206 / 4 = 51 and 50 gives 306 / 4 =
  // 76. Level 0 would give 64, but it selects the unlit call instead.
  const Case cases[] = {{0, -1}, {20, 69}, {-20, 59}, {50, 76}, {-50, 51}};
  for (const uint32_t zoom : {0u, 1u}) {
    for (const Case& c : cases) {
      Layers l(zoom);
      PieceLogSurface surface(MakeRgb(80, 60, uint16_t{0}));
      l.d.board.Draw(surface, {0, 0}, c.level);
      ASSERT_EQ(surface.calls.size(), 3u);
      EXPECT_EQ(surface.calls[0].op, zoom ? Op::kZoomed : Op::kPiece) << "fixed: never lit";
      for (size_t i = 1; i < 3; ++i) {
        const Op want = c.light < 0 ? (zoom ? Op::kZoomed : Op::kPiece)
                                    : (zoom ? Op::kZoomedLit : Op::kPieceLit);
        EXPECT_EQ(surface.calls[i].op, want) << c.level;
        EXPECT_EQ(surface.calls[i].level, c.light) << c.level;
      }
    }
  }
}

TEST(BoardDrawTest, LitGroupsShadeTheirOpaquePixels) {
  DrawnBoard d(20, 10);
  d.AddRect({2, 2, 6, 5});
  RefPtr<Bitmap> screen = MakeRgb(20, 10, uint16_t{0});
  // Hint -20 becomes light (256 - 20) / 4 = 59, the level the expected shade is taken at.
  d.board.Draw(*SurfaceOver(screen), {0, 0}, -20);
  for (int32_t y = 2; y < 5; ++y)
    for (int32_t x = 2; x < 6; ++x)
      EXPECT_EQ(At(*screen, x, y), GameLightMap().Shade(At(*d.board.picture, x, y), 59));
}

TEST(BoardDrawTest, GroupsThatMissTheClipAreNotDrawn) {
  // One 10 x 10 group at board (20, 20), drawn with the origin at (5, 5):
  // its box on the surface is (25, 25) to (35, 35).
  struct Case {
    Rect clip;
    bool drawn;
  };
  // The skip test compares strictly, so a clip that only touches the box still draws: right edge
  // 25 passes and 24 is skipped, left edge 35 passes and 36 is skipped.
  const Case cases[] = {
      {{0, 0, 80, 60}, true},  {{0, 0, 25, 25}, true},   {{35, 35, 80, 60}, true},
      {{0, 0, 24, 60}, false}, {{36, 0, 80, 60}, false}, {{0, 0, 80, 24}, false},
      {{0, 36, 80, 60}, false},
  };
  for (const Case& c : cases) {
    DrawnBoard d(40, 40);
    d.AddRect({0, 0, 10, 10});
    // MoveGroup keeps groups inside the board; 20 + 10 fits in 40, so the position is not altered.
    d.board.MoveGroup(0, 20, 20);
    PieceLogSurface surface(MakeRgb(80, 60, uint16_t{0}));
    surface.SetClip(c.clip);
    d.board.Draw(surface, {5, 5}, 0);
    EXPECT_EQ(surface.calls.size(), c.drawn ? 1u : 0u)
        << c.clip.left << "," << c.clip.top << "," << c.clip.right << "," << c.clip.bottom;
  }
}

TEST(BoardDrawTest, DrawFixedAndDrawLooseAreTheTwoHalves) {
  Layers l(0);
  PieceLogSurface fixed(MakeRgb(80, 60, uint16_t{0})), loose(MakeRgb(80, 60, uint16_t{0}));
  l.d.board.DrawFixed(fixed, {0, 0});
  // No BringToFront here, so the loose order stays 1, 2, and hint 50 must arrive as light 76.
  l.d.board.DrawLoose(loose, {0, 0}, 50);
  ASSERT_EQ(fixed.calls.size(), 1u);
  EXPECT_EQ(fixed.calls[0].mask, &l.d.board.pieces[0].mask);
  ASSERT_EQ(loose.calls.size(), 2u);
  EXPECT_EQ(loose.calls[0].mask, &l.d.board.pieces[1].mask);
  EXPECT_EQ(loose.calls[1].mask, &l.d.board.pieces[2].mask);
  EXPECT_EQ(loose.calls[1].level, 76);
}

}  // namespace
}  // namespace qel
