// The saved board: its bytes, a played board saved and loaded into a fresh
// one, and the records a load must refuse without touching the board.
#include "game/board_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/endian.h"
#include "game/board.h"
#include "game/board_test_support.h"

namespace qel {
namespace {

using namespace qel::testing;

// Mask pixels: a 4 x 3 cut gives cells of nominally 30 x 30, numbered row by row, so pieces 0, 1
// and 4 meet at the top-left corner and 6, 7, 10 and 11 at the bottom-right. At zoom 1 the picture
// and board are 240 x 180 while the masks stay at this size.
constexpr int32_t kW = 120, kH = 90;

// Cut once and shared by the tests, since a record only fits a board started from the same masks.
const Bytes& Cut4x3() {
  static const Bytes file = CutPuzzle(kW, kH, 4, 3, 3);
  return file;
}

// A started and scattered board of the 4 x 3 cut.
void Fresh(Board& board, uint32_t zoom, uint32_t seed = 7) {
  ASSERT_TRUE(StartCut(board, Cut4x3(), kW, kH, zoom));
  // The seed decides where the pieces land. Tests that load pass another seed (99, 1234) to the
  // receiving board, so that matching positions must have come from the record and not from an
  // equal scatter.
  BoardRandom random(seed);
  board.Scatter(random);
}

// Drops a piece at its place plus an offset, and lets it join what it can.
void DropAt(Board& board, uint32_t piece, Point offset) {
  Piece& p = board.pieces[piece];
  // Home rectangles are in mask pixels, positions in board pixels, and the offset is added
  // unscaled. With home.left = 30, zoom 1 and an offset of 3, x becomes 30 * 2 + 3 = 63.
  const int32_t s = 1 << board.zoom;
  p.x = p.home.left * s + offset.x;
  p.y = p.home.top * s + offset.y;
  int32_t index = static_cast<int32_t>(piece);
  // One drop can touch several groups, so joining is repeated until a call reports that nothing
  // more joined.
  while (board.JoinDropped(index)) {
  }
}

// A board in the middle of a game: a fixed group of three at the top-left
// corner, a loose group of four, single pieces, a lifted one.
void Played(Board& board, uint32_t zoom) {
  Fresh(board, zoom);
  // Dropped exactly at home, so the group ends up anchored and leaves the loose list.
  for (const uint32_t piece : {0u, 1u, 4u}) DropAt(board, piece, {0, 0});
  // Off its place by more than the snap distance below, so that the group
  // holding the bottom-right corner does not anchor.
  for (const uint32_t piece : {6u, 7u, 10u, 11u}) DropAt(board, piece, {3, -14});
  // Pieces 9 and 3 belong to neither joined group; moving them changes the order and a position
  // that the record has to carry.
  board.BringToFront(9);
  board.MoveGroup(3, 17, 25);
}

// Takes a byte offset because the fields do not stay aligned: a record with one member is 21 bytes
// long.
uint32_t U32At(const Bytes& b, size_t at) { return LoadLE32(&b[at]); }

// The lists hold pointers into their own board's pieces, so lists of two boards can only be
// compared as indices.
std::vector<uint32_t> Indices(const Board& board, const std::vector<Piece*>& list) {
  std::vector<uint32_t> out;
  for (const Piece* p : list) out.push_back(board.IndexOf(p));
  return out;
}

// The board drawn over a uniform backdrop, so that two drawings differ only where the boards do:
// positions, drawing order, masks or picture.
RefPtr<Bitmap> Drawing(const Board& board, int32_t level) {
  RefPtr<Bitmap> screen = MakeRgb(board.width, board.height, uint16_t{0x0F0F});
  board.Draw(*SurfaceOver(screen), {0, 0}, level);
  return screen;
}

bool SamePixels(const Bitmap& a, const Bitmap& b) {
  // Checked first so that the loops below stay inside both bitmaps.
  if (a.GetSize() != b.GetSize()) return false;
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x)
      if (At(a, x, y) != At(b, x, y)) return false;
  return true;
}

// With twelve single pieces the size is known: 8 bytes of header, 12 records of 16 + 4 + 1 = 21
// bytes, 4 + 48 for the loose list and 4 for the empty fixed list, 316 in all after the byte
// already in the buffer.
TEST(BoardSaveTest, AFreshBoardSavesOneGroupPerPiece) {
  Board board(&GameLightMap());
  Fresh(board, 0);
  Bytes out = {0xEE};
  ASSERT_TRUE(board.SaveState(out));
  EXPECT_EQ(out[0], 0xEE) << "appends";
  size_t at = 1;
  EXPECT_EQ(U32At(out, at), 0x00010002u);
  EXPECT_EQ(U32At(out, at + 4), 12u);
  at += 8;
  for (uint32_t i = 0; i < 12; ++i) {
    const Piece& p = board.pieces[i];
    EXPECT_EQ(U32At(out, at), i);
    // Positions are signed but stored as u32: -5 reads back as 0xFFFFFFFB until it is cast.
    EXPECT_EQ(static_cast<int32_t>(U32At(out, at + 4)), p.x);
    EXPECT_EQ(static_cast<int32_t>(U32At(out, at + 8)), p.y);
    EXPECT_EQ(U32At(out, at + 12), 1u);
    EXPECT_EQ(U32At(out, at + 16), p.mask.codeSize);
    EXPECT_EQ(out[at + 20], i);
    at += 21;
  }
  EXPECT_EQ(U32At(out, at), 12u);
  for (size_t k = 0; k < 12; ++k)
    EXPECT_EQ(U32At(out, at + 4 + 4 * k), board.IndexOf(board.looseGroups[k]));
  at += 4 + 48;
  EXPECT_EQ(U32At(out, at), 0u);
  EXPECT_EQ(out.size(), at + 4);

  // Loaded over a freshly started board it rebuilds nothing.
  Board other(&GameLightMap());
  Fresh(other, 0, 99);
  std::vector<const MaskRow*> masks;
  for (const Piece& p : other.pieces) masks.push_back(p.mask.rows);
  // A copy of the pixels; a second reference to the same bitmap would change along with it and
  // hide a baked seam.
  const RefPtr<Bitmap> before = MakeRef<Bitmap>(*other.picture);
  // Starts behind the 0xEE byte, so the load must honour a cursor that is not zero.
  uint32_t cursor = 1;
  ASSERT_TRUE(other.LoadState(out, cursor));
  EXPECT_EQ(cursor, out.size());
  for (uint32_t i = 0; i < 12; ++i) {
    // Compares the pointers, not the contents: a group of one keeps the very mask it was started
    // with.
    EXPECT_EQ(other.pieces[i].mask.rows, masks[i]);
    EXPECT_EQ(other.pieces[i].x, board.pieces[i].x);
    EXPECT_EQ(other.pieces[i].y, board.pieces[i].y);
  }
  EXPECT_EQ(Indices(other, other.looseGroups), Indices(board, board.looseGroups));
  EXPECT_TRUE(SamePixels(*other.picture, *before));
}

TEST(BoardSaveTest, MembersAreListedHighestFirstInTheLeadersRecord) {
  // A 5 x 3 cut, so that pieces 3, 7 and 12 exist; the group is made by hand.
  Board board(&GameLightMap());
  ASSERT_TRUE(StartCut(board, CutPuzzle(160, 96, 5, 3), 160, 96));
  for (const uint32_t member : {7u, 12u}) {
    // Only the group fields and the lists are edited and no mask is merged, so the leader's saved
    // code size is still that of its own mask.
    board.pieces[member].group = 3;
    // The lists name leaders only, so a piece that follows another has to leave them.
    board.looseGroups.erase(
        std::find(board.looseGroups.begin(), board.looseGroups.end(), &board.pieces[member]));
  }
  // Everything else is fixed.
  for (Piece* p : board.looseGroups) board.fixedGroups.push_back(p);
  board.looseGroups.clear();
  Bytes out;
  ASSERT_TRUE(board.SaveState(out));
  size_t at = 8;
  for (uint32_t i = 0; i < 15; ++i) {
    const uint32_t k = U32At(out, at + 12);
    if (i == 3) {
      ASSERT_EQ(k, 3u);
      EXPECT_EQ(U32At(out, at + 16), board.pieces[3].mask.codeSize);
      EXPECT_EQ(Bytes(out.begin() + static_cast<ptrdiff_t>(at + 20),
                      out.begin() + static_cast<ptrdiff_t>(at + 23)),
                (Bytes{12, 7, 3}));
    } else if (i == 7 || i == 12) {
      EXPECT_EQ(k, 0u) << i;
      EXPECT_EQ(U32At(out, at), 3u) << "its group";
    } else {
      EXPECT_EQ(k, 1u) << i;
    }
    // Steps by the record's own length: 16 bytes for K = 0, 21 for K = 1 and 23 for K = 3.
    at += 16 + (k ? 4 + k : 0);
  }
  EXPECT_EQ(U32At(out, at), 0u) << "everything fixed: Z = 0";
  // 15 pieces less the two followers 7 and 12 leave 13 leaders.
  EXPECT_EQ(U32At(out, at + 4), 13u);
}

TEST(BoardLoadTest, APlayedBoardComesBackAsItWas) {
  for (const uint32_t zoom : {0u, 1u}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    Board played(&GameLightMap());
    Played(played, zoom);
    // These checks make sure the played board really has the groups the comparison is about. Six
    // loose groups remain: the group of four and the single pieces 2, 3, 5, 8 and 9.
    ASSERT_EQ(played.fixedGroups.size(), 1u);
    ASSERT_EQ(played.pieces[1].group, played.pieces[0].group);
    ASSERT_EQ(played.pieces[4].group, played.pieces[0].group);
    ASSERT_EQ(played.looseGroups.size(), 12u - 3 - 4 + 1);
    ASSERT_EQ(played.pieces[11].group, played.pieces[6].group);
    Bytes out;
    ASSERT_TRUE(played.SaveState(out));
    out.insert(out.end(), {1, 2, 3});  // what the game screen saves after the board

    Board loaded(&GameLightMap());
    Fresh(loaded, zoom, 1234);
    uint32_t cursor = 0;
    ASSERT_TRUE(loaded.LoadState(out, cursor));
    // The load stops at the end of its own record and leaves the three bytes behind it to the next
    // reader.
    EXPECT_EQ(cursor, out.size() - 3);
    for (uint32_t i = 0; i < 12; ++i) {
      const Piece& a = played.pieces[i];
      const Piece& b = loaded.pieces[i];
      EXPECT_EQ(b.group, a.group) << i;
      EXPECT_EQ(b.fixed, a.fixed) << i;
      EXPECT_EQ(b.home, a.home) << i;
      // A follower has no mask of its own any more, and its position means nothing, so neither is
      // compared.
      if (a.group != i) {
        EXPECT_EQ(b.mask.rows, nullptr) << i;
        continue;
      }
      EXPECT_EQ((Point{b.x, b.y}), (Point{a.x, a.y})) << i;
      // Coverage is compared rather than code bytes, because the same coverage can be encoded in
      // more than one way.
      EXPECT_EQ(MaskCoverage(b), MaskCoverage(a)) << i;
      EXPECT_LE(b.mask.codeSize, a.mask.codeSize) << i;
    }
    EXPECT_EQ(Indices(loaded, loaded.looseGroups), Indices(played, played.looseGroups));
    EXPECT_EQ(Indices(loaded, loaded.fixedGroups), Indices(played, played.fixedGroups));
    EXPECT_TRUE(SamePixels(*loaded.picture, *played.picture)) << "the seams are baked again";
    for (const int32_t level : {0, -20}) {
      EXPECT_TRUE(SamePixels(*Drawing(loaded, level), *Drawing(played, level))) << level;
    }
    // The loaded board plays on: saving it again gives a record it loads.
    Bytes again;
    // The second record may state the smaller size of a rebuilt mask; a further rebuild still has
    // to fit in it.
    ASSERT_TRUE(loaded.SaveState(again));
    Board third(&GameLightMap());
    Fresh(third, zoom);
    cursor = 0;
    ASSERT_TRUE(third.LoadState(again, cursor));
    EXPECT_TRUE(SamePixels(*Drawing(third, 0), *Drawing(played, 0)));
  }
}

// The bytes are a valid record, so the refusal comes from the board: a rebuild needs each member's
// own mask, and joining has freed those of the followers.
TEST(BoardLoadTest, OnlyABoardAsItWasStartedTakesARecord) {
  Board played(&GameLightMap());
  Played(played, 0);
  Bytes out;
  ASSERT_TRUE(played.SaveState(out));
  uint32_t cursor = 0;
  EXPECT_FALSE(played.LoadState(out, cursor)) << "its members no longer hold their masks";
  EXPECT_EQ(cursor, 0u);
}

// Where the fields of a saved board lie.
struct Layout {
  // Walks the records, as their lengths depend on K. The offsets are taken from the valid record
  // and stay usable in damaged copies, which are changed at the same places.
  explicit Layout(const Bytes& b) {
    size_t at = 8;
    for (uint32_t i = 0; i < U32At(b, 4); ++i) {
      record.push_back(at);
      const uint32_t k = U32At(b, at + 12);
      at += 16 + (k ? 4 + k : 0);
    }
    loose = at;
    fixed = at + 4 + 4 * U32At(b, at);
    end = fixed + 4 + 4 * U32At(b, fixed);
  }
  size_t Group(uint32_t i) const { return record[i]; }
  size_t Count(uint32_t i) const { return record[i] + 12; }
  size_t MaskSize(uint32_t i) const { return record[i] + 16; }
  // Means something only for a leader and for k below its member count; a follower's record ends
  // after K.
  size_t Member(uint32_t i, uint32_t k) const { return record[i] + 20 + k; }
  std::vector<size_t> record;
  size_t loose = 0, fixed = 0, end = 0;
};

// Each case damages a fresh copy of one valid record in one way, and all are loaded into the same
// board, so a change left by any refusal shows up. The valid record comes last because it does
// alter the board.
TEST(BoardLoadTest, RefusesRecordsItCannotTakeAndChangesNothing) {
  Board played(&GameLightMap());
  Played(played, 0);
  Bytes valid;
  ASSERT_TRUE(played.SaveState(valid));
  const Layout at(valid);
  // The walk ending exactly at the last byte shows that the offsets used below are right.
  ASSERT_EQ(at.end, valid.size());
  const uint32_t fixed_leader = played.IndexOf(played.fixedGroups[0]);
  const uint32_t loose_leader = played.pieces[6].group;
  // The cases below count on these: three members to overwrite in the fixed group, and piece 5
  // alone.
  ASSERT_EQ(U32At(valid, at.Count(fixed_leader)), 3u);
  ASSERT_EQ(U32At(valid, at.Count(5)), 1u);
  const auto put = [](Bytes& b, size_t where, uint32_t v) { StoreLE32(&b[where], v); };
  // A rebuild merges all members at once and may need fewer code bytes than
  // the joins did (a gap is one run, not runs of 127); one byte less than it
  // needs is refused.
  uint32_t rebuilt_size = 0;
  {
    // The needed size is found by a real load on a board of its own, keeping the board under test
    // as started.
    Board scratch(&GameLightMap());
    Fresh(scratch, 0);
    uint32_t cursor = 0;
    ASSERT_TRUE(scratch.LoadState(valid, cursor));
    rebuilt_size = scratch.pieces[loose_leader].mask.codeSize;
    ASSERT_LE(rebuilt_size, U32At(valid, at.MaskSize(loose_leader)));
  }

  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  };
  const std::vector<Case> cases = {
      {"version 0x00010001", [&](Bytes& b) { put(b, 0, 0x00010001); }},
      {"11 pieces", [&](Bytes& b) { put(b, 4, 11); }},
      {"13 pieces", [&](Bytes& b) { put(b, 4, 13); }},
      {"group 12", [&](Bytes& b) { put(b, at.Group(5), 12); }},
      {"member 12", [&](Bytes& b) { b[at.Member(5, 0)] = 12; }},
      {"loose leader 12", [&](Bytes& b) { put(b, at.loose + 4, 12); }},
      {"fixed leader 12", [&](Bytes& b) { put(b, at.fixed + 4, 12); }},
      {"more loose groups than pieces", [&](Bytes& b) { put(b, at.loose, 13); }},
      {"a piece in two groups",
       [&](Bytes& b) { b[at.Member(fixed_leader, 0)] = static_cast<uint8_t>(5); }},
      {"leaders not among their members",
       [&](Bytes& b) {
         // Records 2 and 5 swap members and the group fields follow. Each piece is still in one
         // list and names that list's leader, so only the rule that a leader is among its own
         // members is broken.
         b[at.Member(5, 0)] = 2;
         b[at.Member(2, 0)] = 5;
         put(b, at.Group(5), 2);
         put(b, at.Group(2), 5);
       }},
      {"a member whose group is another",
       [&](Bytes& b) { put(b, at.Group(4), loose_leader); }},
      {"a leader whose group is another", [&](Bytes& b) { put(b, at.Group(5), 2); }},
      {"a loose leader listed twice",
       [&](Bytes& b) { put(b, at.loose + 8, U32At(b, at.loose + 4)); }},
      {"a member listed as a loose group", [&](Bytes& b) { put(b, at.loose + 4, 1); }},
      {"the fixed leader also loose", [&](Bytes& b) { put(b, at.loose + 4, fixed_leader); }},
      {"a leader in neither list",
       [&](Bytes& b) {
         // The count is lowered and the entry removed together, so the data still parse and only
         // the missing leader is wrong.
         put(b, at.loose, U32At(b, at.loose) - 1);
         b.erase(b.begin() + static_cast<ptrdiff_t>(at.loose + 4),
                 b.begin() + static_cast<ptrdiff_t>(at.loose + 8));
       }},
      {"merged codes larger than saved",
       [&](Bytes& b) { put(b, at.MaskSize(loose_leader), rebuilt_size - 1); }},
      {"a member count of 300",
       [&](Bytes& b) { put(b, at.Count(fixed_leader), 300); }},
  };
  const auto check_untouched = [&](const Board& board, const std::vector<const MaskRow*>& masks,
                                   const Bitmap& drawing, const std::string& name) {
    for (uint32_t i = 0; i < 12; ++i) {
      EXPECT_EQ(board.pieces[i].group, i) << name;
      // An unchanged pointer shows that no mask was replaced or freed; the drawing below covers
      // positions, order and picture.
      EXPECT_EQ(board.pieces[i].mask.rows, masks[i]) << name;
    }
    EXPECT_EQ(board.looseGroups.size(), 12u) << name;
    EXPECT_TRUE(board.fixedGroups.empty()) << name;
    EXPECT_TRUE(SamePixels(*Drawing(board, 0), drawing)) << name;
  };

  Board board(&GameLightMap());
  Fresh(board, 0);
  std::vector<const MaskRow*> masks;
  for (const Piece& p : board.pieces) masks.push_back(p.mask.rows);
  const RefPtr<Bitmap> drawing = Drawing(board, 0);
  for (const Case& c : cases) {
    Bytes damaged = valid;
    c.damage(damaged);
    uint32_t cursor = 0;
    EXPECT_FALSE(board.LoadState(damaged, cursor)) << c.name;
    EXPECT_EQ(cursor, 0u) << c.name;
    check_untouched(board, masks, *drawing, c.name);
  }
  // Every record cut short, and the cursor beyond the data.
  for (size_t size = 0; size < valid.size(); ++size) {
    // Every length from nothing to one byte short, so each field is cut off at some point.
    const Bytes cut(valid.begin(), valid.begin() + static_cast<ptrdiff_t>(size));
    uint32_t cursor = 0;
    ASSERT_FALSE(board.LoadState(cut, cursor)) << size;
    ASSERT_EQ(cursor, 0u);
  }
  // Here the size minus the cursor would wrap to a huge unsigned number, so the bounds check has
  // to notice the cursor itself.
  uint32_t beyond = static_cast<uint32_t>(valid.size() + 10);
  EXPECT_FALSE(board.LoadState(valid, beyond));
  check_untouched(board, masks, *drawing, "cut short");
  // The record itself loads.
  uint32_t cursor = 0;
  EXPECT_TRUE(board.LoadState(valid, cursor));
}

TEST(BoardLoadTest, LeadersFarOffTheBoardAreBroughtNear) {
  Board board(&GameLightMap());
  Fresh(board, 0);
  Bytes out;
  ASSERT_TRUE(board.SaveState(out));
  const Layout at(out);
  // Bytes 4 and 8 of a record are x and y: here 2147483632 and -2147483632, near both ends of the
  // range, where adding a width or scaling would overflow.
  StoreLE32(&out[at.Group(2) + 4], 0x7FFFFFF0u);
  StoreLE32(&out[at.Group(2) + 8], 0x80000010u);
  Board other(&GameLightMap());
  Fresh(other, 0);
  uint32_t cursor = 0;
  ASSERT_TRUE(other.LoadState(out, cursor));
  // Each coordinate is limited to two board sizes either way: 2 * 120 = 240 and -2 * 90 = -180.
  EXPECT_EQ((Point{other.pieces[2].x, other.pieces[2].y}), (Point{2 * kW, -2 * kH}));
  // Hit tests and drawing reach it without overflow.
  Point grab;
  EXPECT_NE(other.HitTest({kW / 2, kH / 2}, &grab), 2);
  EXPECT_TRUE(SamePixels(*Drawing(other, 0), *Drawing(other, 0)));
}

TEST(ReadRawBytesTest, PointsAtTheBytesWithoutCopying) {
  const Bytes data = {1, 2, 3, 4, 5};
  uint32_t cursor = 1;
  const uint8_t* p = nullptr;
  ASSERT_TRUE(ReadRawBytes(data, cursor, p, 3));
  EXPECT_EQ(p, data.data() + 1);
  EXPECT_EQ(cursor, 4u);
  // One byte is left and two are asked for; the refusal must not move the cursor, so the next read
  // still gets that byte.
  EXPECT_FALSE(ReadRawBytes(data, cursor, p, 2));
  EXPECT_EQ(cursor, 4u);
  EXPECT_TRUE(ReadRawBytes(data, cursor, p, 1));
  // Reading nothing exactly at the end is allowed, but below, with the cursor past the end, even
  // that is refused.
  EXPECT_TRUE(ReadRawBytes(data, cursor, p, 0));
  cursor = 9;
  EXPECT_FALSE(ReadRawBytes(data, cursor, p, 0));
  cursor = 2;
  // In 32 bits 2 + 0xFFFFFFFF wraps to 1, which would pass a test of cursor plus n against the
  // size; the length has to be held against the 3 bytes that remain.
  EXPECT_FALSE(ReadRawBytes(data, cursor, p, 0xFFFFFFFFu));
}

}  // namespace
}  // namespace qel
