// Jigsaw-piece outlines for the art: edges of cubic curves with a rounded
// head on a narrow neck, shared by the two pieces that meet along them.
#pragma once

#include <cstdint>
#include <vector>

#include <cairo.h>

namespace qel::assetgen {

struct Vec2 {
  double x = 0, y = 0;
};

// One edge from a to b: the start point, then triples of cubic control
// points. tab +1 bulges to the left of the direction a -> b (for an edge
// walked clockwise on screen, that is outward), -1 to the right, 0 is
// straight. shift moves the head along the edge (a fraction of its length),
// size scales the head.
struct EdgeCurve {
  std::vector<Vec2> points;
};
EdgeCurve MakeEdge(Vec2 a, Vec2 b, int tab, double shift = 0, double size = 1);
// Continues the current path along the edge (forward or from b back to a).
void AppendEdge(cairo_t* cr, const EdgeCurve& edge, bool reversed);

// One piece with its four edges (top, right, bottom, left): +1 tab out,
// -1 blank in, 0 flat.
void PiecePath(cairo_t* cr, double x, double y, double w, double h, const int tabs[4]);

// A whole puzzle cut of cols x rows pieces over a rectangle, with random
// tab sides and small variations; both pieces of an edge use the same curve.
class PieceGrid {
 public:
  PieceGrid(int cols, int rows, double x, double y, double w, double h, uint64_t seed);
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  double cell_width() const { return w_ / cols_; }
  double cell_height() const { return h_ / rows_; }
  // The outline of piece (c, r) as a closed path, moved by (dx, dy).
  void Path(cairo_t* cr, int c, int r, double dx = 0, double dy = 0) const;
  // Every inner edge as open paths (for drawing the cuts only).
  void CutLines(cairo_t* cr) const;

 private:
  Vec2 Corner(int c, int r) const;
  const EdgeCurve& Horizontal(int c, int r) const { return horizontal_[r * cols_ + c]; }
  const EdgeCurve& Vertical(int c, int r) const { return vertical_[r * (cols_ + 1) + c]; }

  int cols_, rows_;
  double w_, h_;
  std::vector<EdgeCurve> horizontal_;  // (rows + 1) lines of cols edges, left to right
  std::vector<EdgeCurve> vertical_;    // rows lines of (cols + 1) edges, top to bottom
  std::vector<Vec2> corners_;          // jittered inner corners
};

}  // namespace qel::assetgen
