// The seam list: what it records, its capacity, thinning and the highlight.
#include "game/seam_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/board_test_support.h"

namespace qel {
namespace {

using namespace qel::testing;

TEST(SeamListTest, StartsEmptyWithRoomForEveryPoint) {
  SeamList seams;
  EXPECT_TRUE(seams.points.empty());
  // At least, not exactly: reserve may provide more room than asked for.
  EXPECT_GE(seams.points.capacity(), SeamList::kCapacity);
  EXPECT_EQ(seams.age, 100);
  EXPECT_EQ(seams.bounds, (Rect{0, 0, 100000, 100000}));
  EXPECT_EQ(seams.scaleShift, 0);
  EXPECT_EQ(seams.box, (Rect{0, 0, 0, 0}));
}

TEST(SeamListTest, RecordsPointsInsideTheBoundsAndGrowsTheBox) {
  SeamList seams;
  seams.bounds = Rect{10, 20, 30, 40};
  seams.ResetBox();
  // The edges start inside out, so whichever point comes first becomes the whole box.
  EXPECT_EQ(seams.box, (Rect{100000, 100000, -100000, -100000}));
  struct Case {
    Point p;
    bool kept;
  };
  // The first two cases are the extreme corners still inside. The next four each miss by one pixel
  // on a single side: right, bottom, left, top. The last lies well inside.
  for (const Case& c : {Case{{10, 20}, true}, Case{{29, 39}, true}, Case{{30, 25}, false},
                        Case{{15, 40}, false}, Case{{9, 25}, false}, Case{{15, 19}, false},
                        Case{{12, 33}, true}}) {
    const size_t before = seams.points.size();
    seams.Add(c.p.x, c.p.y);
    EXPECT_EQ(seams.points.size(), before + (c.kept ? 1 : 0)) << c.p.x << "," << c.p.y;
  }
  EXPECT_EQ(seams.points, (std::vector<Point>{{10, 20}, {29, 39}, {12, 33}}));
  // The box ends on the largest recorded coordinates, 29 and 39, not one past them as the bounds
  // do. The rejected points have not widened it.
  EXPECT_EQ(seams.box, (Rect{10, 20, 29, 39}));
  // A list that still holds points keeps its box.
  seams.ResetBox();
  EXPECT_EQ(seams.box, (Rect{10, 20, 29, 39}));
}

TEST(SeamListTest, HoldsAtMost1024PointsAndThinningMakesRoom) {
  SeamList seams;
  // Remembered so the end of the test can show that the points were never moved to new storage.
  const Point* storage = seams.points.data();
  // Six more than fit: x = 1024 to 1029 are dropped, which leaves 1023 as the last point.
  for (int32_t i = 0; i < 1030; ++i) seams.Add(i, 1);
  ASSERT_EQ(seams.points.size(), 1024u);
  EXPECT_EQ(seams.points.back(), (Point{1023, 1}));
  const Rect box = seams.box;
  seams.Thin();
  ASSERT_EQ(seams.points.size(), 512u);
  EXPECT_EQ(seams.points[1], (Point{2, 1}));
  // The last of the 512 kept points comes from index 2 * 511 = 1022.
  EXPECT_EQ(seams.points.back(), (Point{1022, 1}));
  EXPECT_EQ(seams.box, box) << "thinning keeps the box";
  // Well within the default bounds, so only a full list could have refused it.
  seams.Add(5000, 2);
  EXPECT_EQ(seams.points.size(), 513u);
  seams.points.clear();
  EXPECT_EQ(seams.points.data(), storage) << "the room is made once";
}

TEST(SeamListTest, ThinKeepsEveryOtherPointFromTheFirst) {
  struct Case {
    int32_t count;
    std::vector<int32_t> kept;
  };
  // Five points give 5 / 2 = 2 kept, from indexes 0 and 2; a single point gives none.
  for (const Case& c : {Case{0, {}}, Case{1, {}}, Case{2, {0}}, Case{5, {0, 2}}, Case{6, {0, 2, 4}}}) {
    SeamList seams;
    // Each x equals its index, so the surviving values show which positions were kept.
    for (int32_t i = 0; i < c.count; ++i) seams.Add(i, 0);
    seams.Thin();
    std::vector<int32_t> kept;
    for (const Point& p : seams.points) kept.push_back(p.x);
    EXPECT_EQ(kept, c.kept) << c.count;
  }
}

TEST(SeamListTest, DrawsLightGreenSquaresDoubledInZoomMode) {
  for (const int32_t shift : {0, 1}) {
    SeamList seams;
    seams.scaleShift = shift;
    PieceLogSurface surface(MakeRgb(40, 30, uint16_t{0}));
    seams.Draw(surface, {3, 4}, 5, 60);
    EXPECT_TRUE(surface.squares.empty()) << "nothing without points";
    seams.Add(10, 12);
    seams.Add(20, 2);
    seams.Draw(surface, {3, 4}, 5, 60);
    // Both points go to the surface in one call.
    ASSERT_EQ(surface.squares.size(), 1u);
    const PieceLogSurface::Squares& s = surface.squares[0];
    EXPECT_EQ(s.points, seams.points);
    EXPECT_EQ(s.colour, 0x32FF64u);
    EXPECT_EQ(s.alpha, 60);
    // The half size is 5 at shift 0 and 10 at shift 1.
    EXPECT_EQ(s.half_size, 5 << shift);
    // The origin is handed on separately; the points themselves stay in board coordinates.
    EXPECT_EQ(s.offset, (Point{3, 4}));
  }
}

}  // namespace
}  // namespace qel
