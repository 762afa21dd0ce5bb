// Board play: the scatter, the hit test, dragging, the join distances and
// partner choice, the merged masks and seams of a join, anchoring, and a
// whole puzzle cut by the project's cutter put together piece by piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "game/board.h"
#include "game/board_state.h"
#include "game/board_test_support.h"
#include "pieces/mask_file.h"
#include "testing/fake_clock.h"

namespace qel {
namespace {

using namespace qel::testing;

// Hands out the numbers it was given, then zeros.
class ScriptedRandom : public BoardRandom {
 public:
  // The base class gets a seed of 0 that plays no part, because Next() is overridden and serves
  // the list instead.
  explicit ScriptedRandom(std::vector<uint32_t> values) : BoardRandom(0), values_(values) {}
  // The position stops at the end of the list, so taken() counts scripted values and not the zeros
  // handed out after them.
  uint32_t Next() override { return at_ < values_.size() ? values_[at_++] : 0; }
  size_t taken() const { return at_; }

 private:
  std::vector<uint32_t> values_;
  size_t at_ = 0;
};

// Gives the loose groups as piece indices from bottom to top: the last entry is the group drawn
// over the others and hit first. Comparing indices keeps the expectations free of pointers.
std::vector<uint32_t> Order(const Board& board) {
  std::vector<uint32_t> order;
  for (const Piece* p : board.looseGroups) order.push_back(board.IndexOf(p));
  return order;
}

// The same for the groups that are fixed to the board. A group stands in one list or the other, so
// tests check both after it anchors.
std::vector<uint32_t> FixedOrder(const Board& board) {
  std::vector<uint32_t> order;
  for (const Piece* p : board.fixedGroups) order.push_back(board.IndexOf(p));
  return order;
}

// Successive draws from one generator are compared, so the state carried from call to call is
// pinned as well as the first result. A different sequence would change which scatter belongs to a
// given tick.
TEST(BoardRandomTest, IsTheRuntimesLinearCongruence) {
  BoardRandom random(1);
  // rand() after srand(1) on the device.
  const uint32_t want[] = {41, 18467, 6334, 26500, 19169};
  for (const uint32_t v : want) EXPECT_EQ(random.Next(), v);
}

TEST(ScatterTest, DrawsPositionsThenShufflesTheOrder) {
  DrawnBoard d(40, 30);
  d.AddRect({0, 0, 10, 10});    // room 30 x 20
  d.AddRect({10, 0, 25, 30});   // room 25 x 0: as high as the board
  d.AddRect({0, 10, 40, 20});   // room 0 x 20: as wide as the board
  // The first six numbers are an x and a y draw for each piece in index order; the last two drive
  // the shuffle. The 3 and the 5 fall on axes without room and must be used up without affecting a
  // position.
  ScriptedRandom random({47, 45, 7, 3, 5, 33, /*shuffle*/ 1, 0});
  d.board.Scatter(random);
  // Each draw is taken modulo the room, board size minus piece size: 47 % 30 = 17 and 45 % 20 = 5
  // for the first piece. Where the room is 0 the coordinate is 0, since a modulo by zero must not
  // happen.
  const std::vector<Point> want = {{47 % 30, 45 % 20}, {7, 0}, {0, 33 % 20}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(d.board.pieces[i].x, want[i].x) << i;
    EXPECT_EQ(d.board.pieces[i].y, want[i].y) << i;
  }
  // i = 1 swaps with 1 % 2 = 1 (stays), i = 2 with 0.
  EXPECT_EQ(Order(d.board), (std::vector<uint32_t>{2, 1, 0}));
  // Three pieces use two draws each and the shuffle uses two more. Skipping the draws of a piece
  // without room would shift all later numbers and give another scatter for the same seed.
  EXPECT_EQ(random.taken(), 8u) << "a piece without room still takes its draws";
}

// Compares a scatter with an explicit seed to one that takes its seed from the clock. All three
// boards start from the same cut, so a difference in the result can come only from the seed.
TEST(ScatterTest, SeedsFromTheTickCount) {
  const Bytes file = CutPuzzle(120, 90, 4, 3);
  Board seeded(&GameLightMap()), ticked(&GameLightMap()), later(&GameLightMap());
  ASSERT_TRUE(StartCut(seeded, file, 120, 90));
  ASSERT_TRUE(StartCut(ticked, file, 120, 90));
  ASSERT_TRUE(StartCut(later, file, 120, 90));
  // The fake clock must stand at the explicit seed before Scatter() is called without an argument.
  // One tick more is then enough to give the third board another seed.
  FakeClock clock(123456);
  BoardRandom random(123456);
  seeded.Scatter(random);
  ticked.Scatter();
  clock.Advance(1);
  later.Scatter();
  bool moved = false;
  for (size_t i = 0; i < seeded.pieces.size(); ++i) {
    const Piece& p = ticked.pieces[i];
    EXPECT_EQ(p.x, seeded.pieces[i].x);
    EXPECT_EQ(p.y, seeded.pieces[i].y);
    const Size size = ticked.GroupSize(p);
    EXPECT_GE(p.x, 0);
    // The remainder is at most room - 1, so a piece 10 wide on a board 40 wide starts at 29 at the
    // furthest and ends at 39. Dragging differs: MoveGroup lets a group touch the far edge.
    EXPECT_LT(p.x + size.width, ticked.width) << "right edge strictly inside";
    EXPECT_GE(p.y, 0);
    EXPECT_LT(p.y + size.height, ticked.height);
    moved = moved || p.x != later.pieces[i].x || p.y != later.pieces[i].y;
  }
  EXPECT_EQ(Order(ticked), Order(seeded));
  // Sorted, the order must be 0, 1, 2 and so on: the shuffle may neither lose a group nor list one
  // twice.
  std::vector<uint32_t> sorted = Order(ticked);
  std::sort(sorted.begin(), sorted.end());
  std::vector<uint32_t> all(ticked.pieces.size());
  std::iota(all.begin(), all.end(), 0u);
  EXPECT_EQ(sorted, all);
  EXPECT_TRUE(moved) << "another tick, another scatter";
}

// Two groups stacked at the same place: the bottom one solid, the top one
// with edge pixels of coverage 31 and 32.
struct Stack {
  // The top group is a single row over x 2 to 7, and the bottom one covers x 2 to 7 in rows 2 to
  // 4. The order of the calls matters: the group added later lies on top.
  Stack() : d(20, 10) {
    below = d.AddRect({2, 2, 8, 5});
    above = d.Add({2, 2}, {"#ab..#"}, {{'a', 31, 64}, {'b', 32, 64}});
  }
  DrawnBoard d;
  uint32_t below, above;
};

// A full pixel has coverage 64, so an edge pixel is solid enough to grab from 32 on. Below that
// the test goes on to the group underneath, and it gives -1 when no group has a solid pixel there.
TEST(HitTestTest, EdgePixelsCountFromHalfCoverage) {
  Stack s;
  struct Case {
    Point point;
    int32_t hit;
  };
  const Case cases[] = {
      {{2, 2}, static_cast<int32_t>(s.above)},  // opaque
      {{3, 2}, static_cast<int32_t>(s.below)},  // coverage 31 falls through
      {{4, 2}, static_cast<int32_t>(s.above)},  // coverage 32 hits
      {{5, 2}, static_cast<int32_t>(s.below)},  // transparent run
      {{7, 2}, static_cast<int32_t>(s.above)},  // the last opaque pixel
      {{2, 3}, static_cast<int32_t>(s.below)},  // row below the top group
      {{8, 2}, -1},
      {{1, 2}, -1},
      {{2, 1}, -1},
  };
  for (const Case& c : cases) {
    // Preset to a value none of the hits below produces, so that a write to the offset on a miss
    // would show.
    Point grab{-77, -77};
    EXPECT_EQ(s.d.board.HitTest(c.point, &grab), c.hit) << c.point.x << "," << c.point.y;
    if (c.hit < 0) {
      EXPECT_EQ(grab, (Point{-77, -77})) << "a miss leaves the offset";
    } else {
      // The offset runs from the point to the group's corner, so adding it to the mouse position
      // gives the group's position in a drag. Grabbing at (7, 2) gives (-5, 0). Both groups lie at
      // (2, 2), so one formula serves for either.
      EXPECT_EQ(grab, (Point{2 - c.point.x, 2 - c.point.y}));
    }
  }
  // Moved groups are hit where they lie, and the topmost wins.
  s.d.board.MoveGroup(static_cast<int32_t>(s.above), 12, 6);
  Point grab;
  // With the group at (12, 6), x = 16 is its column 4, which is transparent, and x = 17 is column
  // 5, its last opaque pixel.
  EXPECT_EQ(s.d.board.HitTest({16, 6}, &grab), -1) << "its transparent run";
  EXPECT_EQ(s.d.board.HitTest({17, 6}, &grab), static_cast<int32_t>(s.above));
  EXPECT_EQ(grab, (Point{-5, 0}));
  // This point belonged to the top group's pixel of coverage 32 before the move; now nothing lies
  // over the bottom group there.
  EXPECT_EQ(s.d.board.HitTest({4, 2}, &grab), static_cast<int32_t>(s.below));
  // Both groups end at (12, 6), where each has an opaque pixel, so the answer depends on the
  // stacking order alone.
  s.d.board.BringToFront(static_cast<int32_t>(s.below));
  s.d.board.MoveGroup(static_cast<int32_t>(s.below), 12, 6);
  EXPECT_EQ(s.d.board.HitTest({12, 6}, &grab), static_cast<int32_t>(s.below));
}

TEST(HitTestTest, ZoomedGroupsAreHitOnlyOnTheirPixels) {
  // Homes are in mask pixels, while positions and hit points are in picture pixels, twice as many
  // per axis at zoom 1. The 3 x 2 piece therefore covers 6 x 4 picture pixels.
  DrawnBoard d(20, 10, 1);
  const uint32_t p = d.AddRect({3, 2, 6, 4});  // picture (6, 4) to (12, 8)
  d.board.MoveGroup(static_cast<int32_t>(p), 9, 5);
  Point grab;
  struct Case {
    Point point;
    bool hit;
  };
  // At (9, 5) the group covers x 9 to 14 and y 5 to 8. The hits are its first and last pixels, and
  // each miss lies one pixel outside one of the four sides.
  for (const Case& c : {Case{{9, 5}, true}, Case{{14, 8}, true}, Case{{8, 5}, false},
                        Case{{9, 4}, false}, Case{{15, 5}, false}, Case{{9, 9}, false}}) {
    EXPECT_EQ(d.board.HitTest(c.point, &grab) == static_cast<int32_t>(p), c.hit)
        << c.point.x << "," << c.point.y;
  }
}

TEST(HitTestTest, FixedGroupsAreNeverHit) {
  DrawnBoard d(20, 10);
  const uint32_t corner = d.AddRect({0, 0, 5, 5});
  // JoinDropped takes the index by reference: it comes back as the group the dropped one became
  // part of, or as -1 once that group is fixed. Here the piece lies at its home in a corner, so it
  // anchors.
  int32_t index = static_cast<int32_t>(corner);
  ASSERT_TRUE(d.board.JoinDropped(index));
  ASSERT_EQ(FixedOrder(d.board), std::vector<uint32_t>{corner});
  Point grab;
  // The point is inside the solid piece, so the miss comes from its being fixed and not from its
  // mask.
  EXPECT_EQ(d.board.HitTest({1, 1}, &grab), -1);
}

// A 10 x 5 piece on a 40 x 30 board may lie at x 0 to 30 and y 0 to 25. Each axis is clamped by
// itself: (31, 5) becomes (30, 5) and keeps its y.
TEST(MoveGroupTest, KeepsTheGroupInsideTheBoard) {
  DrawnBoard d(40, 30);
  const int32_t p = static_cast<int32_t>(d.AddRect({5, 5, 15, 10}));
  struct Case {
    Point to, want;
  };
  for (const Case& c : {Case{{7, 8}, {7, 8}}, Case{{-3, -1}, {0, 0}}, Case{{31, 5}, {30, 5}},
                        Case{{4, 26}, {4, 25}}, Case{{1000, -1000}, {30, 0}}}) {
    d.board.MoveGroup(p, c.to.x, c.to.y);
    EXPECT_EQ((Point{d.board.pieces[0].x, d.board.pieces[0].y}), c.want) << c.to.x << "," << c.to.y;
  }
  // The board has one piece, so 1 is the first index past the end. Indices outside the range must
  // be ignored, which lets a caller pass on the -1 of a missed hit test.
  d.board.MoveGroup(-1, 0, 0);
  d.board.MoveGroup(1, 0, 0);
  d.board.BringToFront(-1);
  d.board.BringToFront(7);
  EXPECT_EQ((Point{d.board.pieces[0].x, d.board.pieces[0].y}), (Point{30, 0}));
}

// The lifted group goes to the end of the list and the others keep their order among themselves.
// Lifting the group that is already on top changes nothing.
TEST(BringToFrontTest, LiftsALooseGroupToTheTop) {
  DrawnBoard d(40, 30);
  for (int i = 0; i < 4; ++i) d.AddRect({10 * i, 10, 10 * i + 10, 20});
  d.board.BringToFront(1);
  EXPECT_EQ(Order(d.board), (std::vector<uint32_t>{0, 2, 3, 1}));
  d.board.BringToFront(1);
  EXPECT_EQ(Order(d.board), (std::vector<uint32_t>{0, 2, 3, 1}));
  d.board.BringToFront(0);
  EXPECT_EQ(Order(d.board), (std::vector<uint32_t>{2, 3, 1, 0}));
}

// G at (20, 10), D right of it at (30, 10), both 10 x 10 mask pixels; G
// lies away from its home, D is dropped at a deviation from its place.
struct Pair {
  // The scale must be set before the move that uses it, because homes are in mask pixels and
  // positions in picture pixels. At 15 * s the left piece is off its home and beyond reach of the
  // corners, so anchoring cannot be mistaken for a join.
  explicit Pair(uint32_t zoom) : d(60, 40, zoom) {
    g = d.AddRect({20, 10, 30, 20});
    dropped = d.AddRect({30, 10, 40, 20});
    d.Link(g, dropped);
    s = 1 << zoom;
    d.board.MoveGroup(static_cast<int32_t>(g), 15 * s, 15 * s);
  }
  // D at its exact place relative to G, plus (dx, dy) picture pixels.
  void DropAt(int32_t dx, int32_t dy) {
    // The homes are 10 mask pixels apart, hence 10 * s picture pixels on the board. The place is
    // worked out from where G lies now and not from its home, as a join depends on the relative
    // position.
    const Piece& gp = d.board.pieces[g];
    d.board.MoveGroup(static_cast<int32_t>(dropped), gp.x + 10 * s + dx, gp.y + dy);
  }
  DrawnBoard d;
  uint32_t g, dropped;
  int32_t s;
};

// The default limit is 10 mask pixels, exclusive, so at zoom 1 it is 20 picture pixels: 19 joins
// and 20 does not. The axes are tested separately: (9, -9) joins although the straight distance is
// over 12.
TEST(JoinDistanceTest, JoinsBelowTheSnapDistanceOnBothAxes) {
  struct Case {
    uint32_t zoom;
    int32_t dx, dy;  // picture pixels
    bool joins;
  };
  const Case cases[] = {
      {0, 9, -9, true},    {0, -9, 9, true},    {0, 10, 0, false},  {0, 0, 10, false},
      {0, -10, 0, false},  {0, 0, -10, false},  {0, 0, 0, true},    {1, 18, 0, true},
      {1, -18, 0, true},   {1, 0, 19, true},    {1, 20, 0, false},  {1, 0, -20, false},
      {1, 18, -18, true},  {1, 18, 20, false},
  };
  for (const Case& c : cases) {
    Pair p(c.zoom);
    p.DropAt(c.dx, c.dy);
    // Kept before the join, to show afterwards that the partner stayed where it was and the
    // dropped piece moved to fit.
    const Point g_at{p.d.board.pieces[p.g].x, p.d.board.pieces[p.g].y};
    int32_t index = static_cast<int32_t>(p.dropped);
    EXPECT_EQ(p.d.board.JoinDropped(index), c.joins)
        << "zoom " << c.zoom << " at " << c.dx << "," << c.dy;
    if (!c.joins) {
      // A refused drop leaves the caller's index and both loose groups as they were.
      EXPECT_EQ(index, static_cast<int32_t>(p.dropped));
      EXPECT_EQ(p.d.board.looseGroups.size(), 2u);
      continue;
    }
    // The joined group is G's and lies where G lay; D took its place.
    const Piece& g = p.d.board.pieces[p.g];
    // The partner leads the joined group, so the index changes from the dropped piece to G. The
    // home becomes the union of both homes, and the dropped piece gives up its mask, which is now
    // part of the leader's.
    EXPECT_EQ(index, static_cast<int32_t>(p.g));
    EXPECT_EQ((Point{g.x, g.y}), g_at);
    EXPECT_EQ(g.home, (Rect{20, 10, 40, 20}));
    EXPECT_EQ(p.d.board.pieces[p.dropped].group, p.g);
    EXPECT_EQ(p.d.board.pieces[p.dropped].mask.rows, nullptr);
    EXPECT_EQ(Order(p.d.board), std::vector<uint32_t>{p.g});
    // Nothing more joins.
    EXPECT_FALSE(p.d.board.JoinDropped(index));
  }
}

// The deviation is always 4 here. A limit of 4 does not join, because the deviation must be below
// it, and a limit of 0 turns this drop down too.
TEST(JoinDistanceTest, TheSnapDistanceIsTheBoards) {
  for (const int32_t snap : {0, 4, 25}) {
    Pair p(0);
    p.d.board.snapDistance = snap;
    p.DropAt(4, 0);
    int32_t index = static_cast<int32_t>(p.dropped);
    EXPECT_EQ(p.d.board.JoinDropped(index), snap > 4) << snap;
  }
}

// The drop lies exactly in place and would join, so each refusal below is due to the index alone.
// The valid join after them shows that the refusals changed nothing.
TEST(JoinDroppedTest, RefusesWhatIsNoLooseLeader) {
  Pair p(0);
  p.DropAt(0, 0);
  for (int32_t bad : {-1, 2, 1000}) {
    int32_t index = bad;
    EXPECT_FALSE(p.d.board.JoinDropped(index));
    EXPECT_EQ(index, bad);
  }
  int32_t index = static_cast<int32_t>(p.dropped);
  ASSERT_TRUE(p.d.board.JoinDropped(index));
  // After the join this index names a piece that leads no group; an old index kept by a caller
  // must be refused.
  int32_t member = static_cast<int32_t>(p.dropped);  // now a member of G's group
  EXPECT_FALSE(p.d.board.JoinDropped(member));
}

// F fixed at home left of D, L loose right of D and off its home; both lie
// within the distance of D.
struct Triple {
  // The order of the Link calls sets the order in which the neighbours are looked at, so the tests
  // run both ways to show whether it matters.
  explicit Triple(bool fixed_first) : d(60, 40) {
    f = d.AddRect({10, 10, 20, 20});
    dropped = d.AddRect({20, 10, 30, 20});
    l = d.AddRect({30, 10, 40, 20});
    if (fixed_first) {
      d.Link(dropped, f);
      d.Link(dropped, l);
    } else {
      d.Link(dropped, l);
      d.Link(dropped, f);
    }
    // F was added first and is therefore the first loose group. Fixing it by hand takes three
    // steps that belong together: leave the loose list, enter the fixed list, set the flag.
    d.board.looseGroups.erase(d.board.looseGroups.begin());
    d.board.fixedGroups.push_back(&d.board.pieces[f]);
    d.board.pieces[f].fixed = 1;
    // L is (3, 1) off its home and D is off by the same amount. D thus fits L exactly and deviates
    // from F by (3, 1), which makes both of them candidates.
    d.board.MoveGroup(static_cast<int32_t>(l), 33, 11);
    d.board.MoveGroup(static_cast<int32_t>(dropped), 23, 11);
  }
  DrawnBoard d;
  uint32_t f, dropped, l;
};

TEST(SnapPartnerTest, ALoosePartnerBeatsAFixedOne) {
  for (const bool fixed_first : {true, false}) {
    Triple t(fixed_first);
    EXPECT_EQ(t.d.board.FindSnapPartner(static_cast<int32_t>(t.dropped)), &t.d.board.pieces[t.l]);
    int32_t index = static_cast<int32_t>(t.dropped);
    ASSERT_TRUE(t.d.board.JoinDropped(index));
    // The first join goes to the loose partner in either link order. The joined group lies where L
    // put it, still (3, 1) from its place beside F, so the next call can join it to F.
    EXPECT_EQ(index, static_cast<int32_t>(t.l)) << fixed_first;
    // The joined group then joins the fixed one and becomes part of it.
    ASSERT_TRUE(t.d.board.JoinDropped(index));
    // Joining a fixed group fixes the dropped one, and nothing is left to drag, hence -1. The call
    // at the end of the loop passes that -1 back in and must be refused.
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(t.d.board.looseGroups.empty());
    EXPECT_EQ(FixedOrder(t.d.board), std::vector<uint32_t>{t.f});
    const Piece& f = t.d.board.pieces[t.f];
    EXPECT_EQ((Point{f.x, f.y}), (Point{10, 10})) << "a fixed group never moves";
    EXPECT_EQ(f.home, (Rect{10, 10, 40, 20}));
    for (const Piece& p : t.d.board.pieces) EXPECT_EQ(p.group, t.f);
    EXPECT_FALSE(t.d.board.JoinDropped(index));
  }
}

TEST(JoinDroppedTest, AGroupInPlaceBesideTheFixedOneJoinsIt) {
  // F fixed, L loose but lying exactly in its place right of the gap; D is
  // dropped into the gap. Whichever of them D joins first, the chain goes on
  // until nothing is loose: the picture is complete.
  for (const uint32_t zoom : {0u, 1u}) {
    for (const bool fixed_first : {true, false}) {
      SCOPED_TRACE("zoom " + std::to_string(zoom) + (fixed_first ? ", F first" : ", L first"));
      DrawnBoard d(50, 30, zoom);
      const uint32_t f = d.AddRect({10, 10, 20, 20});
      const uint32_t dropped = d.AddRect({20, 10, 30, 20});
      const uint32_t l = d.AddRect({30, 10, 40, 20});
      d.Link(dropped, fixed_first ? f : l);
      d.Link(dropped, fixed_first ? l : f);
      d.board.looseGroups.erase(d.board.looseGroups.begin());
      d.board.fixedGroups.push_back(&d.board.pieces[f]);
      d.board.pieces[f].fixed = 1;
      // D lies (3, 2) picture pixels from its place, within the distance at either zoom, and so is
      // near both F and L.
      d.board.MoveGroup(static_cast<int32_t>(dropped), (20 << zoom) + 3, (10 << zoom) + 2);
      int32_t index = static_cast<int32_t>(dropped);
      // Three groups become one in two joins, and the third call returns false. The limit of 5 in
      // the loop keeps a board that goes on reporting joins from hanging the test.
      int steps = 0;
      while (d.board.JoinDropped(index) && steps < 5) ++steps;
      EXPECT_EQ(steps, 2);
      EXPECT_TRUE(d.board.looseGroups.empty());
      EXPECT_EQ(FixedOrder(d.board), std::vector<uint32_t>{f});
      const Piece& fixed = d.board.pieces[f];
      EXPECT_EQ((Point{fixed.x, fixed.y}), (Point{10 << zoom, 10 << zoom}));
      EXPECT_EQ(fixed.home, (Rect{10, 10, 40, 20}));
      for (const Piece& p : d.board.pieces) EXPECT_EQ(p.group, f);
    }
  }
}

// Both neighbours are loose, lie at their homes and are equally far from D, so the choice falls to
// link order: the one linked later is taken.
TEST(SnapPartnerTest, TheLastAtHomeCandidateWins) {
  for (const bool a_first : {true, false}) {
    DrawnBoard d(60, 40);
    const uint32_t a = d.AddRect({10, 10, 20, 20});
    const uint32_t dropped = d.AddRect({20, 10, 30, 20});
    const uint32_t b = d.AddRect({30, 10, 40, 20});
    d.Link(dropped, a_first ? a : b);
    d.Link(dropped, a_first ? b : a);
    d.board.MoveGroup(static_cast<int32_t>(dropped), 22, 12);
    EXPECT_EQ(d.board.FindSnapPartner(static_cast<int32_t>(dropped)),
              &d.board.pieces[a_first ? b : a]);
  }
}

TEST(SnapPartnerTest, SearchesThroughEveryMemberOfTheGroup) {
  // A chain 0 - 1 - 2 - 3; the group {0, 1, 2} reaches 3 only through 2.
  DrawnBoard d(60, 20);
  // The row starts at (5, 5), so no piece has a board corner in its home and the joins cannot end
  // in an anchor.
  for (int i = 0; i < 4; ++i) d.AddRect({10 * i + 5, 5, 10 * i + 15, 15});
  for (uint32_t i = 0; i + 1 < 4; ++i) d.Link(i, i + 1);
  d.board.MoveGroup(3, 50, 5);  // 15 from its place: out of reach
  // The start is piece 1, in the middle: it joins one neighbour, and the resulting group then
  // joins the other. Which piece leads afterwards follows from those joins, so the leader is read
  // from the board below.
  int32_t index = 1;
  int joins = 0;
  while (d.board.JoinDropped(index)) ++joins;
  EXPECT_EQ(joins, 2);
  const uint32_t leader = d.board.pieces[0].group;
  ASSERT_EQ(d.board.pieces[1].group, leader);
  ASSERT_EQ(d.board.pieces[2].group, leader);
  ASSERT_EQ(d.board.pieces[3].group, 3u);
  // The group 3 pixels right of its place, piece 3 at (2, 1) from its own.
  d.board.MoveGroup(static_cast<int32_t>(leader), d.board.pieces[leader].x + 3,
                    d.board.pieces[leader].y);
  // The group's corner is now at x = 8, which puts the place of piece 3 at (8 + 30, 5) = (38, 5).
  // Lying at (40, 6) it is off by (2, 1), and the link from member 2 finds it.
  d.board.MoveGroup(3, 40, 6);
  EXPECT_EQ(d.board.FindSnapPartner(static_cast<int32_t>(leader)), &d.board.pieces[3]);
}

TEST(AnchorTest, FixesAGroupAtEachCorner) {
  struct Case {
    const char* name;
    Rect home;       // mask pixels of a 40 x 30 mask
    Point dropped;   // picture pixels (twice the mask in zoom mode)
    Point fixed_at;  // where it is fixed, or (-1, -1) when it stays loose
  };
  // The anchor distance is counted in picture pixels at either zoom: 9 off anchors and 10 off
  // stays loose. Snapping to a partner differs, as its limit grows with the zoom.
  for (const uint32_t zoom : {0u, 1u}) {
    const int32_t w = 40 << zoom, h = 30 << zoom;
    // The size of a corner piece in picture pixels. At zoom 1 the top-right piece belongs at x =
    // 80 - 20 = 60; dropped at 51 it is 9 off and moves to 60.
    const int32_t gw = 10 << zoom, gh = 10 << zoom;
    const Case cases[] = {
        {"top-left", {0, 0, 10, 10}, {9, 9}, {0, 0}},
        {"top-left, 10 off", {0, 0, 10, 10}, {10, 0}, {-1, -1}},
        {"top-left, 10 down", {0, 0, 10, 10}, {0, 10}, {-1, -1}},
        {"top-right", {30, 0, 40, 10}, {w - gw - 9, 9}, {w - gw, 0}},
        {"top-right, 10 off", {30, 0, 40, 10}, {w - gw - 10, 0}, {-1, -1}},
        {"bottom-left", {0, 20, 10, 30}, {9, h - gh - 9}, {0, h - gh}},
        {"bottom-left, 10 off", {0, 20, 10, 30}, {0, h - gh - 10}, {-1, -1}},
        {"bottom-right", {30, 20, 40, 30}, {w - gw - 9, h - gh - 9}, {w - gw, h - gh}},
        {"bottom-right, 10 off", {30, 20, 40, 30}, {w - gw - 9, h - gh - 10}, {-1, -1}},
        {"no corner", {10, 0, 20, 10}, {1, 1}, {-1, -1}},
    };
    for (const Case& c : cases) {
      DrawnBoard d(40, 30, zoom);
      // This piece is not linked to the other, so it cannot be a partner. It shows that anchoring
      // takes just the dropped group out of the loose list.
      const uint32_t other = d.AddRect({15, 12, 25, 18});
      const uint32_t p = d.AddRect(c.home);
      d.board.MoveGroup(static_cast<int32_t>(p), c.dropped.x, c.dropped.y);
      int32_t index = static_cast<int32_t>(p);
      // A fixed corner position is never negative, so the sign of x tells the two kinds of case
      // apart. The "no corner" piece stays loose even though it is dropped near the top-left
      // corner: its home decides, not where it lies.
      const bool fixes = c.fixed_at.x >= 0;
      EXPECT_EQ(d.board.JoinDropped(index), fixes) << c.name << " zoom " << zoom;
      const Piece& piece = d.board.pieces[p];
      if (fixes) {
        EXPECT_EQ(index, -1);
        EXPECT_EQ((Point{piece.x, piece.y}), c.fixed_at) << c.name << " zoom " << zoom;
        EXPECT_EQ(piece.fixed, 1);
        EXPECT_EQ(FixedOrder(d.board), std::vector<uint32_t>{p});
        EXPECT_EQ(Order(d.board), std::vector<uint32_t>{other});
      } else {
        EXPECT_EQ((Point{piece.x, piece.y}), c.dropped) << c.name << " zoom " << zoom;
        EXPECT_EQ(piece.fixed, 0);
        EXPECT_TRUE(d.board.fixedGroups.empty());
      }
    }
  }
}

TEST(JoinMaskTest, SpansApartAreSplicedAcrossTheGap) {
  // The pieces are linked although their homes do not touch, which forces the merge to fill a wide
  // gap. The left one ends at x = 15 and the right one starts at 215.
  DrawnBoard d(260, 10);
  const uint32_t left = d.Add({10, 2}, {"#####", "#####", "###.."});
  const uint32_t right = d.Add({215, 2}, {"####", "####"});
  d.Link(left, right);
  int32_t index = static_cast<int32_t>(left);
  ASSERT_TRUE(d.board.JoinDropped(index));
  ASSERT_EQ(index, static_cast<int32_t>(right));
  const Piece& g = d.board.pieces[right];
  ASSERT_EQ(g.home, (Rect{10, 2, 219, 5}));
  ASSERT_EQ(g.mask.rowCount, 3u);
  // Rows 0 and 1: five pixels, a gap of 200, four pixels.
  for (uint32_t row : {0u, 1u}) {
    EXPECT_EQ(g.mask.rows[row].first, 0);
    EXPECT_EQ(g.mask.rows[row].count, 5 + 200 + 4);
    // A code from 1 to 127 is a run of opaque pixels, and a 0 followed by n is a run of n
    // transparent ones. One run holds at most 127, so the gap of 200 becomes 127 + 73.
    EXPECT_EQ(RowCodes(g, row), (Bytes{5, 0, 127, 0, 73, 4}));
  }
  // Row 2 is the left piece's alone.
  EXPECT_EQ(g.mask.rows[2].first, 0);
  // The two transparent pixels at the end of this row are not part of its span, which stops after
  // the last visible pixel.
  EXPECT_EQ(g.mask.rows[2].count, 3);
  EXPECT_EQ(RowCodes(g, 2), (Bytes{3}));
  EXPECT_TRUE(d.board.seams.points.empty());
}

// Two pieces meeting in a column of edge pixels: coverages 24 + 40 make
// seam pixels, 20 + 20 stay an edge pixel.
struct Seam {
  explicit Seam(uint32_t zoom) : d(20, 10, zoom, &TellTaleLightMap()) {
    // Each entry gives the letter, its coverage and its shade. The left piece covers x 4 to 7 and
    // the right one x 7 to 9, so they share the column x = 7.
    const std::vector<Partial> left_edge = {{'s', 24, 40}, {'p', 20, 30}};
    const std::vector<Partial> right_edge = {{'s', 40, 80}, {'p', 20, 50}};
    left = d.Add({4, 3}, {"###s", "###s", "###p"}, left_edge);
    right = d.Add({7, 3}, {"s##", "s##", "p##"}, right_edge);
    d.Link(left, right);
    // Copied before any join, because a join shades the seam pixels in the board's own picture and
    // the tests need the earlier values to compare with.
    before = MakeRef<Bitmap>(*d.board.picture);
  }
  DrawnBoard d;
  uint32_t left, right;
  RefPtr<Bitmap> before;
};

TEST(JoinMaskTest, SeamPixelsBecomeOpaqueAndAreBakedAndRecorded) {
  for (const uint32_t zoom : {0u, 1u}) {
    Seam s(zoom);
    const int32_t k = 1 << zoom;
    // The right piece is dropped onto the left one, which lies off home.
    s.d.board.MoveGroup(static_cast<int32_t>(s.left), 2 * k, 1 * k);
    // The homes are 3 mask pixels apart, so 2 * k + 3 * k is the exact place beside the left
    // piece.
    s.d.board.MoveGroup(static_cast<int32_t>(s.right), 5 * k, 1 * k);
    int32_t index = static_cast<int32_t>(s.right);
    ASSERT_TRUE(s.d.board.JoinDropped(index));
    ASSERT_EQ(index, static_cast<int32_t>(s.left));
    const Piece& g = s.d.board.pieces[s.left];
    ASSERT_EQ(g.home, (Rect{4, 3, 10, 6}));
    // Shade (40 x 24 + 80 x 40) >> 6 = 65, level 32; edge 20 + 20 with
    // shade (30 x 20 + 50 x 20) / 40 = 40.
    EXPECT_EQ(RowCodes(g, 0), (Bytes{6}));
    // The seam pixel has reached full coverage, so the 3 opaque pixels before it and the 2 after
    // it merge with it into one run of 6.
    EXPECT_EQ(RowCodes(g, 1), (Bytes{6}));
    // A code of 0x80 plus the coverage, followed by the shade, is an edge pixel. This one stays
    // between two opaque runs because 20 + 20 is short of 64.
    EXPECT_EQ(RowCodes(g, 2), (Bytes{3, 0x80 + 40, 40, 2}));
    // Seam points are board positions in picture pixels: the leader's position plus column 3, in
    // rows 0 and 1. Each mask pixel gives one point, at zoom 1 as well. The pixel of coverage 40
    // is not recorded.
    const std::vector<Point> want_seams = {{2 * k + 3 * k, 1 * k}, {2 * k + 3 * k, 2 * k}};
    EXPECT_EQ(s.d.board.seams.points, want_seams) << "zoom " << zoom;
    // The box reaches the margin beyond the outermost points and is not cut off at the board: at
    // zoom 0 it starts at (5 - 9, 1 - 9) = (-4, -8).
    const int32_t margin = 9 << zoom;
    EXPECT_EQ(s.d.board.seams.box,
              (Rect{5 * k - margin, 1 * k - margin, 5 * k + margin, 2 * k + margin}));
    // Only the seam pixels of the picture changed, to level 32.
    for (int32_t y = 0; y < s.d.board.picture->Height(); ++y) {
      for (int32_t x = 0; x < s.d.board.picture->Width(); ++x) {
        // Baking happens at the home position, x = 4 + 3 = 7 and rows 3 and 4, wherever the group
        // lies on the board. At zoom 1 one mask pixel stands for 2 x 2 picture pixels.
        const bool seam = x >> zoom == 7 && (y >> zoom == 3 || y >> zoom == 4);
        const uint16_t want = seam ? TellTaleLightMap().Shade(At(*s.before, x, y), 32)
                                   : At(*s.before, x, y);
        ASSERT_EQ(At(*s.d.board.picture, x, y), want) << x << "," << y << " zoom " << zoom;
      }
    }
  }
}

TEST(JoinMaskTest, OnlySeamsInsideTheBoundsAreRecorded) {
  // The seam pixels land on the board at (5, 2) and (5, 3).
  struct Case {
    Rect bounds;
    std::vector<Point> want;
  };
  const Case cases[] = {
      {{0, 0, 10, 4}, {{5, 2}, {5, 3}}},
      {{0, 0, 10, 3}, {{5, 2}}},
      {{5, 3, 6, 4}, {{5, 3}}},
      {{0, 0, 5, 10}, {}},
  };
  for (const Case& c : cases) {
    Seam s(0);
    // The bounds have to be set before the join, which is when the points are recorded. Their
    // right and bottom edges are exclusive: a bottom of 3 drops the point at y = 3, and a right of
    // 5 drops both.
    s.d.board.seams.bounds = c.bounds;
    s.d.board.MoveGroup(static_cast<int32_t>(s.left), 2, 2);
    s.d.board.MoveGroup(static_cast<int32_t>(s.right), 5, 2);
    int32_t index = static_cast<int32_t>(s.right);
    ASSERT_TRUE(s.d.board.JoinDropped(index));
    EXPECT_EQ(s.d.board.seams.points, c.want) << c.bounds.right << "," << c.bounds.bottom;
    // With no point recorded the box must stay empty; the margin alone must not make an area out
    // of nothing.
    if (c.want.empty()) {
      EXPECT_TRUE(s.d.board.seams.box.IsEmpty()) << "a box that saw no point";
    }
  }
}

TEST(RebuildGroupMaskTest, GivesTheMaskTheJoinGave) {
  for (const uint32_t zoom : {0u, 1u}) {
    // Both boards start alike. One merges through a drop and the other straight from a member
    // list, so that the results can be compared code by code.
    Seam joined(zoom), rebuilt(zoom);
    int32_t index = static_cast<int32_t>(joined.right);
    ASSERT_TRUE(joined.d.board.JoinDropped(index));
    const Piece& g = joined.d.board.pieces[joined.left];
    // The list names the right piece first although the left one is to lead: the leader has to be
    // among the members but not at the front.
    const uint8_t members[] = {static_cast<uint8_t>(rebuilt.right),
                               static_cast<uint8_t>(rebuilt.left)};
    // Too little room for the merged codes changes nothing.
    EXPECT_FALSE(rebuilt.d.board.RebuildGroupMask(rebuilt.left, members, 2, g.mask.codeSize - 1));
    // A rebuild that fails for lack of room must leave the members their masks, since the next
    // call merges the same ones. A limit of exactly the merged size is enough.
    EXPECT_NE(rebuilt.d.board.pieces[rebuilt.right].mask.rows, nullptr);
    ASSERT_TRUE(rebuilt.d.board.RebuildGroupMask(rebuilt.left, members, 2, g.mask.codeSize));
    const Piece& r = rebuilt.d.board.pieces[rebuilt.left];
    EXPECT_EQ(r.home, g.home);
    EXPECT_EQ(MaskCoverage(r), MaskCoverage(g));
    for (uint32_t row = 0; row < g.mask.rowCount; ++row) EXPECT_EQ(RowCodes(r, row), RowCodes(g, row));
    EXPECT_EQ(rebuilt.d.board.pieces[rebuilt.right].mask.rows, nullptr);
    EXPECT_TRUE(rebuilt.d.board.seams.points.empty()) << "no seam highlight for a rebuild";
    // The rebuild also bakes the seams into the picture, so the two pictures must agree in each
    // pixel, although the rebuild records no points.
    for (int32_t y = 0; y < 10 << zoom; ++y)
      for (int32_t x = 0; x < 20 << zoom; ++x)
        ASSERT_EQ(At(*rebuilt.d.board.picture, x, y), At(*joined.d.board.picture, x, y));
  }
}

TEST(RebuildGroupMaskTest, RefusesMembersItCannotMerge) {
  Seam s(0);
  // The left piece has index 0 and the right one 1. The lists after this one name a piece twice
  // and name an index that does not exist.
  const uint8_t both[] = {1, 0};
  const uint8_t twice[] = {1, 1};
  const uint8_t stranger[] = {1, 9};
  EXPECT_FALSE(s.d.board.RebuildGroupMask(2, both, 2, 1000)) << "leader not among them";
  EXPECT_FALSE(s.d.board.RebuildGroupMask(1, twice, 2, 1000));
  EXPECT_FALSE(s.d.board.RebuildGroupMask(1, stranger, 2, 1000));
  EXPECT_FALSE(s.d.board.RebuildGroupMask(1, both, 0, 1000));
  // This works only if the refused calls before it left both masks in place. Here piece 1 leads,
  // so it is piece 0 that gives up its mask.
  ASSERT_TRUE(s.d.board.RebuildGroupMask(1, both, 2, 1000));
  EXPECT_FALSE(s.d.board.RebuildGroupMask(1, both, 2, 1000)) << "piece 0 no longer has its mask";
}

// Every possible result, as (coverage, shade), of folding the edge pixels
// of `parts` into one by the joins' weighted mix, in any grouping.
using Mix = std::pair<int32_t, int32_t>;
// Grouping matters because each mix rounds down. For (16, 1), (16, 2), (32, 3), mixing the first
// two gives 48 / 32 = 1 and then 128 >> 6 = 2, while mixing the last two gives 128 / 48 = 2 and
// then 112 >> 6 = 1.
std::set<Mix> Folds(const std::vector<Mix>& parts) {
  if (parts.size() == 1) return {parts[0]};
  std::set<Mix> out;
  const size_t n = parts.size();
  // Each mask value splits the parts in two, a set bit sending a part to the first half. Starting
  // at 1 and stopping before all bits are set keeps both halves non-empty, so the recursion ends
  // at single parts. Each split occurs twice with the halves swapped; the set drops the repeats.
  for (uint32_t mask = 1; mask + 1 < (1u << n); ++mask) {
    std::vector<Mix> a, b;
    for (size_t i = 0; i < n; ++i) (mask >> i & 1 ? a : b).push_back(parts[i]);
    for (const Mix& x : Folds(a)) {
      for (const Mix& y : Folds(b)) {
        const int32_t q = x.first + y.first;
        const int32_t mixed = x.second * x.first + y.second * y.first;
        // The shade is the average weighted by coverage. The callers leave out parts of coverage
        // 0, so the sum q is not zero when it divides.
        out.insert({q, q == 64 ? mixed >> 6 : mixed / q});
      }
    }
  }
  return out;
}

// The picture a whole cut gives once every seam is baked: the set-up's
// picture, with each pixel that pieces share shaded to the mixed level of
// their edge pixels. Pixels where three or more pieces meet may take any
// grouping's level.
std::vector<std::set<uint16_t>> ExpectedPicture(const Bytes& file, const Bitmap& started,
                                                uint32_t zoom) {
  pieces::MaskFileContents contents;
  std::string error;
  EXPECT_TRUE(pieces::ParseMaskFile(file.data(), file.size(), &contents, &error)) << error;
  const int32_t w = contents.width, h = contents.height;
  // One list per mask pixel, collecting the edge pixels of all pieces that overlap there.
  std::vector<std::vector<Mix>> parts(static_cast<size_t>(w * h));
  for (const pieces::PieceRecord& piece : contents.pieces) {
    pieces::PieceRaster raster;
    EXPECT_TRUE(pieces::DecodePieceRaster(piece, &raster));
    for (int32_t y = 0; y < raster.height; ++y) {
      for (int32_t x = 0; x < raster.width; ++x) {
        const size_t at = static_cast<size_t>(y * raster.width + x);
        const uint8_t q = raster.coverage[at];
        // Coverage 0 means the piece is absent from the pixel and 64 that it fills it alone. In
        // neither case is there anything to mix.
        if (q == 0 || q == 64) continue;
        parts[static_cast<size_t>((piece.home.top + y) * w + piece.home.left + x)].push_back(
            {q, raster.shade[at]});
      }
    }
  }
  std::vector<std::set<uint16_t>> want(static_cast<size_t>((w << zoom) * (h << zoom)));
  for (int32_t y = 0; y < h << zoom; ++y) {
    for (int32_t x = 0; x < w << zoom; ++x) {
      const uint16_t p = At(started, x, y);
      std::set<uint16_t>& options = want[static_cast<size_t>(y * (w << zoom) + x)];
      // Maps the picture pixel back to its mask pixel; at zoom 1 a block of 2 x 2 picture pixels
      // shares the same mix.
      const std::vector<Mix>& shared = parts[static_cast<size_t>((y >> zoom) * w + (x >> zoom))];
      if (shared.empty()) {
        options.insert(p);
        continue;
      }
      for (const Mix& m : Folds(shared)) {
        EXPECT_EQ(m.first, 64) << "the cut covers every pixel exactly";
        // The mixed shade is halved to get the light level, so a shade of 65 becomes level 32.
        // Each possible grouping adds one allowed colour.
        options.insert(GameLightMap().Shade(p, m.second >> 1));
      }
    }
  }
  return want;
}

TEST(WholePuzzleTest, EveryPieceJoinedInAnyOrderGivesOneSolidGroupThatAnchors) {
  for (const uint32_t zoom : {0u, 1u}) {
    const int32_t w = 120, h = 90, s = 1 << zoom;
    const Bytes file = CutPuzzle(w, h, 4, 3, 11);
    // This board is started but never joined, so its picture keeps the state before any baking. It
    // serves as the base for the expected colours and for counting the changed pixels at the end.
    Board fresh(&GameLightMap());
    ASSERT_TRUE(StartCut(fresh, file, w, h, zoom));
    const std::vector<std::set<uint16_t>> want = ExpectedPicture(file, *fresh.picture, zoom);
    for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
      SCOPED_TRACE("zoom " + std::to_string(zoom) + " order " + std::to_string(seed));
      Board board(&GameLightMap());
      ASSERT_TRUE(StartCut(board, file, w, h, zoom));
      const uint32_t n = static_cast<uint32_t>(board.pieces.size());
      ASSERT_EQ(n, 12u);
      // Every piece waits far from every other's place; the puzzle is put
      // together 20 pixels off the picture's place, away from the corners.
      for (uint32_t i = 0; i < n; ++i) {
        Piece& p = board.pieces[i];
        // Waiting pieces are 100 or more pixels off from each other and at least 80 off from the
        // assembly, well beyond the snap distance. The position is written directly because
        // MoveGroup would clamp it to the board.
        p.x = p.home.left * s + 100 * static_cast<int32_t>(i + 1);
        p.y = p.home.top * s + 20;
      }
      std::vector<uint32_t> order(n);
      std::iota(order.begin(), order.end(), 0u);
      // A seeded generator makes a failing order repeatable under the seed named in the trace.
      std::shuffle(order.begin(), order.end(), std::mt19937(seed));
      for (const uint32_t i : order) {
        Piece& p = board.pieces[i];
        // Each piece goes to its exact place in a picture shifted by (20, 20). The shift exceeds
        // the anchor distance, so the corner pieces stay loose while the puzzle grows.
        p.x = p.home.left * s + 20;
        p.y = p.home.top * s + 20;
        // One piece may touch several groups that are still apart, so JoinDropped is repeated,
        // with the index following the merged group, until nothing more joins.
        int32_t index = static_cast<int32_t>(i);
        while (board.JoinDropped(index)) EXPECT_GE(index, 0) << "nothing anchors on the way";
      }
      ASSERT_EQ(board.looseGroups.size(), 1u);
      Piece& leader = *board.looseGroups[0];
      const uint32_t li = board.IndexOf(&leader);
      for (const Piece& p : board.pieces) {
        EXPECT_EQ(p.group, li);
        if (&p != &leader) {
          EXPECT_EQ(p.mask.rows, nullptr);
        }
      }
      // Whichever piece ends up leading, the joined group's position is the corner of its whole
      // home, so it carries the shift of the assembly.
      EXPECT_EQ((Point{leader.x, leader.y}), (Point{20, 20}));
      ASSERT_EQ(leader.home, (Rect{0, 0, w, h}));
      ASSERT_EQ(leader.mask.rowCount, static_cast<uint32_t>(h));
      for (uint32_t y = 0; y < leader.mask.rowCount; ++y) {
        EXPECT_EQ(leader.mask.rows[y].first, 0);
        EXPECT_EQ(leader.mask.rows[y].count, w);
        // One unbroken opaque run: opaque codes only (spans that met edge
        // to edge keep their own codes), covering the whole width.
        const Bytes codes = RowCodes(leader, y);
        // The codes are summed because runs are not necessarily merged: 70 followed by 50 is as
        // good as a single 120. What counts is that no transparent or edge code remains.
        int32_t covered = 0;
        for (const uint8_t c : codes) {
          EXPECT_TRUE(c >= 1 && c < 0x80) << "row " << y;
          covered += c;
        }
        EXPECT_EQ(covered, w) << "row " << y;
      }
      // Dropped near the top-left corner, it anchors there.
      leader.x = 7;
      // 7 and 3 are both below the anchor distance of 10, and the group's home now contains all
      // four corners of the board.
      leader.y = 3;
      int32_t index = static_cast<int32_t>(li);
      ASSERT_TRUE(board.JoinDropped(index));
      EXPECT_EQ(index, -1);
      EXPECT_TRUE(board.looseGroups.empty());
      EXPECT_EQ(FixedOrder(board), std::vector<uint32_t>{li});
      EXPECT_EQ((Point{leader.x, leader.y}), (Point{0, 0}));
      EXPECT_FALSE(board.JoinDropped(index));

      // Drawn, it is the shaded picture with its seams baked in.
      RefPtr<Bitmap> screen = MakeRgb(w * s, h * s, uint16_t{0xF81F});
      board.Draw(*SurfaceOver(screen), {0, 0}, 0);
      int32_t seams = 0;
      for (int32_t y = 0; y < h * s; ++y) {
        for (int32_t x = 0; x < w * s; ++x) {
          const uint16_t got = At(*screen, x, y);
          ASSERT_EQ(got, At(*board.picture, x, y)) << x << "," << y;
          const std::set<uint16_t>& options = want[static_cast<size_t>(y * w * s + x)];
          // A pixel shared by two pieces has a single allowed colour. Where three or more meet,
          // the join order decides which rounding applies, so membership in the set is tested and
          // not equality.
          ASSERT_TRUE(options.count(got)) << x << "," << y;
          seams += got != At(*fresh.picture, x, y);
        }
      }
      // Some pixels must differ from the unjoined picture; otherwise the comparison would have
      // passed without any seam being baked.
      EXPECT_GT(seams, 0);
    }
  }
}

}  // namespace
}  // namespace qel
