// The screens that choose what to play: the picture grid with its frames,
// the pack carousel with its items and arrows; and the game screen's button.
#include <algorithm>
#include <cmath>
#include <string>

#include "assetgen/glyphs.h"
#include "assetgen/jigsaw.h"
#include "assetgen/materials.h"
#include "assetgen/noise.h"
#include "assetgen/painters.h"
#include "assetgen/theme.h"

namespace qel::assetgen {

// Painted from back to front: backdrop, tray panel, felt, the tray's inner shadow, then the bar.
// The thumbnails and their frames are not part of this picture.
void PaintGrid(const Studio& studio, SkinBook& book) {
  const Layout& l = studio.layout();
  const int W = l.screen.width;
  Canvas canvas = studio.Backdrop();
  cairo_t* cr = canvas.cr();
  // A felt-lined tray the thumbnails lie in; it runs on under the bar, so
  // the rows the game draws over the cells at the bottom are the tray too.
  const int m = static_cast<int>(studio.u(5));
  // The Rect holds edges, not sizes: with m = 5 the tray runs from 5 to W - 5, so it is W - 10
  // wide. The bottom goes 2 * m past sim_bot_edge, which hides the tray's lower rim under the bar.
  const Rect tray{m, m, W - m, l.sim_bot_edge + m * 2};
  studio.Panel(canvas, tray, studio.u(6), theme::kEspresso);
  // The felt is made as large as the screen, so it can be painted at 0, 0 and the clip alone picks
  // the tray's part of it. A smaller sheet would need an offset.
  Canvas felt = Grain(l.screen.width, l.screen.height, theme::kEspresso, 0.22, studio.u(1), 0xfe17);
  cairo_save(cr);
  RoundedRect(cr, tray.left, tray.top, tray.Width(), tray.Height(), studio.u(6));
  cairo_clip(cr);
  cairo_set_source_surface(cr, felt.surface(), 0, 0);
  cairo_paint_with_alpha(cr, 0.9);
  // Undoing the clip matters: the bar still has to be drawn, and it reaches outside the tray.
  cairo_restore(cr);
  InnerShadow(canvas, RoundedRectPath(tray.left, tray.top, tray.Width(), tray.Height(), studio.u(6)),
              studio.u(1), studio.u(2), studio.u(4), Colour{0, 0, 0, 0.8});
  // The bar must follow the tray, or the tray's lower end would lie over it.
  studio.Bar(canvas, BarKey::kNone);
  book.Jpeg("Menu/menu_select_image.jpg", canvas);
}

// Both frames come out of one loop and share mat shape, moulding and hairlines. The locked pass
// differs in a lighter mat centre and the padlock, and goes to frame_empty.jpg. The order counts:
// the opening's shadow falls on the mat, and the padlock lies over both.
void PaintFrames(const Studio& studio, SkinBook& book) {
  const Layout& l = studio.layout();
  // Only x is read, so the frame is square whatever y holds.
  const int F = l.sim_fr_size.x;
  const double b = l.sim_fr_weight;
  for (int locked = 0; locked < 2; ++locked) {
    Canvas canvas(F, F);
    cairo_t* cr = canvas.cr();
    // The mat the thumbnail lies on, seen where a picture is not square.
    FillWith(cr, [&](cairo_t* c) { cairo_rectangle(c, 0, 0, F, F); },
             RadialGradient(F / 2.0, F / 2.0, 0, F * 0.7,
                            {{0, Hex(locked ? theme::kEspressoLight : theme::kEspresso)},
                             {1, Hex(theme::kEspressoDeep)}}));
    // The gold moulding.
    const PathFn ring = [&](cairo_t* c) {
      // Two nested rectangles make the moulding: with F = 100 and b = 8 the inner one covers 8 to
      // 92, leaving a band 8 wide. Both run in the same direction, so the winding rule would fill
      // the whole square; even-odd leaves the opening empty.
      cairo_rectangle(c, 0, 0, F, F);
      cairo_rectangle(c, b, b, F - 2 * b, F - 2 * b);
      cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
    };
    // ring changes the fill rule on the context it is given. The save and restore keep that change
    // from reaching later fills.
    cairo_save(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    FillWith(cr, ring, LinearGradient(0, 0, F, F,
                                      {{0, Hex(theme::kGoldShine)}, {0.3, Hex(theme::kGoldLight)},
                                       {0.65, Hex(theme::kGold)}, {1, Hex(theme::kGoldDark)}}));
    cairo_restore(cr);
    Bevel(canvas, ring, std::max(1.0, b * 0.35), 0.55, 0.5);
    // Dark hairlines at the outer rim and around the opening.
    cairo_save(cr);
    // A line of width 1 centred on a half pixel covers exactly one row or column. On whole
    // coordinates it would smear over two at half strength.
    cairo_set_line_width(cr, 1);
    SetSource(cr, Colour{0.12, 0.07, 0.03, 0.9});
    cairo_rectangle(cr, 0.5, 0.5, F - 1, F - 1);
    cairo_stroke(cr);
    SetSource(cr, Colour{0.1, 0.06, 0.03, 0.8});
    // With b = 8 this line covers 7 to 8, the last pixel of the moulding, and on the far side F -
    // 8 to F - 7. The opening keeps its full size.
    cairo_rectangle(cr, b - 0.5, b - 0.5, F - 2 * b + 1, F - 2 * b + 1);
    cairo_stroke(cr);
    cairo_restore(cr);
    InnerShadow(canvas, [&](cairo_t* c) { cairo_rectangle(c, b, b, F - 2 * b, F - 2 * b); },
                std::max(1.0, b * 0.2), std::max(1.0, b * 0.3), std::max(1.0, b * 0.4), Colour{0, 0, 0, 0.8});
    if (locked) {
      // The padlock is scaled from the opening, not the frame: F = 100 and b = 8 give 84 * 0.46,
      // about 39 pixels.
      const double size = (F - 2 * b) * 0.46;
      const PathFn lock = [&](cairo_t* c) { PadlockPath(c, F / 2.0, F / 2.0 + size * 0.1, size); };
      DropShadow(canvas, lock, 0, size * 0.05, size * 0.06, Colour{0, 0, 0, 0.8});
      cairo_save(cr);
      // Set outright so that the padlock does not depend on a rule left behind by ring, which asks
      // for even-odd.
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      FillWith(cr, lock, LinearGradient(0, F / 2.0 - size / 2, 0, F / 2.0 + size / 2,
                                        {{0, WithAlpha(Hex(theme::kGoldLight), 0.75)},
                                         {1, WithAlpha(Hex(theme::kGoldDark), 0.75)}}));
      cairo_restore(cr);
      // The keyhole.
      const double kx = F / 2.0, ky = F / 2.0 + size * 0.31;
      // The slot starts at the circle's centre, so the two overlap. They run in the same direction
      // and the winding rule joins them into one keyhole; even-odd would punch out the shared
      // part.
      FillWith(cr, [&](cairo_t* c) {
        cairo_arc(c, kx, ky - size * 0.03, size * 0.07, 0, 2 * M_PI);
        cairo_rectangle(c, kx - size * 0.03, ky - size * 0.03, size * 0.06, size * 0.14);
      }, RadialGradient(kx, ky, 0, size * 0.1, {{0, Hex(theme::kEspressoDeep)}, {1, Hex(theme::kEspresso)}}));
    }
    book.Jpeg(locked ? "Menu/frame_empty.jpg" : "Menu/frame.jpg", canvas, 95);
  }
}

namespace {

// The carousel's own items: a dark tile with a gold inner frame.
Canvas ItemTile(const Studio& studio, int size) {
  Canvas canvas(size, size);
  cairo_t* cr = canvas.cr();
  FillWith(cr, [&](cairo_t* c) { cairo_rectangle(c, 0, 0, size, size); },
           RadialGradient(size * 0.45, size * 0.4, 0, size * 0.8,
                          {{0, Hex(theme::kWalnut)}, {0.6, Hex(theme::kEspressoLight)}, {1, Hex(theme::kEspressoDeep)}}));
  // The measures grow with the tile, with a floor under the line width so it stays visible on
  // small ones. A size of 200 gives an inset of 10 and a line of 3.6.
  const double in = size * 0.05, w = std::max(1.5, size * 0.018);
  const PathFn frame = RoundedRectPath(in, in, size - 2 * in, size - 2 * in, size * 0.05);
  GoldStroke(cr, frame, w, in, size - in);
  cairo_save(cr);
  // The faint second line lies two line widths further in: at size 200 that is 10 + 7.2 = 17.2
  // from the edge. Its corner radius is smaller too, so it follows the outer frame's curve.
  RoundedRect(cr, in + w * 2, in + w * 2, size - 2 * (in + w * 2), size - 2 * (in + w * 2), size * 0.04);
  SetSource(cr, WithAlpha(Hex(theme::kGold), 0.3));
  cairo_set_line_width(cr, std::max(1.0, w * 0.5));
  cairo_stroke(cr);
  cairo_restore(cr);
  return canvas;
}

// A small landscape: sky, sun, two ranges of hills (the "own picture").
void Landscape(cairo_t* cr, double x, double y, double w, double h) {
  // Everything is placed relative to x, y, w and h in the caller's current transform, so the
  // picture tilts with the photograph it is drawn on. The clip is needed because the sky is laid
  // with cairo_paint, which would otherwise cover the whole tile.
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  cairo_pattern_t* sky = LinearGradient(0, y, 0, y + h,
                                        {{0, Hex(0x3a5a86)}, {0.55, Hex(0xd9925a)}, {1, Hex(0xf2c47a)}});
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
  // cairo_clip has emptied the path, so the arc starts fresh with no line leading to it. The sun's
  // lower edge is at 0.63 of the height and the far ridge below its centre at about 0.64, so it
  // sits just above the hills.
  cairo_arc(cr, x + w * 0.68, y + h * 0.5, h * 0.13, 0, 2 * M_PI);
  SetSource(cr, Hex(0xfff0c8));
  cairo_fill(cr);
  const struct {
    double base, amp;
    uint32_t colour;
  } ranges[] = {{0.62, 0.16, 0x5c3b2a}, {0.78, 0.12, 0x2f2118}};
  // The far range comes first and the nearer, darker one covers its foot, so the order of the
  // table is the order of depth.
  for (const auto& r : ranges) {
    cairo_move_to(cr, x, y + h);
    // The loop includes 24, so t reaches 1 and the ridge ends exactly on the right edge before the
    // path drops to the bottom corner.
    for (int i = 0; i <= 24; ++i) {
      const double t = i / 24.0;
      // The sum stays within -0.75 and 0.75, which holds the far ridge between 0.50 and 0.74 of
      // the height. Base and amp also shift the waves, so the two ridges do not run parallel.
      const double hill = std::sin(t * 5.3 + r.base * 9) * 0.5 + std::sin(t * 11.7 + r.amp * 20) * 0.25;
      cairo_line_to(cr, x + w * t, y + h * (r.base - r.amp * hill));
    }
    cairo_line_to(cr, x + w, y + h);
    cairo_close_path(cr);
    SetSource(cr, Hex(r.colour));
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

}  // namespace

// Three pictures are made here: the screen's background, saved before any item is drawn, and then
// two tiles that each start from ItemTile on a canvas of their own.
void PaintCarousel(const Studio& studio, SkinBook& book) {
  const Layout& l = studio.layout();
  const double W = l.screen.width;
  const int H = l.screen.height;
  Canvas canvas = studio.Backdrop();
  cairo_t* cr = canvas.cr();
  const double cx = l.sgm_central_x, cy = l.sgm_central_y, B = l.sgm_big_size;
  // The stage: a spotlight on the wall behind the centre item...
  cairo_pattern_t* spot = RadialGradient(cx, cy - B * 0.1, B * 0.1, B * 1.3,
                                         {{0, Colour{0.95, 0.7, 0.4, 0.42}},
                                          {0.5, Colour{0.7, 0.45, 0.2, 0.16}},
                                          {1, Colour{0, 0, 0, 0}}});
  // The paint covers the whole canvas, but the last stop is fully transparent, so the wall beyond
  // 1.3 * B from the light's centre keeps its look.
  cairo_set_source(cr, spot);
  cairo_paint(cr);
  cairo_pattern_destroy(spot);
  // ...and a polished floor from the side items' feet down, darker with depth.
  const double floor_y = l.floor_y;
  // The clip holds all three layers of the floor: board, darkening and light pool. Without it the
  // pool, centred only 0.3 * B below the edge with a radius of 1.1 * B, would spill up the wall.
  cairo_save(cr);
  cairo_rectangle(cr, 0, floor_y, W, H - floor_y);
  cairo_clip(cr);
  cairo_set_source_surface(cr, studio.board().surface(), 0, 0);
  cairo_paint_with_alpha(cr, 0.55);
  cairo_pattern_t* depth = LinearGradient(0, floor_y, 0, H,
                                          {{0, Colour{0.1, 0.06, 0.03, 0.35}}, {1, Colour{0, 0, 0, 0.8}}});
  cairo_set_source(cr, depth);
  cairo_paint(cr);
  cairo_pattern_destroy(depth);
  cairo_pattern_t* pool = RadialGradient(cx, floor_y + B * 0.3, 0, B * 1.1,
                                         {{0, Colour{0.9, 0.65, 0.35, 0.25}}, {1, Colour{0, 0, 0, 0}}});
  cairo_set_source(cr, pool);
  cairo_paint(cr);
  cairo_pattern_destroy(pool);
  cairo_restore(cr);
  // The floor's front edge catches the light.
  FillWith(cr, [&](cairo_t* c) { cairo_rectangle(c, 0, floor_y, W, std::max(1.0, studio.u(1))); },
           LinearGradient(0, 0, W, 0, {{0, WithAlpha(Hex(theme::kGold), 0)},
                                       {0.5, WithAlpha(Hex(theme::kGoldLight), 0.55)},
                                       {1, WithAlpha(Hex(theme::kGold), 0)}}));
  // A quiet plate for the title between the arrows.
  {
    // The right edge mirrors the left, so the plate is centred on the screen and relies on the
    // right arrow mirroring the left one. With W = 320, an arrow at 4, a = 40 and a unit of 1, it
    // runs from 48 to 272.
    const double a = l.big_arrow;
    const double x0 = l.sgm_arrow_pos.x + a + studio.u(4), x1 = W - x0;
    const double y0 = l.sgm_arrow_pos.y - studio.u(3), y1 = l.sgm_arrow_pos.y + a + studio.u(3);
    const PathFn plate = RoundedRectPath(x0, y0, x1 - x0, y1 - y0, studio.u(6));
    FillWith(cr, plate, LinearGradient(0, y0, 0, y1, {{0, Colour{0, 0, 0, 0.35}}, {1, Colour{0, 0, 0, 0.5}}}));
    cairo_save(cr);
    // The outline needs the path built a second time; cairo_new_path first drops anything left
    // over, which the stroke would draw as well.
    cairo_new_path(cr);
    plate(cr);
    SetSource(cr, WithAlpha(Hex(theme::kGold), 0.3));
    cairo_set_line_width(cr, std::max(1.0, studio.u(0.8)));
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  studio.Bar(canvas, BarKey::kNone);
  book.Jpeg("Menu/menu_select_pack.jpg", canvas);

  // The two items of our own, at the centre item's size (the side items
  // are the same pictures shrunk).
  const int size = l.sgm_big_size;
  {
    Canvas tile = ItemTile(studio, size);
    cairo_t* t = tile.cr();
    const double s = size;
    // A photograph leaning on the frame...
    const double pw = s * 0.56, ph = s * 0.42;
    // The photograph is centred on the origin so that the rotation turns it about its own middle.
    const PathFn photo = [&](cairo_t* c) { cairo_rectangle(c, -pw / 2, -ph / 2, pw, ph); };
    cairo_matrix_t m;
    // Points are rotated first and then moved, although the calls read the other way round. At s =
    // 200 the top right corner (56, -42) turns to about (50.6, -48.4) and lands at (138.6, 35.6),
    // so the right side is raised.
    cairo_matrix_init_translate(&m, s * 0.44, s * 0.42);
    cairo_matrix_rotate(&m, -0.12);
    const PathFn photo_on_tile = [&](cairo_t* c) {
      // Cairo's restore brings back the transform but leaves the path, so the tilted outline
      // survives while the context is upright again. The shadow's offset is then measured along
      // the tile, not along the photograph.
      cairo_save(c);
      cairo_transform(c, &m);
      photo(c);
      cairo_restore(c);
    };
    DropShadow(tile, photo_on_tile, s * 0.01, s * 0.025, s * 0.025, Colour{0, 0, 0, 0.8});
    cairo_save(t);
    cairo_transform(t, &m);
    cairo_rectangle(t, -pw / 2, -ph / 2, pw, ph);
    SetSource(t, Hex(0xf4ead2));
    cairo_fill(t);
    // The white print shows as a rim around the landscape: at s = 200 it is 5 wide and the
    // landscape 102 by 74.
    const double border = s * 0.025;
    Landscape(t, -pw / 2 + border, -ph / 2 + border, pw - 2 * border, ph - 2 * border);
    cairo_restore(t);
    // ...and a camera in front of it.
    const PathFn camera = [&](cairo_t* c) { CameraPath(c, s * 0.62, s * 0.68, s * 0.42); };
    // This rule serves the fill of the camera on t. The shadow and the bevel set it again inside
    // their own path functions, so they do not rely on the state of the context they run on.
    cairo_set_fill_rule(t, CAIRO_FILL_RULE_EVEN_ODD);
    DropShadow(tile, [&](cairo_t* c) {
      cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
      camera(c);
    }, s * 0.01, s * 0.03, s * 0.03, Colour{0, 0, 0, 0.85});
    FillWith(t, camera, GoldGradient(s * 0.5, s * 0.9));
    cairo_set_fill_rule(t, CAIRO_FILL_RULE_WINDING);
    Bevel(tile, [&](cairo_t* c) {
      cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
      camera(c);
    }, s * 0.012, 0.5, 0.4);
    // A translucent blue disc over the gold. Being a single circle, it fills the same under either
    // fill rule.
    cairo_arc(t, s * 0.62, s * 0.68 + s * 0.026, s * 0.042 * 1.4, 0, 2 * M_PI);
    SetSource(t, Colour{0.35, 0.5, 0.65, 0.55});
    cairo_fill(t);
    book.Jpeg("Menu/custom.jpg", tile, 95);
  }
  {
    Canvas tile = ItemTile(studio, size);
    cairo_t* t = tile.cr();
    const double s = size;
    const double gx = s * 0.5, gy = s * 0.42, gr = s * 0.27;
    // A dark sea with gold meridians, and an arrow coming down out of it.
    const PathFn globe = [&](cairo_t* c) { cairo_arc(c, gx, gy, gr, 0, 2 * M_PI); };
    DropShadow(tile, globe, 0, s * 0.02, s * 0.03, Colour{0, 0, 0, 0.7});
    // The light sits up and to the left of the centre. The lower right rim is about 1.53 * gr away
    // from it, past the gradient's radius of 1.25 * gr, so that side falls to the darkest blue.
    FillWith(t, globe, RadialGradient(gx - gr * 0.35, gy - gr * 0.4, 0, gr * 1.25,
                                      {{0, Hex(0x3f5f74)}, {0.6, Hex(0x1d3142)}, {1, Hex(0x0d1620)}}));
    cairo_save(t);
    cairo_new_path(t);
    GlobeLines(t, gx, gy, gr, std::max(1.2, s * 0.014));
    cairo_pattern_t* gold = GoldGradient(gy - gr, gy + gr);
    // The context keeps its own reference to the source, so the pattern can be released before the
    // stroke that uses it.
    cairo_set_source(t, gold);
    cairo_pattern_destroy(gold);
    cairo_stroke(t);
    cairo_restore(t);
    const PathFn arrow = [&](cairo_t* c) { DownArrowPath(c, s * 0.5, s * 0.72, s * 0.3); };
    DropShadow(tile, arrow, 0, s * 0.02, s * 0.025, Colour{0, 0, 0, 0.85});
    // The gradient spans the arrow's centre at 0.72 plus and minus half its size of 0.3. The globe
    // reaches down to 0.69, so the arrow has to be drawn after it.
    FillWith(t, arrow, LinearGradient(0, s * 0.57, 0, s * 0.87,
                                      {{0, Hex(theme::kCream)}, {1, Hex(theme::kAmber)}}));
    Bevel(tile, arrow, s * 0.012, 0.4, 0.4);
    book.Jpeg("Menu/internet.jpg", tile, 95);
  }
}

// Each side gets a normal and a pressed colour picture and one alpha picture that serves both.
void PaintCarouselArrows(const Studio& studio, SkinBook& book) {
  const int a = studio.layout().big_arrow;
  for (int side = 0; side < 2; ++side) {
    const std::string stem = side == 0 ? "Menu/big_left" : "Menu/big_right";
    const Direction direction = side == 0 ? Direction::kLeft : Direction::kRight;
    GreyImage alpha;
    for (int pressed = 0; pressed < 2; ++pressed) {
      Canvas canvas(a, a);
      cairo_t* cr = canvas.cr();
      // The margin of two units leaves room for the shadow. With a = 40 and a unit of 1, the
      // centre is 20 and the radius 18.
      const double c = a / 2.0, r = a / 2.0 - studio.u(2);
      const PathFn disc = [&](cairo_t* t) { cairo_arc(t, c, c, r, 0, 2 * M_PI); };
      DropShadow(canvas, disc, 0, studio.u(1), studio.u(1.5), Colour{0, 0, 0, 0.75});
      // The list type is spelled out because bare braces cannot be operands of the conditional
      // operator.
      FillWith(cr, disc, RadialGradient(c - r * 0.35, c - r * 0.45, 0, r * 1.35,
                                        pressed ? std::initializer_list<Stop>{{0, Hex(theme::kGoldLight)}, {0.6, Hex(theme::kGoldDark)}, {1, Hex(theme::kGoldDeep)}}
                                                : std::initializer_list<Stop>{{0, Hex(theme::kGoldShine)}, {0.45, Hex(theme::kGold)}, {1, Hex(theme::kGoldDark)}}));
      if (pressed) {
        InnerShadow(canvas, disc, studio.u(1), studio.u(1.5), studio.u(1.5), Colour{0, 0, 0, 0.65});
      } else {
        Bevel(canvas, disc, studio.u(1.5), 0.5, 0.45);
      }
      // Pressing moves the triangle down and to the right while the disc stays put; dx nudges it
      // towards the side it points to, by 1.44 at a radius of 18.
      const double shift = pressed ? studio.u(0.8) : 0;
      const double dx = side == 0 ? -r * 0.08 : r * 0.08;
      const PathFn tri = [&](cairo_t* t) { TrianglePath(t, c + dx + shift, c + shift, r * 0.95, direction); };
      FillWith(cr, tri, LinearGradient(0, c - r * 0.5, 0, c + r * 0.5,
                                       {{0, Hex(theme::kEspressoDeep)}, {1, Hex(theme::kWalnutDark)}}));
      // The triangle is cut into the gold: a light lower lip.
      cairo_save(cr);
      cairo_new_path(cr);
      tri(cr);
      SetSource(cr, WithAlpha(Hex(theme::kGoldShine), 0.35));
      cairo_set_line_width(cr, std::max(0.8, studio.u(0.7)));
      cairo_stroke(cr);
      cairo_restore(cr);
      // The alpha comes from the normal pass, which runs first. It fits the pressed picture
      // because disc and drop shadow are the same in both; anything that changes the outline when
      // pressed would need an alpha of its own.
      if (!pressed) alpha = canvas.ToAlpha();
      book.Bmp(stem + (pressed ? "_p.bmp" : ".bmp"), canvas.ToRgb());
    }
    book.GreyBmp(stem + "_a.bmp", alpha);
  }
}

void PaintGameButton(const Studio& studio, SkinBook& book) {
  const int g = studio.layout().game_arrow;
  // A tab in the screen's bottom-left corner: square where it meets the
  // screen's edges, round towards the board.
  const double m = studio.u(3);
  // The gap of m stays free along the top and the right for the shadow. With g = 50 and m = 3 the
  // tab is 47 wide, its radius is about 29.1 and the corner's centre is at (17.9, 32.1).
  const double w = g - m, top = m;
  const double r = (g - m) * 0.62;
  const PathFn tab = [&](cairo_t* c) {
    cairo_move_to(c, 0, g);
    cairo_line_to(c, 0, top);
    cairo_line_to(c, w - r, top);
    // The quarter turn goes from straight up to straight right and starts where the last line
    // ended, so no extra segment appears.
    cairo_arc(c, w - r, top + r, r, -M_PI / 2, 0);
    cairo_line_to(c, w, g);
    cairo_close_path(c);
  };
  for (int pressed = 0; pressed < 2; ++pressed) {
    Canvas canvas(g, g);
    cairo_t* cr = canvas.cr();
    // The negative y throws the shadow up and to the right, over the board; the other two sides
    // lie on the screen's edge.
    DropShadow(canvas, tab, studio.u(0.5), -studio.u(0.5), studio.u(1.6), Colour{0, 0, 0, 0.7});
    FillWith(cr, tab, LinearGradient(0, top, 0, g,
                                     pressed ? std::initializer_list<Stop>{{0, Hex(theme::kEspresso, 0.95)}, {1, Hex(theme::kWalnutDark, 0.95)}}
                                             : std::initializer_list<Stop>{{0, Hex(theme::kWalnut, 0.92)}, {1, Hex(theme::kWalnutDark, 0.92)}}));
    if (pressed) InnerShadow(canvas, tab, studio.u(1), studio.u(1), studio.u(1.5), Colour{0, 0, 0, 0.7});
    // Gold along the edges that face the board.
    const double line = std::max(1.0, studio.u(1.2));
    cairo_save(cr);
    cairo_new_path(cr);
    // This path stays open, leaving the left and bottom edges without gold. It runs half a line
    // width inside the tab, and the arc keeps its centre but loses the same half, so the gold ends
    // flush with the outline.
    cairo_move_to(cr, 0, top + line / 2);
    cairo_line_to(cr, w - r, top + line / 2);
    cairo_arc(cr, w - r, top + r, r - line / 2, -M_PI / 2, 0);
    cairo_line_to(cr, w - line / 2, g);
    cairo_pattern_t* gold = GoldGradient(top, g);
    cairo_set_source(cr, gold);
    cairo_pattern_destroy(gold);
    cairo_set_line_width(cr, line);
    cairo_stroke(cr);
    cairo_restore(cr);
    // The picture icon: it opens the preview of the whole picture.
    const double shift = pressed ? studio.u(0.7) : 0;
    const double iw = w * 0.5, ih = w * 0.38;
    // For w = 47 and top = 3 the icon is 23.5 by 17.9 and starts at about (6.1, 21.3). The shift
    // moves it as a whole when pressed.
    const double ix = w * 0.38 - iw / 2 + shift, iy = top + (g - top) * 0.58 - ih / 2 + shift;
    const PathFn icon = [&](cairo_t* c) {
      // Under even-odd each nested shape flips the fill: the outer rectangle is gold, the inner
      // one cuts it down to a rim, and the hill and sun inside turn gold again. They must not
      // overlap, or the shared part would become a hole.
      cairo_rectangle(c, ix, iy, iw, ih);
      cairo_rectangle(c, ix + line, iy + line, iw - 2 * line, ih - 2 * line);
      // A hill and the sun inside.
      cairo_move_to(c, ix + line, iy + ih - line);
      cairo_line_to(c, ix + iw * 0.38, iy + ih * 0.42);
      cairo_line_to(c, ix + iw * 0.62, iy + ih * 0.7);
      cairo_line_to(c, ix + iw * 0.75, iy + ih * 0.56);
      cairo_line_to(c, ix + iw - line, iy + ih - line);
      cairo_close_path(c);
      // After the hill is closed the current point is back at its start. Without a new sub-path
      // the arc would begin with a line from there to the sun.
      cairo_new_sub_path(c);
      cairo_arc(c, ix + iw * 0.72, iy + ih * 0.32, ih * 0.12, 0, 2 * M_PI);
    };
    cairo_save(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // The shadow's path function sets even-odd itself, so the shadow has the icon's openings too
    // and not just its outer rectangle.
    DropShadow(canvas, [&](cairo_t* c) { cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD); icon(c); },
               0, studio.u(0.6), studio.u(0.6), Colour{0, 0, 0, 0.8});
    FillWith(cr, icon, GoldGradient(iy, iy + ih));
    cairo_restore(cr);
    book.MaskedJpeg(pressed ? "Menu/ArrowDown.jpg" : "Menu/Arrow.jpg",
                    pressed ? "Menu/ArrowDownMask.jpg" : "Menu/ArrowMask.jpg", canvas);
  }
}

}  // namespace qel::assetgen
