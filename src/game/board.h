// The board: the model of one puzzle. A picture, the pieces that a
// piece-mask file cuts from it, the groups the pieces form while the player
// joins them, and the two lists that order those groups.
//
// Piece-mask files (little-endian, fields back to back):
//   header, 24 bytes: version (6 or 7), mask width, mask height, piece count
//     N, flags (version 7) or the count R of 20-byte records that follow
//     (version 6, skipped), the largest shading block of any piece;
//   N pieces, each a 36-byte header (home rectangle as four i32 in mask
//     pixels, right and bottom exclusive; 8 neighbour bytes ended and padded
//     by 255; mask byte count M; shading byte count S; a reserved word),
//     then M mask bytes (a row table of home-height MaskRow entries, then
//     the row codes of gfx/piece_mask.h) and S shading bytes.
// The shading block walks the home rectangle row by row from its top-left
// cell: a byte below 128 shades the cell under the cursor to that light level
// and moves on one cell, a byte of 128 or more moves on (byte - 128) cells;
// the cursor carries past the right edge into the next row. A cell is one
// picture pixel, or the 2 x 2 pixels one mask pixel covers when the picture
// is twice the mask size (zoom mode).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "game/seam_list.h"
#include "gfx/bitmap.h"
#include "gfx/piece_mask.h"

namespace qel {

class LightMap;
class Stream;
class Surface;

// The runtime's pseudo-random generator behind the scatter: the linear
// congruence of the device's rand(), 15-bit results. A real game seeds it
// from the tick count; tests hand the scatter one of their own.
class BoardRandom {
 public:
  explicit BoardRandom(uint32_t seed) : state_(seed) {}
  virtual ~BoardRandom() = default;
  virtual uint32_t Next();  // 0..32767

 private:
  uint32_t state_;
};

// The header of a piece-mask file and the constants of the format.
struct MaskFile {
  static constexpr uint32_t kVersion6 = 0x00010006;
  static constexpr uint32_t kVersion7 = 0x00010007;
  static constexpr size_t kHeaderSize = 24;
  static constexpr size_t kLegacyRecordSize = 20;
  static constexpr uint32_t kMaxLegacyRecords = 8;
  static constexpr size_t kPieceHeaderSize = 36;
  static constexpr size_t kRowEntrySize = sizeof(MaskRow);
  // Piece indices are single bytes everywhere, and 255 ends a neighbour list.
  static constexpr uint32_t kMaxPieces = 255;
  static constexpr uint8_t kNoNeighbour = 255;
  static constexpr int kNeighbourSlots = 8;
  // Version-7 flags. Bit 0: meant for a board played at full resolution on
  // the large screens. Bit 1: never offered for the player's own pictures.
  static constexpr uint32_t kFlagFullResolution = 1u << 0;
  static constexpr uint32_t kFlagNotForCustom = 1u << 1;

  uint32_t version = 0;
  int32_t width = 0;  // mask pixels
  int32_t height = 0;
  uint32_t pieceCount = 0;
  uint32_t flags = 0;          // version 7; 0 for version 6
  uint32_t legacyRecords = 0;  // version 6: the 20-byte records after the header
  uint32_t largestShading = 0;

  // Decodes the 24 header bytes. False for a version other than the two, and
  // for a header no file can be loaded with: a mask size that is not
  // positive, more than 255 pieces, more than 8 skipped records.
  static bool ReadHeader(const uint8_t* bytes, MaskFile* out);

  // The checks of one piece's mask bytes (row table, then codes) over its
  // home rectangle: M at least the row table, every row's `first + count`
  // inside the home width and its codes inside the code data, covering
  // exactly `count` pixels, with edge coverages 1..63.
  static bool CheckRows(const uint8_t* mask, uint64_t mask_size, const Rect& home);
  // The shading walk stays inside the home rectangle: no level byte at or
  // past its last cell, no skip beyond its end.
  static bool CheckShading(const uint8_t* bytes, uint64_t count, const Rect& home);
};

// One entry of a mask file, and later one member (or the leader) of a group.
struct Piece {
  uint32_t group = 0;  // index of the group's leader; a leader's is its own index
  int32_t x = 0;       // a leader's board position of its home top-left corner,
  int32_t y = 0;       //   in picture pixels; stale for the other members
  Rect home;           // mask pixels; a joined leader's covers the whole group
  std::array<uint8_t, MaskFile::kNeighbourSlots> neighbours{};  // ended by 255
  PieceMask mask;     // over home; a member merged into a leader holds none
  uint8_t fixed = 0;  // 1 once a leader's group is in the fixed list
};

// Lives embedded in the game screen and is never counted.
class Board : public RefObject {
 public:
  // An empty board that shades with the light map; the light map is the
  // game controller's and outlives the board.
  explicit Board(LightMap* light_map);
  ~Board() override;

  // Takes the picture (RGB565) and the board's size from it, then loads the
  // masks. False for a null or non-RGB565 picture and wherever LoadMasks
  // fails. The picture is shaded in place: a copy without the relief must be
  // taken before. Both references are released in every case.
  bool Start(RefPtr<Bitmap> picture, RefPtr<Stream> masks);

  // Reads the whole file and checks every piece before the board takes any
  // of it: a damaged file is rejected whole and the board keeps nothing of
  // it. The picture must be exactly the mask size, or exactly twice it in
  // both dimensions (zoom mode). On success every piece is its own loose
  // group at its home position, in file order, and its shading is baked into
  // the picture. The stream's reference is released in every case.
  bool LoadMasks(RefPtr<Stream> masks);

  // Bakes one shading block into the picture over the piece's home
  // rectangle. The walk stops at the rectangle's end; a piece whose
  // rectangle does not lie in the picture is left alone.
  void ApplyShading(uint32_t piece, const uint8_t* bytes, uint32_t count);

  // Play (the game screen's pen handlers). An index that names no piece is
  // ignored.

  // Random positions inside the board for every piece, then a random
  // drawing order; the first form seeds a generator from the tick count.
  // A piece as wide (high) as the board has no room to move and lies at 0.
  void Scatter();
  void Scatter(BoardRandom& random);
  // The leader of the topmost loose group whose mask covers the board point
  // (an edge pixel counts from coverage 32 of 64), with the grab offset
  // (leader position minus point); -1, and the offset left alone, for none.
  int32_t HitTest(Point point, Point* grab_offset) const;
  // Moves a loose group to the top of the drawing order.
  void BringToFront(int32_t index);
  // Sets a group's position, kept inside the board.
  void MoveGroup(int32_t index, int32_t x, int32_t y);
  // A neighbouring group whose deviation from its place relative to the
  // dropped group is below the snap distance on both axes: the first one
  // met that is not at home, else the last one met at home; null for none.
  // With `loose_only` fixed groups are passed over.
  Piece* FindSnapPartner(int32_t index, bool loose_only = false);
  // One step of a drop: joins the group with its snap partner (the result
  // keeps the partner's identity and place; `index` becomes its leader), or
  // anchors it at its corner (`index` -1). A join with a fixed group goes on
  // with a loose group lying within the snap distance beside it, which the
  // next step joins (`index` names it; -1 when there is none): a group left
  // in place beside a fixed one would otherwise never join it. False when
  // nothing joins or anchors, or for an index that is no loose leader.
  bool JoinDropped(int32_t& index);
  // Fixes a group that holds a corner of the picture and lies within the
  // snap distance (picture pixels) of that corner.
  bool AnchorToCorner(int32_t index);
  // Builds a group's merged mask from its members' own masks, baking the
  // seams into the picture as the joins did. False, with nothing changed,
  // for members that are not pieces holding their own masks, a leader not
  // among them, or a merge that needs more than `data_size` code bytes.
  bool RebuildGroupMask(uint32_t leader, const uint8_t* members, uint32_t count,
                        uint32_t data_size);
  // Every piece of group `from` joins group `to`.
  void RelabelGroup(uint32_t from, uint32_t to);

  // The group's size in picture pixels.
  Size GroupSize(const Piece& leader) const;
  // A piece's index, from a pointer into `pieces`.
  uint32_t IndexOf(const Piece* piece) const {
    return static_cast<uint32_t>(piece - pieces.data());
  }

  // Drawing, with the board's top-left corner at `origin` on the surface.
  // `level` is the hint: 0 for none, else +-20 or +-50, drawing the loose
  // groups lit at (level + 256) / 4. Fixed groups lie under loose ones.
  void Draw(Surface& surface, Point origin, int32_t level) const;
  void DrawFixed(Surface& surface, Point origin) const;
  void DrawLoose(Surface& surface, Point origin, int32_t level) const;

  // The saved board (BoardState, game/board_state.h). Saving appends and
  // cannot fail. Loading is for a board just started from the same picture
  // and masks: it checks the whole record (version, piece count, indices,
  // memberships, merged sizes) before it changes anything, and answers
  // false, with the board and the cursor as they were, for a record it
  // cannot take.
  bool SaveState(std::vector<uint8_t>& out) const;
  bool LoadState(const std::vector<uint8_t>& data, uint32_t& cursor);

  RefPtr<Bitmap> picture;  // counted; shaded in place at set-up and at joins
  int32_t width = 0;       // the picture's size, which is the board's
  int32_t height = 0;
  std::vector<Piece> pieces;        // file order; an index is a piece's identity
  std::vector<Piece*> fixedGroups;  // leaders of anchored groups, in the order fixed
  std::vector<Piece*> looseGroups;  // leaders of loose groups, bottom first
  LightMap* lightMap;               // plain: the controller owns the light map
  SeamList seams;
  uint32_t zoom = 0;               // 1 when the picture is twice the mask size
  uint32_t maskFlags = 0;          // of a version-7 file, else 0
  int32_t snapDistance = 10;       // mask pixels below which groups join
  std::vector<uint8_t> rowBuffer;  // 2 x width: a coverage row, then a shade row
};

// Reads only the 24-byte header: the mask size, the piece count and the flags
// (0 for version 6). False, with the outputs left alone, for a null stream,
// a short header, or a header MaskFile::ReadHeader refuses. Consumes the
// stream reference.
bool PeekMaskHeader(RefPtr<Stream> masks, Size* size, uint32_t* piece_count, uint32_t* flags);

// The mask-row operations of the joins, on the codes of gfx/piece_mask.h.

// The code bytes that cover the first n pixels of a row (a code that reaches
// past n is counted whole); 0 when n is below 1.
uint32_t SkipMaskPixels(const uint8_t* codes, int32_t n);

// Span A's codes, a transparent gap of `gap` pixels in codes of at most 127,
// then span B's codes; returns the end of what it wrote.
uint8_t* SpliceMaskRows(uint8_t* out, int32_t gap, int32_t span_a, const uint8_t* codes_a,
                        int32_t span_b, const uint8_t* codes_b);

// Encodes `length` cells of a coverage row (0 transparent, 1..63 partly
// covered, 64 a seam pixel that has just become fully covered, 65 and above
// fully covered) and a shade row. Every seam pixel of the picture row, which
// starts at the span's first cell, is shaded to the level of its shade byte
// (shade >> 1). Returns the end of what it wrote, at most
// MaxMaskRowBytes(length) bytes on.
uint8_t* EncodeMaskRow(uint8_t* out, uint16_t* picture_row, const uint8_t* coverage,
                       const uint8_t* shade, int32_t length, const LightMap& light_map);

// The same for a picture twice the mask size: a cell covers two pixels of
// each of the two picture rows, and a seam cell shades all four.
uint8_t* EncodeMaskRowZoomed(uint8_t* out, uint16_t* picture_row0, uint16_t* picture_row1,
                             const uint8_t* coverage, const uint8_t* shade, int32_t length,
                             const LightMap& light_map);

}  // namespace qel
