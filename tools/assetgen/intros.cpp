// The five intro pictures, shown in turn at start: each a jigsaw motif with
// the product name, the size of the screen.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "assetgen/jigsaw.h"
#include "assetgen/materials.h"
#include "assetgen/noise.h"
#include "assetgen/painters.h"
#include "assetgen/scenery.h"
#include "assetgen/theme.h"

namespace qel::assetgen {
namespace {

// The cut of a puzzle over the whole picture: a soft groove along every
// cut and a bevel on every piece.
void CutInto(const Studio& studio, Canvas& canvas, const PieceGrid& grid) {
  const int w = canvas.width(), h = canvas.height();
  // Never thinner than a pixel, so the cuts stay visible on small screens.
  const double gap = std::max(1.0, studio.u(1.1));
  // Starts fully covered and then clears the cut lines, so every piece becomes an island with an
  // edge of its own for the bevel to follow.
  Mask pieces = Mask::FromPaint(w, h, [&](cairo_t* cr) {
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_new_path(cr);
    grid.CutLines(cr);
    cairo_set_line_width(cr, gap);
    cairo_stroke(cr);
  });
  BevelMask(canvas, pieces, studio.u(2.2), 0.32, 0.5);
  // The same lines are drawn again in dark brown, after the bevel, so the groove lies on top of
  // the bevelled edges.
  cairo_t* cr = canvas.cr();
  cairo_save(cr);
  cairo_new_path(cr);
  grid.CutLines(cr);
  cairo_set_line_width(cr, gap);
  SetSource(cr, Colour{0.05, 0.02, 0.0, 0.55});
  cairo_stroke(cr);
  cairo_restore(cr);
}

// A piece of `picture` lifted from its place in `grid` and laid down at
// (x, y) turned by `angle`, with its shadow and its bevel.
void LayPiece(const Studio& studio, Canvas& canvas, const Canvas& picture, const PieceGrid& grid, int c, int r,
              double x, double y, double angle, double lift) {
  // The middle of the piece's cell in the picture, for a grid that starts at the picture's origin.
  const double hx = grid.cell_width() * (c + 0.5), hy = grid.cell_height() * (r + 0.5);
  cairo_matrix_t m;
  // The step added last acts first: a point is moved so that the cell's middle is at the origin,
  // turned there, then moved to (x, y). A cell 100 wide in column 2 has its middle at x = 250, and
  // that point lands exactly on x. Positive angles turn clockwise on the screen.
  cairo_matrix_init_translate(&m, x, y);
  cairo_matrix_rotate(&m, angle);
  cairo_matrix_translate(&m, -hx, -hy);
  // Only the outline is built under the matrix; the context is restored before anything is drawn
  // with it.
  const PathFn path = [&](cairo_t* t) {
    cairo_save(t);
    cairo_transform(t, &m);
    grid.Path(t, c, r);
    cairo_restore(t);
  };
  // Drawn before the piece, which then covers the part beneath it. Offset and softness grow with
  // `lift`, so a higher piece throws a wider shadow.
  DropShadow(canvas, path, lift * 0.5, lift, lift * 0.9, Colour{0, 0, 0, 0.7});
  cairo_t* cr = canvas.cr();
  cairo_save(cr);
  cairo_new_path(cr);
  path(cr);
  // The outline already contains the turn, so it is clipped before the matrix is applied. The
  // matrix then carries the picture along, and the clip shows just the part that belongs to this
  // piece.
  cairo_clip(cr);
  cairo_transform(cr, &m);
  cairo_set_source_surface(cr, picture.surface(), 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  Bevel(canvas, path, studio.u(2.2), 0.35, 0.5);
}

// A dark veil behind a title over a bright picture.
void TitleVeil(Canvas& canvas, double cy, double half_height) {
  cairo_t* cr = canvas.cr();
  // The gradient is clear at both ends, so the band has no visible border. It is at full strength
  // over the middle 30 percent: with a half height of 100, from 30 above cy to 30 below.
  cairo_pattern_t* p = LinearGradient(0, cy - half_height, 0, cy + half_height,
                                      {{0, Colour{0, 0, 0, 0}}, {0.35, Colour{0.05, 0.02, 0, 0.55}},
                                       {0.65, Colour{0.05, 0.02, 0, 0.55}}, {1, Colour{0, 0, 0, 0}}});
  cairo_rectangle(cr, 0, cy - half_height, canvas.width(), 2 * half_height);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  // The context holds its own reference to the pattern, so this gives up only the local one.
  cairo_pattern_destroy(p);
}

double TitleSize(const Studio& studio) {
  const Layout& l = studio.layout();
  // The width limits the title on upright screens and the height on wide ones: 480 by 800 gives
  // min(72, 88) = 72, and 800 by 480 gives min(120, 52.8) = 52.8.
  return std::min(l.screen.width * 0.15, l.screen.height * 0.11);
}

// 1: the golden piece in a pool of light.
Canvas Emblem(const Studio& studio) {
  const Layout& l = studio.layout();
  const double W = l.screen.width, H = l.screen.height;
  Canvas canvas = studio.Backdrop();
  cairo_t* cr = canvas.cr();
  // Bounded by both sides so that the piece and the title below it fit either way round; 480 by
  // 800 gives 249.6.
  const double size = std::min(W * 0.52, H * 0.36);
  const double cy = H * 0.42;
  cairo_pattern_t* light = RadialGradient(W / 2, cy, 0, std::max(W, H) * 0.6,
                                          {{0, Colour{0.95, 0.65, 0.3, 0.5}}, {0.35, Colour{0.7, 0.4, 0.15, 0.2}},
                                           {1, Colour{0, 0, 0, 0}}});
  cairo_set_source(cr, light);
  cairo_paint(cr);
  cairo_pattern_destroy(light);
  // Faint rays behind the piece.
  cairo_save(cr);
  // 24 wedges, 15 degrees apart and each nearly 6 degrees wide, gathered in one path and filled
  // once. Their radius is the longer side, and the farthest corner is at most 0.77 of that away,
  // so no wedge ends inside the picture.
  for (int i = 0; i < 24; ++i) {
    const double a = i * M_PI / 12, spread = 0.05;
    cairo_move_to(cr, W / 2, cy);
    cairo_arc(cr, W / 2, cy, std::max(W, H), a - spread, a + spread);
    cairo_close_path(cr);
  }
  cairo_pattern_t* rays = RadialGradient(W / 2, cy, size * 0.3, std::max(W, H) * 0.7,
                                         {{0, Colour{1, 0.8, 0.45, 0.09}}, {1, Colour{1, 0.8, 0.45, 0}}});
  cairo_set_source(cr, rays);
  cairo_fill(cr);
  cairo_pattern_destroy(rays);
  cairo_restore(cr);
  studio.PieceEmblem(canvas, W / 2, cy, size);
  const double title = TitleSize(studio);
  // Below the piece by a share of its size plus room for the letters: on 480 by 800 that is 336 +
  // 154.8 + 50.4, about 541.
  studio.Title(canvas, W / 2, cy + size * 0.62 + title * 0.7, title);
  return canvas;
}

// 2: a sunset puzzle nearly done; two pieces wait beside their places.
Canvas Sunrise(const Studio& studio) {
  const Layout& l = studio.layout();
  const int w = l.screen.width, h = l.screen.height;
  Canvas picture = Sunset(w, h, studio.u(1), 0x5a5e7);
  // The cuts and holes go into a copy, because LayPiece later takes the loose pieces from the
  // uncut picture.
  Canvas canvas = picture.Copy();
  const int cols = 4;
  // Chosen to make the cells nearly square: 480 by 800 gives 800 / 120 = 6.67, so 7 rows. A wide
  // screen of 800 by 480 gives 2.4, raised to 3.
  const int rows = std::max(3, static_cast<int>(std::lround(h / (w / 4.0))));
  const PieceGrid grid(cols, rows, 0, 0, w, h, 0x9e1d + rows);
  CutInto(studio, canvas, grid);
  // The two places still open show the table, in shadow.
  const int holes[2][2] = {{2, rows / 2}, {1, rows - 2}};
  const Canvas& table = studio.board();
  // With 7 rows the holes are at column 2, row 3 and column 1, row 5. With 3 rows both fall in row
  // 1, but their columns still differ.
  for (const auto& hole : holes) {
    const PathFn path = [&](cairo_t* t) { grid.Path(t, hole[0], hole[1]); };
    cairo_t* cr = canvas.cr();
    cairo_save(cr);
    cairo_new_path(cr);
    path(cr);
    cairo_clip(cr);
    // The table is drawn unmoved from the canvas origin, and a second paint under the same clip
    // darkens it.
    cairo_set_source_surface(cr, table.surface(), 0, 0);
    cairo_paint(cr);
    SetSource(cr, Colour{0, 0, 0, 0.35});
    cairo_paint(cr);
    cairo_restore(cr);
    // Comes after the restore, so the hole's clip no longer applies.
    InnerShadow(canvas, path, studio.u(1.5), studio.u(2.5), studio.u(3), Colour{0, 0, 0, 0.85});
  }
  const double cw = grid.cell_width(), ch = grid.cell_height();
  // Each piece lies off its hole by a fraction of a cell, so the arrangement scales with the
  // screen: this one to the right and up, turned about 20 degrees clockwise, the other to the left
  // and down, turned about 29 degrees the other way.
  LayPiece(studio, canvas, picture, grid, holes[0][0], holes[0][1], cw * (holes[0][0] + 0.5) + cw * 0.32,
           ch * (holes[0][1] + 0.5) - ch * 0.42, 0.35, studio.u(5));
  LayPiece(studio, canvas, picture, grid, holes[1][0], holes[1][1], cw * (holes[1][0] + 0.5) - cw * 0.5,
           ch * (holes[1][1] + 0.5) + ch * 0.3, -0.5, studio.u(6));
  const double title = TitleSize(studio);
  const double ty = h * 0.14;
  // Goes over the finished puzzle but under the letters, so that it darkens only what is behind
  // them.
  TitleVeil(canvas, ty, title * 1.3);
  studio.Title(canvas, w / 2.0, ty, title);
  return canvas;
}

// 3: a mosaic of pieces in the palette's colours around a plaque.
Canvas Mosaic(const Studio& studio) {
  const Layout& l = studio.layout();
  const int w = l.screen.width, h = l.screen.height;
  Canvas canvas(w, h);
  cairo_t* cr = canvas.cr();
  const int cols = 5;
  // Nearly square cells again: 480 by 800 gives 800 / 96 = 8.33, so 8 rows.
  const int rows = std::max(4, static_cast<int>(std::lround(h / (w / 5.0))));
  const PieceGrid grid(cols, rows, 0, 0, w, h, 0x3a1c + rows);
  static const uint32_t kColours[] = {0x6b4226, 0x8a5a32, 0xa8743c, 0xc99a52, 0x5a2a22,
                                      0x7a3b2a, 0x4a3a22, 0x9c6b3a, 0x3a2416, 0xb88746};
  // The seed is fixed and one colour is drawn per piece, row by row; another loop order would
  // recolour the mosaic.
  Random random(0x40551c);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      // The pieces warm towards the middle.
      const double dx = (c + 0.5) / cols - 0.5, dy = (r + 0.5) / rows - 0.5;
      // Runs from 1 in the middle to 0 at a distance of 0.625, measured in fractions of the
      // picture's sides. With 5 by 8 pieces a corner piece gets 0.05, so its colour is multiplied
      // by about 0.58, while the piece nearest the middle gets 0.9 and a factor of 1.
      const double warmth = std::clamp(1 - std::hypot(dx, dy) * 1.6, 0.0, 1.0);
      // The bound must match the number of entries in kColours.
      const Colour base = Hex(kColours[random.Below(10)]);
      const Colour colour = Times(Mix(base, Hex(theme::kAmber), 0.25 * warmth), 0.55 + 0.5 * warmth);
      cairo_new_path(cr);
      grid.Path(cr, c, r);
      SetSource(cr, colour);
      cairo_fill(cr);
    }
  }
  cairo_save(cr);
  // A quarter-strength layer of the board gives the flat colours some texture. It comes before the
  // cutting, so it does not cover the grooves and bevels.
  cairo_set_source_surface(cr, studio.board().surface(), 0, 0);
  cairo_paint_with_alpha(cr, 0.25);
  cairo_restore(cr);
  CutInto(studio, canvas, grid);
  Vignette(canvas, 0.7);
  // The plaque.
  const double title = TitleSize(studio);
  // 480 by 800 has a title size of 72, so the plaque is min(412.8, 468) = 412.8 wide and 151.2
  // high before the cut to whole pixels.
  const double pw = std::min(w * 0.86, title * 6.5), ph = title * 2.1;
  const Rect plaque = Rect::FromSize(static_cast<int>((w - pw) / 2), static_cast<int>(h * 0.45 - ph / 2),
                                     static_cast<int>(pw), static_cast<int>(ph));
  DropShadow(canvas, RoundedRectPath(plaque.left, plaque.top, plaque.Width(), plaque.Height(), studio.u(8)), 0,
             studio.u(3), studio.u(5), Colour{0, 0, 0, 0.8});
  studio.Panel(canvas, plaque, studio.u(8), theme::kEspresso);
  // The gold line lies 3 units inside the plaque, so width and height lose 6 and the corner radius
  // drops from 8 to 6.
  GoldStroke(cr, RoundedRectPath(plaque.left + studio.u(3), plaque.top + studio.u(3), plaque.Width() - studio.u(6),
                                 plaque.Height() - studio.u(6), studio.u(6)),
             std::max(1.0, studio.u(1)), plaque.top, plaque.bottom);
  // Centred on the plaque's own whole-pixel edges, so rounding cannot push the title off its
  // middle.
  studio.Title(canvas, w / 2.0, (plaque.top + plaque.bottom) / 2.0, title);
  return canvas;
}

// 4: pieces of a stained-glass window scattered on the table.
Canvas Table(const Studio& studio) {
  const Layout& l = studio.layout();
  const int w = l.screen.width, h = l.screen.height;
  // The board belongs to the studio and the other pictures use it too, so the vignette and the
  // pieces go onto a copy.
  Canvas canvas = studio.board().Copy();
  Vignette(canvas, 0.75);
  cairo_t* cr = canvas.cr();
  cairo_pattern_t* lamp = RadialGradient(w * 0.5, h * 0.55, 0, std::max(w, h) * 0.7,
                                         {{0, Colour{1, 0.8, 0.5, 0.22}}, {1, Colour{0, 0, 0, 0}}});
  cairo_set_source(cr, lamp);
  cairo_paint(cr);
  cairo_pattern_destroy(lamp);
  const double piece = w / 4.2;
  const Canvas glass = StainedGlass(w, h, piece * 0.3, 0x61a55);
  // At least 4 rows leave two or more inner rows to choose from below.
  const int cols = 4, rows = std::max(4, static_cast<int>(h / piece));
  const PieceGrid grid(cols, rows, 0, 0, cols * piece, rows * piece, 0x7ab1e);
  // The seed depends on the height, so screens of different heights get different arrangements.
  Random random(0x5ca77e + h);
  const double title = TitleSize(studio);
  const double top = title * 2.4;
  // Loosely spread: a new piece keeps its distance from those laid before.
  std::vector<std::pair<double, double>> laid;
  // The number of tries is bounded, so where there is little room the loop ends with fewer than 8
  // pieces.
  for (int i = 0; i < 600 && laid.size() < 8; ++i) {
    const double x = random.Range(piece * 0.5, w - piece * 0.5);
    // Keeps the middles of the pieces below the band reserved for the title, and the lowest ones
    // nearly whole at the bottom edge.
    const double y = random.Range(top + piece * 0.4, h - piece * 0.45);
    bool crowded = false;
    // On a screen 480 wide a piece measures about 114, so middles stay at least 139 apart; tabs
    // and turned corners may still come close.
    for (const auto& [px, py] : laid) crowded = crowded || std::hypot(x - px, y - py) < piece * 1.22;
    if (crowded) continue;
    laid.push_back({x, y});
    // Inner pieces: every edge has a tab or a blank.
    const int c = 1 + random.Below(cols - 2), r = 1 + random.Below(rows - 2);
    LayPiece(studio, canvas, glass, grid, c, r, x, y, random.Range(-0.9, 0.9), studio.u(random.Range(3, 6)));
  }
  // The veil reaches down to 2.45 title sizes, just past the 2.4 at which the space for the pieces
  // begins.
  TitleVeil(canvas, title * 1.25, title * 1.2);
  studio.Title(canvas, w / 2.0, title * 1.25, title);
  return canvas;
}

// 5: the cut lines of a puzzle glowing in the dark, one piece lifted out.
Canvas Glow(const Studio& studio) {
  const Layout& l = studio.layout();
  const int w = l.screen.width, h = l.screen.height;
  Canvas canvas(w, h);
  cairo_t* cr = canvas.cr();
  cairo_pattern_t* night = RadialGradient(w / 2.0, h * 0.42, 0, std::max(w, h) * 0.75,
                                          {{0, Hex(0x2a1a12)}, {0.6, Hex(0x120b08)}, {1, Hex(0x060404)}});
  cairo_set_source(cr, night);
  cairo_paint(cr);
  cairo_pattern_destroy(night);
  const int cols = 5;
  const int rows = std::max(4, static_cast<int>(std::lround(h / (w / 5.0))));
  const PieceGrid grid(cols, rows, 0, 0, w, h, 0x1a7e5 + rows);
  const double fade = std::max(w, h) * 0.62;
  // Used twice, once as the source of the glow and once for the sharp lines. It sets no colour, so
  // each use brings its own.
  const auto lines = [&](cairo_t* c) {
    cairo_new_path(c);
    grid.CutLines(c);
    cairo_set_line_width(c, std::max(1.0, studio.u(1)));
    cairo_stroke(c);
  };
  // Glow, then the lines themselves, both fading out from the middle.
  Canvas layer(w, h);
  DropShadowOf(layer, lines, 0, 0, studio.u(2.5), WithAlpha(Hex(theme::kGold), 0.9));
  cairo_save(layer.cr());
  SetSource(layer.cr(), Hex(theme::kGoldLight));
  lines(layer.cr());
  cairo_restore(layer.cr());
  cairo_save(cr);
  // Glow and lines were gathered on a layer of their own so that one mask can fade both together
  // and leave the night background untouched. The mask uses only the gradient's alpha, so its
  // black has no effect.
  cairo_set_source_surface(cr, layer.surface(), 0, 0);
  cairo_pattern_t* falloff = RadialGradient(w / 2.0, h * 0.42, 0, fade,
                                            {{0, Colour{0, 0, 0, 1}}, {0.55, Colour{0, 0, 0, 0.45}},
                                             {1, Colour{0, 0, 0, 0.05}}});
  cairo_mask(cr, falloff);
  cairo_pattern_destroy(falloff);
  cairo_restore(cr);
  // The lifted piece: the one nearest the middle, risen, turned a little, lit.
  const int c = cols / 2, r = static_cast<int>(rows * 0.42);
  const double lift = studio.u(12);
  const PathFn hole = [&](cairo_t* t) { grid.Path(t, c, r); };
  const double px = grid.cell_width() * (c + 0.5), py = grid.cell_height() * (r + 0.5);
  // Darkens the place the piece came from, covering the glowing lines there, before the piece is
  // drawn above it.
  FillWith(cr, hole, RadialGradient(px, py, 0, grid.cell_width(),
                                    {{0, Colour{0, 0, 0, 0.65}}, {1, Colour{0, 0, 0, 0.9}}}));
  cairo_matrix_t m;
  // The same order as in LayPiece: to the origin, a turn of about 10 degrees anticlockwise, then
  // back to a point a little to the left and well above the old middle.
  cairo_matrix_init_translate(&m, px - lift * 0.5, py - lift * 1.3);
  cairo_matrix_rotate(&m, -0.18);
  cairo_matrix_translate(&m, -px, -py);
  const PathFn piece = [&](cairo_t* t) {
    cairo_save(t);
    cairo_transform(t, &m);
    grid.Path(t, c, r);
    cairo_restore(t);
  };
  DropShadow(canvas, piece, 0, 0, studio.u(10), WithAlpha(Hex(theme::kAmber), 0.65));
  // The offset is the exact opposite of the piece's own shift, so the dark shadow falls back onto
  // the hole. The amber one before it has no offset and forms a halo all round.
  DropShadow(canvas, piece, lift * 0.5, lift * 1.3, studio.u(5), Colour{0, 0, 0, 0.9});
  // The bright centre lies above and to the left of the raised piece's middle, so the gold darkens
  // towards the lower right.
  FillWith(cr, piece, RadialGradient(px - lift, py - lift * 2.5, 0, grid.cell_width() * 0.95,
                                     {{0, Hex(theme::kGoldShine)}, {0.4, Hex(theme::kGoldLight)},
                                      {0.8, Hex(theme::kGold)}, {1, Hex(theme::kGoldDark)}}));
  Bevel(canvas, piece, studio.u(2.5), 0.5, 0.45);
  const double title = TitleSize(studio);
  studio.Title(canvas, w / 2.0, h * 0.78, title);
  return canvas;
}

}  // namespace

void PaintIntros(const Studio& studio, SkinBook& book) {
  // The order decides which file name each picture gets, as the same index picks the entry in the
  // layout's intro list. The loop's bound has to match the length of this table.
  Canvas (*const painters[])(const Studio&) = {Emblem, Sunrise, Mosaic, Table, Glow};
  for (int i = 0; i < 5; ++i) {
    RgbImage image = painters[i](studio).ToRgb();
    // Shown in RGB565 without dithering: a fine grain keeps the gradients smooth.
    AddGrain(image, 0x1e7a0 + i, 2);
    // Encoded last, with the grain already in the pixels.
    book.Jpeg(studio.layout().intro[i], image, 92);
  }
}

}  // namespace qel::assetgen
