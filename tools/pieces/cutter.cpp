#include "pieces/cutter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "base/endian.h"
#include "pieces/mask_codes.h"

namespace qel::pieces {

namespace {

// Relief of the bevel: light level per unit of the blurred coverage's slope
// towards the light. The edge pixels carry the full rim; the shading baked
// into the picture is a gentler inner bevel, since it stays visible after
// the pieces are joined, as the cuts of a real cardboard puzzle do.
constexpr double kEdgeRelief = 110.0;
constexpr double kInnerRelief = 80.0;

struct Vec {
  double u = 0;
  double v = 0;
};

Vec operator+(Vec a, Vec b) { return {a.u + b.u, a.v + b.v}; }
Vec operator-(Vec a, Vec b) { return {a.u - b.u, a.v - b.v}; }
Vec operator*(Vec a, double k) { return {a.u * k, a.v * k}; }
double Length(Vec a) { return std::hypot(a.u, a.v); }
Vec Normalize(Vec a) { return a * (1.0 / Length(a)); }

struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// splitmix64: small, fast, and the same numbers on every platform, which the
// standard library's distributions do not promise.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(Next() >> 11) * 0x1.0p-53;
  }
  bool Coin() { return (Next() >> 63) != 0; }

 private:
  uint64_t state_;
};

// Appends the cubic from p0 (not repeated) to p3, fine enough that its
// chords stay well within a tenth of a pixel of the curve.
void FlattenCubic(Vec p0, Vec c1, Vec c2, Vec p3, std::vector<Vec>* out) {
  const double hull = Length(c1 - p0) + Length(c2 - c1) + Length(p3 - c2);
  const int n = std::clamp(static_cast<int>(std::ceil(hull / 1.5)), 6, 48);
  for (int k = 1; k <= n; ++k) {
    const double t = static_cast<double>(k) / n;
    const double s = 1.0 - t;
    const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
    out->push_back(p0 * b0 + c1 * b1 + c2 * b2 + p3 * b3);
  }
}

double PointSegmentDistance(Vec p, Vec a, Vec b) {
  const Vec ab = b - a;
  const double len2 = ab.u * ab.u + ab.v * ab.v;
  double t = len2 > 0 ? ((p.u - a.u) * ab.u + (p.v - a.v) * ab.v) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return Length(p - (a + ab * t));
}

double Cross(Vec a, Vec b) { return a.u * b.v - a.v * b.u; }

double SegmentDistance(Vec a, Vec b, Vec c, Vec d) {
  const double d1 = Cross(b - a, c - a), d2 = Cross(b - a, d - a);
  const double d3 = Cross(d - c, a - c), d4 = Cross(d - c, b - c);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
    return 0.0;
  }
  return std::min({PointSegmentDistance(a, c, d), PointSegmentDistance(b, c, d),
                   PointSegmentDistance(c, a, b), PointSegmentDistance(d, a, b)});
}

}  // namespace

// One inner edge: its tab, its curve as a polyline in edge coordinates (u
// along the edge from its top or left corner, v across it, positive to the
// right or downwards) and the lookups that make the owner function fast.
struct JigsawCut::Edge {
  EdgeInfo info;
  double ox = 0, oy = 0;  // start corner in the mask
  double length = 0;
  std::vector<Vec> local;
  std::vector<Vec> global;  // the same points as (x, y) in the mask
  size_t tab_begin = 0, tab_end = 0;  // points of the tab, shoulders excluded
  std::vector<Box> chunk_boxes;       // per cubic, widened to reach the chord
  double vmin = 0, vmax = 0;
  double bucket_width = 1;
  std::vector<std::vector<uint32_t>> buckets;  // segments by u

  Vec ToLocal(double x, double y) const {
    return info.vertical ? Vec{y - oy, x - ox} : Vec{x - ox, y - oy};
  }
  Vec ToGlobal(Vec p) const {
    return info.vertical ? Vec{ox + p.v, oy + p.u} : Vec{ox + p.u, oy + p.v};
  }

  // Builds the curve of `info.tab`; `unit` is the smaller cell side.
  void Build(double unit) {
    const TabShape& t = info.tab;
    local.clear();
    chunk_boxes.clear();
    std::vector<size_t> chunk_end;
    local.push_back(Vec{0, 0});
    if (t.side == 0) {
      local.push_back(Vec{length, 0});
      chunk_end.push_back(1);
      tab_begin = tab_end = 0;
    } else {
      const double s = t.size * unit;
      const double c = t.centre * length;
      const double h = t.head, n = t.neck, k = t.skew;
      auto at = [&](double du, double dv) { return Vec{c + du * s, dv * s}; };
      // Key points of the outline with their tangents: corner, shoulder,
      // neck base, widest point of the head, its top, and back down.
      const Vec key[9] = {
          Vec{0, 0},
          at(-0.30, t.shoulder[0]),
          at(-0.075 * n, 0.07),
          at(k - 0.145 * h, 0.225 * h),
          at(k, 0.37 * h),
          at(k + 0.145 * h, 0.225 * h),
          at(0.075 * n, 0.07),
          at(0.30, t.shoulder[1]),
          Vec{length, 0},
      };
      const Vec tangent[9] = {
          Normalize(Vec{1, t.slope[0]}), Vec{1, 0}, Normalize(Vec{0.3, 1}),
          Vec{0, 1},                     Vec{1, 0}, Vec{0, -1},
          Normalize(Vec{0.3, -1}),       Vec{1, 0}, Normalize(Vec{1, t.slope[1]}),
      };
      // The head is two quarter circles; elsewhere the handles are a third
      // of the chord, which keeps each segment free of loops.
      const double arc_handle = 0.5523 * 0.145 * h * s;
      for (int seg = 0; seg < 8; ++seg) {
        const Vec p0 = key[seg], p3 = key[seg + 1];
        const double handle = (seg == 3 || seg == 4) ? arc_handle : Length(p3 - p0) / 3.0;
        FlattenCubic(p0, p0 + tangent[seg] * handle, p3 - tangent[seg + 1] * handle, p3, &local);
        chunk_end.push_back(local.size() - 1);
        if (seg == 0) tab_begin = local.size() - 1;
        if (seg == 6) tab_end = local.size() - 1;
      }
      for (Vec& p : local) p.v *= t.side;
    }
    global.clear();
    for (const Vec& p : local) global.push_back(ToGlobal(p));
    vmin = 0;
    vmax = 0;
    size_t begin = 0;
    for (const size_t end : chunk_end) {
      double lo_v = 0, hi_v = 0;  // every chunk reaches the chord
      double lo_u = local[begin].u, hi_u = local[begin].u;
      for (size_t i = begin; i <= end; ++i) {
        lo_v = std::min(lo_v, local[i].v);
        hi_v = std::max(hi_v, local[i].v);
        lo_u = std::min(lo_u, local[i].u);
        hi_u = std::max(hi_u, local[i].u);
      }
      vmin = std::min(vmin, lo_v);
      vmax = std::max(vmax, hi_v);
      const Vec a = ToGlobal(Vec{lo_u, lo_v}), b = ToGlobal(Vec{hi_u, hi_v});
      chunk_boxes.push_back(Box{std::min(a.u, b.u), std::min(a.v, b.v), std::max(a.u, b.u),
                                std::max(a.v, b.v)});
      begin = end;
    }
    const size_t count = std::max<size_t>(1, static_cast<size_t>(std::ceil(length)));
    bucket_width = length / static_cast<double>(count);
    buckets.assign(count, {});
    for (size_t i = 0; i + 1 < local.size(); ++i) {
      const double lo = std::min(local[i].u, local[i + 1].u);
      const double hi = std::max(local[i].u, local[i + 1].u);
      const size_t b0 = Bucket(lo), b1 = Bucket(hi);
      for (size_t b = b0; b <= b1; ++b) buckets[b].push_back(static_cast<uint32_t>(i));
    }
  }

  size_t Bucket(double u) const {
    const double b = std::floor(u / bucket_width);
    if (b <= 0) return 0;
    return std::min(buckets.size() - 1, static_cast<size_t>(b));
  }

  // True when (x, y) lies between the curve and the straight line between
  // the edge's corners: there the point belongs to the piece across the
  // line. Even-odd count of the curve's crossings on the ray that leads from
  // the point away from the line (which therefore never meets the line).
  bool Inside(double x, double y) const {
    const Vec p = ToLocal(x, y);
    if (p.u < 0 || p.u >= length || p.v < vmin || p.v > vmax) return false;
    const bool up = p.v >= 0;
    bool inside = false;
    for (const uint32_t i : buckets[Bucket(p.u)]) {
      const Vec a = local[i], b = local[i + 1];
      if ((a.u <= p.u) == (b.u <= p.u)) continue;
      const double v = a.v + (p.u - a.u) * (b.v - a.v) / (b.u - a.u);
      if (up ? v > p.v : v < p.v) inside = !inside;
    }
    return inside;
  }

  double MaxDepth() const { return std::max(-vmin, vmax); }
};

namespace {

// Smallest distance between the points [begin, end] of `a` (as a polyline)
// and the whole polyline `b`; stops early once below `floor`.
double PolylineDistance(const std::vector<Vec>& a, size_t begin, size_t end,
                        const std::vector<Vec>& b, double floor) {
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = begin; i < end; ++i) {
    const Vec p = a[i], q = a[i + 1];
    const double x0 = std::min(p.u, q.u), x1 = std::max(p.u, q.u);
    const double y0 = std::min(p.v, q.v), y1 = std::max(p.v, q.v);
    for (size_t j = 0; j + 1 < b.size(); ++j) {
      const Vec r = b[j], s = b[j + 1];
      // Boxes further apart than the best so far cannot do better.
      const double gx = std::max({0.0, std::min(r.u, s.u) - x1, x0 - std::max(r.u, s.u)});
      const double gy = std::max({0.0, std::min(r.v, s.v) - y1, y0 - std::max(r.v, s.v)});
      if (gx >= best || gy >= best) continue;
      best = std::min(best, SegmentDistance(p, q, r, s));
      if (best < floor) return best;
    }
  }
  return best;
}

}  // namespace

JigsawCut::JigsawCut(const CutOptions& options) : options_(options) {}
JigsawCut::~JigsawCut() = default;

std::string CheckCutOptions(const CutOptions& o) {
  if (o.columns < 2 || o.rows < 2) return "a cut needs at least 2 x 2 pieces";
  if (static_cast<int64_t>(o.columns) * o.rows > kMaxPieces) return "a cut has at most 255 pieces";
  if (o.width <= 0 || o.height <= 0 || o.width > kMaxMaskSide || o.height > kMaxMaskSide) {
    return "the mask size must be 1 to 8192 pixels on each side";
  }
  if (o.width < static_cast<int64_t>(kMinCellSize) * o.columns ||
      o.height < static_cast<int64_t>(kMinCellSize) * o.rows) {
    return "the pieces would be smaller than 16 pixels";
  }
  if (o.flags & ~(kMaskFlagFullResolution | kMaskFlagNotForCustom)) return "unknown flag bits";
  return {};
}

std::unique_ptr<JigsawCut> JigsawCut::Make(const CutOptions& options, std::string* error) {
  const std::string problem = CheckCutOptions(options);
  if (!problem.empty()) {
    if (error) *error = problem;
    return nullptr;
  }
  std::unique_ptr<JigsawCut> cut(new JigsawCut(options));
  cut->PlaceEdges();
  return cut;
}

namespace {

enum Side { kLeft = 0, kRight = 1, kTop = 2, kBottom = 3 };

double LineX(const CutOptions& o, int i) { return static_cast<double>(i) * o.width / o.columns; }
double LineY(const CutOptions& o, int j) { return static_cast<double>(j) * o.height / o.rows; }

int ColumnOf(const CutOptions& o, double x) {
  int i = std::clamp(static_cast<int>(std::floor(x * o.columns / o.width)), 0, o.columns - 1);
  while (i + 1 < o.columns && x >= LineX(o, i + 1)) ++i;
  while (i > 0 && x < LineX(o, i)) --i;
  return i;
}

int RowOf(const CutOptions& o, double y) {
  int j = std::clamp(static_cast<int>(std::floor(y * o.rows / o.height)), 0, o.rows - 1);
  while (j + 1 < o.rows && y >= LineY(o, j + 1)) ++j;
  while (j > 0 && y < LineY(o, j)) --j;
  return j;
}

}  // namespace

const JigsawCut::Edge* JigsawCut::CellEdge(int column, int row, int which) const {
  const int C = options_.columns, R = options_.rows;
  int index = -1;
  switch (which) {
    case kLeft:
      if (column > 0) index = vertical_index_[row * C + column];
      break;
    case kRight:
      if (column + 1 < C) index = vertical_index_[row * C + column + 1];
      break;
    case kTop:
      if (row > 0) index = horizontal_index_[row * C + column];
      break;
    case kBottom:
      if (row + 1 < R) index = horizontal_index_[(row + 1) * C + column];
      break;
  }
  return index < 0 ? nullptr : &edges_[static_cast<size_t>(index)];
}

void JigsawCut::PlaceEdges() {
  const int C = options_.columns, R = options_.rows;
  cell_w_ = static_cast<double>(options_.width) / C;
  cell_h_ = static_cast<double>(options_.height) / R;
  unit_ = std::min(cell_w_, cell_h_);
  // Far enough apart that no mask pixel is touched by both curves.
  clearance_ = std::max(2.0, 0.05 * unit_);
  vertical_index_.assign(static_cast<size_t>(C * R), -1);
  horizontal_index_.assign(static_cast<size_t>(C * R), -1);

  // Edges in reading order, so each one is checked against the edges placed
  // before it around its two cells.
  for (int j = 0; j < R; ++j) {
    for (int i = 0; i < C; ++i) {
      if (j > 0) {
        Edge e;
        e.info.vertical = false;
        e.info.column = i;
        e.info.row = j;
        e.ox = LineX(options_, i);
        e.oy = LineY(options_, j);
        e.length = LineX(options_, i + 1) - e.ox;
        horizontal_index_[static_cast<size_t>(j * C + i)] = static_cast<int>(edges_.size());
        edges_.push_back(std::move(e));
      }
      if (i > 0) {
        Edge e;
        e.info.vertical = true;
        e.info.column = i;
        e.info.row = j;
        e.ox = LineX(options_, i);
        e.oy = LineY(options_, j);
        e.length = LineY(options_, j + 1) - e.oy;
        vertical_index_[static_cast<size_t>(j * C + i)] = static_cast<int>(edges_.size());
        edges_.push_back(std::move(e));
      }
    }
  }

  Random random(options_.seed);
  std::vector<bool> placed(edges_.size(), false);
  for (size_t index = 0; index < edges_.size(); ++index) {
    Edge& e = edges_[index];
    // The other edges of the two cells this edge joins.
    std::vector<const Edge*> around;
    const int cells[2][2] = {
        {e.info.vertical ? e.info.column - 1 : e.info.column, e.info.vertical ? e.info.row : e.info.row - 1},
        {e.info.column, e.info.row}};
    for (const auto& cell : cells) {
      for (int side = 0; side < 4; ++side) {
        const Edge* f = CellEdge(cell[0], cell[1], side);
        if (f && f != &e && placed[static_cast<size_t>(f - edges_.data())]) around.push_back(f);
      }
    }
    double shrink = 1.0;
    bool done = false;
    for (int attempt = 0; attempt < 120 && !done; ++attempt) {
      if (attempt > 0 && attempt % 24 == 0) shrink *= 0.85;
      TabShape t;
      t.side = random.Coin() ? 1 : -1;
      t.centre = 0.5 + random.Uniform(-0.06, 0.06);
      t.size = random.Uniform(0.90, 1.10) * shrink;
      t.neck = random.Uniform(0.85, 1.15);
      t.head = random.Uniform(0.92, 1.08);
      t.skew = random.Uniform(-0.035, 0.035);
      for (int k = 0; k < 2; ++k) {
        t.shoulder[k] = random.Uniform(-0.04, 0.03);
        t.slope[k] = random.Uniform(-0.10, 0.10);
      }
      e.info.tab = t;
      e.Build(unit_);
      done = true;
      for (const Edge* f : around) {
        if (PolylineDistance(e.global, e.tab_begin, e.tab_end, f->global, clearance_) < clearance_ ||
            PolylineDistance(f->global, f->tab_begin, f->tab_end, e.global, clearance_) < clearance_) {
          done = false;
          break;
        }
      }
    }
    if (!done) {
      // Nothing fits (never seen at the sizes the cutter accepts): a straight
      // cut still makes two valid pieces.
      e.info.tab = TabShape{};
      e.Build(unit_);
    }
    placed[index] = true;
  }
}

int JigsawCut::Owner(double x, double y) const {
  const int C = options_.columns;
  const int ci = ColumnOf(options_, x), cj = RowOf(options_, y);
  static constexpr int kStep[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (int side = 0; side < 4; ++side) {
    const Edge* e = CellEdge(ci, cj, side);
    if (e && e->Inside(x, y)) return (cj + kStep[side][1]) * C + ci + kStep[side][0];
  }
  return cj * C + ci;
}

std::vector<EdgeInfo> JigsawCut::Edges() const {
  std::vector<EdgeInfo> out;
  for (const Edge& e : edges_) out.push_back(e.info);
  return out;
}

double JigsawCut::RequiredClearance() const { return clearance_; }

double JigsawCut::SmallestTabClearance() const {
  double best = std::numeric_limits<double>::infinity();
  for (const Edge& e : edges_) {
    if (e.tab_end == e.tab_begin) continue;
    const int cells[2][2] = {
        {e.info.vertical ? e.info.column - 1 : e.info.column, e.info.vertical ? e.info.row : e.info.row - 1},
        {e.info.column, e.info.row}};
    for (const auto& cell : cells) {
      for (int side = 0; side < 4; ++side) {
        const Edge* f = CellEdge(cell[0], cell[1], side);
        if (f && f != &e) best = std::min(best, PolylineDistance(e.global, e.tab_begin, e.tab_end, f->global, 0));
      }
    }
  }
  return best;
}

namespace {

// One piece's coverage over a rectangle that surely holds all of it.
struct CoverageBuffer {
  Rect area;
  std::vector<uint8_t> cells;
  uint8_t At(int32_t x, int32_t y) const {
    if (!area.Contains(Point{x, y})) return 0;
    return cells[static_cast<size_t>(y - area.top) * static_cast<size_t>(area.Width()) +
                 static_cast<size_t>(x - area.left)];
  }
};

// Light level from the slope of the blurred coverage: positive where the
// piece rises towards the bottom right, that is on rims facing the light at
// the top left.
uint8_t ReliefLevel(double slope, double relief) {
  const long level = std::lround(kNeutralLevel + relief * slope / std::sqrt(2.0));
  return static_cast<uint8_t>(std::clamp<long>(level, 0, kLightLevels - 1));
}

PieceRecord EncodePiece(const CoverageBuffer& buffer) {
  PieceRecord piece;
  // Home rectangle: the bounding box of every pixel the piece touches.
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  for (int32_t y = buffer.area.top; y < buffer.area.bottom; ++y) {
    for (int32_t x = buffer.area.left; x < buffer.area.right; ++x) {
      if (buffer.At(x, y) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
    }
  }
  piece.home = Rect{left, top, right, bottom};
  const int32_t w = piece.home.Width(), h = piece.home.Height();

  // Binomial blur (1 4 6 4 1) of the coverage in x, then in y, over the home
  // rectangle and one cell around it; outside the piece the coverage is 0.
  constexpr int kPad = 1;
  const int32_t bw = w + 2 * kPad, bh = h + 2 * kPad;
  static constexpr double kTap[5] = {1 / 16.0, 4 / 16.0, 6 / 16.0, 4 / 16.0, 1 / 16.0};
  const int32_t x0 = left - kPad, y0 = top - kPad;
  std::vector<double> across(static_cast<size_t>(bw) * (bh + 4));
  for (int32_t y = 0; y < bh + 4; ++y) {
    for (int32_t x = 0; x < bw; ++x) {
      double sum = 0;
      for (int k = 0; k < 5; ++k) sum += kTap[k] * buffer.At(x0 + x + k - 2, y0 + y - 2);
      across[static_cast<size_t>(y) * bw + x] = sum / 64.0;
    }
  }
  std::vector<double> blurred(static_cast<size_t>(bw) * bh);
  for (int32_t y = 0; y < bh; ++y) {
    for (int32_t x = 0; x < bw; ++x) {
      double sum = 0;
      for (int k = 0; k < 5; ++k) sum += kTap[k] * across[static_cast<size_t>(y + k) * bw + x];
      blurred[static_cast<size_t>(y) * bw + x] = sum;
    }
  }
  auto slope = [&](int32_t x, int32_t y) {  // home coordinates
    const auto at = [&](int32_t bx, int32_t by) {
      return blurred[static_cast<size_t>(by + kPad) * bw + static_cast<size_t>(bx + kPad)];
    };
    return 0.5 * (at(x + 1, y) - at(x - 1, y)) + 0.5 * (at(x, y + 1) - at(x, y - 1));
  };

  // Rows: codes of the covered span; edge pixels carry the rim's shading.
  std::vector<uint8_t> coverage(static_cast<size_t>(w)), shade(static_cast<size_t>(w));
  std::vector<uint8_t> codes;
  std::vector<uint8_t> table(static_cast<size_t>(h) * kRowEntrySize);
  std::vector<uint8_t> shading;
  uint32_t skip = 0;  // cells the shading walk passes over
  for (int32_t y = 0; y < h; ++y) {
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t c = buffer.At(left + x, top + y);
      coverage[static_cast<size_t>(x)] = c;
      if (c > 0 && c < 64) {
        shade[static_cast<size_t>(x)] = static_cast<uint8_t>(2 * ReliefLevel(slope(x, y), kEdgeRelief));
      } else {
        shade[static_cast<size_t>(x)] = 0;
      }
      if (c > 0) {
        if (first < 0) first = x;
        last = x;
      }
      // The shading block touches only the piece's own opaque cells: the
      // picture is shared, and an edge cell belongs to the neighbour too.
      const uint8_t level = c == 64 ? ReliefLevel(slope(x, y), kInnerRelief) : kNeutralLevel;
      if (level == kNeutralLevel) {
        ++skip;
      } else {
        for (; skip > 0;) {
          const uint32_t n = std::min<uint32_t>(skip, 127);
          shading.push_back(static_cast<uint8_t>(128 + n));
          skip -= n;
        }
        shading.push_back(level);
      }
    }
    uint8_t* entry = table.data() + static_cast<size_t>(y) * kRowEntrySize;
    const uint32_t offset = static_cast<uint32_t>(codes.size());
    if (first < 0) {
      StoreLE16(entry, 0);
      StoreLE16(entry + 2, 0);
    } else {
      const size_t count = static_cast<size_t>(last - first + 1);
      const size_t at = codes.size();
      codes.resize(at + MaxEncodedRowBytes(count));
      uint8_t* end = EncodeCoverageRow(codes.data() + at, coverage.data() + first, shade.data() + first, count);
      codes.resize(static_cast<size_t>(end - codes.data()));
      StoreLE16(entry, static_cast<uint16_t>(first));
      StoreLE16(entry + 2, static_cast<uint16_t>(count));
    }
    StoreLE32(entry + 4, offset);
  }
  piece.mask = std::move(table);
  piece.mask.insert(piece.mask.end(), codes.begin(), codes.end());
  piece.shading = std::move(shading);  // trailing skips are left out
  return piece;
}

}  // namespace

MaskFileContents JigsawCut::BuildMaskFile() const {
  const CutOptions& o = options_;
  const int C = o.columns, R = o.rows;
  double depth = 0;
  for (const Edge& e : edges_) depth = std::max(depth, e.MaxDepth());
  const int32_t pad = static_cast<int32_t>(std::ceil(depth)) + 2;

  // A sample owned by a piece lies in its cell or in the tab region of one
  // of its edges, never further than the deepest tab from its cell.
  std::vector<CoverageBuffer> buffers(static_cast<size_t>(C * R));
  for (int j = 0; j < R; ++j) {
    for (int i = 0; i < C; ++i) {
      CoverageBuffer& b = buffers[static_cast<size_t>(j * C + i)];
      b.area = Rect{std::max(0, static_cast<int32_t>(std::floor(LineX(o, i))) - pad),
                    std::max(0, static_cast<int32_t>(std::floor(LineY(o, j))) - pad),
                    std::min(o.width, static_cast<int32_t>(std::ceil(LineX(o, i + 1))) + pad),
                    std::min(o.height, static_cast<int32_t>(std::ceil(LineY(o, j + 1))) + pad)};
      b.cells.assign(static_cast<size_t>(b.area.Width()) * static_cast<size_t>(b.area.Height()), 0);
    }
  }

  // Pixels whose samples may differ in owner: those a grid line passes
  // through and those near a curve. Every other pixel lies whole inside one
  // cell, away from every tab, and belongs to that cell's piece.
  constexpr double kFirst = 0.5 / 8, kLast = 7.5 / 8;
  std::vector<int> column_of(static_cast<size_t>(o.width)), row_of(static_cast<size_t>(o.height));
  for (int32_t x = 0; x < o.width; ++x) {
    const int a = ColumnOf(o, x + kFirst), b = ColumnOf(o, x + kLast);
    column_of[static_cast<size_t>(x)] = a == b ? a : -1;
  }
  for (int32_t y = 0; y < o.height; ++y) {
    const int a = RowOf(o, y + kFirst), b = RowOf(o, y + kLast);
    row_of[static_cast<size_t>(y)] = a == b ? a : -1;
  }
  std::vector<uint8_t> near_curve(static_cast<size_t>(o.width) * static_cast<size_t>(o.height), 0);
  for (const Edge& e : edges_) {
    for (const Box& box : e.chunk_boxes) {
      const int32_t bx0 = std::max(0, static_cast<int32_t>(std::floor(box.x0)));
      const int32_t by0 = std::max(0, static_cast<int32_t>(std::floor(box.y0)));
      const int32_t bx1 = std::min(o.width - 1, static_cast<int32_t>(std::floor(box.x1)));
      const int32_t by1 = std::min(o.height - 1, static_cast<int32_t>(std::floor(box.y1)));
      for (int32_t y = by0; y <= by1; ++y) {
        std::fill_n(near_curve.begin() + static_cast<ptrdiff_t>(y) * o.width + bx0,
                    std::max(0, bx1 - bx0 + 1), uint8_t{1});
      }
    }
  }

  auto add = [&](int piece, int32_t x, int32_t y, int n) {
    CoverageBuffer& b = buffers[static_cast<size_t>(piece)];
    assert(b.area.Contains(Point{x, y}));
    b.cells[static_cast<size_t>(y - b.area.top) * static_cast<size_t>(b.area.Width()) +
            static_cast<size_t>(x - b.area.left)] += static_cast<uint8_t>(n);
  };
  int counts[kMaxPieces] = {};
  int touched[64];
  for (int32_t y = 0; y < o.height; ++y) {
    for (int32_t x = 0; x < o.width; ++x) {
      const int ci = column_of[static_cast<size_t>(x)], cj = row_of[static_cast<size_t>(y)];
      if (ci >= 0 && cj >= 0 && !near_curve[static_cast<size_t>(y) * o.width + x]) {
        add(cj * C + ci, x, y, 64);
        continue;
      }
      int distinct = 0;
      for (int sy = 0; sy < 8; ++sy) {
        for (int sx = 0; sx < 8; ++sx) {
          const int owner = Owner(x + (sx + 0.5) / 8, y + (sy + 0.5) / 8);
          if (counts[owner]++ == 0) touched[distinct++] = owner;
        }
      }
      for (int k = 0; k < distinct; ++k) {
        add(touched[k], x, y, counts[touched[k]]);
        counts[touched[k]] = 0;
      }
    }
  }

  MaskFileContents contents;
  contents.version = kMaskVersion7;
  contents.width = o.width;
  contents.height = o.height;
  contents.flags = o.flags;
  for (int j = 0; j < R; ++j) {
    for (int i = 0; i < C; ++i) {
      PieceRecord piece = EncodePiece(buffers[static_cast<size_t>(j * C + i)]);
      // The four pieces across the grid lines, in index order.
      piece.neighbours.fill(kNoNeighbour);
      int n = 0;
      if (j > 0) piece.neighbours[n++] = static_cast<uint8_t>((j - 1) * C + i);
      if (i > 0) piece.neighbours[n++] = static_cast<uint8_t>(j * C + i - 1);
      if (i + 1 < C) piece.neighbours[n++] = static_cast<uint8_t>(j * C + i + 1);
      if (j + 1 < R) piece.neighbours[n++] = static_cast<uint8_t>((j + 1) * C + i);
      contents.pieces.push_back(std::move(piece));
    }
  }
  return contents;
}

std::vector<uint8_t> CutMaskFile(const CutOptions& options, std::string* error) {
  const std::unique_ptr<JigsawCut> cut = JigsawCut::Make(options, error);
  if (!cut) return {};
  return SerializeMaskFile(cut->BuildMaskFile());
}

}  // namespace qel::pieces
