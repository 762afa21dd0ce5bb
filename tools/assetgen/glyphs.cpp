/*
 * Builds the outlines of the skins' pictograms on a cairo context and leaves the colour and the
 * fill or stroke to the caller. The angular ones are lists of corners handed to RoundedPolygon,
 * which replaces each corner by an arc; those with a direction are written once pointing right and
 * pass through Place first. The padlock, camera and globe are put together from arcs and lines
 * directly. Nothing here clears the current path, so shapes are added to whatever it already
 * holds. Coordinates are cairo's, with y growing downwards.
 */
#include "assetgen/glyphs.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qel::assetgen {
namespace {

// A point in the canvas, a corner in the unit box before Place has scaled it, or a centre.
struct P {
  double x, y;
};

// A closed polygon whose corners are arcs of the given radius.
void RoundedPolygon(cairo_t* cr, const std::vector<P>& pts, double radius) {
  // Neighbouring corners must differ and no three in a row may lie on a straight line: the edge
  // lengths and the length of the bisector are divisors below.
  const size_t n = pts.size();
  cairo_new_sub_path(cr);
  for (size_t i = 0; i < n; ++i) {
    const P& prev = pts[(i + n - 1) % n];
    const P& cur = pts[i];
    const P& next = pts[(i + 1) % n];
    double ax = prev.x - cur.x, ay = prev.y - cur.y;
    double bx = next.x - cur.x, by = next.y - cur.y;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    ax /= la, ay /= la, bx /= lb, by /= lb;
    const double angle = std::acos(std::clamp(ax * bx + ay * by, -1.0, 1.0));
    // The arc touches both edges at `cut` from the corner, and no cut takes more than half an
    // edge, so arcs of neighbouring corners cannot overlap. A right angle with radius 2 and edges
    // 10 and 3 gives min(2, 5, 1.5) = 1.5, and the radius shrinks to 1.5 with it.
    const double cut = std::min({radius / std::tan(angle / 2), la / 2, lb / 2});
    const double r = cut * std::tan(angle / 2);
    const P p1{cur.x + ax * cut, cur.y + ay * cut};
    const P p2{cur.x + bx * cut, cur.y + by * cut};
    // Centre along the bisector.
    double mx = ax + bx, my = ay + by;
    const double lm = std::hypot(mx, my);
    mx /= lm, my /= lm;
    const double d = r / std::sin(angle / 2);
    const P c{cur.x + mx * d, cur.y + my * d};
    const double a1 = std::atan2(p1.y - c.y, p1.x - c.x);
    const double a2 = std::atan2(p2.y - c.y, p2.x - c.x);
    if (i == 0) cairo_move_to(cr, p1.x, p1.y); else cairo_line_to(cr, p1.x, p1.y);
    // The turn's sense decides the arc's direction.
    const double cross = ax * by - ay * bx;
    // For a clockwise polygon a negative cross product is an outward corner and a positive one an
    // inward corner, such as the inside of a chevron. The wrong choice would send the arc the long
    // way round its circle.
    if (cross < 0) cairo_arc(cr, c.x, c.y, r, a1, a2); else cairo_arc_negative(cr, c.x, c.y, r, a1, a2);
  }
  cairo_close_path(cr);
}

// Left is a mirror image and down swaps the axes, so both reverse the order of the corners; up is
// a true quarter turn and keeps it. The tip (0.52, 0) becomes (0, 0.52) for down and (0, -0.52)
// for up.
P Rotate(P p, Direction d) {
  switch (d) {
    case Direction::kRight: return p;
    case Direction::kLeft: return {-p.x, p.y};
    case Direction::kDown: return {p.y, p.x};
    case Direction::kUp: return {p.y, -p.x};
  }
  return p;
}

std::vector<P> Place(std::initializer_list<P> pts, double cx, double cy, double scale, Direction d) {
  std::vector<P> out;
  for (P p : pts) {
    P r = Rotate(p, d);
    out.push_back({cx + r.x * scale, cy + r.y * scale});
  }
  // Mirroring turns the winding around; keep every polygon clockwise.
  if (d == Direction::kLeft || d == Direction::kDown) std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

void TrianglePath(cairo_t* cr, double cx, double cy, double size, Direction direction) {
  // Pointing right in unit space; the centroid sits on the centre.
  const double h = 0.5;
  RoundedPolygon(cr, Place({{-0.36, -h}, {0.52, 0}, {-0.36, h}}, cx, cy, size, direction), size * 0.12);
}

void ChevronPath(cairo_t* cr, double cx, double cy, double size, double thickness, Direction direction) {
  const double t = thickness / size;
  // An arm at 45 degrees with thickness t is t times the square root of two wide when measured
  // horizontally. Thickness 4 at size 20 gives t = 0.2 and k = 0.283.
  const double k = t * 1.41421356;
  RoundedPolygon(cr,
                 Place({{-0.22, -0.5}, {-0.22 + k, -0.5}, {0.28 + k * 0.5, 0}, {-0.22 + k, 0.5},
                        {-0.22, 0.5}, {0.28 - k * 0.5, 0}},
                       cx, cy, size, direction),
                 thickness * 0.3);
}

void TickPath(cairo_t* cr, double cx, double cy, double size) {
  const double s = size;
  // The third point is the inner elbow, which turns inwards, and the last is the outer elbow below
  // it.
  RoundedPolygon(cr,
                 {{cx - 0.42 * s, cy + 0.02 * s}, {cx - 0.27 * s, cy - 0.13 * s}, {cx - 0.10 * s, cy + 0.05 * s},
                  {cx + 0.30 * s, cy - 0.40 * s}, {cx + 0.45 * s, cy - 0.26 * s}, {cx - 0.10 * s, cy + 0.36 * s}},
                 s * 0.05);
}

void PadlockPath(cairo_t* cr, double cx, double cy, double size) {
  const double s = size;
  const double bw = 0.72 * s, bh = 0.52 * s;
  const double bx = cx - bw / 2, by = cy - 0.02 * s;
  // Body.
  cairo_new_sub_path(cr);
  const double r = 0.08 * s;
  cairo_arc(cr, bx + bw - r, by + r, r, -M_PI / 2, 0);
  cairo_arc(cr, bx + bw - r, by + bh - r, r, 0, M_PI / 2);
  cairo_arc(cr, bx + r, by + bh - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, bx + r, by + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  // Shackle: a thick upside-down U above the body.
  const double outer = 0.27 * s, inner = 0.16 * s;
  const double sy = by;
  cairo_new_sub_path(cr);
  // The feet stand on the body's top edge without entering it, so the two outlines do not overlap
  // and either fill rule gives the same picture.
  cairo_move_to(cr, cx - outer, sy);
  cairo_line_to(cr, cx - outer, sy - 0.12 * s);
  cairo_arc(cr, cx, sy - 0.12 * s, outer, M_PI, 2 * M_PI);
  cairo_line_to(cr, cx + outer, sy);
  cairo_line_to(cr, cx + inner, sy);
  cairo_line_to(cr, cx + inner, sy - 0.12 * s);
  cairo_arc_negative(cr, cx, sy - 0.12 * s, inner, 2 * M_PI, M_PI);
  cairo_line_to(cr, cx - inner, sy);
  cairo_close_path(cr);
}

void CameraPath(cairo_t* cr, double cx, double cy, double size) {
  const double s = size;
  const double w = s, h = 0.62 * s;
  // The shift of 0.06 centres body and hump together: the hump rises to 0.37 above cy and the body
  // ends 0.37 below it.
  const double x = cx - w / 2, y = cy - h / 2 + 0.06 * s;
  const double r = 0.1 * s;
  cairo_new_sub_path(cr);
  cairo_move_to(cr, x + r, y);
  // The viewfinder hump on the top edge.
  cairo_line_to(cr, cx - 0.22 * s, y);
  cairo_line_to(cr, cx - 0.15 * s, y - 0.12 * s);
  cairo_line_to(cr, cx + 0.15 * s, y - 0.12 * s);
  cairo_line_to(cr, cx + 0.22 * s, y);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  // The lens ring (a hole and a disc in it, for the even-odd rule).
  cairo_new_sub_path(cr);
  // Both circles run the same way round as the body, so the default winding rule would fill the
  // lens solid.
  cairo_arc(cr, cx, y + h / 2, 0.22 * s, 0, 2 * M_PI);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, y + h / 2, 0.14 * s, 0, 2 * M_PI);
}

void GlobeLines(cairo_t* cr, double cx, double cy, double radius, double thickness) {
  cairo_set_line_width(cr, thickness);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
  // Meridians as ellipses.
  for (double k : {0.45, 0.0}) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // A zero scale would make the matrix singular and put the context into an error state, so the
    // middle meridian is a very thin ellipse. The restore follows before any stroke, which keeps
    // the line width undistorted.
    cairo_scale(cr, std::max(k, 0.02), 1);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, radius, 0, 2 * M_PI);
    cairo_restore(cr);
  }
  // Parallels.
  for (double f : {-0.5, 0.0, 0.5}) {
    const double y = cy + f * radius;
    // Half the chord at that height: for f = 0.5 it is 0.866 of the radius, so the ends meet the
    // outline.
    const double half = std::sqrt(1 - f * f) * radius;
    cairo_move_to(cr, cx - half, y);
    cairo_line_to(cr, cx + half, y);
  }
}

void DownArrowPath(cairo_t* cr, double cx, double cy, double size) {
  const double s = size;
  RoundedPolygon(cr,
                 {{cx - 0.13 * s, cy - 0.5 * s}, {cx + 0.13 * s, cy - 0.5 * s}, {cx + 0.13 * s, cy - 0.02 * s},
                  {cx + 0.36 * s, cy - 0.02 * s}, {cx, cy + 0.5 * s}, {cx - 0.36 * s, cy - 0.02 * s},
                  {cx - 0.13 * s, cy - 0.02 * s}},
                 s * 0.04);
}

}  // namespace qel::assetgen
