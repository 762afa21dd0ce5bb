// The saved board, appended to the game screen's saved state and read back
// over a board freshly started from the same picture and masks.
//
// BoardState, little-endian u32 fields back to back:
//   version 0x00010002, piece count N;
//   N piece records in index order: group, x, y (i32), K = the number of
//     pieces whose group is this piece (a leader's member count, 0 for the
//     others); when K > 0 the leader's mask code size and its K member
//     indices as single bytes, highest first;
//   Z, then the Z loose leaders in drawing order (bottom first);
//   F, then the F fixed leaders in the order they were fixed.
// Only a leader's position means something; the others are kept as they
// were. A group of more than one piece is rebuilt from its members' masks.
#pragma once

#include <cstdint>
#include <vector>

#include "base/geometry.h"
#include "gfx/piece_mask.h"

namespace qel {

class Board;

struct BoardState {
  static constexpr uint32_t kVersion = 0x00010002;

  struct Record {
    uint32_t group = 0;
    Point position;
    uint32_t maskSize = 0;             // when memberCount > 0
    const uint8_t* members = nullptr;  // memberCount bytes inside the data read
    uint32_t memberCount = 0;
  };

  std::vector<Record> pieces;
  std::vector<uint32_t> loose;
  std::vector<uint32_t> fixed;

  // Reads a record for a board of `piece_count` pieces and advances the
  // cursor. False (the cursor left where it was) for another version or
  // piece count, for data that end early, and for any piece index that is
  // not below the piece count. The member lists point into `data`.
  bool Read(const std::vector<uint8_t>& data, uint32_t& cursor, uint32_t piece_count);

  // Every piece in exactly one member list, and its group that list's
  // leader; every leader among its own members; the loose and fixed lists
  // together naming every leader once and nothing else.
  bool MembershipsConsistent() const;
};

// Points `out` at the next n bytes (no copy) and advances the cursor; false
// when fewer remain.
bool ReadRawBytes(const std::vector<uint8_t>& data, uint32_t& cursor, const uint8_t*& out,
                  uint32_t n);

// A group's merged mask, built without touching the board, so that a load
// can check every group before it changes any.
struct MergedMask {
  struct Seam {
    int32_t x = 0;  // mask cell
    int32_t y = 0;
    uint8_t level = 0;
  };
  Rect home;  // union of the members' home rectangles
  std::vector<MaskRow> rows;
  std::vector<uint8_t> codes;
  std::vector<Seam> seams;  // cells that have just become fully covered
};

// The merge of the members' own masks, in the order given (the first
// decoded, each further one merged onto it). False when a member is no
// piece, comes twice or no longer holds its own mask, or when the leader is
// not among the members.
bool BuildMergedMask(const Board& board, uint32_t leader, const uint8_t* members, uint32_t count,
                     MergedMask* out);

// Bakes the seams into the picture, gives the leader the mask and the
// union as its home, and frees the other members' masks. The mask must
// come from BuildMergedMask on this board with the same members.
void ApplyMergedMask(Board& board, uint32_t leader, const uint8_t* members, uint32_t count,
                     MergedMask&& mask);

}  // namespace qel
