// The jigsaw cutter: cuts a picture of a given mask size into C x R pieces of
// the classic tab-and-blank kind and writes them as a piece-mask file.
//
// Every inner edge is one curve of cubic Bezier segments, used by both of its
// pieces: a wavy shoulder, a neck, a round head and back. Its tab side,
// position along the edge, size, neck width, head and shoulders are drawn
// per edge from a seeded generator, so a seed gives the same cut on every
// run; an edge whose tab would come near another edge's tab or a diagonal
// neighbour is drawn again. The picture border stays straight.
//
// One owner function labels every point of the picture with exactly one
// piece; each mask pixel is sampled 8 x 8 times through it, so the
// coverages (in 64ths) of all pieces add up to exactly 64 on every pixel and
// the edge pixels of two pieces complement each other along their seam.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pieces/mask_checks.h"
#include "pieces/mask_file.h"

namespace qel::pieces {

inline constexpr int32_t kMinCellSize = 16;    // mask pixels per cell side
inline constexpr int32_t kMaxMaskSide = kMaxCheckedSide;  // spans are 16-bit

struct CutOptions {
  int32_t width = 0;    // mask size in pixels
  int32_t height = 0;
  int32_t columns = 0;  // pieces across, at least 2
  int32_t rows = 0;     // pieces down, at least 2; columns x rows <= 255
  uint64_t seed = 1;
  uint32_t flags = 0;   // the file's header flags (kMaskFlag...)
};

// Why options cannot be cut, or an empty string when they can.
std::string CheckCutOptions(const CutOptions& options);

// The tab of one inner edge, as drawn from the seed.
struct TabShape {
  int side = 0;          // +1: the tab reaches right (vertical edge) or down
                         // (horizontal edge); -1 the other way; 0: straight
  double centre = 0.5;   // along the edge, as a fraction of its length
  double size = 1.0;     // scale of the tab against the smaller cell side
  double neck = 1.0;     // neck width factor
  double head = 1.0;     // head size factor
  double skew = 0.0;     // head shifted along the edge, in tab units
  double shoulder[2] = {0, 0};  // shoulder heights, in tab units
  double slope[2] = {0, 0};     // slopes at the two corners
};

struct EdgeInfo {
  bool vertical = false;
  int32_t column = 0;  // vertical: the column line (1..C-1); horizontal: the cell's column
  int32_t row = 0;     // horizontal: the row line (1..R-1); vertical: the cell's row
  TabShape tab;
};

class JigsawCut {
 public:
  ~JigsawCut();
  JigsawCut(const JigsawCut&) = delete;
  JigsawCut& operator=(const JigsawCut&) = delete;

  // Null, with `error` set, when the options cannot be cut.
  static std::unique_ptr<JigsawCut> Make(const CutOptions& options, std::string* error);

  const CutOptions& options() const { return options_; }

  // The piece (row-major cell index) that owns the point (x, y) of the mask,
  // for 0 <= x < width and 0 <= y < height.
  int Owner(double x, double y) const;

  std::vector<EdgeInfo> Edges() const;

  // The smallest distance between an edge's tab and any other edge of the
  // two cells it joins, and the distance the cutter keeps at least.
  double SmallestTabClearance() const;
  double RequiredClearance() const;

  // The finished cut: rasterised, shaded and encoded.
  MaskFileContents BuildMaskFile() const;

 private:
  struct Edge;
  explicit JigsawCut(const CutOptions& options);
  void PlaceEdges();
  const Edge* CellEdge(int column, int row, int which) const;

  CutOptions options_;
  double cell_w_ = 0, cell_h_ = 0, unit_ = 0, clearance_ = 0;
  std::vector<Edge> edges_;
  std::vector<int> vertical_index_, horizontal_index_;
};

// Cuts and serialises in one step; empty with `error` set on bad options.
std::vector<uint8_t> CutMaskFile(const CutOptions& options, std::string* error);

}  // namespace qel::pieces
