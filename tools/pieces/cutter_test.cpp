/*
 * Cuts small pictures and checks the result mostly from the outside: the mask file is serialised,
 * parsed again and decoded, and each mask pixel gets a list of the pieces that cover it. The
 * parameterised tests run on a range of grids and look at the partition, seams, borders,
 * connectedness, shading and tabs; the plain tests cover option checks, flags, seeds and point
 * ownership. Where a test needs the tab shapes too, it makes a JigsawCut from the same options,
 * relying on equal options and seed giving an equal cut.
 */
#include "pieces/cutter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "pieces/mask_checks.h"
#include "pieces/mask_file.h"

namespace qel::pieces {
namespace {

struct Grid {
  int32_t width, height, columns, rows;
};

// Becomes the suffix of the parameterised test names, so it has to be unique per grid and keep to
// letters, digits and underscores, for example "320x240_4x3".
std::string Name(const Grid& g) {
  return std::to_string(g.width) + "x" + std::to_string(g.height) + "_" + std::to_string(g.columns) + "x" +
         std::to_string(g.rows);
}

// The default seed matches the one in Cut(), so a JigsawCut made from Options(g) describes the
// same edges as the file read back by Cut(g). The flags stay 0 unless a test sets them.
CutOptions Options(const Grid& g, uint64_t seed = 17) {
  CutOptions o;
  o.width = g.width;
  o.height = g.height;
  o.columns = g.columns;
  o.rows = g.rows;
  o.seed = seed;
  return o;
}

// A cut as the game would read it back, with each pixel's pieces.
struct ReadCut {
  Grid grid;
  MaskFileContents contents;
  std::vector<PieceRaster> rasters;
  std::vector<std::vector<std::pair<int, int>>> owners;  // per pixel: (piece, coverage)

  // Takes picture coordinates and answers 0 outside the piece's home rectangle, so callers may
  // probe past a rim or past the picture border without checking bounds themselves.
  int Coverage(int piece, int32_t x, int32_t y) const {
    const Rect& home = contents.pieces[static_cast<size_t>(piece)].home;
    if (!home.Contains(Point{x, y})) return 0;
    const PieceRaster& r = rasters[static_cast<size_t>(piece)];
    return r.coverage[static_cast<size_t>(y - home.top) * r.width + (x - home.left)];
  }
  // Compares cells rather than indices, since consecutive indices may lie on different rows: with
  // 4 columns, pieces 3 and 4 are cells (3,0) and (0,1), at distance 4, and so not neighbours.
  bool AreGridNeighbours(int a, int b) const {
    const int ax = a % grid.columns, ay = a / grid.columns, bx = b % grid.columns, by = b / grid.columns;
    return std::abs(ax - bx) + std::abs(ay - by) == 1;
  }
  // Distance from (x, y) (pixel centre) to the nearest inner grid corner.
  double CornerDistance(int32_t x, int32_t y) const {
    // The start value survives only if there is no inner corner; a cut has at least two columns
    // and two rows, so at least one corner is found.
    double best = 1e9;
    for (int i = 1; i < grid.columns; ++i) {
      for (int j = 1; j < grid.rows; ++j) {
        const double cx = static_cast<double>(i) * grid.width / grid.columns;
        const double cy = static_cast<double>(j) * grid.height / grid.rows;
        best = std::min(best, std::hypot(x + 0.5 - cx, y + 0.5 - cy));
      }
    }
    return best;
  }
};

// Runs the whole round trip and fills the per-pixel lists. The expectations here don't stop the
// test, so a failed cut is reported and the calling test still goes on with what was read.
ReadCut Cut(const Grid& g, uint64_t seed = 17) {
  ReadCut cut;
  cut.grid = g;
  std::string error;
  const std::vector<uint8_t> file = CutMaskFile(Options(g, seed), &error);
  EXPECT_FALSE(file.empty()) << error;
  EXPECT_TRUE(ParseMaskFile(file.data(), file.size(), &cut.contents, &error)) << error;
  cut.owners.resize(static_cast<size_t>(g.width) * g.height);
  for (size_t i = 0; i < cut.contents.pieces.size(); ++i) {
    PieceRaster r;
    EXPECT_TRUE(DecodePieceRaster(cut.contents.pieces[i], &r));
    const Rect& home = cut.contents.pieces[i].home;
    for (int32_t y = 0; y < r.height; ++y) {
      for (int32_t x = 0; x < r.width; ++x) {
        const int c = r.coverage[static_cast<size_t>(y) * r.width + x];
        if (c > 0) {
          // Pieces are visited in index order, so each pixel's list is sorted by piece. The seam
          // test depends on this when it forms its pair index with the smaller piece first.
          cut.owners[static_cast<size_t>(home.top + y) * g.width + home.left + x].emplace_back(static_cast<int>(i), c);
        }
      }
    }
    cut.rasters.push_back(std::move(r));
  }
  return cut;
}

class CutOf : public ::testing::TestWithParam<Grid> {};

TEST_P(CutOf, IsAValidFileWhosePiecesPartitionThePicture) {
  const Grid g = GetParam();
  const ReadCut cut = Cut(g);
  EXPECT_EQ(cut.contents.version, kMaskVersion7);
  EXPECT_EQ(cut.contents.width, g.width);
  EXPECT_EQ(cut.contents.height, g.height);
  EXPECT_EQ(cut.contents.pieces.size(), static_cast<size_t>(g.columns * g.rows));
  std::string error;
  EXPECT_TRUE(CheckPartition(cut.contents, &error)) << error;
  EXPECT_TRUE(CheckNeighbours(cut.contents, &error)) << error;
  EXPECT_TRUE(CheckShadingOnOpaque(cut.contents, &error)) << error;
  EXPECT_TRUE(CheckScatterRoom(cut.contents, &error)) << error;
}

TEST_P(CutOf, SharesEachInnerEdgeBetweenItsTwoPiecesOnly) {
  const Grid g = GetParam();
  const ReadCut cut = Cut(g);
  const int n = g.columns * g.rows;
  // The neighbour lists are the pieces across the grid lines, in index order.
  for (int p = 0; p < n; ++p) {
    std::vector<int> want;
    // The candidates are up, left, right and down, which is ascending index order, so the
    // comparison below checks the order of the stored list as well. The neighbour test drops p - 1
    // at the start of a row and p + 1 at its end.
    for (const int q : {p - g.columns, p - 1, p + 1, p + g.columns}) {
      if (q >= 0 && q < n && cut.AreGridNeighbours(p, q)) want.push_back(q);
    }
    std::vector<int> got;
    for (const uint8_t b : cut.contents.pieces[static_cast<size_t>(p)].neighbours) {
      if (b != kNoNeighbour) got.push_back(b);
    }
    EXPECT_EQ(got, want) << "piece " << p;
  }
  // A pixel that two pieces share is on their common edge, where their
  // coverages complement each other; three or more pieces, or two that are
  // not neighbours (a tab touching a diagonal piece), only meet right at a
  // grid corner.
  std::vector<int> shared(static_cast<size_t>(n * n), 0);
  for (int32_t y = 0; y < g.height; ++y) {
    for (int32_t x = 0; x < g.width; ++x) {
      const auto& o = cut.owners[static_cast<size_t>(y) * g.width + x];
      if (o.size() == 2 && cut.AreGridNeighbours(o[0].first, o[1].first)) {
        // Coverage is counted in 64ths, so a seam pixel holding 40 of one piece must hold 24 of
        // the other.
        ASSERT_EQ(o[0].second + o[1].second, 64) << x << "," << y;
        // Counts seam pixels per pair, filed under smaller index times n plus larger index; the
        // loop below looks up p with p + 1 and p with p + columns in the same way.
        ++shared[static_cast<size_t>(o[0].first * n + o[1].first)];
      } else if (o.size() >= 2) {
        ASSERT_LT(cut.CornerDistance(x, y), 3.0) << "pieces meet away from a corner at " << x << "," << y;
      }
    }
  }
  // And every inner edge really is shared along its length.
  for (int p = 0; p < n; ++p) {
    if (p % g.columns + 1 < g.columns) {
      // Half the cell side in whole pixels is the least seam length accepted: for 320x240 cut 4x3
      // that is 240 / 3 / 2 = 40 shared pixels.
      EXPECT_GE(shared[static_cast<size_t>(p * n + p + 1)], g.height / g.rows / 2) << p;
    }
    if (p + g.columns < n) {
      EXPECT_GE(shared[static_cast<size_t>(p * n + p + g.columns)], g.width / g.columns / 2) << p;
    }
  }
}

TEST_P(CutOf, KeepsStraightBordersAndWholePieces) {
  const Grid g = GetParam();
  const ReadCut cut = Cut(g);
  // Tabs never reach the picture border: its outermost pixels belong to the
  // border pieces alone.
  for (int32_t x = 0; x < g.width; ++x) {
    for (const auto& [piece, c] : cut.owners[static_cast<size_t>(x)]) EXPECT_LT(piece, g.columns);
    for (const auto& [piece, c] : cut.owners[static_cast<size_t>(g.height - 1) * g.width + x]) {
      EXPECT_GE(piece, g.columns * (g.rows - 1));
    }
  }
  for (int32_t y = 0; y < g.height; ++y) {
    for (const auto& [piece, c] : cut.owners[static_cast<size_t>(y) * g.width]) EXPECT_EQ(piece % g.columns, 0);
    for (const auto& [piece, c] : cut.owners[static_cast<size_t>(y) * g.width + g.width - 1]) {
      EXPECT_EQ(piece % g.columns, g.columns - 1);
    }
  }
  for (size_t i = 0; i < cut.rasters.size(); ++i) {
    const PieceRaster& r = cut.rasters[i];
    // One piece of cardboard: all its pixels 8-connected, and its home
    // rectangle the tight box around them.
    std::vector<uint8_t> seen(r.coverage.size(), 0);
    std::vector<size_t> stack;
    // The start stays at the raster's size when no pixel is covered, which the assertion after the
    // scan turns into a failure before it is used as an index.
    size_t total = 0, start = r.coverage.size();
    for (size_t k = 0; k < r.coverage.size(); ++k) {
      if (r.coverage[k] > 0) {
        ++total;
        start = std::min(start, k);
      }
    }
    ASSERT_LT(start, r.coverage.size());
    stack.push_back(start);
    // Pixels are marked when they are pushed, not when they are popped; otherwise one reached from
    // several sides would be counted more than once and the final comparison with the total would
    // fail.
    seen[start] = 1;
    size_t reached = 0;
    while (!stack.empty()) {
      const size_t k = stack.back();
      stack.pop_back();
      ++reached;
      const int32_t x = static_cast<int32_t>(k % r.width), y = static_cast<int32_t>(k / r.width);
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int32_t nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= r.width || ny >= r.height) continue;
          const size_t m = static_cast<size_t>(ny) * r.width + nx;
          if (!seen[m] && r.coverage[m] > 0) {
            seen[m] = 1;
            stack.push_back(m);
          }
        }
      }
    }
    EXPECT_EQ(reached, total) << "piece " << i << " falls apart";
    bool top = false, bottom = false, left = false, right = false;
    for (int32_t x = 0; x < r.width; ++x) {
      top |= r.coverage[static_cast<size_t>(x)] > 0;
      bottom |= r.coverage[static_cast<size_t>(r.height - 1) * r.width + x] > 0;
    }
    for (int32_t y = 0; y < r.height; ++y) {
      left |= r.coverage[static_cast<size_t>(y) * r.width] > 0;
      right |= r.coverage[static_cast<size_t>(y) * r.width + r.width - 1] > 0;
    }
    EXPECT_TRUE(top && bottom && left && right) << "home of piece " << i << " is not tight";
  }
}

TEST_P(CutOf, ShadesAThinBevelLitFromTheTopLeft) {
  const Grid g = GetParam();
  const ReadCut cut = Cut(g);
  for (size_t i = 0; i < cut.rasters.size(); ++i) {
    const PieceRecord& piece = cut.contents.pieces[i];
    const PieceRaster& r = cut.rasters[i];
    std::vector<uint8_t> levels;
    ASSERT_TRUE(DecodeShadingLevels(piece, &levels));
    const int p = static_cast<int>(i);
    // Slope of the piece towards the bottom right: positive on rims that
    // face the light.
    auto facing = [&](int32_t x, int32_t y) {
      // A central difference in both directions. On a straight left rim with 0 to the left, 64 to
      // the right and equal coverage above and below, it gives +64; on a right rim it gives -64.
      return cut.Coverage(p, x + 1, y) - cut.Coverage(p, x - 1, y) + cut.Coverage(p, x, y + 1) -
             cut.Coverage(p, x, y - 1);
    };
    double edge = 0, inner = 0;
    int shaded = 0;
    for (int32_t y = 0; y < r.height; ++y) {
      for (int32_t x = 0; x < r.width; ++x) {
        const size_t k = static_cast<size_t>(y) * r.width + x;
        const int32_t mx = piece.home.left + x, my = piece.home.top + y;
        const int c = r.coverage[k];
        // Each term is positive when a lit rim is brighter than neutral or a far rim is darker:
        // level 80 at slope 64 adds 16 * 64 = 1024, and so does level 48 at slope -64. The shift
        // drops the lowest bit of the shade value to get a level comparable with 64.
        if (c > 0 && c < 64) edge += ((r.shade[k] >> 1) - 64.0) * facing(mx, my);
        if (levels[k] != kNeutralLevel) {
          ++shaded;
          inner += (levels[k] - 64.0) * facing(mx, my);
          // Thin: within three pixels of the piece's rim.
          bool near_rim = false;
          for (int dy = -3; dy <= 3 && !near_rim; ++dy) {
            // Searches the 7 x 7 square around the pixel. Positions outside the home rectangle
            // read as coverage 0, so the straight picture border counts as a rim too.
            for (int dx = -3; dx <= 3 && !near_rim; ++dx) near_rim = cut.Coverage(p, mx + dx, my + dy) < 64;
          }
          EXPECT_TRUE(near_rim) << "piece " << i << " shades its middle at " << mx << "," << my;
        }
      }
    }
    // Only the sums over a whole piece have to be positive, so single pixels may go against the
    // light, as can happen around a curved tab.
    EXPECT_GT(edge, 0) << "piece " << i;
    EXPECT_GT(inner, 0) << "piece " << i;
    EXPECT_GT(shaded, 0) << "piece " << i;
  }
}

TEST_P(CutOf, KeepsTabsApart) {
  std::string error;
  const std::unique_ptr<JigsawCut> cut = JigsawCut::Make(Options(GetParam()), &error);
  ASSERT_TRUE(cut) << error;
  EXPECT_GE(cut->SmallestTabClearance(), cut->RequiredClearance());
  for (const EdgeInfo& e : cut->Edges()) EXPECT_NE(e.tab.side, 0) << "a straight inner edge";
}

TEST_P(CutOf, GivesEveryInnerEdgeATab) {
  const Grid g = GetParam();
  const ReadCut read = Cut(g);
  std::string error;
  const std::unique_ptr<JigsawCut> cut = JigsawCut::Make(Options(g), &error);
  ASSERT_TRUE(cut) << error;
  // The smaller cell side, the measure that tab sizes are scaled against.
  const double unit = std::min(static_cast<double>(g.width) / g.columns, static_cast<double>(g.height) / g.rows);
  for (const EdgeInfo& e : cut->Edges()) {
    // The piece on the tab's side of the grid line reaches well across it.
    const int before = e.vertical ? e.row * g.columns + e.column - 1 : (e.row - 1) * g.columns + e.column;
    const int after = e.row * g.columns + e.column;
    const int owner = e.tab.side > 0 ? before : after;
    const double line = e.vertical ? static_cast<double>(e.column) * g.width / g.columns
                                   : static_cast<double>(e.row) * g.height / g.rows;
    const Rect& home = read.contents.pieces[static_cast<size_t>(owner)].home;
    // A tab belongs to the piece it reaches out from, so that piece's home must extend past the
    // grid line, to the far side for side +1 and to the near side for -1.
    const double reach = e.tab.side > 0 ? (e.vertical ? home.right : home.bottom) - line
                                        : line - (e.vertical ? home.left : home.top);
    EXPECT_GT(reach, 0.25 * unit) << (e.vertical ? "vertical" : "horizontal") << " edge " << e.column << ","
                                  << e.row;
  }
}

// Besides ordinary grids these include cells of fractional size (97 / 2 = 48.5), the limit of 255
// pieces (15 x 17), cells only 16 pixels high (64 / 4) and very long, narrow cells (32 x 333).
INSTANTIATE_TEST_SUITE_P(Grids, CutOf,
                         ::testing::Values(Grid{320, 240, 4, 3}, Grid{360, 240, 6, 4}, Grid{97, 61, 2, 2},
                                           Grid{560, 315, 14, 7}, Grid{480, 450, 15, 17},
                                           Grid{400, 64, 2, 4}, Grid{64, 999, 2, 3}),
                         [](const ::testing::TestParamInfo<Grid>& info) { return Name(info.param); });

TEST(CutOptions, RefusesWhatCannotBeCut) {
  struct Case {
    CutOptions options;
    bool ok;
  };
  const auto make = [](int32_t w, int32_t h, int32_t c, int32_t r, uint32_t flags = 0) {
    CutOptions o;
    o.width = w;
    o.height = h;
    o.columns = c;
    o.rows = r;
    o.flags = flags;
    return o;
  };
  // Limits are tested from both sides where possible: 15 x 17 = 255 pieces pass and 256 fail, and
  // a width of 32 in two columns passes while 31 gives 15.5 pixels and fails.
  const std::vector<Case> cases = {
      {make(320, 240, 4, 3), true},
      {make(320, 240, 1, 3), false},           // a single column
      {make(320, 240, 4, 1), false},           // a single row
      {make(240, 272, 15, 17), true},          // 255 pieces
      {make(256, 256, 16, 16), false},         // 256
      {make(31, 240, 2, 3), false},            // cells narrower than 16
      {make(32, 48, 2, 3), true},
      {make(8193, 240, 4, 3), false},
      {make(320, 0, 4, 3), false},
      {make(320, 240, 4, 3, kMaskFlagFullResolution | kMaskFlagNotForCustom), true},
      {make(320, 240, 4, 3, 4), false},
  };
  for (const Case& c : cases) {
    const std::string problem = CheckCutOptions(c.options);
    EXPECT_EQ(problem.empty(), c.ok) << c.options.width << "x" << c.options.height << " " << c.options.columns
                                     << "x" << c.options.rows << ": " << problem;
    std::string error;
    // Make has to agree with CheckCutOptions on each case, so neither can accept options that the
    // other refuses.
    EXPECT_EQ(JigsawCut::Make(c.options, &error) != nullptr, c.ok);
  }
}

TEST(Cutter, WritesTheFlagsItIsGiven) {
  CutOptions o = Options(Grid{128, 96, 2, 2});
  o.flags = kMaskFlagFullResolution | kMaskFlagNotForCustom;
  std::string error;
  const std::vector<uint8_t> file = CutMaskFile(o, &error);
  MaskFileContents contents;
  ASSERT_TRUE(ParseMaskFile(file.data(), file.size(), &contents, &error)) << error;
  EXPECT_EQ(contents.flags, 3u);
}

TEST(Cutter, TheSeedDecidesTheCut) {
  std::string error;
  const Grid g{360, 240, 6, 4};
  const std::vector<uint8_t> a = CutMaskFile(Options(g, 5), &error);
  // Whole files are compared, so anything in the output that varied between runs would fail here,
  // not just a moved edge.
  EXPECT_EQ(CutMaskFile(Options(g, 5), &error), a);
  EXPECT_NE(CutMaskFile(Options(g, 6), &error), a);
}

TEST(Cutter, TabsVaryFromEdgeToEdge) {
  std::string error;
  const std::unique_ptr<JigsawCut> cut = JigsawCut::Make(Options(Grid{480, 360, 8, 6}), &error);
  ASSERT_TRUE(cut);
  const std::vector<EdgeInfo> edges = cut->Edges();
  // Seven column lines across 6 rows and five row lines across 8 columns, 42 + 40 = 82 inner
  // edges; the border has no entries.
  ASSERT_EQ(edges.size(), static_cast<size_t>(7 * 6 + 8 * 5));
  std::set<int> sides;
  // The running minima start high and the maxima at 0, so the first edge replaces them.
  double lo_centre = 1, hi_centre = 0, lo_size = 9, hi_size = 0, lo_neck = 9, hi_neck = 0;
  for (const EdgeInfo& e : edges) {
    sides.insert(e.tab.side);
    lo_centre = std::min(lo_centre, e.tab.centre);
    hi_centre = std::max(hi_centre, e.tab.centre);
    lo_size = std::min(lo_size, e.tab.size);
    hi_size = std::max(hi_size, e.tab.size);
    lo_neck = std::min(lo_neck, e.tab.neck);
    hi_neck = std::max(hi_neck, e.tab.neck);
  }
  EXPECT_EQ(sides, (std::set<int>{-1, 1}));
  EXPECT_GT(hi_centre - lo_centre, 0.06);
  EXPECT_GT(hi_size - lo_size, 0.1);
  EXPECT_GT(hi_neck - lo_neck, 0.15);
  // Tabs stay near the middle of their edge.
  EXPECT_GE(lo_centre, 0.4);
  EXPECT_LE(hi_centre, 0.6);
}

TEST(Cutter, OwnerIsTheCellAwayFromTheEdges) {
  std::string error;
  const std::unique_ptr<JigsawCut> cut = JigsawCut::Make(Options(Grid{300, 200, 3, 2}), &error);
  ASSERT_TRUE(cut);
  // The cells are 100 x 100 here. The first three points are cell centres, where no tab may reach;
  // the last lies just inside the bottom left corner of the picture, in column 0 of row 1, hence
  // piece 3.
  EXPECT_EQ(cut->Owner(50, 50), 0);
  EXPECT_EQ(cut->Owner(150, 50), 1);
  EXPECT_EQ(cut->Owner(250, 150), 5);
  EXPECT_EQ(cut->Owner(0.1, 199.9), 3);
}

}  // namespace
}  // namespace qel::pieces
