#include "game/game_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/board_test_support.h"
#include "game/game_state.h"
#include "game/preview_screen.h"
#include "pieces/light_table.h"
#include "storage/field_codec.h"
#include "storage/picture_result.h"
#include "storage/test_streams.h"
#include "base/endian.h"
#include "gfx/colour565.h"
#include "testing/fake_clock.h"
#include "testing/fake_controller.h"
#include "testing/fake_host.h"
#include "testing/image_fixtures.h"

namespace qel {
namespace {

using testing::CutPuzzle;
using testing::FakeClock;
using testing::FakeController;
using testing::FakeHost;
using testing::MemoryStream;
using testing::Photo;

LayoutTable Layout(int32_t border, int32_t merge, int32_t wide_screen = 0) {
  LayoutTable table;
  const std::string text = "type\tkey\t240x320\r\nint\tgp_auto_merge\t" +
                           std::to_string(merge) + "\r\nint\tgp_border\t" +
                           std::to_string(border) + "\r\nint\twide_screen\t" +
                           std::to_string(wide_screen) + "\r\n";
  auto stream = MakeRef<MemoryStream>(text);
  std::u16string error;
  EXPECT_TRUE(table.Load(stream.get(), Size{240, 320}, error));
  return table;
}

// Keeps the finished results so that tests can read them back. `result` decides what the screen is
// told: false makes it leave for the main menu instead.
class Controller : public FakeController {
 public:
  RefPtr<PreviewScreen> GetPreviewScreen() override { return nullptr; }
  bool OnPictureFinished(const PictureResult& r, RefPtr<Bitmap> picture) override {
    calls.emplace_back("OnPictureFinished");
    finished.push_back(r);
    return result;
  }
  std::vector<PictureResult> finished;
};

// Shares one clock, host, controller and state among all the screens a test starts. The controller
// points at `state`, so a test changes an option such as blinking by writing to the field here.
class GameScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller.lightMap = testing::LightMapOf(pieces::BuildLightMapFile());
    // These two numbers set the distances used below: scrolling starts within 20 pixels of an
    // edge, and a drop snaps within 10.
    controller.layout = Layout(20, 10);
    controller.game_state = &state;
    controller.resource_file_system = MakeRef<testing::MemoryFileSystem>();
  }

  // A game on a cut of the given size, scattered by a fixed seed, current
  // on the host with its first timer run out.
  RefPtr<GameScreen> Start(int32_t w, int32_t h, int32_t columns, int32_t rows) {
    auto screen = MakeRef<GameScreen>(&host, &controller, 0x102030);
    EXPECT_TRUE(screen->Init(Photo(w, h), Photo(w / 2, h / 2),
                             MakeRef<MemoryStream>(CutPuzzle(w, h, columns, rows))));
    // Scattering again from a fixed seed replaces the arrangement made by Init, so positions
    // repeat from run to run.
    BoardRandom random(5);
    screen->board.Scatter(random);
    host.SetScreen(screen);
    screen->Activate(true);
    // The play clock is already running here, so these 300 ms count as play time. A test that
    // checks an exact time must add them or reset the clock fields.
    host.RunTimers(clock, 300);
    // With nothing running at the start, a timer found later was started by the test's own
    // actions.
    EXPECT_TRUE(host.RunningTimers().empty());
    return screen;
  }

  static Point Home(const GameScreen& s, uint32_t i) {
    return Point{s.board.pieces[i].home.left, s.board.pieces[i].home.top};
  }
  // The screen point of a group's body: the middle of its home rectangle.
  static Point Grip(GameScreen& s, uint32_t i) {
    // Pieces may lie on top of each other after a scatter or a pile-up. Raising this one first
    // makes a pen-down at the returned point hit it and not a neighbour.
    s.board.BringToFront(int32_t(i));
    const Piece& p = s.board.pieces[i];
    // Board to screen: add the scroll, which is zero or negative, and the centring offset. The
    // point goes stale once the view scrolls or the piece moves.
    return Point{p.x + p.home.Width() / 2 + s.scroll.x + s.centre.x,
                 p.y + p.home.Height() / 2 + s.scroll.y + s.centre.y};
  }
  // True when the home rectangle touches a board edge on both axes. Such pieces can be anchored to
  // the board itself, so tests about joining or carrying pick others.
  static bool IsCorner(const GameScreen& s, uint32_t i) {
    const Rect& r = s.board.pieces[i].home;
    return (r.left == 0 || r.right == s.board.width) && (r.top == 0 || r.bottom == s.board.height);
  }

  // The tick count starts 65,536 ms before a 32-bit counter wraps. The finishing test uses 300 +
  // 4000 + 60000 + 1000 = 65,300 ms on its first game, so starting the second one crosses the
  // wrap.
  FakeClock clock{0xFFFF0000u};
  FakeHost host{Size{240, 320}};
  Controller controller;
  GameState state;
};

TEST_F(GameScreenTest, ConstructorReadsTheLayout) {
  controller.layout = Layout(24, 7);
  auto screen = MakeRef<GameScreen>(&host, &controller, 0);
  // The values differ from the fixture's 20 and 10, which shows that they are read from the layout
  // when the screen is constructed.
  EXPECT_EQ(screen->border, 24);
  EXPECT_EQ(screen->board.snapDistance, 7);
  EXPECT_EQ(screen->draggedGroup, -1);
  EXPECT_EQ(screen->clockStart, GameScreen::kClockStopped);
}

TEST_F(GameScreenTest, InitFailsOnAMismatchingMask) {
  auto screen = MakeRef<GameScreen>(&host, &controller, 0);
  EXPECT_FALSE(screen->Init(Photo(150, 150), nullptr,
                            MakeRef<MemoryStream>(CutPuzzle(100, 100, 2, 2))));
}

// Drops a non-corner piece next to the middle piece of a 3 x 3 cut, at
// `miss` from where it belongs.
struct DropCase {
  int32_t miss;  // towards the middle piece, on each axis where they differ
  bool joins;
};
int32_t Sign(int32_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

TEST_F(GameScreenTest, DropJoinsAndVibratesOnlyWhenItJoins) {
  // The snap distance is 10, so a miss of 3 joins and a miss of 12 does not.
  for (const DropCase c : {DropCase{3, true}, DropCase{12, false}}) {
    SCOPED_TRACE(c.joins);
    host.vibrate_count = 0;
    RefPtr<GameScreen> s = Start(210, 210, 3, 3);
    // The middle piece is the one with the most neighbours.
    uint32_t middle = 0;
    // In a 3 x 3 cut the middle piece has four neighbours, an edge piece three and a corner two,
    // so the largest count is unique.
    int most = 0;
    for (uint32_t i = 0; i < s->board.pieces.size(); ++i) {
      int n = 0;
      for (uint8_t v : s->board.pieces[i].neighbours) n += v != MaskFile::kNoNeighbour;
      if (n > most) most = n, middle = i;
    }
    const uint32_t side = s->board.pieces[middle].neighbours[0];
    ASSERT_FALSE(IsCorner(*s, side));
    const Point hm = Home(*s, middle), hs = Home(*s, side);
    // Both move off home, the same way, away from the side piece's edge.
    const Point o{hs.x < 30 ? 20 : -20, hs.y < 30 ? 15 : -15};
    s->board.MoveGroup(static_cast<int32_t>(middle), hm.x + o.x, hm.y + o.y);
    s->board.MoveGroup(static_cast<int32_t>(side), 0, 0);
    const size_t loose = s->board.looseGroups.size();
    const Point from = Grip(*s, side);
    s->OnPenDown(from.x, from.y);
    ASSERT_EQ(s->draggedGroup, static_cast<int32_t>(side));
    // Where the side piece belongs relative to the moved middle piece.
    const Point want{hs.x + o.x + c.miss * Sign(hm.x - hs.x),
                     hs.y + o.y + c.miss * Sign(hm.y - hs.y)};
    // The 210 x 210 picture fits the view and does not scroll, so pen travel equals board travel:
    // the distance from where the side piece lies to where it is wanted.
    const Point to{from.x + want.x - s->board.pieces[side].x,
                   from.y + want.y - s->board.pieces[side].y};
    s->OnPenMove(to.x, to.y);
    s->OnPenUp(to.x, to.y);
    // After a join the side piece carries the index of the middle piece, the group it was dropped
    // against. Without one it still leads itself.
    EXPECT_EQ(s->board.pieces[side].group, c.joins ? middle : side);
    EXPECT_EQ(host.vibrate_count, c.joins ? 1 : 0);
    EXPECT_EQ(s->board.looseGroups.size(), c.joins ? loose - 1 : loose);
    EXPECT_EQ(s->board.seams.points.empty(), !c.joins);
    // The lit seams need a timer to go out again, so one runs after a join and none after a plain
    // drop.
    EXPECT_EQ(!host.RunningTimers().empty(), c.joins);
    EXPECT_EQ(s->draggedGroup, -1);
    EXPECT_TRUE(controller.finished.empty());
    // The host is shared with the next round, whose Start expects no running timer.
    s->Activate(false);
  }
}

// Every piece at home but one, dropped next to its place: the drop joins it
// with all the others and anchors the whole at its corner.
void PlaceAllButOne(GameScreen& s, uint32_t last, Point at) {
  for (uint32_t i = 0; i < s.board.pieces.size(); ++i) {
    const Rect& h = s.board.pieces[i].home;
    s.board.MoveGroup(int32_t(i), i == last ? at.x : h.left, i == last ? at.y : h.top);
  }
}

TEST_F(GameScreenTest, LastGroupInPlaceFinishesWithTheCurrentTime) {
  RefPtr<GameScreen> s = Start(200, 200, 2, 2);
  s->mode = 1;
  s->customPicturePath = u"/pics/a.jpg";
  // Read before the pieces are moved, though home rectangles stay put: moving a group changes x
  // and y.
  const Rect home = s->board.pieces[3].home;
  PlaceAllButOne(*s, 3, Point{10, 20});
  // Time away from the game does not count.
  clock.Advance(4000);
  s->Activate(false);
  clock.Advance(60000);
  s->Activate(true);
  clock.Advance(1000);
  const Point from = Grip(*s, 3);
  // The piece starts at (10, 20), so a pen travel of home.left - 7 and home.top - 18 leaves it 3
  // and 2 pixels off its home, within the snap distance.
  const Point to{from.x + home.left - 10 + 3, from.y + home.top - 20 + 2};
  s->OnPenDown(from.x, from.y);
  s->OnPenMove(to.x, to.y);
  s->OnPenUp(to.x, to.y);
  ASSERT_EQ(controller.finished.size(), 1u);
  const PictureResult& r = controller.finished[0];
  EXPECT_EQ(r.timeMs, 5000u + 300u);  // with the 300 ms the fixture ran the first timer
  EXPECT_EQ(r.pieceCount, 4u);
  EXPECT_EQ(r.mode, 1u);
  EXPECT_EQ(r.path, u"/pics/a.jpg");
  EXPECT_EQ(s->exitKind, GameScreen::kExitFinished);
  // One drop joins, anchors and finishes the picture, yet it buzzes once.
  EXPECT_EQ(host.vibrate_count, 1);
  EXPECT_EQ(controller.calls.back(), "OnPictureFinished");

  // A controller that cannot show the overview leaves for the main menu.
  controller.result = false;
  controller.finished.clear();
  RefPtr<GameScreen> t = Start(200, 200, 2, 2);
  PlaceAllButOne(*t, 0, Point{100, 100});
  const Point grip = Grip(*t, 0);
  t->OnPenDown(grip.x, grip.y);
  // Moves the piece from (100, 100) to (0, 0), the board's top left corner.
  t->OnPenMove(grip.x - 100, grip.y - 100);
  t->OnPenUp(grip.x - 100, grip.y - 100);
  ASSERT_EQ(controller.finished.size(), 1u);
  EXPECT_EQ(controller.calls.back(), "ShowMainMenu");
}

struct TapCase {
  // Measured against the double-tap limit of 300 ms: 250 is in time and 350 is too late.
  uint32_t gap_ms;
  Point second;  // relative to the first tap
  Point scroll;  // expected after the second pen-down
};

TEST_F(GameScreenTest, DoubleTapJumpTable) {
  // 480 x 640 in a 240 x 320 view: the scroll ranges over [-240, 0] x [-320, 0].
  const TapCase cases[] = {
      {250, {100, 10}, {-240, -100}},  // right: the right edge, vertical unchanged
      {350, {100, 10}, {0, -100}},     // too late: no jump
      {250, {10, 100}, {0, -320}},     // down
      {250, {-100, -100}, {0, 0}},     // up-left
      {250, {30, 30}, {0, -100}},      // too close on both axes
  };
  for (const TapCase& c : cases) {
    SCOPED_TRACE(c.gap_ms);
    RefPtr<GameScreen> s = Start(480, 640, 3, 3);
    for (uint32_t i = 0; i < s->board.pieces.size(); ++i) s->board.MoveGroup(int32_t(i), 0, 0);
    // Starting at -100 vertically leaves room to move both up and down, so a jump on either axis
    // shows, as does an axis that must stay unchanged.
    s->ClampScroll(Point{0, -100});
    // Taps on the empty far part of the board.
    const Point first{120, 200};
    // The pieces are piled at the top left. The tap falls on board point (120, 300), below the
    // pile, so it takes no group.
    ASSERT_EQ(s->board.HitTest(Point{first.x - s->scroll.x, first.y - s->scroll.y}, nullptr), -1);
    s->OnPenDown(first.x, first.y);
    s->OnPenUp(first.x, first.y);
    clock.Advance(c.gap_ms);
    s->OnPenDown(first.x + c.second.x, first.y + c.second.y);
    EXPECT_EQ(s->scroll, c.scroll);
    s->Activate(false);
  }
}

TEST_F(GameScreenTest, TapThatMovedPastTheToleranceIsNoFirstTap) {
  // The tolerance is 15 pixels inclusive. The release point alone carries the movement here; no
  // pen move is sent, so the view has not panned.
  for (const int32_t moved : {15, 16}) {
    RefPtr<GameScreen> s = Start(480, 640, 3, 3);
    for (uint32_t i = 0; i < s->board.pieces.size(); ++i) s->board.MoveGroup(int32_t(i), 0, 0);
    s->OnPenDown(120, 200);
    s->OnPenUp(120 + moved, 200);
    clock.Advance(100);
    s->OnPenDown(220, 200);
    EXPECT_EQ(s->scroll.x, moved == 15 ? -240 : 0) << moved;
    s->Activate(false);
  }
}

TEST_F(GameScreenTest, DoubleTapNeverMovesAGroupTheFirstTapAnchored) {
  RefPtr<GameScreen> s = Start(480, 640, 3, 3);
  uint32_t corner = 0;
  while (!IsCorner(*s, corner) || Home(*s, corner).x != 0 || Home(*s, corner).y != 0) ++corner;
  // Piles everything far from the corner, so the first tap can neither hit nor join another piece.
  for (uint32_t i = 0; i < s->board.pieces.size(); ++i) s->board.MoveGroup(int32_t(i), 300, 400);
  s->board.MoveGroup(int32_t(corner), 4, 3);
  const Point grip = Grip(*s, corner);
  s->OnPenDown(grip.x, grip.y);
  s->OnPenUp(grip.x, grip.y);  // within the snap distance of its corner: anchored
  ASSERT_EQ(s->board.pieces[corner].fixed, 1);
  EXPECT_EQ(host.vibrate_count, 1);
  clock.Advance(100);
  // Taps 100 pixels to the right, which jumps the view to the right edge. An anchored group must
  // stay on its corner rather than be carried along as a loose one is.
  s->OnPenDown(grip.x + 100, grip.y);
  EXPECT_EQ(s->scroll.x, -240);
  EXPECT_EQ(s->board.pieces[corner].x, 0);
  EXPECT_EQ(s->board.pieces[corner].y, 0);
}

TEST_F(GameScreenTest, DoubleTapCarriesTheGroupTheFirstTapTook) {
  RefPtr<GameScreen> s = Start(480, 640, 5, 5);
  for (uint32_t i = 0; i < s->board.pieces.size(); ++i) s->board.MoveGroup(int32_t(i), 0, 400);
  uint32_t piece = 0;
  while (IsCorner(*s, piece)) ++piece;
  const int32_t right = s->board.width - s->board.GroupSize(s->board.pieces[piece]).width;
  // The jump carries the piece 240 pixels to the left, so it must start at least that far in or
  // the board's edge would stop it.
  ASSERT_GE(right, 240);
  s->board.MoveGroup(int32_t(piece), right, 60);
  s->ClampScroll(Point{-240, 0});
  const Point grip = Grip(*s, piece);
  s->OnPenDown(grip.x, grip.y);
  s->OnPenUp(grip.x, grip.y);
  clock.Advance(100);
  // The second tap lies to the left, so the scroll goes from -240 to 0. The piece keeps its place
  // on the screen: right - 240 before, and the same board position after.
  s->OnPenDown(grip.x - 100, grip.y);
  ASSERT_EQ(s->scroll.x, 0);
  // Still under the screen point where it was grabbed.
  EXPECT_EQ(s->board.pieces[piece].x, right - 240);
}

TEST_F(GameScreenTest, HeldArrowScrollsByTheStepTable) {
  for (const uint32_t flags : {0u, 1u}) {
    RefPtr<GameScreen> s = Start(480, 640, 3, 3);
    // Bit 0 of the mask flags doubles the scroll step.
    s->board.maskFlags = flags;
    s->OnKeyDown(39);
    std::vector<int32_t> steps;
    for (int i = 0; i < 12; ++i) {
      // Scrolling right makes the scroll more negative, so the old value minus the new one gives a
      // positive step.
      const int32_t before = s->scroll.x;
      host.RunTimers(clock, GameScreen::kTimerMs);
      steps.push_back(before - s->scroll.x);
    }
    const std::vector<int32_t> plain = {2, 4, 6, 8, 10, 12, 13, 15, 16, 17, 18, 18};
    // The first ten steps add up to 206. The eleventh would be 36 but only 34 pixels are left
    // before -240, and the twelfth has nowhere to go.
    const std::vector<int32_t> doubled = {4, 8, 12, 16, 20, 24, 26, 30, 32, 34, 34, 0};
    EXPECT_EQ(steps, flags ? doubled : plain);  // the doubled run reaches the edge at -240
    s->OnKeyUp(39);
    const int32_t at = s->scroll.x;
    host.RunTimers(clock, 300);
    EXPECT_EQ(s->scroll.x, at);
    EXPECT_TRUE(host.RunningTimers().empty());
    s->Activate(false);
  }
}

TEST_F(GameScreenTest, DraggingIntoTheBorderScrollsAndCarriesTheGroup) {
  RefPtr<GameScreen> s = Start(480, 640, 3, 3);
  for (uint32_t i = 0; i < s->board.pieces.size(); ++i) s->board.MoveGroup(int32_t(i), 300, 400);
  uint32_t piece = 0;
  while (IsCorner(*s, piece)) ++piece;
  s->board.MoveGroup(int32_t(piece), 20, 60);
  const Point grip = Grip(*s, piece);
  s->OnPenDown(grip.x, grip.y);
  s->OnPenMove(235, grip.y);  // inside the 20-pixel zone at the right
  EXPECT_EQ(s->scrollDir, (Point{1, 0}));
  const int32_t x0 = s->board.pieces[piece].x;
  host.RunTimers(clock, 30);
  // The first tick scrolls by 2, and the held piece moves 2 the other way on the board, so it
  // stays under a pen that is not moving.
  EXPECT_EQ(s->scroll.x, -2);
  EXPECT_EQ(s->board.pieces[piece].x, x0 + 2);
  // The zone begins at 240 - 20 = 220, so 200 is outside it and the scrolling ends.
  s->OnPenMove(200, grip.y);
  EXPECT_EQ(s->scrollDir, (Point{0, 0}));
  const Point at = s->scroll;
  host.RunTimers(clock, 90);
  EXPECT_EQ(s->scroll, at);
  // An arrow with the group held jumps to the edge and keeps it under the pen.
  s->OnKeyDown(39);
  EXPECT_EQ(s->scroll.x, -240);
  const Piece& p = s->board.pieces[piece];
  // The pen is over board x 200 + 240 = 440, and the grab offset leads from there to the piece's
  // left side. Gripped in the middle, a piece wider than 80 would pass the board's right edge of
  // 480, hence the limit below.
  const int32_t under = 200 - s->scroll.x + s->grabOffset.x;
  EXPECT_EQ(p.x, std::min(under, s->board.width - s->board.GroupSize(p).width));
}

TEST_F(GameScreenTest, ClockSavesAndRestores) {
  RefPtr<GameScreen> s = Start(480, 640, 3, 3);
  // Drops the 300 ms the fixture let pass, so that the totals below are round numbers.
  s->elapsed = 0;
  s->clockStart = clock.TickCount();
  clock.Advance(5000);
  s->Activate(false);
  clock.Advance(20000);
  s->Activate(true);
  clock.Advance(2000);
  s->ClampScroll(Point{-100, -50});
  std::vector<uint8_t> saved;
  ASSERT_TRUE(s->SaveState(saved));
  // Saving folds the running period into `elapsed`: 5000 + 2000, without the 20000 spent inactive.
  EXPECT_EQ(s->elapsed, 7000u);
  clock.Advance(1000);
  EXPECT_EQ(s->PlayTime(), 8000u);  // the clock kept running through the save

  // The mode is read first, as the controller does, and LoadState goes on from the cursor after
  // it. A pack game has no strings in between.
  uint32_t cursor = 0, mode = 9;
  ASSERT_TRUE(ReadU32(saved, cursor, mode));
  EXPECT_EQ(mode, 0u);
  auto t = MakeRef<GameScreen>(&host, &controller, 0);
  ASSERT_TRUE(t->Init(Photo(480, 640), nullptr, MakeRef<MemoryStream>(CutPuzzle(480, 640, 3, 3))));
  size_t at = cursor;
  ASSERT_TRUE(t->LoadState(saved, at));
  EXPECT_EQ(at, saved.size());
  EXPECT_EQ(t->elapsed, 7000u);
  EXPECT_EQ(t->scroll, (Point{-100, -50}));
  for (size_t i = 0; i < t->board.pieces.size(); ++i) {
    EXPECT_EQ(t->board.pieces[i].x, s->board.pieces[i].x);
    EXPECT_EQ(t->board.pieces[i].y, s->board.pieces[i].y);
  }
  // Cut short anywhere, the record is refused.
  for (size_t cut : {saved.size() - 1, saved.size() - 5, size_t{10}}) {
    // The record ends with scroll x, scroll y and the play time, four bytes each: one byte less
    // cuts the time, five less cut scroll y as well. A refused load leaves the cursor where it
    // was.
    std::vector<uint8_t> shorter(saved.begin(), saved.begin() + static_cast<ptrdiff_t>(cut));
    size_t c = cursor;
    EXPECT_FALSE(t->LoadState(shorter, c)) << cut;
    EXPECT_EQ(c, cursor);
  }
}

TEST_F(GameScreenTest, RestoredScrollIsClamped) {
  RefPtr<GameScreen> s = Start(480, 640, 3, 3);
  std::vector<uint8_t> saved;
  ASSERT_TRUE(s->SaveState(saved));
  // The scroll sits 12 bytes before the end.
  StoreLE32(&saved[saved.size() - 12], static_cast<uint32_t>(-100000));
  StoreLE32(&saved[saved.size() - 8], 55);
  auto t = MakeRef<GameScreen>(&host, &controller, 0);
  ASSERT_TRUE(t->Init(Photo(480, 640), nullptr, MakeRef<MemoryStream>(CutPuzzle(480, 640, 3, 3))));
  // Skips the four bytes of the mode.
  size_t at = 4;
  ASSERT_TRUE(t->LoadState(saved, at));
  // The scroll ranges over [-240, 0] and [-320, 0], so -100000 becomes -240 and 55 becomes 0.
  EXPECT_EQ(t->scroll, (Point{-240, 0}));
}

TEST_F(GameScreenTest, CustomGameSavesWhereItCameFrom) {
  RefPtr<GameScreen> s = Start(200, 200, 2, 2);
  // This also switches the mode to 1, which is what makes the three strings part of the record.
  s->SetCustomPicture(u"p.jpg", u"pk", u"m.msk");
  std::vector<uint8_t> saved;
  ASSERT_TRUE(s->SaveState(saved));
  uint32_t cursor = 0, mode = 0;
  std::u16string a, b, c;
  ASSERT_TRUE(ReadU32(saved, cursor, mode) && ReadString(saved, cursor, a) &&
              ReadString(saved, cursor, b) && ReadString(saved, cursor, c));
  EXPECT_EQ(mode, 1u);
  EXPECT_EQ(a + u"|" + b + u"|" + c, u"p.jpg|pk|m.msk");
  // Saving refuses a mode other than the two known ones.
  s->mode = 2;
  EXPECT_FALSE(s->SaveState(saved));
}

struct HintCase {
  uint32_t blinking;
  size_t loose;
  int32_t strength;
};

TEST_F(GameScreenTest, HintTable) {
  RefPtr<GameScreen> s = Start(480, 640, 9, 9);  // 81 pieces
  const std::vector<Piece*> all = s->board.looseGroups;
  // The limits are tested on both sides: ten loose groups give nothing, nine to five give 20, four
  // to one give 50, and the option turned off overrides the count.
  const HintCase cases[] = {{1, 10, 0}, {1, 9, 20}, {1, 5, 20}, {1, 4, 50},
                            {1, 1, 50}, {0, 4, 0},  {0, 9, 0}};
  for (const HintCase& c : cases) {
    state.blinking = c.blinking;
    s->board.looseGroups.assign(all.begin(), all.begin() + static_cast<ptrdiff_t>(c.loose));
    EXPECT_EQ(s->HintStrength(), c.strength) << c.blinking << " " << c.loose;
  }
  // A picture that fits the render surface on one axis shows no hint.
  FakeHost tall(Size{240, 640});
  // `host` is a plain pointer and `tall` is destroyed before the screen is, so the real host must
  // be put back below.
  s->host = &tall;
  state.blinking = 1;
  EXPECT_EQ(s->HintStrength(), 0);
  s->host = &host;
  s->board.looseGroups = all;

  RefPtr<GameScreen> few = Start(480, 640, 8, 8);  // 64 pieces
  // Four loose groups with blinking still on would pulse strongly on the 81-piece board. Here the
  // smaller piece count alone prevents it.
  few->board.looseGroups.resize(4);
  EXPECT_EQ(few->HintStrength(), 0);
}

TEST_F(GameScreenTest, SmallPictureIsCentredAndDoesNotPan) {
  RefPtr<GameScreen> s = Start(200, 200, 2, 2);
  // Half of the space left over: (240 - 200) / 2 = 20 and (320 - 200) / 2 = 60.
  EXPECT_EQ(s->centre, (Point{20, 60}));
  for (uint32_t i = 0; i < s->board.pieces.size(); ++i) s->board.MoveGroup(int32_t(i), 0, 0);
  // Board point (180, 130), clear of the pieces piled at the top left, so the move that follows
  // would pan the view and not drag a group.
  s->OnPenDown(200, 190);
  ASSERT_EQ(s->draggedGroup, -1);
  s->OnPenMove(100, 150);
  EXPECT_EQ(s->scroll, (Point{0, 0}));
  RefPtr<Bitmap> frame = host.DrawFrame();
  // The picture covers rows 60 to 259, so rows 5 and 315 lie outside it and show the fill colour
  // given to the constructor.
  EXPECT_EQ(frame->Row565(5)[5], ColorRefTo565(0x102030));
  EXPECT_EQ(frame->Row565(315)[235], ColorRefTo565(0x102030));
}

TEST_F(GameScreenTest, KeysLeaveForThePreviewAndTheMenu) {
  RefPtr<GameScreen> s = Start(200, 200, 2, 2);
  // Enter (13) and F1 (112) act on release.
  s->OnKeyUp(13);
  EXPECT_EQ(s->exitKind, GameScreen::kExitPreview);
  EXPECT_EQ(controller.calls.back(), "ShowPreview");
  s->OnKeyUp(112);
  EXPECT_EQ(s->exitKind, GameScreen::kExitMenu);
  EXPECT_EQ(controller.calls.back(), "ShowGameMenu");
  RefPtr<Transition> out;
  // The last key set the exit kind to the menu. That transition works without a next screen and
  // leaves an image of the whole view in `snapshot`.
  s->MakeExitTransition(out, nullptr);
  ASSERT_TRUE(out);
  ASSERT_TRUE(s->snapshot);
  EXPECT_EQ(s->snapshot->GetSize(), (Size{240, 320}));
}

// ---- The half-size surface of the 480-wide screens ----

// A 480 x 640 display whose layout asks for the half-size game view, with
// the menu button's skins at their full size.
class HalfSizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller.lightMap = testing::LightMapOf(pieces::BuildLightMapFile());
    controller.layout = Layout(20, 10, 1);
    controller.game_state = &state;
    auto files = MakeRef<testing::MemoryFileSystem>();
    files->Add(u"Menu/Arrow.jpg", testing::EncodeJpeg(40, 30, testing::Rgb{250, 250, 250}));
    files->Add(u"Menu/ArrowDown.jpg", testing::EncodeJpeg(40, 30, testing::Rgb{10, 10, 10}));
    controller.resource_file_system = files;
  }

  // A 3 x 3 game of a picture `scale` times its masks' size, current on the host.
  RefPtr<GameScreen> Start(Size masks, int32_t scale, uint32_t flags = 0) {
    auto screen = MakeRef<GameScreen>(&host, &controller, 0x102030);
    EXPECT_TRUE(screen->Init(Photo(masks.width * scale, masks.height * scale), Photo(40, 40),
                             MakeRef<MemoryStream>(CutPuzzle(masks.width, masks.height, 3, 3, 3, flags))));
    host.SetScreen(screen);
    screen->Activate(true);
    host.RunTimers(clock, 300);
    return screen;
  }

  FakeClock clock{0xFFFF0000u};
  FakeHost host{Size{480, 640}};
  Controller controller;
  GameState state;
};

TEST_F(HalfSizeTest, OnlyMaskSizePicturesWithoutTheFullResolutionFlagGoToHalfSize) {
  struct Case {
    const char* what;
    int32_t scale;
    uint32_t flags;
    bool half;
  };
  const Case cases[] = {
      {"mask-size picture", 1, 0, true},
      {"masks of the full resolution", 1, MaskFile::kFlagFullResolution, false},
      {"picture twice its masks (zoom)", 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.surface_choices.clear();
    RefPtr<GameScreen> s = Start(Size{360, 480}, c.scale, c.flags);
    EXPECT_EQ(s->UsesHalfSizeRendering(), c.half);
    ASSERT_FALSE(host.surface_choices.empty());
    EXPECT_EQ(host.surface_choices.back(), c.half ? 0 : 1);
    const Size render = c.half ? Size{240, 320} : Size{480, 640};
    EXPECT_EQ(host.GetRenderSize(), render);
    EXPECT_EQ(s->renderSize, render);
    EXPECT_EQ(s->viewSize, render);
    // The arrow and the auto-scroll border shrink with the surface.
    ASSERT_NE(s->menuButton.normal.image, nullptr);
    EXPECT_EQ(s->menuButton.normal.image->GetSize(), c.half ? (Size{20, 15}) : (Size{40, 30}));
    EXPECT_EQ(s->menuButton.pressed.image->GetSize(), c.half ? (Size{20, 15}) : (Size{40, 30}));
    EXPECT_EQ(s->border, c.half ? 10 : 20);
    // Leaving the game gives the full surface back.
    s->Activate(false);
    EXPECT_EQ(host.surface_choices.back(), 2);
    EXPECT_EQ(host.GetRenderSize(), (Size{480, 640}));
  }
}

TEST_F(HalfSizeTest, PenAndDrawingWorkInHalfSizeCoordinates) {
  // A 360 x 480 board in the 240 x 320 view: the board is larger, so it
  // starts at the view's corner and scrolls over [-120, 0] x [-160, 0].
  RefPtr<GameScreen> s = Start(Size{360, 480}, 1);
  ASSERT_TRUE(s->UsesHalfSizeRendering());
  EXPECT_EQ(s->centre, (Point{0, 0}));
  s->ClampScroll(Point{-1000, -1000});
  EXPECT_EQ(s->scroll, (Point{-120, -160})) << "clamped against the half-size view";

  // Every group to the lower right part of the board, one taken from there.
  for (uint32_t i = 0; i < s->board.pieces.size(); ++i) s->board.MoveGroup(int32_t(i), 200, 300);
  const uint32_t piece = 4;
  s->board.BringToFront(int32_t(piece));
  const Point at{s->board.pieces[piece].x, s->board.pieces[piece].y};
  const Size size = s->board.GroupSize(s->board.pieces[piece]);
  // A pen point of the half surface lies at board point p - origin, 1:1.
  const Point grip{at.x + size.width / 2 + s->scroll.x, at.y + size.height / 2 + s->scroll.y};
  ASSERT_LT(grip.x, 240);
  ASSERT_LT(grip.y, 320);
  s->OnPenDown(grip.x, grip.y);
  ASSERT_EQ(s->draggedGroup, int32_t(piece));
  s->OnPenMove(grip.x - 17, grip.y - 9);
  EXPECT_EQ(s->board.pieces[piece].x, at.x - 17);
  EXPECT_EQ(s->board.pieces[piece].y, at.y - 9);
  s->OnPenUp(grip.x - 17, grip.y - 9);

  // Auto-scrolling starts within the halved border of the half view's edge.
  s->OnPenDown(grip.x - 17, grip.y - 9);
  s->OnPenMove(240 - 11, 100);
  EXPECT_EQ(s->scrollDir, (Point{0, 0})) << "11 px from the edge: outside the 10 px border";
  s->OnPenMove(240 - 9, 100);
  EXPECT_EQ(s->scrollDir, (Point{1, 0}));
  s->OnPenUp(240 - 9, 100);

  // Drawn on the half surface, the halved arrow sits in its lower-left corner
  // and is pressed by a tap there.
  auto frame = MakeRef<Bitmap>(Size{240, 320}, PixelFormat::kRgb565);
  {
    BitmapSurface surface(frame);
    s->Draw(surface);
  }
  EXPECT_EQ(s->menuButton.x, 0);
  EXPECT_EQ(s->menuButton.y, 320 - 15);
  const uint16_t arrow = frame->Row565(312)[10];
  EXPECT_GE(Red565(arrow), 28) << "the arrow's white";
  EXPECT_GE(Green565(arrow), 56);
  EXPECT_LE(Red565(frame->Row565(312)[25]), 27) << "the halved arrow ends at x 20";
  controller.calls.clear();
  s->OnPenDown(5, 318);
  s->OnPenUp(5, 318);
  EXPECT_EQ(controller.calls, (std::vector<std::string>{"ShowPreview"}));
}

TEST_F(HalfSizeTest, TheExitFadeIsDoubledToTheFullScreen) {
  RefPtr<GameScreen> s = Start(Size{360, 480}, 1);
  s->OnKeyUp(13);  // to the preview
  ASSERT_EQ(s->exitKind, uint32_t{1});
  RefPtr<Transition> fade;
  s->MakeExitTransition(fade, nullptr);
  ASSERT_NE(fade, nullptr);
  ASSERT_NE(s->snapshot, nullptr);
  EXPECT_EQ(s->snapshot->GetSize(), (Size{480, 640}));
}

}  // namespace
}  // namespace qel
