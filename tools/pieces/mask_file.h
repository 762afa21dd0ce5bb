// Piece-mask files: the cut of one picture set into pieces. Little-endian:
//   header (24 bytes): version, mask width, mask height, piece count N,
//     flags (version 7) or the count R of 20-byte records that follow
//     (version 6), the largest shading block of any piece;
//   N pieces: home rectangle (4 x i32, mask pixels, right and bottom
//     exclusive), 8 neighbour bytes (ended and padded by 255), mask byte
//     count M, shading byte count S, a reserved word, then the M mask bytes
//     (a row table of home-height entries {u16 first, u16 count, u32 code
//     offset} and the row codes of mask_codes.h) and the S shading bytes.
// The writer here and a strict reader that accepts exactly what the board's
// loader accepts, used to check every file the cutter writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "game/board.h"
#include "pieces/light_table.h"

namespace qel::pieces {

// The format's constants are the board's own.
inline constexpr uint32_t kMaskVersion6 = MaskFile::kVersion6;
inline constexpr uint32_t kMaskVersion7 = MaskFile::kVersion7;
inline constexpr size_t kMaskHeaderSize = MaskFile::kHeaderSize;
inline constexpr size_t kPieceHeaderSize = MaskFile::kPieceHeaderSize;
inline constexpr size_t kLegacyRecordSize = MaskFile::kLegacyRecordSize;
inline constexpr uint32_t kMaxLegacyRecords = MaskFile::kMaxLegacyRecords;
inline constexpr size_t kRowEntrySize = MaskFile::kRowEntrySize;
inline constexpr uint32_t kMaxPieces = MaskFile::kMaxPieces;
inline constexpr uint8_t kNoNeighbour = MaskFile::kNoNeighbour;
inline constexpr int kMaxNeighbours = MaskFile::kNeighbourSlots;

// Header flags of version 7.
// Bit 0: a mask meant for a board played at full resolution on the large
// screens (the game doubles its tap, jump and scroll distances for it).
inline constexpr uint32_t kMaskFlagFullResolution = MaskFile::kFlagFullResolution;
// Bit 1: never offered for the player's own pictures.
inline constexpr uint32_t kMaskFlagNotForCustom = MaskFile::kFlagNotForCustom;

struct RowEntry {
  uint16_t first = 0;   // first coded column, from the home rectangle's left edge
  uint16_t count = 0;   // pixels the row's codes cover
  uint32_t offset = 0;  // of the row's first code within the code data
};

struct PieceRecord {
  Rect home;  // mask pixels
  std::array<uint8_t, kMaxNeighbours> neighbours{};
  std::vector<uint8_t> mask;     // row table, then the codes
  std::vector<uint8_t> shading;  // the shading walk over the home rectangle
};

struct MaskFileContents {
  uint32_t version = kMaskVersion7;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t flags = 0;            // version 7 only
  uint32_t legacy_records = 0;   // version 6 only: zero-filled 20-byte records
  std::vector<PieceRecord> pieces;
};

// Header word 5 is computed: the largest shading block of the pieces.
std::vector<uint8_t> SerializeMaskFile(const MaskFileContents& contents);

// Reads a file and checks it as the board's loader does: a version of 6 or
// 7, a mask size above 0, at most 255 pieces, at most 8 skipped records,
// every piece header, mask and shading block inside the file; the largest
// shading block no larger than the file; every home rectangle non-empty and
// inside the mask; neighbour indices below N; M at least the row table;
// S no larger than the largest block; every row's `first + count` inside the
// home width and its codes covering exactly `count` pixels inside the code
// data, edge coverages 1..63; the shading walk inside the home rectangle.
// On failure `error` says what is wrong and `out` is unspecified.
bool ParseMaskFile(const uint8_t* data, size_t size, MaskFileContents* out, std::string* error);

// The row table of a piece's mask bytes (home-height entries; the mask has
// been checked by ParseMaskFile or built by the cutter).
std::vector<RowEntry> ReadRowTable(const PieceRecord& piece);

// A piece's coverage (0..64) and edge shading bytes over its home
// rectangle, row-major, home width cells per row.
struct PieceRaster {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> coverage;
  std::vector<uint8_t> shade;
};
bool DecodePieceRaster(const PieceRecord& piece, PieceRaster* out);

// The light level (0..127) the shading walk gives each cell of the home
// rectangle, kNeutralLevel where it leaves the cell alone.
bool DecodeShadingLevels(const PieceRecord& piece, std::vector<uint8_t>* levels);

}  // namespace qel::pieces
