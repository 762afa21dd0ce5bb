// Fixtures of the board tests: cuts from the project's jigsaw cutter, the
// shipped light map and a tell-tale one, and small boards built by hand from
// coverage drawings.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/endian.h"
#include "game/board.h"
#include "gfx/light_map.h"
#include "gfx/surface.h"
#include "gfx/raster_test_support.h"
#include "pieces/cutter.h"
#include "pieces/light_table.h"
#include "storage/test_streams.h"

namespace qel::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes CutPuzzle(int32_t w, int32_t h, int32_t columns, int32_t rows, uint64_t seed = 3,
                       uint32_t flags = 0) {
  pieces::CutOptions o;
  o.width = w;
  o.height = h;
  o.columns = columns;
  o.rows = rows;
  o.seed = seed;
  o.flags = flags;
  std::string error;
  Bytes file = pieces::CutMaskFile(o, &error);
  EXPECT_FALSE(file.empty()) << error;
  return file;
}

inline RefPtr<LightMap> LightMapOf(const Bytes& file) {
  RefPtr<LightMap> map = MakeRef<LightMap>();
  EXPECT_TRUE(map->Load(MakeRef<MemoryStream>(file)));
  return map;
}

// The light map the game ships.
inline LightMap& GameLightMap() {
  static RefPtr<LightMap> map = LightMapOf(pieces::BuildLightMapFile());
  return *map;
}

// Paints every channel with the level itself (levels 0..63), so that a
// shaded pixel shows which level it got.
inline LightMap& TellTaleLightMap() {
  static RefPtr<LightMap> map = [] {
    Bytes file(kLightMapFileSize, 0);
    StoreLE32(file.data(), kLightMapVersion);
    for (int32_t level = 0; level < kLightLevels; ++level)
      for (int32_t i = 0; i < 64; ++i)
        file[kLightMapTableOffset + level * 64 + i] = static_cast<uint8_t>(level & 63);
    return LightMapOf(file);
  }();
  return *map;
}

inline RefPtr<Bitmap> Photo(int32_t w, int32_t h, uint32_t seed = 9) {
  return MakeRgb(w, h, [seed](int32_t x, int32_t y) { return Noise(x, y, seed); });
}

// A board started from a cut over a photograph (twice the mask size when
// zoomed); the pieces stay where set-up puts them.
inline bool StartCut(Board& board, const Bytes& file, int32_t mask_w, int32_t mask_h,
                     uint32_t zoom = 0, uint32_t seed = 9) {
  return board.Start(Photo(mask_w << zoom, mask_h << zoom, seed), MakeRef<MemoryStream>(file));
}

// One hand-drawn piece: a row of characters per mask row of its home
// rectangle. '.' is transparent, '#' opaque, and a character of `partials`
// an edge pixel of the coverage and shade byte given with it.
struct Partial {
  char symbol;
  uint8_t coverage;
  uint8_t shade;
};

// A board over a picture of the given mask size (twice it when zoomed),
// filled with one colour or the noise; pieces are added by drawing.
class DrawnBoard {
 public:
  DrawnBoard(int32_t mask_w, int32_t mask_h, uint32_t zoom = 0,
             LightMap* light = &GameLightMap())
      : board(light) {
    board.zoom = zoom;
    board.seams.scaleShift = static_cast<int32_t>(zoom);
    board.picture = Photo(mask_w << zoom, mask_h << zoom);
    board.width = mask_w << zoom;
    board.height = mask_h << zoom;
    board.rowBuffer.assign(2 * static_cast<size_t>(board.width), 0);
    board.pieces.reserve(MaskFile::kMaxPieces);
  }

  // Adds a piece at its home position as a loose group on top; returns its
  // index. Neighbours are set with Link.
  uint32_t Add(Point at, const std::vector<std::string>& drawing,
               const std::vector<Partial>& partials = {}) {
    const int32_t h = static_cast<int32_t>(drawing.size());
    const int32_t w = h ? static_cast<int32_t>(drawing[0].size()) : 0;
    Piece p;
    p.home = Rect{at.x, at.y, at.x + w, at.y + h};
    p.neighbours.fill(MaskFile::kNoNeighbour);
    auto rows = std::make_unique<MaskRow[]>(static_cast<size_t>(h));
    Bytes codes;
    for (int32_t y = 0; y < h; ++y) {
      Bytes coverage(static_cast<size_t>(w)), shade(static_cast<size_t>(w));
      int32_t first = -1, last = -1;
      for (int32_t x = 0; x < w; ++x) {
        const char c = drawing[static_cast<size_t>(y)][static_cast<size_t>(x)];
        uint8_t q = c == '#' ? 64 : 0, s = 0;
        for (const Partial& part : partials) {
          if (part.symbol == c) {
            q = part.coverage;
            s = part.shade;
          }
        }
        coverage[static_cast<size_t>(x)] = q;
        shade[static_cast<size_t>(x)] = s;
        if (q) {
          if (first < 0) first = x;
          last = x;
        }
      }
      MaskRow& row = rows[static_cast<size_t>(y)];
      row.offset = static_cast<uint32_t>(codes.size());
      if (first < 0) continue;
      const size_t count = static_cast<size_t>(last - first + 1);
      const size_t at_code = codes.size();
      codes.resize(at_code + MaxMaskRowBytes(count));
      uint8_t* end = EncodeMaskCodes(codes.data() + at_code, coverage.data() + first,
                                     shade.data() + first, count, [](size_t, uint8_t) {});
      codes.resize(static_cast<size_t>(end - codes.data()));
      row.first = static_cast<uint16_t>(first);
      row.count = static_cast<uint16_t>(count);
    }
    auto area = std::make_unique<uint8_t[]>(codes.size() + 1);
    std::copy(codes.begin(), codes.end(), area.get());
    p.mask.Set(rows.release(), static_cast<uint32_t>(h), true, area.release(),
               static_cast<uint32_t>(codes.size()), true);
    const uint32_t index = static_cast<uint32_t>(board.pieces.size());
    p.group = index;
    p.x = at.x << board.zoom;
    p.y = at.y << board.zoom;
    board.pieces.push_back(std::move(p));
    board.looseGroups.push_back(&board.pieces.back());
    return index;
  }

  // A solid rectangle in mask pixels.
  uint32_t AddRect(const Rect& home) {
    return Add({home.left, home.top},
               std::vector<std::string>(static_cast<size_t>(home.Height()),
                                        std::string(static_cast<size_t>(home.Width()), '#')));
  }

  // Neighbour lists in both directions, in the order of the calls.
  void Link(uint32_t a, uint32_t b) {
    Append(a, b);
    Append(b, a);
  }

  Board board;

 private:
  void Append(uint32_t piece, uint32_t neighbour) {
    for (uint8_t& slot : board.pieces[piece].neighbours) {
      if (slot == MaskFile::kNoNeighbour) {
        slot = static_cast<uint8_t>(neighbour);
        return;
      }
    }
    ADD_FAILURE() << "piece " << piece << " has no free neighbour slot";
  }
};

// The coverage (0..64, opaque as 64) of a group's mask over its home
// rectangle, row-major.
inline Bytes MaskCoverage(const Piece& leader) {
  const int32_t w = leader.home.Width();
  Bytes coverage(static_cast<size_t>(w) * static_cast<size_t>(leader.home.Height()), 0);
  Bytes shade(coverage.size());
  for (uint32_t y = 0; y < leader.mask.rowCount; ++y) {
    const MaskRow& r = leader.mask.rows[y];
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w) + r.first;
    EXPECT_LE(r.first + r.count, w) << "row " << y;
    EXPECT_TRUE(ReadMaskRow(leader.mask.codes + r.offset, leader.mask.codeSize - r.offset,
                            r.count, 64, coverage.data() + at, shade.data() + at))
        << "row " << y;
  }
  return coverage;
}

// A row's codes, exactly the bytes its count takes.
inline Bytes RowCodes(const Piece& leader, uint32_t row) {
  const MaskRow& r = leader.mask.rows[row];
  const uint8_t* codes = leader.mask.codes + r.offset;
  size_t used = 0;
  EXPECT_TRUE(ReadMaskRow(codes, leader.mask.codeSize - r.offset, r.count, 64, nullptr, nullptr,
                          &used));
  return Bytes(codes, codes + used);
}

// Records the piece drawing and square fills it is asked for, and draws
// them too.
class PieceLogSurface : public MemorySurface {
 public:
  enum class Op { kPiece, kPieceLit, kZoomed, kZoomedLit };
  struct Call {
    Op op;
    const PieceMask* mask;
    Point at;
    Rect rect;
    int32_t level;  // -1 unlit
  };
  struct Squares {
    std::vector<Point> points;
    ColorRef colour;
    int32_t alpha, half_size;
    Point offset;
  };

  explicit PieceLogSurface(RefPtr<Bitmap> target)
      : MemorySurface(target->Pixels(), target->Width(), target->Height()),
        target_(std::move(target)) {}

  void DrawPiece(const Bitmap& picture, const PieceMask& mask, const LightMap& light, Point dst,
                 const Rect& piece) override {
    calls.push_back({Op::kPiece, &mask, dst, piece, -1});
    MemorySurface::DrawPiece(picture, mask, light, dst, piece);
  }
  void DrawPieceLit(const Bitmap& picture, const PieceMask& mask, const LightMap& light,
                    Point dst, const Rect& piece, int32_t level) override {
    calls.push_back({Op::kPieceLit, &mask, dst, piece, level});
    MemorySurface::DrawPieceLit(picture, mask, light, dst, piece, level);
  }
  void DrawPieceZoomed(const Bitmap& picture, const PieceMask& mask, const LightMap& light,
                       Point dst, const Rect& piece) override {
    calls.push_back({Op::kZoomed, &mask, dst, piece, -1});
    MemorySurface::DrawPieceZoomed(picture, mask, light, dst, piece);
  }
  void DrawPieceZoomedLit(const Bitmap& picture, const PieceMask& mask, const LightMap& light,
                          Point dst, const Rect& piece, int32_t level) override {
    calls.push_back({Op::kZoomedLit, &mask, dst, piece, level});
    MemorySurface::DrawPieceZoomedLit(picture, mask, light, dst, piece, level);
  }
  void FillSquaresAlpha(const Point* points, int32_t count, ColorRef colour, int32_t alpha,
                        int32_t half_size, Point offset) override {
    squares.push_back({std::vector<Point>(points, points + count), colour, alpha, half_size,
                       offset});
    MemorySurface::FillSquaresAlpha(points, count, colour, alpha, half_size, offset);
  }

  std::vector<Call> calls;
  std::vector<Squares> squares;

 private:
  RefPtr<Bitmap> target_;  // counted: keeps the pixels alive
};

}  // namespace qel::testing
