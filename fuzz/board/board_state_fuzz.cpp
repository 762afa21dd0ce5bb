// Board::LoadState over any bytes, on a freshly started board of a 4 x 3
// cut. An input whose first byte is odd is turned into a real record first:
// its next bytes play the board (drops near the pieces' places, which join
// and anchor), the board is saved, and the rest of the input is laid over
// the record as (offset, xor) pairs, so that the fuzzer reaches the checks
// behind a well-formed record too.
// A refused record must leave the board as it was started; an accepted one
// must give consistent groups that draw, hit-test, join, save and load
// again without reading or writing outside a buffer.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../small_cut.h"
#include "game/board.h"
#include "gfx/light_map.h"
#include "gfx/surface.h"
#include "pieces/cutter.h"
#include "pieces/light_table.h"
#include "storage/test_streams.h"

using namespace qel;

namespace {

constexpr int32_t kMaskW = fuzz::kCutW, kMaskH = fuzz::kCutH;

LightMap& GameLightMap() { return *fuzz::ShippedLightMap(); }

const std::vector<uint8_t>& CutFile() { return fuzz::SmallCutFile(); }

// A board started and scattered once per mode; every run takes copies of
// it, since set-up (the relief baked into the picture) is what costs.
const Board& Template(uint32_t zoom) {
  static Board* boards[2] = {};
  Board*& board = boards[zoom];
  if (!board) {
    RefPtr<Bitmap> picture =
        MakeRef<Bitmap>(kMaskW << zoom, kMaskH << zoom, PixelFormat::kRgb565);
    for (int32_t y = 0; y < picture->Height(); ++y)
      for (int32_t x = 0; x < picture->Width(); ++x)
        picture->Row565(y)[x] = static_cast<uint16_t>(x * 31 + y * 977);
    board = new Board(&GameLightMap());
    if (!board->Start(picture, MakeRef<testing::MemoryStream>(CutFile()))) __builtin_trap();
    BoardRandom random(5);
    board->Scatter(random);
  }
  return *board;
}

// The board as Start and Scatter leave it: its own picture, every piece its
// own loose group holding a copy of its mask.
void Start(Board& board, uint32_t zoom) {
  const Board& t = Template(zoom);
  board.picture = MakeRef<Bitmap>(*t.picture);
  board.width = t.width;
  board.height = t.height;
  board.zoom = t.zoom;
  board.maskFlags = t.maskFlags;
  board.seams.scaleShift = t.seams.scaleShift;
  board.rowBuffer = t.rowBuffer;
  board.pieces.resize(t.pieces.size());
  for (size_t i = 0; i < t.pieces.size(); ++i) {
    const Piece& from = t.pieces[i];
    Piece& to = board.pieces[i];
    to.group = from.group;
    to.x = from.x;
    to.y = from.y;
    to.home = from.home;
    to.neighbours = from.neighbours;
    to.fixed = 0;
    MaskRow* rows = new MaskRow[from.mask.rowCount];
    std::memcpy(rows, from.mask.rows, from.mask.rowCount * sizeof(MaskRow));
    uint8_t* codes = new uint8_t[from.mask.codeSize];
    std::memcpy(codes, from.mask.codes, from.mask.codeSize);
    to.mask.Set(rows, from.mask.rowCount, true, codes, from.mask.codeSize, true);
  }
  board.looseGroups.clear();
  for (const Piece* p : t.looseGroups) board.looseGroups.push_back(&board.pieces[t.IndexOf(p)]);
  board.fixedGroups.clear();
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Every piece in a group whose leader is listed exactly once and holds a
// mask over its home; members hold none.
void CheckConsistent(const Board& board) {
  const size_t n = board.pieces.size();
  std::vector<int> listed(n, 0);
  for (const auto* list : {&board.looseGroups, &board.fixedGroups})
    for (const Piece* p : *list) ++listed[board.IndexOf(p)];
  for (const Piece* p : board.fixedGroups) Check(p->fixed == 1);
  for (uint32_t i = 0; i < n; ++i) {
    const Piece& p = board.pieces[i];
    Check(p.group < n);
    Check(board.pieces[p.group].group == p.group);
    if (p.group == i) {
      Check(listed[i] == 1);
      Check(p.mask.rows != nullptr);
      Check(p.mask.rowCount == static_cast<uint32_t>(p.home.Height()));
    } else {
      Check(listed[i] == 0);
      Check(p.mask.rows == nullptr);
    }
  }
}

void Exercise(Board& board, uint8_t salt) {
  RefPtr<Bitmap> target = MakeRef<Bitmap>(96, 80, PixelFormat::kRgb565);
  RefPtr<Surface> surface = target->CreateSurface();
  surface->SetClip({salt % 13, salt % 7, 96 - salt % 11, 80 - salt % 5});
  const Point origin{-(salt % 61), -(salt % 37)};
  board.Draw(*surface, origin, 0);
  board.Draw(*surface, origin, salt & 1 ? 20 : -50);
  Point grab;
  for (int32_t y = 0; y < board.height; y += 7)
    for (int32_t x = 0; x < board.width; x += 11) board.HitTest({x, y}, &grab);
  if (!board.looseGroups.empty()) {
    int32_t index = static_cast<int32_t>(board.IndexOf(board.looseGroups.back()));
    board.MoveGroup(index, board.pieces[static_cast<size_t>(index)].x + salt % 5 - 2,
                    board.pieces[static_cast<size_t>(index)].y);
    for (int k = 0; k < 300 && board.JoinDropped(index); ++k) {
    }
    CheckConsistent(board);
    board.Draw(*surface, origin, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t zoom = (data[0] >> 1) & 1;
  std::vector<uint8_t> record;
  if (data[0] & 1) {
    // Play: byte pairs (piece, offset) drop a piece near its place.
    Board played(&GameLightMap());
    Start(played, zoom);
    const size_t moves = size > 1 ? data[1] % 24 : 0;
    size_t at = 2;
    for (size_t m = 0; m < moves && at + 1 < size; ++m, at += 2) {
      const uint32_t piece = data[at] % played.pieces.size();
      Piece& p = played.pieces[piece];
      if (p.group != piece) continue;
      const int32_t offset = static_cast<int8_t>(data[at + 1]) / 8;
      const int32_t s = 1 << zoom;
      played.MoveGroup(static_cast<int32_t>(piece), p.home.left * s + offset,
                       p.home.top * s - offset);
      int32_t index = static_cast<int32_t>(piece);
      for (int k = 0; k < 300 && played.JoinDropped(index); ++k) {
      }
    }
    CheckConsistent(played);
    played.SaveState(record);
    for (; at + 2 < size; at += 3) {
      const size_t where = (size_t{data[at]} << 8 | data[at + 1]) % record.size();
      record[where] ^= data[at + 2];
    }
  } else {
    record.assign(data + 1, data + size);
  }

  Board board(&GameLightMap());
  Start(board, zoom);
  std::vector<const MaskRow*> masks;
  for (const Piece& p : board.pieces) masks.push_back(p.mask.rows);
  uint32_t cursor = 0;
  const bool loaded = board.LoadState(record, cursor);
  const uint8_t salt = data[size - 1];
  if (!loaded) {
    Check(cursor == 0);
    for (uint32_t i = 0; i < board.pieces.size(); ++i) {
      Check(board.pieces[i].group == i);
      Check(board.pieces[i].mask.rows == masks[i]);
    }
    Check(board.looseGroups.size() == board.pieces.size() && board.fixedGroups.empty());
    Exercise(board, salt);
    return 0;
  }
  Check(cursor <= record.size());
  CheckConsistent(board);
  // What was loaded saves and loads again, to the same groups.
  std::vector<uint8_t> again;
  board.SaveState(again);
  Board other(&GameLightMap());
  Start(other, zoom);
  uint32_t other_cursor = 0;
  Check(other.LoadState(again, other_cursor) && other_cursor == again.size());
  for (uint32_t i = 0; i < board.pieces.size(); ++i) {
    Check(other.pieces[i].group == board.pieces[i].group);
    Check(other.pieces[i].home == board.pieces[i].home);
  }
  Exercise(board, salt);
  return 0;
}
