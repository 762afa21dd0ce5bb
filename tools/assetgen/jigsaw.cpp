/*
 * Builds jigsaw outlines by mapping one fixed tab profile onto the lines between corner points and
 * feeding the cubics to cairo. A single piece makes its four edges on the spot, while a grid
 * computes its corners and then its edges once, in the constructor, and afterwards only reads
 * them. Edges are appended without their start point, so the context must already stand there and
 * consecutive edges must meet end to end.
 */
#include "assetgen/jigsaw.h"

#include <cmath>

#include "assetgen/noise.h"

namespace qel::assetgen {
namespace {

// The tab profile in edge units: u along the edge, v to its left. A short
// shoulder, a neck of 0.14 and a round head, a circle of radius 0.145.
struct ProfilePoint {
  double u, v;
};
constexpr double kR = 0.145, kCy = 0.235;
constexpr double kHead = kR * 0.5523;  // cubic control length of a quarter circle
// One start point and six cubics of three points each, 19 in all; AppendEdge steps by three, so a
// changed profile must keep that pattern.
constexpr ProfilePoint kProfile[] = {
    {0.00, 0.00},                                                        // start
    {0.32, 0.00}, {0.45, 0.03}, {0.43, 0.11},                            // shoulder into the neck
    {0.41, 0.15}, {0.5 - kR, 0.16}, {0.5 - kR, kCy},                     // out to the head
    {0.5 - kR, kCy + kHead}, {0.5 - kHead, kCy + kR}, {0.5, kCy + kR},   // round over the top
    {0.5 + kHead, kCy + kR}, {0.5 + kR, kCy + kHead}, {0.5 + kR, kCy},
    {0.5 + kR, 0.16}, {0.59, 0.15}, {0.57, 0.11},                        // back into the neck
    {0.55, 0.03}, {0.68, 0.00}, {1.00, 0.00},                            // shoulder back to the edge
};

}  // namespace

EdgeCurve MakeEdge(Vec2 a, Vec2 b, int tab, double shift, double size) {
  EdgeCurve edge;
  const double dx = b.x - a.x, dy = b.y - a.y;
  if (tab == 0) {
    // Control points at the thirds make the line one cubic, so AppendEdge needs no special case
    // for it.
    edge.points = {a, {a.x + dx / 3, a.y + dy / 3}, {a.x + 2 * dx / 3, a.y + 2 * dy / 3}, b};
    return edge;
  }
  // Left of the direction (screen coordinates, y down): (dy, -dx).
  const double nx = dy * tab, ny = -dx * tab;
  // The normal is as long as the edge, so tabs grow with it: from (0, 0) to (100, 0) with tab 1 it
  // is (0, -100), and the head's top, v = 0.38, lands at y = -38.
  for (const ProfilePoint& p : kProfile) {
    double u = p.u, v = p.v;
    if (u > 0 && u < 1) u = 0.5 + (u - 0.5) * size + shift;  // the head moves, the ends stay
    v *= size;
    edge.points.push_back({a.x + dx * u + nx * v, a.y + dy * u + ny * v});
  }
  return edge;
}

void AppendEdge(cairo_t* cr, const EdgeCurve& edge, bool reversed) {
  const auto& p = edge.points;
  const size_t n = p.size();
  if (!reversed) {
    for (size_t i = 1; i + 2 < n; i += 3) {
      cairo_curve_to(cr, p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y);
    }
  } else {
    // Backwards, each cubic's control points swap and its start becomes its end. With 19 points i
    // runs 18, 15 and so on to 3, and the last curve ends on p[0].
    for (size_t i = n - 1; i >= 3; i -= 3) {
      cairo_curve_to(cr, p[i - 1].x, p[i - 1].y, p[i - 2].x, p[i - 2].y, p[i - 3].x, p[i - 3].y);
    }
  }
}

void PiecePath(cairo_t* cr, double x, double y, double w, double h, const int tabs[4]) {
  const Vec2 tl{x, y}, tr{x + w, y}, br{x + w, y + h}, bl{x, y + h};
  cairo_new_sub_path(cr);
  cairo_move_to(cr, tl.x, tl.y);
  // Walking clockwise, "left of the direction" is outward.
  AppendEdge(cr, MakeEdge(tl, tr, tabs[0]), false);
  AppendEdge(cr, MakeEdge(tr, br, tabs[1]), false);
  AppendEdge(cr, MakeEdge(br, bl, tabs[2]), false);
  AppendEdge(cr, MakeEdge(bl, tl, tabs[3]), false);
  cairo_close_path(cr);
}

PieceGrid::PieceGrid(int cols, int rows, double x, double y, double w, double h, uint64_t seed)
    : cols_(cols), rows_(rows), w_(w), h_(h) {
  Random random(seed);
  corners_.resize(static_cast<size_t>(cols + 1) * (rows + 1));
  const double cw = w / cols, ch = h / rows;
  for (int r = 0; r <= rows; ++r) {
    for (int c = 0; c <= cols; ++c) {
      Vec2 p{x + c * cw, y + r * ch};
      // Corners on the rim slide only along it and the outermost four stay put, so the outline
      // remains a rectangle.
      if (c > 0 && c < cols) p.x += random.Range(-0.06, 0.06) * cw;
      if (r > 0 && r < rows) p.y += random.Range(-0.06, 0.06) * ch;
      corners_[r * (cols + 1) + c] = p;
    }
  }
  for (int r = 0; r <= rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const bool border = r == 0 || r == rows;
      const int tab = border ? 0 : (random.Unit() < 0.5 ? 1 : -1);
      // The push order must match the index in Horizontal. Tab 1 bulges up, into the piece above.
      horizontal_.push_back(MakeEdge(Corner(c, r), Corner(c + 1, r), tab, random.Range(-0.05, 0.05),
                                     random.Range(0.9, 1.08)));
    }
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c <= cols; ++c) {
      const bool border = c == 0 || c == cols;
      const int tab = border ? 0 : (random.Unit() < 0.5 ? 1 : -1);
      // These edges run downwards, so tab 1 bulges right, into piece (c, r).
      vertical_.push_back(MakeEdge(Corner(c, r), Corner(c, r + 1), tab, random.Range(-0.05, 0.05),
                                   random.Range(0.9, 1.08)));
    }
  }
}

Vec2 PieceGrid::Corner(int c, int r) const { return corners_[r * (cols_ + 1) + c]; }

void PieceGrid::Path(cairo_t* cr, int c, int r, double dx, double dy) const {
  // Cairo keeps the path outside the saved state, so the moved outline survives the restore and
  // only the translation is undone.
  cairo_save(cr);
  cairo_translate(cr, dx, dy);
  const Vec2 start = Corner(c, r);
  cairo_new_sub_path(cr);
  cairo_move_to(cr, start.x, start.y);
  AppendEdge(cr, Horizontal(c, r), false);
  AppendEdge(cr, Vertical(c + 1, r), false);
  // The bottom and left edges are stored against the clockwise walk, so without reversing them the
  // outline would not join up.
  AppendEdge(cr, Horizontal(c, r + 1), true);
  AppendEdge(cr, Vertical(c, r), true);
  cairo_close_path(cr);
  cairo_restore(cr);
}

void PieceGrid::CutLines(cairo_t* cr) const {
  // The rim is skipped: 4 x 3 pieces give 2 * 4 = 8 horizontal and 3 * 3 = 9 vertical cuts.
  for (int r = 1; r < rows_; ++r) {
    for (int c = 0; c < cols_; ++c) {
      const Vec2 a = Corner(c, r);
      cairo_move_to(cr, a.x, a.y);
      AppendEdge(cr, Horizontal(c, r), false);
    }
  }
  for (int r = 0; r < rows_; ++r) {
    for (int c = 1; c < cols_; ++c) {
      const Vec2 a = Corner(c, r);
      cairo_move_to(cr, a.x, a.y);
      AppendEdge(cr, Vertical(c, r), false);
    }
  }
}

}  // namespace qel::assetgen
